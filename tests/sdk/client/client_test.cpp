// The aggregate client: the synchronous document calls, options shared by every
// endpoint client, errors, raw responses and paging.
#include "sdk/client/client.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "sdk/classifiers.hpp"
#include "sdk/classify_runs.hpp"
#include "sdk/edit_runs.hpp"
#include "sdk/evaluation_set_runs.hpp"
#include "sdk/evaluation_sets.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/extractors.hpp"
#include "sdk/file_param.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/legacy_batch_runs.hpp"
#include "sdk/legacy_processors.hpp"
#include "sdk/legacy_runs.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/request_bodies.hpp"
#include "sdk/split_runs.hpp"
#include "sdk/splitters.hpp"
#include "sdk/status_errors.hpp"
#include "sdk/webhook_endpoints.hpp"
#include "sdk/webhook_subscriptions.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::client {
namespace {

using namespace testsupport;

using AggregateClientTest = EndpointTest;

// These calls sit on the aggregate client itself and not on one of its endpoint clients, so their
// targets are single segments such as /parse. Each scripted answer is a run that is already
// PROCESSED, and the call hands back that run directly.
TEST_F(AggregateClientTest, SynchronousCalls) {
  const std::vector<std::string> none;
  // The parameter is auto because each call returns a different run type; ID and Status are what
  // the types have in common. The rows capture by reference to reach this local, which outlives
  // RunRows.
  auto show = [](const auto& run) { return run.ID + " " + run.Status.String(); };
  RunRows({
      {"parse without a response type posts with no query",
       [&](const client::Client& api) {
         return Show(api.Parse(Ctx(), Read<ParseRequest>(R"({"file":{"id":"file_1"}})")), show);
       },
       "POST",
       "/parse",
       R"({"file":{"id":"file_1"}})",
       {{"x-korvel-workspace-id", none}},
       R"({"object":"parse_run","id":"pr_1","status":"PROCESSED","file":null,"config":null})",
       "pr_1 PROCESSED"},
      {"parse: the response type in the query, the workspace in its header, neither in the body",
       [&](const client::Client& api) {
         // The space in the file's URL must reach the body as it is, while the space in the
         // response type below turns into a plus sign in the query: "json url" becomes json+url.
         // The empty metadata object is also sent, not dropped.
         auto request = Read<ParseRequest>(R"({"file":{"url":"https://files.example/a b.pdf"},"metadata":{}})");
         request.SetResponseType(ParseRequestResponseType("json url"));
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.Parse(Ctx(), request), show);
       },
       "POST",
       "/parse?responseType=json+url",
       R"({"file":{"url":"https://files.example/a b.pdf"},"metadata":{}})",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"parse_run","id":"pr_2","status":"PROCESSED","file":null,"config":null})",
       "pr_2 PROCESSED"},
      {"edit",
       [&](const client::Client& api) {
         return Show(api.Edit(Ctx(), Read<EditRequest>(R"({"file":{"id":"file_1"},"config":{"instructions":"x"}})")),
                     show);
       },
       "POST",
       "/edit",
       R"({"file":{"id":"file_1"},"config":{"instructions":"x"}})",
       {{"x-korvel-workspace-id", none}},
       R"({"object":"edit_run","id":"edr_1","status":"PROCESSED","file":null,"config":null})",
       "edr_1 PROCESSED"},
      {"extract",
       [&](const client::Client& api) {
         // The extractor version is a string in the record, so "2" must go out in quotes.
         auto request = Read<ExtractRequest>(
             R"({"extractor":{"id":"ex_1","version":"2"},"file":{"text":"Total: 4"},"metadata":{"k":"v"}})");
         return Show(api.Extract(Ctx(), request), show);
       },
       "POST",
       "/extract",
       R"({"extractor":{"id":"ex_1","version":"2"},"file":{"text":"Total: 4"},"metadata":{"k":"v"}})",
       {{"x-korvel-workspace-id", none}},
       RunAnswer("extract_run", "exr_1", "PROCESSED"),
       "exr_1 PROCESSED"},
      {"classify",
       [&](const client::Client& api) {
         // No version is given for the classifier, and the expected body shows that it is left out
         // and not sent as null or an empty string.
         auto request = Read<ClassifyRequest>(R"({"classifier":{"id":"cl_1"},"file":{"id":"file_1"}})");
         return Show(api.Classify(Ctx(), request), show);
       },
       "POST",
       "/classify",
       R"({"classifier":{"id":"cl_1"},"file":{"id":"file_1"}})",
       {},
       RunAnswer("classify_run", "clr_1", "PROCESSED"),
       "clr_1 PROCESSED"},
      {"split",
       [&](const client::Client& api) {
         auto request = Read<SplitRequest>(R"({"splitter":{"id":"spl_1"},"file":{"url":"https://files.example/a"}})");
         return Show(api.Split(Ctx(), request), show);
       },
       "POST",
       "/split",
       R"({"splitter":{"id":"spl_1"},"file":{"url":"https://files.example/a"}})",
       {},
       RunAnswer("split_run", "splr_1", "PROCESSED"),
       "splr_1 PROCESSED"},
  });
}

TEST(AggregateClientOptions, WithoutOptionsTheDefaultBaseURLAndNoAuthorization) {
  // The answer decodes as no record, which is the empty-body error; only the request matters here.
  auto http = std::make_shared<RecordingClient>("{}");
  // The HTTP client is the single option given, so the request shows what the client uses by
  // itself. The recording client keeps the request in memory.
  auto api = client::NewClient({option::WithHTTPClient(http)});
  (void)api.BatchRuns.Get(Ctx(), "bpr_1");
  // Guards the index below: reading requests[0] from an empty vector would be undefined behavior.
  ASSERT_EQ(http->requests.size(), 1u);
  EXPECT_EQ(http->requests[0].url, "https://api.korvel.example/batch_runs/bpr_1");
  // Without a token the header must be missing altogether, not present with an empty "Bearer"
  // value.
  EXPECT_FALSE(http->requests[0].header.Has("Authorization"));
}

// Options that set the same thing are applied from left to right, so the last one counts. The base
// URL, the token and the header set are each given twice to show it.
TEST(AggregateClientOptions, OptionsAppliedInOrder) {
  auto http = std::make_shared<RecordingClient>("{}");
  // The two sets use different header names on purpose. If the options merged their headers by
  // name, both would be sent; as the second set takes the place of the first as a whole, X-First
  // is gone.
  core::HeaderMap first, second;
  first.Set("X-First", "1");
  second.Set("X-Second", "2");
  auto api = client::NewClient({option::WithHTTPClient(http), option::WithBaseURL("http://a.example"),
                                option::WithBaseURL("http://b.example/v1"), option::WithHTTPHeader(first),
                                option::WithHTTPHeader(second), option::WithToken("k1"), option::WithToken("k2")});
  (void)api.Files.Retrieve(Ctx(), "file_1", {});
  ASSERT_EQ(http->requests.size(), 1u);
  const auto& seen = http->requests[0];
  // The path prefix of the second base URL is kept in front of the endpoint's own path.
  EXPECT_EQ(seen.url, "http://b.example/v1/files/file_1");
  EXPECT_FALSE(seen.header.Has("X-First")) << "a later header option replaces the earlier one";
  EXPECT_EQ(seen.header.Get("X-Second"), "2");
  EXPECT_EQ(seen.header.Get("Authorization"), "Bearer k2");
}

// A client-level header goes out with every endpoint client's requests.
TEST(AggregateClientOptions, ClientHeadersReachEveryResource) {
  // The body {} need not decode as the record a call expects, which is why the results below are
  // discarded and the test looks at the recorded requests alone.
  auto http = std::make_shared<RecordingClient>("{}");
  core::HeaderMap header;
  header.Set("X-Korvel-Workspace-Id", "ws_client");
  header.Set("User-Agent", "korvel/1.2.3");
  auto api = client::NewClient({option::WithHTTPClient(http), option::WithHTTPHeader(header)});
  // Wrapping the calls in std::function<void()> lets calls with different result types share one
  // list. Empty requests are enough, because the headers under test do not depend on them. An
  // endpoint client added to the aggregate needs a call here to be covered.
  const std::vector<std::function<void()>> calls = {
      [&] { (void)api.Files.List(Ctx(), {}); },
      [&] { (void)api.ParseRuns.List(Ctx(), {}); },
      [&] { (void)api.EditRuns.Retrieve(Ctx(), "edr_1", {}); },
      [&] { (void)api.EditTemplates.Retrieve(Ctx(), "edt_1", {}); },
      [&] { (void)api.EditSchemas.Generate(Ctx(), {}); },
      [&] { (void)api.ExtractRuns.List(Ctx(), {}); },
      [&] { (void)api.ClassifyRuns.List(Ctx(), {}); },
      [&] { (void)api.SplitRuns.List(Ctx(), {}); },
      [&] { (void)api.BatchRuns.Get(Ctx(), "bpr_1"); },
      [&] { (void)api.Extractors.List(Ctx(), {}); },
      [&] { (void)api.ExtractorVersions.List(Ctx(), "ex_1", {}); },
      [&] { (void)api.Classifiers.Retrieve(Ctx(), "cl_1", {}); },
      [&] { (void)api.ClassifierVersions.Retrieve(Ctx(), "cl_1", "draft", {}); },
      [&] { (void)api.Splitters.Create(Ctx(), {}); },
      [&] { (void)api.SplitterVersions.Create(Ctx(), "spl_1", {}); },
      [&] { (void)api.EvaluationSets.Create(Ctx(), {}); },
      [&] { (void)api.EvaluationSetItems.Delete(Ctx(), "evs_1", "evsi_1", {}); },
      [&] { (void)api.EvaluationSetRuns.Create(Ctx(), {}); },
      [&] { (void)api.WebhookEndpoints.Create(Ctx(), {}); },
      [&] { (void)api.WebhookSubscriptions.Update(Ctx(), "whs_1", {}); },
      [&] { (void)api.ProcessorRun.List(Ctx(), {}); },
      [&] { (void)api.ProcessorRun.Create(Ctx(), {}); },
      [&] { (void)api.ProcessorRun.Get(Ctx(), "dpr_1", {}); },
      [&] { (void)api.ProcessorRun.Delete(Ctx(), "dpr_1", {}); },
      [&] { (void)api.ProcessorRun.Cancel(Ctx(), "dpr_1", {}); },
      [&] { (void)api.Processor.List(Ctx(), {}); },
      [&] { (void)api.Processor.Create(Ctx(), {}); },
      [&] { (void)api.Processor.Update(Ctx(), "proc_1", {}); },
      [&] { (void)api.ProcessorVersion.List(Ctx(), "proc_1", {}); },
      [&] { (void)api.ProcessorVersion.Create(Ctx(), "proc_1", {}); },
      [&] { (void)api.ProcessorVersion.Get(Ctx(), "proc_1", "1.0.0", {}); },
      [&] { (void)api.BatchProcessorRun.Get(Ctx(), "bpr_1", {}); },
      [&] { (void)api.Parse(Ctx(), {}); },
      [&] { (void)api.Edit(Ctx(), {}); },
      [&] { (void)api.Extract(Ctx(), {}); },
      [&] { (void)api.Classify(Ctx(), {}); },
      [&] { (void)api.Split(Ctx(), {}); },
  };
  for (const auto& call : calls) call();
  // A call that returned before sending anything would leave the list short, and the loop below
  // would then pass without having looked at it.
  ASSERT_EQ(http->requests.size(), calls.size());
  for (const auto& seen : http->requests) {
    EXPECT_EQ(seen.header.Get("X-Korvel-Workspace-Id"), "ws_client") << seen.url;
    EXPECT_EQ(seen.header.Get("User-Agent"), "korvel/1.2.3") << seen.url;
    // No option here sets this header, so its value comes from the client library itself and has
    // to be changed here when the library's API version changes.
    EXPECT_EQ(seen.header.Get("X-Korvel-Api-Version"), "2026-02-09") << seen.url;
  }
}

// Options passed to a single call are laid over the client's own. The calls go through one client,
// so the test also shows that an override does not carry over to the next call.
TEST(AggregateClientOptions, PerCallOptions) {
  auto http = std::make_shared<RecordingClient>("{}");
  core::HeaderMap client_header, empty_value, call_header;
  client_header.Set("X-Korvel-Workspace-Id", "ws_client");
  client_header.Set("X-Trace", "client");
  // Present but empty, as opposed to a header that is not given at all. It is used to show that
  // such a value does not blank out the client's "client".
  empty_value.Set("X-Trace", "");
  call_header.Set("X-Trace", "call");
  // The client-level settings are the fallback for the calls below: a base URL, a workspace ID and
  // a trace value that individual calls then try to replace.
  auto api = client::NewClient(
      {option::WithHTTPClient(http), option::WithBaseURL("http://a.example"), option::WithHTTPHeader(client_header)});
  // This workspace comes from the request record and not from an option. It competes with the
  // workspace header set on the client. The checks further down find the calls by position, so
  // adding or moving a call shifts their indexes.
  ExtractRunsRetrieveRequest with_workspace;
  with_workspace.SetKorvelWorkspaceID("ws_call");

  (void)api.ExtractRuns.Retrieve(Ctx(), "exr_1", {}, {option::WithBaseURL("http://elsewhere.example")});
  (void)api.ExtractRuns.Retrieve(Ctx(), "exr_1", {}, {option::WithBaseURL("")});
  (void)api.ExtractRuns.Retrieve(Ctx(), "exr_1", with_workspace, {option::WithHTTPHeader(empty_value)});
  (void)api.ExtractRuns.Retrieve(Ctx(), "exr_1", {}, {option::WithHTTPHeader(call_header)});
  (void)api.ExtractRuns.Retrieve(Ctx(), "exr_1", {},
                                 {option::WithHTTPHeader({{"X-Trace", "braced"}, {"X-Extra", "1"}})});

  // One recorded request for each of the five calls, which the fixed indexes from 0 to 4 rely on.
  ASSERT_EQ(http->requests.size(), 5u);
  // The endpoint path stays the same and just the base is exchanged. The next request falls back
  // to the client's base URL, so this override ended with its own call.
  EXPECT_EQ(http->requests[0].url, "http://elsewhere.example/extract_runs/exr_1");
  EXPECT_EQ(http->requests[1].url, "http://a.example/extract_runs/exr_1") << "an empty base URL hides nothing";
  EXPECT_EQ(http->requests[2].header.Get("X-Trace"), "client") << "an empty per-call value changes nothing";
  // The record's workspace replaces the client's: one header goes out.
  ASSERT_NE(http->requests[2].header.Values("X-Korvel-Workspace-Id"), nullptr);
  // Comparing the full list of values, and not just Get, also catches the client's value being
  // sent as a second one.
  EXPECT_EQ(*http->requests[2].header.Values("X-Korvel-Workspace-Id"), (std::vector<std::string>{"ws_call"}));
  EXPECT_EQ(http->requests[3].header.Get("X-Trace"), "call");
  // The header set can also be written as a braced list in the option, and both of its entries
  // must arrive: one replaces the client's trace value, the other adds a new header.
  EXPECT_EQ(http->requests[4].header.Get("X-Trace"), "braced");
  EXPECT_EQ(http->requests[4].header.Get("X-Extra"), "1");
}

// Base URL and path are joined by exactly one slash; the base URL is
// otherwise used as given.
TEST(AggregateClientOptions, BaseURLsAreUsedAsGiven) {
  auto http = std::make_shared<RecordingClient>("{}");
  // The base URL ends with a slash and the path begins with one. Simple concatenation would give a
  // double slash before files.
  auto api = client::NewClient({option::WithHTTPClient(http), option::WithBaseURL("http://a.example/")});
  (void)api.Files.List(Ctx(), {});
  (void)api.Files.List(Ctx(), {}, {option::WithBaseURL("http://b.example/p%20q")});
  ASSERT_EQ(http->requests.size(), 2u);
  EXPECT_EQ(http->requests[0].url, "http://a.example/files");
  // The escape %20 in the base URL stays as written. Decoding it would put a space into the URL,
  // and escaping it again would give %2520.
  EXPECT_EQ(http->requests[1].url, "http://b.example/p%20q/files");
}

// One aggregate client serves several threads, as the upload workers share one.
TEST(AggregateClientOptions, SharedBetweenThreads) {
  // An answer holding just an ID is enough for the delete response to decode, so the workers can
  // expect success.
  auto http = std::make_shared<RecordingClient>(R"({"id":"x"})");
  auto api = client::NewClient({option::WithHTTPClient(http), option::WithToken("k")});
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // The counter t is captured by value, since the loop goes on changing it while the thread
    // runs. The client is captured by reference, which holds because the threads are joined before
    // it goes out of scope.
    workers.emplace_back([&api, t] {
      for (int i = 0; i < 25; ++i) {
        // The thread and loop numbers give each request its own file ID, from file_0_0 to
        // file_3_24.
        auto deleted = api.Files.Delete(Ctx(), fmt::format("file_{}_{}", t, i), {});
        EXPECT_TRUE(deleted.has_value());
      }
    });
  }
  // The join must come before the count is read, or a worker could still be adding to the list. A
  // std::thread destroyed without being joined would also end the program.
  for (auto& worker : workers) worker.join();
  // Four workers with 25 deletes each make 100 requests; a smaller number would mean that some
  // were lost while being recorded.
  EXPECT_EQ(http->requests.size(), 100u);
}

// Maps statuses to typed errors. The type depends on the status and on whether the body decodes,
// while the message is the status, a colon and the body exactly as received, whichever type
// results.
TEST_F(AggregateClientTest, TypedErrors) {
  struct Case {
    int status;
    std::string body;
    std::string want_message;
    // The check returns bool from As, whose pointer is null when the error is not of the asked
    // type. The 409 row returns true without asking, so it tests just the message and the general
    // error.
    std::function<bool(const Error&)> typed;
  } cases[] = {
      {400, R"({"message":"bad"})", R"(400: {"message":"bad"})",
       [](const Error& e) { return e.As<BadRequestError>(); }},
      {401, R"("no key")", R"(401: "no key")", [](const Error& e) { return e.As<UnauthorizedError>(); }},
      {402, R"({"code":"credits","message":"out of credits","retryable":false})",
       R"(402: {"code":"credits","message":"out of credits","retryable":false})",
       [](const Error& e) { return e.As<PaymentRequiredError>(); }},
      {403, R"({"code":"forbidden","message":"no access","retryable":false,"requestId":"req_9"})",
       R"(403: {"code":"forbidden","message":"no access","retryable":false,"requestId":"req_9"})",
       [](const Error& e) {
         auto* typed = e.As<ForbiddenError>();
         // Looks into the decoded body as well as the type, so a ForbiddenError with empty fields
         // would not pass.
         return typed && typed->Body.Message == "no access" && typed->Body.RequestID == "req_9";
       }},
      {404, R"({"message":"no such run"})", R"(404: {"message":"no such run"})",
       [](const Error& e) { return e.As<NotFoundError>(); }},
      {422, R"({"code":"invalid","message":"bad schema","retryable":false})",
       R"(422: {"code":"invalid","message":"bad schema","retryable":false})",
       [](const Error& e) { return e.As<UnprocessableEntityError>(); }},
      {429, R"({"message":"slow down"})", R"(429: {"message":"slow down"})",
       [](const Error& e) { return e.As<TooManyRequestsError>(); }},
      {500, R"({"message":"boom"})", R"(500: {"message":"boom"})",
       [](const Error& e) { return e.As<InternalServerError>(); }},
      // Bodies that do not fit the typed error give the general one.
      {404, "", "404: ", [](const Error& e) { return !e.As<NotFoundError>(); }},
      {400, "not json", "400: not json", [](const Error& e) { return !e.As<BadRequestError>(); }},
      {403, R"({"message":7})", R"(403: {"message":7})", [](const Error& e) { return !e.As<ForbiddenError>(); }},
      {409, R"({"message":"conflict"})", R"(409: {"message":"conflict"})", [](const Error&) { return true; }},
  };
  // One attempt: the retried statuses answer at once.
  auto options = std::make_shared<core::RequestOptions>(
      core::NewRequestOptions({option::WithToken(Service().ApiKey()), option::WithBaseURL(Service().BaseUrl()),
                               option::WithHTTPClient(core::NewHTTPClient())}));
  options->MaxAttempts = 1;
  // The endpoint client is built directly from the options object, because the attempt limit is
  // set on that object and not through one of the options passed in. It has to be set before this
  // line.
  const auto runs = extractruns::NewClient(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.status, c.body));
    // Scripts one answer for the target before the call that consumes it. The body is given as raw
    // text, since rows such as "not json" could not be expressed as JSON.
    Answer("GET", "/extract_runs/exr_1", json::array({{{"status", c.status}, {"bodyText", c.body}}}));
    auto run = runs.Retrieve(Ctx(), "exr_1", {});
    // Ends the test here if the call succeeded, because error() may not be read from a result that
    // holds a value.
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().Message(), c.want_message);
    // The general error must be found for typed and untyped failures alike. A 404 that is a
    // NotFoundError still answers As<core::APIError> with StatusCode 404, so callers can rely on
    // the status without knowing the type.
    const auto* general = run.error().As<core::APIError>();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->StatusCode, c.status);
    EXPECT_TRUE(c.typed(run.error()));
  }
}

