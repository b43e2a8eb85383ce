// Compiles the field tables of the records of split_runs.hpp, once for the library.
#define KORVEL_DEFINES_split_runs ~, 1
#include "sdk/split_runs.hpp"
