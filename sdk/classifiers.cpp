// Compiles the field tables of the records of classifiers.hpp, once for the library.
#define KORVEL_DEFINES_classifiers ~, 1
#include "sdk/classifiers.hpp"
