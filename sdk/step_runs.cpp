// Compiles the field tables of the records of step_runs.hpp, once for the library.
#define KORVEL_DEFINES_step_runs ~, 1
#include "sdk/step_runs.hpp"
