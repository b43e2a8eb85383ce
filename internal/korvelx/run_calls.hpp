#pragma once
// The calls on a run through its kind's row of the run-kind table
// (run_kinds.hpp): the row names the endpoint client and the request records,
// so one template serves every kind. A file includes the rows it instantiates:
//
//   #include "internal/korvelx/split_run_kind.hpp"
//   auto run = RetrieveRun<SplitRunKind>(context, client, id);

#include <chrono>
#include <functional>
#include <string>
#include <type_traits>

#include "internal/korvelx/runs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace korvelx {

// A kind without an operation has `void` for its request.
template <class Kind>
inline constexpr bool Cancellable = !std::is_void_v<typename Kind::CancelRequest>;
template <class Kind>
inline constexpr bool Listable = !std::is_void_v<typename Kind::ListRequest>;

template <class Kind>
const auto& EndpointOf(const korvel::client::Client& client) {
  return client.*Kind::Runs;
}

template <class Kind>
korvel::Result<typename Kind::Run> RetrieveRun(const korvel::Context& context, const korvel::client::Client& client,
                                               const std::string& id,
                                               const typename Kind::RetrieveRequest& request = {}) {
  return EndpointOf<Kind>(client).Retrieve(context, id, request);
}

template <class Kind>
  requires(Cancellable<Kind>)
korvel::Result<void> CancelRun(const korvel::Context& context, const korvel::client::Client& client,
                               const std::string& id) {
  KORVEL_TRY(EndpointOf<Kind>(client).Cancel(context, id, typename Kind::CancelRequest{}));
  return {};
}

template <class Kind>
korvel::Result<void> DeleteRun(const korvel::Context& context, const korvel::client::Client& client,
                               const std::string& id) {
  KORVEL_TRY(EndpointOf<Kind>(client).Delete(context, id, typename Kind::DeleteRequest{}));
  return {};
}

// Polls the run until its status is final (PollForRun); `on_update` sees every fetched record.
template <class Kind>
korvel::Result<typename Kind::Run> WaitForRun(const korvel::Context& context, const korvel::client::Client& client,
                                              const std::string& id, std::chrono::nanoseconds interval,
                                              std::chrono::nanoseconds max_interval, std::chrono::nanoseconds timeout,
                                              const std::function<void(const typename Kind::Run&)>& on_update = {}) {
  return PollRetrievedRun<typename Kind::Run, typename Kind::RetrieveRequest>(
      context, EndpointOf<Kind>(client), id, interval, max_interval, timeout, on_update);
}

}  // namespace korvelx