// The status is 200 in these cases, so the failure comes from the body alone. The message must
// begin with the method and path of the call, followed by the reason.
TEST_F(AggregateClientTest, DecodingFailures) {
  struct Case {
    // An empty body and a JSON null give the same error, as neither holds a record. In the last
    // row a single bad element fails the whole page, and the message ends after "got " because the
    // missing object has no value to show.
    std::string name, body, want;
  } cases[] = {
      {"an empty body", "",
       "decode the response of GET /extract_runs: expected a **korvel.ExtractRunsListResponse response, but the server "
       "responded with nothing"},
      {"a null body", "null",
       "decode the response of GET /extract_runs: expected a **korvel.ExtractRunsListResponse response, but the server "
       "responded with nothing"},
      {"a page whose object is not list", R"({"object":"page","data":[]})",
       "decode the response of GET /extract_runs: "
       "unexpected value for literal on type *korvel.ExtractRunsListResponse; expected list got page"},
      {"a row without its object fails the page",
       R"({"object":"list","data":[{"id":"exr_1","status":"PROCESSED","reviewed":false,"edited":false,)"
       R"("file":null,"dashboardUrl":"","createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}]})",
       "decode the response of GET /extract_runs: "
       "unexpected value for literal on type *korvel.ExtractRunSummary; expected extract_run got "},
  };
  const auto api = Api();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass scripts its own answer first and then makes exactly one list call, so the answers
    // cannot get out of step with the rows.
    Answer("GET", "/extract_runs", json::array({{{"status", 200}, {"bodyText", c.body}}}));
    auto page = api.ExtractRuns.List(Ctx(), {});
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().Message(), c.want);
  }
}

