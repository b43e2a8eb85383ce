// Compiles the field tables of the records of workflows.hpp, once for the library.
#define KORVEL_DEFINES_workflows ~, 1
#include "sdk/workflows.hpp"
