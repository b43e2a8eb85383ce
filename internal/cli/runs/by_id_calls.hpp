#pragma once
// The calls of `korvel runs get|watch|cancel|delete` on one kind of run,
// through its row of the run-kind table. A kind's file instantiates them
// with its row and names the result in by_id.hpp:
//
//   constinit const RunByIDCalls kSplitRunByID = runByIDCallsOf<korvelx::SplitRunKind>();

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "internal/cli/runs/by_id.hpp"
#include "internal/cli/views.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/runs.hpp"

namespace cli {

template <class Kind>
FetchedRun fetchedRun(typename Kind::Run run) {
  FetchedRun fetched{run.GetStatus().String(), {}};
  fetched.Present = [run = std::move(run)](const App& app, const korvel::Context& context) {
    return presentRun(app, run, context);
  };
  return fetched;
}

template <class Kind>
korvel::Result<FetchedRun> retrieveRunByID(const korvel::Context& context, const korvel::client::Client& client,
                                           const std::string& id, const std::string& response_type) {
  typename Kind::RetrieveRequest request;
  if constexpr (requires { request.ResponseType; }) {
    if (!response_type.empty()) {
      KORVEL_TRY(request.ResponseType, korvel::NewParseRunsRetrieveRequestResponseTypeFromString(response_type));
    }
  }
  KORVEL_TRY(typename Kind::Run run, korvelx::RetrieveRun<Kind>(context, client, id, request));
  return fetchedRun<Kind>(std::move(run));
}

template <class Kind>
korvel::Result<FetchedRun> watchRunByID(
    const korvel::Context& context, const korvel::client::Client& client, const std::string& id,
    std::chrono::nanoseconds timeout,
    const std::function<void(const std::string& id, const std::string& status)>& on_update) {
  // Live progress is the point here: the short profile for every kind.
  auto [interval, max_interval] = korvelx::WaitProfileOptions("short");
  KORVEL_TRY(typename Kind::Run run,
             korvelx::WaitForRun<Kind>(
                 context, client, id, interval, max_interval, timeout,
                 [&](const typename Kind::Run& fetched) { on_update(fetched.GetID(), fetched.GetStatus().String()); }));
  return fetchedRun<Kind>(std::move(run));
}

template <class Kind>
korvel::Result<void> cancelRunByID(const korvel::Context& context, const korvel::client::Client& client,
                                   const std::string& id) {
  if constexpr (korvelx::Cancellable<Kind>) {
    return korvelx::CancelRun<Kind>(context, client, id);
  } else {
    return korvelx::CanCancel(id);
  }
}

template <class Kind>
constexpr RunByIDCalls runByIDCallsOf() {
  return {Kind::Kind, retrieveRunByID<Kind>, watchRunByID<Kind>, cancelRunByID<Kind>, korvelx::DeleteRun<Kind>};
}

}  // namespace cli
