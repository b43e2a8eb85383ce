// Compiles the field tables of the records of extract_runs.hpp, once for the library.
#define KORVEL_DEFINES_extract_runs ~, 1
#include "sdk/extract_runs.hpp"
