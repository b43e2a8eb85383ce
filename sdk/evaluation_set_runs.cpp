// Compiles the field tables of the records of evaluation_set_runs.hpp, once for the library.
#define KORVEL_DEFINES_evaluation_set_runs ~, 1
#include "sdk/evaluation_set_runs.hpp"
