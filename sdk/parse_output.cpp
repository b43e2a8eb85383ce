// Compiles the field tables of the records of parse_output.hpp, once for the library.
#define KORVEL_DEFINES_parse_output ~, 1
#include "sdk/parse_output.hpp"
