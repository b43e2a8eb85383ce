// Compiles the field tables of the records of webhook_endpoints.hpp, once for the library.
#define KORVEL_DEFINES_webhook_endpoints ~, 1
#include "sdk/webhook_endpoints.hpp"
