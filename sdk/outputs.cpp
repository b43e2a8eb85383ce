// Compiles the field tables of the records of outputs.hpp, once for the library.
#define KORVEL_DEFINES_outputs ~, 1
#include "sdk/outputs.hpp"
