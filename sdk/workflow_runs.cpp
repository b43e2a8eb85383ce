// Compiles the field tables of the records of workflow_runs.hpp, once for the library.
#define KORVEL_DEFINES_workflow_runs ~, 1
#include "sdk/workflow_runs.hpp"
