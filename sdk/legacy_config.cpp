// Compiles the field tables of the records of legacy_config.hpp, once for the library.
#define KORVEL_DEFINES_legacy_config ~, 1
#include "sdk/legacy_config.hpp"
