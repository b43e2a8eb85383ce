// Compiles the field tables of the records of evaluation_sets.hpp, once for the library.
#define KORVEL_DEFINES_evaluation_sets ~, 1
#include "sdk/evaluation_sets.hpp"
