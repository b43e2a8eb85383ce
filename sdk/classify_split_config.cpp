// Compiles the field tables of the records of classify_split_config.hpp, once for the library.
#define KORVEL_DEFINES_classify_split_config ~, 1
#include "sdk/classify_split_config.hpp"