TEST_F(AggregateClientTest, RawClientReturnsStatusAndHeaders) {
  // Scripts a 201 and an extra header, neither of which the ordinary Create call would show its
  // caller.
  Answer("POST", "/extract_runs",
         json::array({{{"status", 201},
                       {"headers", {{"X-Extra", "yes"}}},
                       {"bodyText", RunAnswer("extract_run", "exr_1", "PENDING")}}}));
  // WithRawResponse offers the same operation with the same request, but its result wraps the
  // decoded record in Body together with the status code and the headers.
  auto raw = Api().ExtractRuns.WithRawResponse.Create(
      Ctx(), Read<ExtractRunsCreateRequest>(R"({"extractor":{"id":"ex_1"},"file":{"id":"file_1"}})"));
  ASSERT_TRUE(raw.has_value()) << raw.error().Message();
  // A 201 counts as success just as a 200 does, and the exact code is passed on.
  EXPECT_EQ(raw->StatusCode, 201);
  // The service's own header is there beside the scripted one.
  EXPECT_EQ(raw->Header.Get("X-Korvel-Request-Id").rfind("req_", 0), 0u);
  EXPECT_EQ(raw->Header.Get("X-Extra"), "yes");
  EXPECT_EQ(raw->Body.ID, "exr_1");
}

