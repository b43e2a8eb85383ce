#pragma once
// What an endpoint client's header needs: the per-call options and the state
// every endpoint client holds. The generic operation that sends a request is
// in endpoint.hpp, which only the clients' sources include, so a file that
// includes a client's header does not compile the codec.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/context.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/internal/caller.hpp"

namespace korvel::internal {

// What every endpoint client holds: the client-level options (shared by every
// client of one aggregate, never copied), the base URL they held when the
// client was built, and a caller of its own over their HTTP client and
// attempt limit. Read only after construction, so one client serves many
// threads.
struct EndpointClient {
  std::shared_ptr<const core::RequestOptions> options;
  std::string baseURL;
  Caller caller;
};

// Reads the base URL, HTTP client and attempt limit once. A null record stands
// for an empty one.
EndpointClient NewEndpointClient(std::shared_ptr<const core::RequestOptions> options);

}  // namespace korvel::internal

KORVEL_CHECK_CALL_LAYOUT_();
