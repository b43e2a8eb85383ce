// Compiles the field tables of the records of runs.hpp, once for the library.
#define KORVEL_DEFINES_runs ~, 1
#include "sdk/runs.hpp"