// The caller follows nextPageToken; each page is one request with the token.
TEST_F(AggregateClientTest, PagingOncePerShape) {
  const auto api = Api();
  // Builds the two answers for one target. The first page carries the token tok_2 and the second
  // none, which is the sign for the caller to stop.
  auto pages = [](std::string first_row, std::string second_row) {
    return json::array({{{"status", 200}, {"bodyText", ListAnswer({first_row}, "tok_2")}},
                        {{"status", 200}, {"bodyText", ListAnswer({second_row}, std::nullopt)}}});
  };
  auto file_row = [](std::string_view id) {
    // In a fmt format string {{ and }} stand for literal braces, and the bare {} takes the ID.
    return fmt::format(R"({{"object":"file","id":"{}","name":"a.pdf","metadata":{{}},)"
                       R"("createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}})",
                       id);
  };
  auto parse_row = [](std::string_view id) {
    return fmt::format(R"({{"object":"parse_run","id":"{}","status":"PROCESSED","file":null,"config":null}})", id);
  };

  // Stored files, run summaries and whole parse runs.
  Answer("GET", "/files", pages(file_row("file_1"), file_row("file_2")));
  // The second run is FAILED, which is an ordinary value in a row and must not turn the list call
  // into an error.
  Answer("GET", "/split_runs",
         pages(SummaryAnswer("split_run", "splr_1", "PROCESSED"), SummaryAnswer("split_run", "splr_2", "FAILED")));
  Answer("GET", "/parse_runs", pages(parse_row("pr_1"), parse_row("pr_2")));

  // Written with auto parameters so that one loop serves three list calls with their own request
  // and page types. The request is taken by value, so adding tokens to it leaves the caller's
  // request as it was.
  auto collect = [](auto list, auto request) {
    std::vector<std::string> ids;
    // The limit of five pages keeps the test from looping forever if the token never stopped
    // coming. Two pages are enough here.
    for (int page = 0; page < 5; ++page) {
      auto got = list(request);
      // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
      // with EXPECT and the loop is left by hand.
      EXPECT_TRUE(got.has_value()) << got.error().Message();
      if (!got) break;
      for (const auto& row : Rows(*got)) ids.push_back(row.ID);
      if (!got->NextPageToken) break;
      // The token goes into the same request, so filters and page size are repeated on the next
      // page: after /split_runs?maxPageSize=1 comes /split_runs?maxPageSize=1&nextPageToken=tok_2.
      request.SetNextPageToken(*got->NextPageToken);
    }
    // After a failed call this returns the IDs gathered so far, so the comparison outside fails as
    // well.
    return ids;
  };
  EXPECT_EQ(collect([&](const FilesListRequest& r) { return api.Files.List(Ctx(), r); }, FilesListRequest{}),
            (std::vector<std::string>{"file_1", "file_2"}));
  SplitRunsListRequest split_request;
  // Set on this request alone, to show a parameter that has to survive from the first page to the
  // second.
  split_request.SetMaxPageSize(1);
  EXPECT_EQ(collect([&](const SplitRunsListRequest& r) { return api.SplitRuns.List(Ctx(), r); }, split_request),
            (std::vector<std::string>{"splr_1", "splr_2"}));
  EXPECT_EQ(
      collect([&](const ParseRunsListRequest& r) { return api.ParseRuns.List(Ctx(), r); }, ParseRunsListRequest{}),
      (std::vector<std::string>{"pr_1", "pr_2"}));

  std::vector<std::string> targets;
  for (const auto& wire : Requests()) targets.push_back(wire.target);
  // Three lists with two pages each make six requests. The exact list also rules out a further
  // request after a page without a token.
  EXPECT_EQ(targets, (std::vector<std::string>{"/files", "/files?nextPageToken=tok_2", "/split_runs?maxPageSize=1",
                                               "/split_runs?maxPageSize=1&nextPageToken=tok_2", "/parse_runs",
                                               "/parse_runs?nextPageToken=tok_2"}));
}

