#pragma once
// What `korvel runs get|watch|cancel|delete` do to a run of any kind, without
// its records: each call goes to the kind's row of the run-kind table and
// through it to the kind's endpoint client. The calls on one kind are
// by_id_calls.hpp's templates; by_id.cpp instantiates them for every row of
// korvelx::RunKinds, so runs.cpp parses no run record.

#include <chrono>
#include <string>

#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace korvel::client {
class Client;
}  // namespace korvel::client

namespace korvelx {
struct RunKindRow;
}  // namespace korvelx

namespace cli {

struct App;

// Each takes the row of the kind that the ID's prefix names.

// Fetches the run once and prints it in its kind's view (presentRun);
// `response_type` ("json" or "url") only for parse runs, empty for the
// service's default.
korvel::Result<void> getRunByID(const korvel::Context& context, const App& app, const korvel::client::Client& client,
                                const korvelx::RunKindRow& kind, const std::string& id,
                                const std::string& response_type);

// Polls the run on the short profile until its status is final, each status
// on a spinner, then prints it in its kind's view; the final status.
korvel::Result<std::string> watchRunByID(const korvel::Context& context, const App& app,
                                         const korvel::client::Client& client, const korvelx::RunKindRow& kind,
                                         const std::string& id, std::chrono::nanoseconds timeout);

// A kind that cannot be cancelled refuses as korvelx::CanCancel does.
korvel::Result<void> cancelRunByID(const korvel::Context& context, const korvel::client::Client& client,
                                   const korvelx::RunKindRow& kind, const std::string& id);

korvel::Result<void> deleteRunByID(const korvel::Context& context, const korvel::client::Client& client,
                                   const korvelx::RunKindRow& kind, const std::string& id);

}  // namespace cli
