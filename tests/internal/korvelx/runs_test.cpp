// Run kinds, profiles and the polling loop (waits recorded by an injected
// sleeper, not slept), polling runs of the local service, the spinner and the
// errors of waits.

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/cli/wait.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/iostreams/spinner.hpp"
#include "internal/korvelx/client.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/runs.hpp"
#include "tests/support/local_service.hpp"

namespace korvelx {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using nlohmann::json;

TEST(RunKindsTest, FollowFromThePrefix) {
  const std::pair<std::string, std::string> kinds[] = {
      {"exr_", "extract"},
      {"pr_1", "parse"},
      {"clr_1", "classify"},
      {"splr_1", "split"},
      {"workflow_run_x", "workflow"},
      {"edr_1", "edit"},
      {"EXR_1", ""},
      {"workflow_x", ""},
      {"", ""},
  };
  // value_or turns a missing kind into the empty string that the table uses for "none".
  for (const auto& [id, kind] : kinds) EXPECT_EQ(korvelx::RunKindFromID(id).value_or(""), kind) << id;
  // Batch IDs have prefixes of their own. "bpr_" and "bpar_" differ by one letter but give
  // different kinds, and "bp_" gives none.
  const std::pair<std::string, std::string> batches[] = {
      {"bpr_1", "processor"}, {"bpar_1", "parse"}, {"batch_1", "workflow"}, {"bp_1", ""}};
  for (const auto& [id, kind] : batches) EXPECT_EQ(korvelx::BatchKindFromID(id).value_or(""), kind) << id;

  EXPECT_TRUE(korvelx::CanCancel("exr_1"));
  EXPECT_TRUE(korvelx::CanCancel("workflow_run_1"));
  // The last row differs in nature: a file ID is refused because its prefix names no run kind, not
  // because of a rule for a kind.
  const std::pair<std::string, std::string> refusals[] = {{"pr_1", "parse runs cannot be cancelled"},
                                                          {"edr_1", "edit runs cannot be cancelled"},
                                                          {"file_1", "unknown run id prefix"}};
  for (const auto& [id, message] : refusals) EXPECT_EQ(korvelx::CanCancel(id).error().Message(), message) << id;
}

TEST(RunStatusTest, OnlyTheFiveFinalStatusesAreFinal) {
  for (std::string status : {"PROCESSED", "FAILED", "CANCELLED", "REJECTED", "NEEDS_REVIEW"}) {
    EXPECT_TRUE(korvelx::IsTerminal(status)) << status;
  }
  // CANCELLING is still under way, so polling must go on until CANCELLED. The comparison is
  // case-sensitive, so "failed" does not count as final.
  for (std::string status : {"PENDING", "PROCESSING", "CANCELLING", "failed", ""}) {
    EXPECT_FALSE(korvelx::IsTerminal(status)) << status;
  }
  EXPECT_TRUE(korvelx::IsTerminalFailure("REJECTED"));
  // NEEDS_REVIEW ends the polling but is not a failure, so "final" and "failed" must be asked
  // separately.
  EXPECT_FALSE(korvelx::IsTerminalFailure("NEEDS_REVIEW"));
  EXPECT_FALSE(korvelx::IsTerminalFailure("PROCESSED"));
}

TEST(WaitProfilesTest, ShortAndLongWithShortAsTheDefault) {
  // The pair holds the first interval and then the maximum interval.
  EXPECT_EQ(korvelx::WaitProfileOptions("short"), std::make_pair(nanoseconds(1s), nanoseconds(10s)));
  EXPECT_EQ(korvelx::WaitProfileOptions("long"), std::make_pair(nanoseconds(2s), nanoseconds(30s)));
  // An unknown profile name is not an error; it gets the values of "short".
  EXPECT_EQ(korvelx::WaitProfileOptions("n/a"), std::make_pair(nanoseconds(1s), nanoseconds(10s)));
  auto specs = korvelx::WaitProfileSpecs();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].Profile, "short");
  EXPECT_EQ(specs[1].Profile, "long");
}

// A run whose status comes from a list, one per fetch; the sleeper records
// every wait instead of sleeping.
struct FakeRun {
  std::string status;
};

// Drives PollForRun without a clock: statuses is the script to play, and the other fields record
// what the loop did. Use a fresh one for each run, because the counters are not reset.
struct Poll {
  std::vector<std::string> statuses;
  std::size_t fetches = 0;
  std::vector<nanoseconds> waits;
  std::vector<std::string> updates;

