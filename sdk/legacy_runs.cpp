// Compiles the field tables of the records of legacy_runs.hpp, once for the library.
#define KORVEL_DEFINES_legacy_runs ~, 1
#include "sdk/legacy_runs.hpp"
