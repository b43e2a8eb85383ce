/*
 * Checks the parse run calls of the client in both directions: the request a call sends and what
 * its decoded answer holds. The rows pair a lambda that makes one call with the expected HTTP
 * method, target, body and headers, then a canned answer and a short text. The lambda hands the
 * result to Show with a function that renders a few members, so a wrong decode appears as a text
 * mismatch. A separate test covers the parser of the response type, which needs no client.
 */
#include <fmt/format.h>

#include "sdk/parse_runs.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::parseruns {
namespace {

using namespace testsupport;

using ParseRunsTest = EndpointTest;

// Adjacent raw literals join into one JSON object. Rows copy it into a std::string, since it is
// held as a view.
constexpr std::string_view kParseRun =
    R"({"object":"parse_run","id":"pr_1","status":"PROCESSED","file":{"object":"file","id":"file_1","name":"a.pdf",)"
    R"("metadata":{},"createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"},)"
    R"("outputUrl":"https://storage.korvel.example/pr_1.json","config":{},"usage":{"credits":2}})";

// A run without an output URL prints "url=-", so a member lost in decoding can't pass for a
// present one.
std::string ShowRun(const ParseRun& run) {
  return fmt::format("{} {} url={}", run.ID, run.Status.String(), run.OutputURL.value_or("-"));
}

TEST_F(ParseRunsTest, Operations) {
  // An empty list of values means the header is absent from the request. That differs from a list
  // holding one empty string, which is a header sent with no value.
  const std::vector<std::string> none;
  RunRows({
      {"list with no field set",
       [](const client::Client& api) {
         // The renderer reads row 0, so the canned answer has to hold at least one run. The token
         // "tok_2" passes through the answer and ends the text as "next=tok_2".
         return Show(api.ParseRuns.List(Ctx(), {}), [](const ParseRunsListResponse& page) {
           return fmt::format("{} rows, {} next={}", Rows(page).size(), ShowRun(Rows(page).at(0)),
                              page.NextPageToken.value_or("-"));
         });
       },
       "GET",
       "/parse_runs",
       "",
       {{"x-korvel-workspace-id", none}},
       ListAnswer({std::string(kParseRun)}, "tok_2"),
       "1 rows, pr_1 PROCESSED url=https://storage.korvel.example/pr_1.json next=tok_2"},
      {"list with the status and the page size",
       [](const client::Client& api) {
         // The status is set before the page size, yet the target expects maxPageSize first: query
         // order follows the keys, not the calls. The workspace is left out of the query and
         // expected in its header.
         ParseRunsListRequest request;
         request.SetStatus(ParseRunsListRequestStatus("PROCESSED"));
         request.SetMaxPageSize(10);
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.ParseRuns.List(Ctx(), request),
                     [](const ParseRunsListResponse& page) { return std::to_string(Rows(page).size()); });
       },
       "GET",
       "/parse_runs?maxPageSize=10&status=PROCESSED",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       ListAnswer({}, std::nullopt),
       "0"},
      {"create with only a file",
       [](const client::Client& api) {
         // The request is read from JSON and expected back as the same JSON, so members left
         // unset, such as config, must not turn up in the body.
         return Show(api.ParseRuns.Create(Ctx(), Read<ParseRunsCreateRequest>(R"({"file":{"id":"file_1"}})")), ShowRun);
       },
       "POST",
       "/parse_runs",
       R"({"file":{"id":"file_1"}})",
       {{"x-korvel-workspace-id", none}},
       std::string(kParseRun),
       "pr_1 PROCESSED url=https://storage.korvel.example/pr_1.json"},
      {"create with a configuration and metadata",
       [](const client::Client& api) {
         auto request = Read<ParseRunsCreateRequest>(
             R"({"file":{"url":"https://files.example/a.pdf"},"config":{"target":"markdown"},"metadata":{"k":1}})");
         return Show(api.ParseRuns.Create(Ctx(), request), ShowRun);
       },
       "POST",
       "/parse_runs",
       R"({"file":{"url":"https://files.example/a.pdf"},"config":{"target":"markdown"},"metadata":{"k":1}})",
       {},
       std::string(kParseRun),
       "pr_1 PROCESSED url=https://storage.korvel.example/pr_1.json"},
      {"retrieve with the response type",
       [](const client::Client& api) {
         ParseRunsRetrieveRequest request;
         // value() relies on the parser accepting "url"; the test of the parser below covers that.
         request.SetResponseType(NewParseRunsRetrieveRequestResponseTypeFromString("url").value());
         return Show(api.ParseRuns.Retrieve(Ctx(), "pr_1", request), ShowRun);
       },
       "GET",
       "/parse_runs/pr_1?responseType=url",
       "",
       {},
       std::string(kParseRun),
       "pr_1 PROCESSED url=https://storage.korvel.example/pr_1.json"},
      {"retrieve with an empty request",
       [](const client::Client& api) { return Show(api.ParseRuns.Retrieve(Ctx(), "pr_1", {}), ShowRun); },
       "GET",
       "/parse_runs/pr_1",
       "",
       {},
       std::string(kParseRun),
       "pr_1 PROCESSED url=https://storage.korvel.example/pr_1.json"},
      {"delete: an answer without id decodes with an empty ID",
       [](const client::Client& api) {
         // The brackets make an empty ID visible: the answer has no id, decoding still succeeds,
         // and the text is "[]".
         return Show(api.ParseRuns.Delete(Ctx(), "pr_1", {}),
                     [](const ParseRunsDeleteResponse& r) { return "[" + r.ID + "]"; });
       },
       "DELETE",
       "/parse_runs/pr_1",
       "",
       {},
       R"({"deleted":true})",
       "[]"},
      {"batch create with inline text inputs",
       [](const client::Client& api) {
         // The two inputs carry different file forms, inline text and an ID, and both must be sent
         // as they were read. The 2 in the expected text comes from the canned answer, not from
         // counting these inputs.
         auto request = Read<ParseRunsCreateBatchRequest>(
             R"({"inputs":[{"file":{"text":"page one","name":"a.txt"}},{"file":{"id":"file_2"},"metadata":{"n":2}}],)"
             R"("config":{"target":"spatial"},"priority":50})");
         return Show(api.ParseRuns.CreateBatch(Ctx(), request), ShowBatch);
       },
       "POST",
       "/parse_runs/batch",
       R"({"inputs":[{"file":{"text":"page one","name":"a.txt"}},{"file":{"id":"file_2"},"metadata":{"n":2}}],)"
       R"("config":{"target":"spatial"},"priority":50})",
       {{"x-korvel-workspace-id", none}},
       BatchAnswer("bpar_1", "PENDING", 2),
       "bpar_1 PENDING 2"},
  });
}

TEST(ParseRunsResponseType, ParserIsExact) {
  EXPECT_EQ(NewParseRunsRetrieveRequestResponseTypeFromString("json").value().String(), "json");
  EXPECT_EQ(NewParseRunsRetrieveRequestResponseTypeFromString("url").value().String(), "url");
  // Matching is case sensitive and refuses the empty string, whose message then begins with a
  // space because the rejected text is quoted first.
  for (std::string_view text : {"JSON", "Url", ""}) {
    auto parsed = NewParseRunsRetrieveRequestResponseTypeFromString(text);
    // ASSERT rather than EXPECT, because the next check reads the error, which exists only when
    // parsing failed.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().Message(),
              fmt::format("{} is not a valid korvel.ParseRunsRetrieveRequestResponseType", text));
  }
}

}  // namespace
}  // namespace korvel::parseruns
