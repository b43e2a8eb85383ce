// Compiles the field tables of the records of parse_runs.hpp, once for the library.
#define KORVEL_DEFINES_parse_runs ~, 1
#include "sdk/parse_runs.hpp"
