// Compiles the field tables of the records of splitters.hpp, once for the library.
#define KORVEL_DEFINES_splitters ~, 1
#include "sdk/splitters.hpp"
