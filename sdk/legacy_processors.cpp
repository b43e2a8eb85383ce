// Compiles the field tables of the records of legacy_processors.hpp, once for the library.
#define KORVEL_DEFINES_legacy_processors ~, 1
#include "sdk/legacy_processors.hpp"
