// Compiles the field tables of the records of workflow_steps.hpp, once for the library.
#define KORVEL_DEFINES_workflow_steps ~, 1
#include "sdk/workflow_steps.hpp"
