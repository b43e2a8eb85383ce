// Compiles the field tables of the records of files.hpp, once for the library.
#define KORVEL_DEFINES_files ~, 1
#include "sdk/files.hpp"
