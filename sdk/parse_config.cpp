// Compiles the field tables of the records of parse_config.hpp, once for the library.
#define KORVEL_DEFINES_parse_config ~, 1
#include "sdk/parse_config.hpp"
