// Compiles the field tables of the records of file_refs.hpp, once for the library.
#define KORVEL_DEFINES_file_refs ~, 1
#include "sdk/file_refs.hpp"
