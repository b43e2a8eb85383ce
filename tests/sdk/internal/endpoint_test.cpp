// The generic operation that every endpoint client calls: what it refuses
// before sending, how the request record's fields are placed, and failures
// without a response.
#include "sdk/internal/endpoint.hpp"

#include <fmt/format.h>

#include "sdk/extract_runs.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/request_bodies.hpp"
#include "sdk/runs.hpp"
#include "sdk/split_runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::internal {
namespace {

using namespace testsupport;

// IDs are escaped byte by byte, so a slash becomes %2F and cannot open a second segment. Escaping
// does not help with an empty ID or with dots: "/extract_runs/../cancel" would resolve to
// "/cancel", so those are refused with an error that counts path parameters from 1.
TEST(EndpointScheme, PathIDsAreOneSegmentAndNeverEmpty) {
  struct Case {
    std::string id;
    std::string want_url;    // when sent
    std::string want_error;  // when refused
  } cases[] = {
      {"exr_1", "http://api.test/extract_runs/exr_1/cancel", ""},
      {"a/b c", "http://api.test/extract_runs/a%2Fb%20c/cancel", ""},
      {"?x=1#y", "http://api.test/extract_runs/%3Fx=1%23y/cancel", ""},
      {"", "", R"(path parameter 1 of "/extract_runs/%v/cancel" is empty)"},
      {".", "", R"(path parameter 1 of "/extract_runs/%v/cancel" cannot be ".")"},
      {"..", "", R"(path parameter 1 of "/extract_runs/%v/cancel" cannot be "..")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A new recorder for each case keeps the request count starting at zero. Refused cases get the
    // same good answer, so a call that went out by mistake would succeed and fail the test.
    auto http = std::make_shared<RecordingClient>(RunAnswer("extract_run", "exr_1", "CANCELLED"));
    auto api = client::NewClient({option::WithHTTPClient(http), option::WithBaseURL("http://api.test")});
    auto run = api.ExtractRuns.Cancel(Ctx(), c.id, {});
    if (c.want_error.empty()) {
      ASSERT_TRUE(run.has_value()) << run.error().Message();
      ASSERT_EQ(http->requests.size(), 1u);
      EXPECT_EQ(http->requests[0].method, "POST");
      EXPECT_EQ(http->requests[0].url, c.want_url);
    } else {
      ASSERT_FALSE(run.has_value());
      EXPECT_EQ(run.error().Message(), c.want_error);
      // The error alone would not prove this, since a call could also fail after its request had
      // left.
      EXPECT_TRUE(http->requests.empty()) << "nothing is sent";
    }
  }
}

TEST(EndpointScheme, QueryAndHeaderFields) {
  struct Case {
    std::string name;
    // The record is built when the loop calls this, which lets a case run setters that a plain
    // initializer could not.
    std::function<FilesListRequest()> request;
    std::string want_url;
    std::vector<std::string> want_workspace;
    // The cases are filled by position, so one that sets client_workspace has to spell out this
    // default as well.
    std::string base_url = "http://api.test";
    // The workspace the client sends with every call, when not empty.
    std::string client_workspace;
  } cases[] = {
      {"nothing set", [] { return FilesListRequest{}; }, "http://api.test/files", {}},
      {"a set empty string is sent as the key and =",
       [] {
         FilesListRequest r;
         // Calling the setter is what marks the field as present; the first case, which calls
         // none, has no query at all.
         r.SetNameContains("");
         return r;
       },
       "http://api.test/files?nameContains=",
       {}},
      {"a zero is a value",
       [] {
         FilesListRequest r;
         // Presence is tracked apart from the value, so 0 is not mistaken for unset.
         r.SetMaxPageSize(0);
         return r;
       },
       "http://api.test/files?maxPageSize=0",
       {}},
      {"reserved bytes are escaped in the query",
       [] {
         FilesListRequest r;
         // Left bare, the & would start a second parameter. The é is two bytes in UTF-8 and so
         // turns into two escapes, %C3%A9.
         r.SetNameContains("a&b=c/d?é");
         return r;
       },
       "http://api.test/files?nameContains=a%26b%3Dc%2Fd%3F%C3%A9",
       {}},
      {"the workspace goes to its header, never to the query",
       [] {
         FilesListRequest r;
         r.SetKorvelWorkspaceID("ws_1");
         return r;
       },
       "http://api.test/files",
       {"ws_1"}},
      {"the call's workspace replaces the client's",
       [] {
         FilesListRequest r;
         // The client is set up with ws_client here, and the expected list holds ws_1 alone: the
         // call's value replaces the other and is not added beside it.
         r.SetKorvelWorkspaceID("ws_1");
         return r;
       },
       "http://api.test/files",
       {"ws_1"},
       "http://api.test",
       "ws_client"},
      {"the client's workspace when the call names none",
       [] { return FilesListRequest{}; },
       "http://api.test/files",
       {"ws_client"},
       "http://api.test",
       "ws_client"},
      {"a base URL ending in a slash",
       [] { return FilesListRequest{}; },
       "http://api.test/files",
       {},
       "http://api.test/"},
      {"a base URL with a path and slashes",
       [] { return FilesListRequest{}; },
       "http://api.test/v1/files",
       {},
       "http://api.test/v1//"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto http = std::make_shared<RecordingClient>(ListAnswer({}, std::nullopt));
    core::HeaderMap client_header;
    // Set only when the case names one, so that the other cases can show the header being absent.
    if (!c.client_workspace.empty()) client_header.Set("X-Korvel-Workspace-Id", c.client_workspace);
    auto api = client::NewClient(
        {option::WithHTTPClient(http), option::WithBaseURL(c.base_url), option::WithHTTPHeader(client_header)});
    auto page = api.Files.List(Ctx(), c.request());
    ASSERT_TRUE(page.has_value()) << page.error().Message();
    ASSERT_EQ(http->requests.size(), 1u);
    EXPECT_EQ(http->requests[0].url, c.want_url);
    const auto* workspace = http->requests[0].header.Values("X-Korvel-Workspace-Id");
    // A null pointer, meaning the header was not sent, compares as an empty list. Comparing the
    // whole list also catches a value sent twice.
    EXPECT_EQ(workspace ? *workspace : std::vector<std::string>{}, c.want_workspace);
  }
}

// Calls QueryValues directly, without a client, handing it the record's declaration and the
// record. The status comes out as its text and 25 as "25", while the workspace is left out because
// it travels as a header.
TEST(EndpointScheme, QueryValuesFollowTheDeclaration) {
  ExtractRunsListRequest request;
  request.SetStatus(ProcessorRunStatus("PROCESSED"));
  request.SetKorvelWorkspaceID("ws_1");
  request.SetMaxPageSize(25);
  auto query = internal::QueryValues(ExtractRunsListRequest::KorvelRecordInfo(), &request);
  EXPECT_EQ(query, (core::QueryMap{{"maxPageSize", {"25"}}, {"status", {"PROCESSED"}}}));
  // With no setter called the map has no keys, not keys with empty values.
  const ExtractRunsListRequest empty;
  EXPECT_TRUE(internal::QueryValues(ExtractRunsListRequest::KorvelRecordInfo(), &empty).empty());
}

TEST(EndpointScheme, ABodyThatCannotBeWrittenIsNotSent) {
  auto http = std::make_shared<RecordingClient>("{}");
  auto api = client::NewClient({option::WithHTTPClient(http)});
  SplitRunsCreateRequest request;
  // The optional now holds a value, so the field counts as given, but the union inside has nothing
  // to write. The encoding error comes back as the call's own error, before the HTTP client is
  // reached.
  request.File.emplace();  // a file union with no member set
  auto run = api.SplitRuns.Create(Ctx(), request);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().Message(), "type korvel.SplitRunsCreateRequestFile does not include a non-empty union type");
  EXPECT_TRUE(http->requests.empty());
}

TEST(EndpointScheme, ACancelledContextSendsNothing) {
  auto http = std::make_shared<RecordingClient>("{}");
  auto api = client::NewClient({option::WithHTTPClient(http)});
  auto [context, cancel] = Context::WithCancel(Context::Background());
  // Cancelled before the call starts, so the outcome does not depend on timing. The empty recorder
  // shows that the context is checked ahead of sending.
  cancel();
  auto file = api.Files.Retrieve(context, "file_1", {});
  ASSERT_FALSE(file.has_value());
  EXPECT_TRUE(file.error().Is(ErrorKind::Canceled)) << file.error().Message();
  EXPECT_TRUE(http->requests.empty());
}

TEST(EndpointScheme, AFailureWithoutResponseIsReturnedAsItCame) {
  // Port 1 of loopback: nothing listens there.
  auto api =
      client::NewClient({option::WithBaseURL("http://127.0.0.1:1"), option::WithHTTPClient(core::NewHTTPClient())});
  auto run = api.ParseRuns.Retrieve(Ctx(), "pr_1", {});
  ASSERT_FALSE(run.has_value());
  // The failed connection yields a RequestError. An APIError would claim that the server had
  // answered, so callers can tell the two apart by type.
  EXPECT_NE(run.error().As<core::RequestError>(), nullptr) << run.error().Message();
  EXPECT_EQ(run.error().As<core::APIError>(), nullptr);
}

// The JSON form of request records: only the body fields, read and written.
TEST(EndpointRecords, RequestBodiesHoldOnlyBodyFields) {
  FilesUploadRequest upload;
  upload.SetKorvelWorkspaceID("ws_1");
  upload.SetConvertToPdf(true);
  // Assigned without a setter and still written, since the optional holds a value.
  upload.Password = "pw";
  EXPECT_EQ(upload.MarshalJSON().value(), R"({"password":"pw"})");

  // Keys for fields outside the body are ignored on reading, even when they match a field's name,
  // so input JSON cannot set them.
  auto read = Read<FilesUploadRequest>(R"({"password":"x","convertToPdf":true,"KorvelWorkspaceID":"w"})");
  EXPECT_EQ(read.Password, "x");
  EXPECT_FALSE(read.ConvertToPdf.has_value());
  EXPECT_FALSE(read.KorvelWorkspaceID.has_value());

  ParseRequest parse;
  parse.SetKorvelWorkspaceID("ws_1");
  parse.SetResponseType(ParseRequestResponseType("url"));
  // The file was never set and is still written, as null; the response type was set and is left
  // out, as it is no body field.
  EXPECT_EQ(parse.MarshalJSON().value(), R"({"file":null})");
}

// The file unions choose their member by the keys of the object, as the
// command line reads user JSON into them.
TEST(EndpointRecords, FileUnionsChooseByKeys) {
  struct Case {
    std::string json;
    std::string want;  // the member chosen, or the error
  } cases[] = {
      {R"({"id":"file_1"})", "FileFromID file_1"},
      {R"({"url":"https://files.example/a.pdf","name":"a.pdf"})", "FileFromURL https://files.example/a.pdf"},
      {R"({"text":"Total: 3"})", "FileFromText Total: 3"},
      {R"("file_1")", R"("file_1" cannot be deserialized as a *korvel.ExtractRunsCreateRequestFile)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    ExtractRunsCreateRequestFile file;
    auto read = file.UnmarshalJSON(c.json);
    // Stays empty if the read succeeds but no getter returns a member, which then fails the
    // comparison below.
    std::string got;
    if (!read) {
      got = read.error().Message();
    } else if (file.GetFileFromID()) {
      got = "FileFromID " + file.GetFileFromID()->ID;
    } else if (file.GetFileFromURL()) {
      got = "FileFromURL " + file.GetFileFromURL()->URL;
    } else if (file.GetFileFromText()) {
      got = "FileFromText " + file.GetFileFromText()->Text;
    }
    EXPECT_EQ(got, c.want);
    if (read) {
      // The comparison is by exact text, so the JSON in the table must have its keys in the order
      // the record writes them, without spaces.
      EXPECT_EQ(file.MarshalJSON().value(), c.json) << "written back as read";
    }
  }
}

using namespace testsupport;

// Decoding stops at the end of the first value, so whatever follows is ignored, even an unclosed
// string. A body of null is valid JSON but holds no file, and the error names the method and path
// of the call.
TEST(EndpointScheme, AResponseIsReadFromItsFirstValue) {
  const std::string file = FileAnswer("file_1", "a.txt");
  struct Case {
    std::string name;
    std::string body;
    std::string want_error;  // empty: the file is read
  } cases[] = {
      {"alone", file, ""},
      {"white space around it", " \n" + file + "\n ", ""},
      {"another value after it", file + "\n" + FileAnswer("file_2", "b.txt"), ""},
      {"bytes after it that are no JSON", file + " trailing", ""},
      {"an unclosed string after it", file + " \"", ""},
      {"null", "null",
       "decode the response of GET /files/file_1: expected a **korvel.File response, but the server responded with "
       "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto http = std::make_shared<RecordingClient>(c.body);
    auto api = client::NewClient({option::WithHTTPClient(http), option::WithBaseURL("http://api.test")});
    auto got = api.Files.Retrieve(Ctx(), "file_1", {});
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(got->ID, "file_1");
      EXPECT_EQ(got->Name, "a.txt");
      // String() must stop where the first value ends. In the case with two files, keeping the
      // whole body would bring file_2 in here.
      EXPECT_EQ(got->String().find("file_2"), std::string::npos) << "the raw JSON is the first value's";
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.want_error);
    }
  }
}

// What a summary record built in code writes: required fields as their empty
// values, optional ones left out unless a setter marked them, timestamps after
// the other fields and the constant last.
TEST(EndpointRecords, SummaryWrittenFromCode) {
  ExtractRunSummary empty;
  EXPECT_EQ(empty.MarshalJSON().value(),
            R"({"id":"","status":"","reviewed":false,"edited":false,"file":null,"dashboardUrl":"",)"
            R"("createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"extract_run"})");
  ExtractRunSummary marked;
  marked.SetParseRunID("pr_1");
  // The setter's mark outlives the value: marked but empty is written as null, where the unmarked
  // field above is missing altogether. In the same way a marked empty map is written as {}.
  marked.ParseRunID.reset();
  marked.SetMetadata(ValueMap{});
  EXPECT_EQ(marked.MarshalJSON().value(),
            R"({"id":"","status":"","metadata":{},"reviewed":false,"edited":false,"file":null,"parseRunId":null,)"
            R"("dashboardUrl":"","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z",)"
            R"("object":"extract_run"})");
}

TEST(EndpointRecords, SummaryRead) {
  ExtractRunSummary summary;
  ASSERT_TRUE(summary
                  .UnmarshalJSON(R"({"object":"extract_run","id":"exr_1","status":"PROCESSED","reviewed":true,)"
                                 R"("edited":false,"file":null,"dashboardUrl":"d","createdAt":"2026-02-09T10:00:00Z",)"
                                 R"("updatedAt":"2026-02-09T10:00:00Z","batchId":"bpr_1"})")
                  .has_value());
  EXPECT_EQ(summary.Object(), "extract_run");
  ASSERT_NE(summary.GetExtraProperties(), nullptr);
  // Only batchId is left over: the constant "object" key is recognised and not counted as an
  // extra.
  EXPECT_EQ(summary.GetExtraProperties()->size(), 1u);
  // A summary of another kind is refused.
  auto other = summary.UnmarshalJSON(R"({"object":"split_run","id":"splr_1"})");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().Message(),
            "unexpected value for literal on type *korvel.ExtractRunSummary; expected extract_run got split_run");
  // The refused JSON carried the id splr_1, so this would show any field stored before the kind
  // was checked.
  EXPECT_EQ(summary.ID, "exr_1") << "a failed read keeps the record as it was";
}

}  // namespace
}  // namespace korvel::internal
