// Compiles the field tables of the records of legacy_batch_runs.hpp, once for the library.
#define KORVEL_DEFINES_legacy_batch_runs ~, 1
#include "sdk/legacy_batch_runs.hpp"
