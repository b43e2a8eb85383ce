// Compiles the field tables of the records of webhook_subscriptions.hpp, once for the library.
#define KORVEL_DEFINES_webhook_subscriptions ~, 1
#include "sdk/webhook_subscriptions.hpp"
