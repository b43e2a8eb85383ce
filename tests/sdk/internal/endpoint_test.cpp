#include "tests/sdk/endpoint_fixture.hpp"
