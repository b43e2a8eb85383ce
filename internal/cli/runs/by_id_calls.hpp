#pragma once
// What `korvel runs get|watch|cancel` do to a run of one kind, through its row
// of the run-kind table (`Kind`, korvelx::ExtractRunKind and its siblings):
// the row names the endpoint client and the request records, and the run is
// printed by its kind's view. by_id.cpp instantiates them for every row.

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "internal/cli/app.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/cli/wait.hpp"
#include "internal/iostreams/spinner.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/client/client.hpp"
#include "sdk/runs.hpp"

namespace cli {

template <class Kind>
korvel::Result<void> getRunByID(const korvel::Context& context, const App& app, const korvel::client::Client& client,
                                const std::string& id, const std::string& response_type) {
  typename Kind::RetrieveRequest request;
  if constexpr (requires { request.ResponseType; }) {
    if (!response_type.empty()) {
      KORVEL_TRY(request.ResponseType, korvel::NewParseRunsRetrieveRequestResponseTypeFromString(response_type));
    }
  }
  KORVEL_TRY(typename Kind::Run run, korvelx::RetrieveRun<Kind>(context, client, id, request));
  return presentRun(app, run, context);
}

template <class Kind>
korvel::Result<std::string> watchRunByID(const korvel::Context& context, const App& app,
                                         const korvel::client::Client& client, const std::string& id,
                                         std::chrono::nanoseconds timeout, iostreams::Spinner& spinner) {
  const bool err_terminal = app.IO.IsStderrTTY();
  // Live progress is the point here: the short profile for every kind.
  auto [interval, max_interval] = korvelx::WaitProfileOptions("short");
  korvel::Result<typename Kind::Run> finished = korvelx::WaitForRun<Kind>(
      context, client, id, interval, max_interval, timeout, [&](const typename Kind::Run& fetched) {
        spinner.Update(fmt::format("Run {}: {}", shownOn(err_terminal, fetched.GetID()),
                                   shownOn(err_terminal, fetched.GetStatus().String())));
      });
  spinner.Stop();
  if (!finished) return korvel::Fail(*formatWatchWaitError(finished.error(), id));
  KORVEL_TRY(presentRun(app, *finished, context));
  return finished->GetStatus().String();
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

}  // namespace cli
