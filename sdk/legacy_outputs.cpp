// Compiles the field tables of the records of legacy_outputs.hpp, once for the library.
#define KORVEL_DEFINES_legacy_outputs ~, 1
#include "sdk/legacy_outputs.hpp"
