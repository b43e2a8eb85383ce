#pragma once
// What `korvel runs get|watch|cancel|delete` do to a run of one kind, without
// its records: the calls go through the kind's row of the run-kind table and
// its endpoint client, and each kind's calls are compiled in a file of their
// own (extract_by_id.cpp and its five siblings, through by_id_calls.hpp), so
// that the runs commands take a run ID of any kind without parsing every run
// record and every endpoint's requests.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "sdk/context.hpp"
#include "sdk/error.hpp"

namespace korvel::client {
class Client;
}  // namespace korvel::client

namespace cli {

struct App;

// A run as fetched: its status, and its kind's view, which prints it as the
// command that starts such runs would (presentRun).
struct FetchedRun {
  std::string Status;
  std::function<korvel::Result<void>(const App&, const korvel::Context&)> Present;
};

struct RunByIDCalls {
  std::string_view Kind;
  // The run as it stands; `response_type` ("json" or "url") only for parse
  // runs, empty for the service's default.
  korvel::Result<FetchedRun> (*Retrieve)(const korvel::Context&, const korvel::client::Client&, const std::string& id,
                                         const std::string& response_type);
  // The run once its status is final, polled on the short profile;
  // `on_update` sees the ID and status of every fetched record.
  korvel::Result<FetchedRun> (*Watch)(
      const korvel::Context&, const korvel::client::Client&, const std::string& id, std::chrono::nanoseconds timeout,
      const std::function<void(const std::string& id, const std::string& status)>& on_update);
  // A kind that cannot be cancelled refuses as korvelx::CanCancel does.
  korvel::Result<void> (*Cancel)(const korvel::Context&, const korvel::client::Client&, const std::string& id);
  korvel::Result<void> (*Delete)(const korvel::Context&, const korvel::client::Client&, const std::string& id);
};

// The calls of the kind named `kind`, one for each row of the run-kind
// table; null when no kind has that name.
const RunByIDCalls* runByIDCalls(std::string_view kind);

// Each kind's calls, defined in that kind's file.
extern const RunByIDCalls kExtractRunByID;
extern const RunByIDCalls kParseRunByID;
extern const RunByIDCalls kClassifyRunByID;
extern const RunByIDCalls kSplitRunByID;
extern const RunByIDCalls kWorkflowRunByID;
extern const RunByIDCalls kEditRunByID;

}  // namespace cli
