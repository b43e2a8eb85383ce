// Compiles the field tables of the records of edit_runs.hpp, once for the library.
#define KORVEL_DEFINES_edit_runs ~, 1
#include "sdk/edit_runs.hpp"
