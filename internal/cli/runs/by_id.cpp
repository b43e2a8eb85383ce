// The runs commands' calls on a run of any kind: each goes from the kind's
// row to its row type in the run-kind table, and so to the calls on that kind.

#include "internal/cli/runs/by_id.hpp"

#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "internal/cli/runs/by_id_calls.hpp"
#include "internal/korvelx/run_kinds.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// What `call` answers for the row type of `kind` (a value of it). Every row of
// RunKindRows has its type in RunKinds, so the refusal is only for a row made
// elsewhere.
template <class Call, class Answer = std::invoke_result_t<Call, std::tuple_element_t<0, korvelx::RunKinds>>>
Answer withKind(const korvelx::RunKindRow& kind, Call call) {
  std::optional<Answer> answer;
  korvelx::VisitRunKind(kind.Kind, [&](auto row) { answer.emplace(call(row)); });
  if (!answer) return korvel::Fail(fmt::format("no calls for {} runs", kind.Kind));
  return std::move(*answer);
}

}  // namespace

Result<void> getRunByID(const korvel::Context& context, const App& app, const Client& client,
                        const korvelx::RunKindRow& kind, const std::string& id, const std::string& response_type) {
  return withKind(kind, [&]<class Kind>(Kind) { return getRunByID<Kind>(context, app, client, id, response_type); });
}

Result<std::string> watchRunByID(const korvel::Context& context, const App& app, const Client& client,
                                 const korvelx::RunKindRow& kind, const std::string& id,
                                 std::chrono::nanoseconds timeout) {
  auto spinner = app.IO.StartSpinner(fmt::format("Watching {}...", shownOn(app.IO.IsStderrTTY(), id)));
  return withKind(kind,
                  [&]<class Kind>(Kind) { return watchRunByID<Kind>(context, app, client, id, timeout, *spinner); });
}

Result<void> cancelRunByID(const korvel::Context& context, const Client& client, const korvelx::RunKindRow& kind,
                           const std::string& id) {
  return withKind(kind, [&]<class Kind>(Kind) { return cancelRunByID<Kind>(context, client, id); });
}

Result<void> deleteRunByID(const korvel::Context& context, const Client& client, const korvelx::RunKindRow& kind,
                           const std::string& id) {
  return withKind(kind, [&]<class Kind>(Kind) { return korvelx::DeleteRun<Kind>(context, client, id); });
}

}  // namespace cli