  // The default timeout of zero sets no limit; with it, a run is polled until its status is final.
  korvel::Result<FakeRun> Run(nanoseconds interval, nanoseconds max_interval, nanoseconds timeout = {},
                              const korvel::Context& context = korvel::Context::Background()) {
    return korvelx::PollForRun<FakeRun>(
        context,
        [this](const korvel::Context&) -> korvel::Result<FakeRun> {
          // The index stops at the last status, which then repeats for further fetches, while
          // fetches goes on counting. statuses must not be empty, or size() - 1 would wrap around.
          return FakeRun{statuses[std::min(fetches++, statuses.size() - 1)]};
        },
        [](const FakeRun& run) { return run.status; }, interval, max_interval, timeout,
        [this](const FakeRun& run) { updates.push_back(run.status); },
        [this](const korvel::Context&, nanoseconds wait) {
          waits.push_back(wait);
          // True tells the loop that the wait ran to its end and was not interrupted, as with
          // Context::SleepFor.
          return true;
        });
  }
};

TEST(PollForRunTest, GrowsTheIntervalByAQuarterUpToTheMaximum) {
  Poll poll;
  // 14 unfinished statuses and one final one give 15 fetches but 14 waits, since nothing is waited
  // for after the final fetch.
  poll.statuses = std::vector<std::string>(14, "PROCESSING");
  poll.statuses.push_back("PROCESSED");
  auto run = poll.Run(1s, 10s);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->status, "PROCESSED");
  EXPECT_EQ(poll.fetches, 15u);
  ASSERT_EQ(poll.waits.size(), 14u);
  // Each wait is 5/4 of the one before, cut to whole nanoseconds: 2441406250 * 1.25 = 3051757812.5
  // becomes 3051757812. After 9313225743 the next would be about 11.6s, so the maximum of 10s
  // takes over.
  const nanoseconds expected[] = {1000000000ns, 1250000000ns, 1562500000ns, 1953125000ns, 2441406250ns,
                                  3051757812ns, 3814697265ns, 4768371581ns, 5960464476ns, 7450580595ns,
                                  9313225743ns, 10s,          10s,          10s};
  for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(poll.waits[i], expected[i]) << i;
  // One update for each fetch, the final one included.
  EXPECT_EQ(poll.updates.size(), 15u);
  EXPECT_EQ(poll.updates.back(), "PROCESSED");
}

TEST(PollForRunTest, EdgeIntervalsAndAFinalFirstFetch) {
  Poll final_at_once;
  final_at_once.statuses = {"NEEDS_REVIEW"};
  ASSERT_TRUE(final_at_once.Run(1s, 10s));
  EXPECT_EQ(final_at_once.fetches, 1u);
  // The status is checked before the first wait, so a run that is already final costs no delay but
  // still reports its update.
  EXPECT_TRUE(final_at_once.waits.empty());
  EXPECT_EQ(final_at_once.updates, std::vector<std::string>{"NEEDS_REVIEW"});

  Poll above_max;
  above_max.statuses = {"PENDING", "PENDING", "PENDING", "FAILED"};
  ASSERT_TRUE(above_max.Run(20s, 10s));
  // A first interval above the maximum is kept as it is: neither cut down to 10s nor grown
  // further.
  EXPECT_EQ(above_max.waits, (std::vector<nanoseconds>{20s, 20s, 20s}));

  Poll defaults;
  defaults.statuses = {"PENDING", "PENDING", "PROCESSED"};
  // Zero and negative intervals select defaults. The waits of 1s and then 1.25s show that the
  // negative maximum does not hold back the growth.
  ASSERT_TRUE(defaults.Run(0s, -1s));
  EXPECT_EQ(defaults.waits, (std::vector<nanoseconds>{1s, 1250ms}));

  Poll long_profile;
  long_profile.statuses = std::vector<std::string>(15, "PENDING");
  long_profile.statuses.push_back("PROCESSED");
  auto [interval, max_interval] = korvelx::WaitProfileOptions("long");
  ASSERT_TRUE(long_profile.Run(interval, max_interval));
  // The third wait is 2s * 1.25 * 1.25 = 3.125s. The thirteenth is about 29.1s, just under the
  // maximum, and the fourteenth would be about 36.4s and is held at 30s.
  EXPECT_EQ(long_profile.waits[2], 3125ms);
  EXPECT_LT(long_profile.waits[12], 30s);
  EXPECT_EQ(long_profile.waits[13], 30s);
}

