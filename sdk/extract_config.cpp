// Compiles the field tables of the records of extract_config.hpp, once for the library.
#define KORVEL_DEFINES_extract_config ~, 1
#include "sdk/extract_config.hpp"
