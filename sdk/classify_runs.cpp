// Compiles the field tables of the records of classify_runs.hpp, once for the library.
#define KORVEL_DEFINES_classify_runs ~, 1
#include "sdk/classify_runs.hpp"