TEST(PollForRunTest, TimeoutCancellationAndFetchErrors) {
  auto status_of = [](const FakeRun& run) { return run.status; };
  // The fetch hangs until its context ends: the timeout strikes mid-fetch.
  auto hanging = [](const korvel::Context& context) -> korvel::Result<FakeRun> {
    // Returns early when the context ends, so Err() has a value to report on the next line.
    context.SleepFor(std::chrono::hours(1));
    return korvel::Fail(*context.Err());
  };
  // No sleeper is passed here or in the calls below, so these cases run on real time and keep
  // their timeouts short.
  auto timed_out = korvelx::PollForRun<FakeRun>(korvel::Context::Background(), hanging, status_of, 1s, 10s, 50ms);
  ASSERT_FALSE(timed_out);
  const auto* detail = timed_out.error().As<korvelx::WaitTimeoutError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->Timeout, 50ms);
  EXPECT_EQ(timed_out.error().Message(), "wait timed out after 50ms without reaching a terminal state");
  // The dedicated error type still counts as a deadline, so callers that ask just for the kind
  // recognise it too.
  EXPECT_TRUE(timed_out.error().Is(korvel::ErrorKind::DeadlineExceeded));

  // The timeout strikes between fetches, during a real wait.
  auto pending = [](const korvel::Context&) -> korvel::Result<FakeRun> { return FakeRun{"PENDING"}; };
  // The first fetch returns at once and the interval is an hour, so the 50ms can run out only
  // during the wait.
  auto between = korvelx::PollForRun<FakeRun>(korvel::Context::Background(), pending, status_of, 1h, 1h, 50ms);
  ASSERT_FALSE(between);
  EXPECT_NE(between.error().As<korvelx::WaitTimeoutError>(), nullptr);

  // An interrupt of the caller is a cancellation, never a timeout.
  auto [caller, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  // Cancelled before the polling begins, so the outcome does not depend on timing.
  cancel();
  auto cancelled = korvelx::PollForRun<FakeRun>(caller, pending, status_of, 1h, 1h, 1h);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().As<korvelx::WaitTimeoutError>(), nullptr);
  EXPECT_TRUE(cancelled.error().Is(korvel::ErrorKind::Canceled));
  EXPECT_EQ(cli::formatActionWaitError(cancelled.error(), "exr_1")->Message(), "wait: context canceled");

  // A request that timed out on its own while the wait runs stays what it was.
  auto request_timeout = [](const korvel::Context&) -> korvel::Result<FakeRun> {
    return korvel::Fail(korvel::Error::Wrap("Get \"http://x\": timeout", korvel::Error::DeadlineExceeded()));
  };
  // The error is of the deadline kind, but the wait still has nearly an hour left. The kind alone
  // therefore must not turn it into a wait timeout, and the message must come through without
  // additions.
  auto own = korvelx::PollForRun<FakeRun>(korvel::Context::Background(), request_timeout, status_of, 1s, 1s, 1h);
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error().As<korvelx::WaitTimeoutError>(), nullptr);
  EXPECT_EQ(own.error().Message(), "Get \"http://x\": timeout");
}

TEST(PollForRunTest, WaitsForRunsOfTheLocalServiceThatAdvance) {
  testsupport::LocalService service;
  json file = json::parse(service.AddFile(R"({"name": "a.txt", "content": "hello"})"));
  testsupport::HttpResponse created = service.Api(
      "POST", "/extract_runs", json({{"file", {{"id", file["id"]}}}, {"extractor", {{"id", "ex_1"}}}}).dump());
  ASSERT_EQ(created.status, 200) << created.body;
  std::string id = json::parse(created.body)["id"];
  // The run stays unfinished for two fetches and shows its final status on the third, which gives
  // the three updates and two waits expected below.
  service.SetRun(id, R"({"fetches": 3, "finalStatus": "FAILED", "failureReason": "PROCESSING_ERROR"})");

  korvelx::ClientOptions options;
  options.APIKey = service.ApiKey();
  options.BaseURL = service.BaseUrl();
  auto client = korvelx::NewClient(options);
  ASSERT_TRUE(client);
  std::vector<std::string> updates;
  std::vector<nanoseconds> waits;
  auto run = korvelx::PollForRun<korvel::ExtractRun>(
      korvel::Context::Background(),
      [&](const korvel::Context& context) {
        return client->ExtractRuns.Retrieve(context, id, korvel::ExtractRunsRetrieveRequest{});
      },
      [](const korvel::ExtractRun& r) { return r.GetStatus().String(); }, 1s, 10s, 0s,
      [&](const korvel::ExtractRun& r) { updates.push_back(r.GetStatus().String()); },
      [&](const korvel::Context&, nanoseconds wait) {
        waits.push_back(wait);
        return true;
      });
  // A run that ends in FAILED is still a successful poll; turning it into an error is left to
  // runFailureError.
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->GetStatus(), "FAILED");
  EXPECT_EQ(updates, (std::vector<std::string>{"PROCESSING", "PROCESSING", "FAILED"}));
  EXPECT_EQ(waits, (std::vector<nanoseconds>{1s, 1250ms}));
  // rfind with position 0 gives 0 only if the message starts with this text. The rest is left open
  // because the failure message comes from the service.
  EXPECT_EQ(cli::runFailureError(id, run->GetFailureReason(), run->GetFailureMessage())
                .Message()
                .rfind("run " + id + " failed: PROCESSING_ERROR", 0),
            0u);
}

