// Compiles the field tables of the records of request_bodies.hpp, once for the library.
#define KORVEL_DEFINES_request_bodies ~, 1
#include "sdk/request_bodies.hpp"
