// Compiles the field tables of the records of file_requests.hpp, once for the library.
#define KORVEL_DEFINES_file_requests ~, 1
#include "sdk/file_requests.hpp"