TEST(WaitErrorsTest, NameTheTimeoutOrWrapTheCause) {
  EXPECT_EQ(cli::runFailureError("exr_1", "R", "M").Message(), "run exr_1 failed: R: M");
  // Reason and message are both optional, and a missing part takes its colon with it. An empty
  // reason, as in the next line, counts as missing.
  EXPECT_EQ(cli::runFailureError("exr_1", std::nullopt, "M").Message(), "run exr_1 failed: M");
  EXPECT_EQ(cli::runFailureError("exr_1", "", std::nullopt).Message(), "run exr_1 failed");

  korvel::Error timeout = korvelx::NewWaitTimeoutError(30min);
  EXPECT_EQ(cli::formatActionWaitError(timeout, "exr_1")->Message(),
            "run exr_1 did not finish within --timeout 30m0s; rerun with a larger --timeout, or detach with "
            "--wait=false and poll using 'korvel runs watch exr_1'");
  // The timeout is recognised even beneath another error's prefix, and that "fetch" prefix does
  // not appear in the text shown to the user.
  EXPECT_EQ(
      cli::formatWatchWaitError(korvel::Error::Prefix("fetch", korvelx::NewWaitTimeoutError(1h)), "exr_1")->Message(),
      "run exr_1 still not in a terminal state after --timeout 1h0m0s; rerun 'korvel runs watch exr_1 "
      "--timeout <larger>'");
  // The message stands alone: a deadline inside would make the "Error:" block speak of --http-timeout.
  EXPECT_FALSE(cli::formatActionWaitError(timeout, "exr_1")->Is(korvel::ErrorKind::DeadlineExceeded));
  // The type is still there although the deadline kind is gone, so callers can tell a wait timeout
  // by type.
  EXPECT_NE(cli::formatActionWaitError(timeout, "exr_1")->As<korvelx::WaitTimeoutError>(), nullptr);
  EXPECT_EQ(cli::formatWatchWaitError(korvel::Error("boom"), "exr_1")->Message(), "wait: boom");
  // The entry point would print a deadline beneath these as a request timeout.
  EXPECT_FALSE(cli::formatActionWaitError(timeout, "exr_1")->Is(korvel::ErrorKind::DeadlineExceeded));
  EXPECT_FALSE(cli::formatWatchWaitError(timeout, "exr_1")->Is(korvel::ErrorKind::DeadlineExceeded));
  // No error in gives no error out, so callers can pass on the outcome of a wait without testing
  // it first.
  EXPECT_FALSE(cli::formatActionWaitError(std::nullopt, "exr_1"));
  EXPECT_FALSE(korvelx::classifyWaitErr(std::nullopt, korvel::Context::Background(), 1s));
  // A deadline the caller's own context brought passes through as it came.
  auto [caller, release] = korvel::Context::WithTimeout(korvel::Context::Background(), 0ns);
  auto passed = korvelx::classifyWaitErr(korvel::Error::DeadlineExceeded(), caller, 1s);
  // The 1s passed above is the limit of the wait itself. It must not be blamed for a deadline that
  // belongs to the caller.
  EXPECT_EQ(passed->As<korvelx::WaitTimeoutError>(), nullptr);
  release();
}

TEST(SpinnerTest, APlainLineWithoutATerminalAndAClearedLineAfterStop) {
  // Declared before the streams object that points to it, so it outlives that object and the
  // spinner.
  std::ostringstream plain_err;
  iostreams::IOStreams plain;
  plain.ErrOut = &plain_err;
  auto quiet = plain.StartSpinner("Run exr_1: PENDING");
  quiet->Update("Run exr_1: PROCESSING");
  quiet->Stop();
  // A second Stop does nothing, so it may be called on more than one path.
  quiet->Stop();
  // Without a terminal the first text is printed once as a line, and neither Update nor Stop adds
  // anything.
  EXPECT_EQ(plain_err.str(), "Run exr_1: PENDING\n");

  std::ostringstream tty_err;
  iostreams::IOStreams terminal;
  terminal.ErrOut = &tty_err;
  // Set by hand, since a string stream is no terminal; this switches on the animated form.
  terminal.stderrTTY = true;
  auto spinner = terminal.StartSpinner("Run exr_1: PENDING");
  spinner->Update("Run exr_1: PROCESSING");
  spinner->Stop();
  std::string drawn = tty_err.str();
  spinner->Stop();
  EXPECT_EQ(tty_err.str(), drawn);  // nothing after the first Stop
  // Carriage return followed by the escape sequence that erases to the end of the line, so later
  // output starts on a clean line.
  EXPECT_TRUE(drawn.ends_with("\r\x1b[K")) << drawn;
  EXPECT_EQ(drawn.find("PENDING\n"), std::string::npos);
}

}  // namespace
}  // namespace korvelx
