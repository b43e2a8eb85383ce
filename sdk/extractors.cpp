// Compiles the field tables of the records of extractors.hpp, once for the library.
#define KORVEL_DEFINES_extractors ~, 1
#include "sdk/extractors.hpp"