// Every operation against the local service as it answers by itself: its own
// checks of methods, queries, headers and bodies must accept each request, and
// its records must decode.
using AgainstTheServiceTest = EndpointTest;

// Unwraps a result or ends the test. The EXPECT records which step failed and why; the exception
// is needed because there is no value to return and ASSERT does not work in a function returning
// one.
template <class T>
T Must(Result<T> result, std::string_view what) {
  EXPECT_TRUE(result.has_value()) << what << ": " << (result ? "" : result.error().Message());
  if (!result) throw std::runtime_error(std::string(what));
  // Moves the record out of the result, which is a local copy and no longer needed.
  return *std::move(result);
}

// One long sequence against a single service, in which later steps use what earlier ones created.
// The counts expected from the lists depend on this order, so a step moved or added can change
// them.
TEST_F(AgainstTheServiceTest, DocumentRunsFromUploadToDeletion) {
  const auto api = Api();
  auto file = Must(
      api.Files.Upload(
          Ctx(), NewFileParam(UploadData::FromBytes("Total: 12\nVendor: ACME\n"), "invoice.txt", "text/plain"), {}),
      "upload");
  // A ready-made JSON reference such as {"id":"..."} that the requests below insert into their
  // bodies. The file therefore has to exist until the last of them has been sent.
  const std::string file_ref = fmt::format(R"({{"id":"{}"}})", file.ID);

  // Extract: create, fetch until final, list, cancel a finished run, delete.
  auto extract =
      Must(api.ExtractRuns.Create(
               Ctx(), Read<ExtractRunsCreateRequest>(fmt::format(
                          R"({{"config":{{"schema":{{"type":"object","properties":{{"total":{{"type":"string"}}}}}}}},)"
                          R"("file":{},"priority":1,"metadata":{{"k":"v"}}}})",
                          file_ref))),
           "extract create");
  // Create answers before the work is finished, which is why the result has to be fetched again
  // below.
  EXPECT_EQ(extract.Status.String(), "PENDING");
  // At most five fetches, so a run that never finishes fails the check after the loop and does not
  // hang the test.
  for (int fetch = 0; fetch < 5 && extract.Status.String() != "PROCESSED"; ++fetch) {
    extract = Must(api.ExtractRuns.Retrieve(Ctx(), extract.ID, {}), "extract retrieve");
  }
  EXPECT_EQ(extract.Status.String(), "PROCESSED");
  ExtractRunsListRequest list;
  // The enum values are made from text through functions that can fail; value() throws if the text
  // is not accepted.
  list.SetSortBy(NewSortByFromString("createdAt").value());
  list.SetSortDir(NewSortDirFromString("asc").value());
  list.SetMaxPageSize(10);
  list.SetFileNameContains("invoice");
  auto page = Must(api.ExtractRuns.List(Ctx(), list), "extract list");
  // Checks the size first and stops on a mismatch, since the next line reads the first row.
  ASSERT_EQ(Rows(page).size(), 1u);
  EXPECT_EQ(Rows(page).at(0).ID, extract.ID);
  // Cancelling a run that is already final succeeds and leaves its status as it was, so PROCESSED
  // is expected here and not CANCELLED.
  EXPECT_EQ(Must(api.ExtractRuns.Cancel(Ctx(), extract.ID, {}), "extract cancel").Status.String(), "PROCESSED");
  EXPECT_EQ(Must(api.ExtractRuns.Delete(Ctx(), extract.ID, {}), "extract delete").ID, extract.ID);

  // Classify and split: a saved processor, then a batch found again by its ID.
  auto classify = Must(api.ClassifyRuns.Create(Ctx(), Read<ClassifyRunsCreateRequest>(fmt::format(
                                                          R"({{"classifier":{{"id":"cl_1"}},"file":{}}})", file_ref))),
                       "classify create");
  // Cancelled straight after creation, without a fetch in between, so this run is not final yet
  // and does become CANCELLED, unlike the extract run above.
  EXPECT_EQ(Must(api.ClassifyRuns.Cancel(Ctx(), classify.ID, {}), "classify cancel").Status.String(), "CANCELLED");
  auto batch = Must(
      api.ClassifyRuns.CreateBatch(
          Ctx(), Read<ClassifyRunsCreateBatchRequest>(fmt::format(
                     R"({{"classifier":{{"id":"cl_1"}},"inputs":[{{"file":{}}},{{"file":{{"text":"Dear Sir"}}}}]}})",
                     file_ref))),
      "classify batch");
  // One run for each input, the stored file and the inline text.
  EXPECT_EQ(batch.RunCount, 2);
  EXPECT_EQ(Must(api.BatchRuns.Get(Ctx(), batch.ID), "batch get").ID, batch.ID);
  ClassifyRunsListRequest of_batch;
  // The filter has to leave out the single run created before the batch. Without it the list would
  // hold three rows, not two.
  of_batch.SetBatchID(batch.ID);
  EXPECT_EQ(Rows(Must(api.ClassifyRuns.List(Ctx(), of_batch), "classify list")).size(), 2u);
  EXPECT_EQ(Must(api.ClassifyRuns.Delete(Ctx(), classify.ID, {}), "classify delete").ID, classify.ID);

  auto split = Must(
      api.SplitRuns.Create(Ctx(), Read<SplitRunsCreateRequest>(fmt::format(
                                      R"({{"splitter":{{"id":"spl_1","version":"latest"}},"file":{}}})", file_ref))),
      "split create");
  // Must is called for its check alone here: the step has to succeed and decode, and the returned
  // record is dropped.
  Must(api.SplitRuns.Retrieve(Ctx(), split.ID, {}), "split retrieve");
  SplitRunsListRequest splits;
  splits.SetSplitterID("spl_1");
  // Has to come before the batch below, which adds another run for the same splitter and would
  // raise the count.
  EXPECT_EQ(Rows(Must(api.SplitRuns.List(Ctx(), splits), "split list")).size(), 1u);
  Must(api.SplitRuns.CreateBatch(Ctx(), Read<SplitRunsCreateBatchRequest>(fmt::format(
                                            R"({{"splitter":{{"id":"spl_1"}},"inputs":[{{"file":{}}}]}})", file_ref))),
       "split batch");
  Must(api.SplitRuns.Cancel(Ctx(), split.ID, {}), "split cancel");
  Must(api.SplitRuns.Delete(Ctx(), split.ID, {}), "split delete");

  // Parse: runs with a response type, a batch, the list, deletion.
  auto parse =
      Must(api.ParseRuns.Create(Ctx(), Read<ParseRunsCreateRequest>(fmt::format(R"({{"file":{}}})", file_ref))),
           "parse create");
  ParseRunsRetrieveRequest as_url;
  // The response type is a matter of the retrieve call, so the run created above without one can
  // still be asked for in this form.
  as_url.SetResponseType(ParseRunsRetrieveRequestResponseType("url"));
  Must(api.ParseRuns.Retrieve(Ctx(), parse.ID, as_url), "parse retrieve");
  Must(
      api.ParseRuns.CreateBatch(Ctx(), Read<ParseRunsCreateBatchRequest>(fmt::format(
                                           R"({{"inputs":[{{"file":{}}},{{"file":{{"text":"hello"}}}}]}})", file_ref))),
      "parse batch");
  // Three runs: the one created alone and the two from the batch. The list is read before the
  // deletion that follows, which would take one away.
  EXPECT_EQ(Rows(Must(api.ParseRuns.List(Ctx(), {}), "parse list")).size(), 3u);
  Must(api.ParseRuns.Delete(Ctx(), parse.ID, {}), "parse delete");

  // Edit runs, schema generation, templates.
  auto edit = Must(api.EditRuns.Create(Ctx(), Read<EditRunsCreateRequest>(fmt::format(
                                                  R"({{"file":{},"config":{{"instructions":"fill"}}}})", file_ref))),
                   "edit create");
  Must(api.EditRuns.Retrieve(Ctx(), edit.ID, {}), "edit retrieve");
  Must(api.EditRuns.Delete(Ctx(), edit.ID, {}), "edit delete");
  Must(api.EditSchemas.Generate(Ctx(), Read<EditSchemasGenerateRequest>(fmt::format(R"({{"file":{}}})", file_ref))),
       "edit schema");
  // The template is added on the service directly and not through the client. The service answers
  // with JSON text, from which the ID is taken for the retrieve call.
  auto added = json::parse(Service().AddEditTemplate(fmt::format(R"({{"name":"W-9","fileId":"{}"}})", file.ID)));
  auto edit_template = Must(api.EditTemplates.Retrieve(Ctx(), added.at("id").get<std::string>(), {}), "template");
  EXPECT_EQ(edit_template.Name, "W-9");

  // The five synchronous calls.
  ParseRequest parse_now = Read<ParseRequest>(fmt::format(R"({{"file":{}}})", file_ref));
  parse_now.SetResponseType(ParseRequestResponseType("json"));
  // The synchronous call gives a finished run at once, so no fetching loop is needed as it was for
  // extract.
  EXPECT_EQ(Must(api.Parse(Ctx(), parse_now), "parse").Status.String(), "PROCESSED");
  Must(api.Extract(Ctx(), Read<ExtractRequest>(fmt::format(R"({{"extractor":{{"id":"ex_1"}},"file":{}}})", file_ref))),
       "extract");
  Must(api.Classify(Ctx(),
                    Read<ClassifyRequest>(fmt::format(R"({{"classifier":{{"id":"cl_1"}},"file":{}}})", file_ref))),
       "classify");
  Must(api.Split(Ctx(), Read<SplitRequest>(fmt::format(R"({{"splitter":{{"id":"spl_1"}},"file":{}}})", file_ref))),
       "split");
  // Sent with a file and no config, which the service must accept for an edit.
  Must(api.Edit(Ctx(), Read<EditRequest>(fmt::format(R"({{"file":{}}})", file_ref))), "edit");

  // Stored files: list, retrieve with contents, delete; then the file is gone.
  FilesListRequest files;
  files.SetNameContains("invoice");
  // Asks for at least one match and not an exact number, so other stored files with such a name
  // would not break the test.
  EXPECT_GE(Rows(Must(api.Files.List(Ctx(), files), "files list")).size(), 1u);
  FilesRetrieveRequest with_text;
  // The contents are requested explicitly; the checks below depend on this flag being sent.
  with_text.SetRawText(true);
  auto stored = Must(api.Files.Retrieve(Ctx(), file.ID, with_text), "files retrieve");
  // Contents is optional, so its presence must be certain before the arrow reads through it.
  ASSERT_TRUE(stored.Contents.has_value());
  // The same text that was uploaded at the start, including both line breaks.
  EXPECT_EQ(stored.Contents->RawText.value_or(""), "Total: 12\nVendor: ACME\n");
  Must(api.Files.Delete(Ctx(), file.ID, {}), "files delete");
  // Called without Must, because this time the failure is the expected outcome and Must would
  // throw.
  auto gone = api.Files.Retrieve(Ctx(), file.ID, {});
  ASSERT_FALSE(gone.has_value());
  // Here the service itself produces the 404, so its real error body, and not a scripted one, must
  // fit the typed error.
  EXPECT_NE(gone.error().As<NotFoundError>(), nullptr) << gone.error().Message();
}

TEST_F(AgainstTheServiceTest, AWrongKeyIsTheTypedUnauthorizedError) {
  // The token option passed here takes effect over the fixture's own key, and the service rejects
  // the request by its own check and not through a scripted 401.
  auto api = Api({option::WithToken("not-the-key")});
  auto page = api.Files.List(Ctx(), {});
  ASSERT_FALSE(page.has_value());
  EXPECT_NE(page.error().As<UnauthorizedError>(), nullptr) << page.error().Message();
}

}  // namespace
}  // namespace korvel::client
