// Compiles the field tables of the records of edit_config.hpp, once for the library.
#define KORVEL_DEFINES_edit_config ~, 1
#include "sdk/edit_config.hpp"
