// The route table against the paths of the API, the key and workspace checks,
// and the strictness with which requests are read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/localservice/service_fixture.hpp"

namespace localservice {
namespace {

// Checks the outer layer of the service: which method and path pairs exist, who may call them, and
// how strictly the query, headers and body are read. Most tests walk a table and send each row as
// one request, so a new route or rule usually means a new row. Service().Api serves the route
// tables; the key and strictness tests use Service().Request with headers they build themselves,
// so that a header can be wrong or left out. The last test goes below both and writes its request
// to a socket byte by byte as curl would.
class RoutesTest : public ServiceTest {};

// One request and the answer it must get. The status and message_part go together: a null
// message_part marks a row that must return a list.
struct RouteCase {
  const char* method;
  const char* target;
  const char* body;  // nullptr: no body
  int status;
  const char* message_part;  // a text the error message holds, or nullptr for a success
};

// Every path the API has, with IDs that name nothing: each must reach its
// handler (a 404 then names the missing resource, never an unknown route).
TEST_F(RoutesTest, EveryApiPathReachesItsHandler) {
  // A row proves its handler in one of three ways: a list with 200, a 400 that names the first
  // member missing from "{}", or a 404 that names the resource. For nested paths the parent is
  // looked up first, so /evaluation_sets/evs_x/items/evsi_x reports the set and not the item. The
  // ID is also looked up before the body is judged: "{}" sent to /workflows/workflow_x gives 404,
  // while the same body sent to /workflows gives 400 for the missing name.
  const std::vector<RouteCase> cases = {
      {"GET", "/files", nullptr, 200, nullptr},
      {"GET", "/files/file_x", nullptr, 404, "file file_x not found"},
      {"DELETE", "/files/file_x", nullptr, 404, "file file_x not found"},
      {"POST", "/files/upload", nullptr, 400, "multipart/form-data"},
      {"GET", "/parse_runs", nullptr, 200, nullptr},
      {"POST", "/parse_runs", "{}", 400, "body.file"},
      {"POST", "/parse_runs/batch", "{}", 400, "body.inputs"},
      {"GET", "/parse_runs/pr_x", nullptr, 404, "parse run pr_x not found"},
      {"DELETE", "/parse_runs/pr_x", nullptr, 404, "parse run pr_x not found"},
      {"GET", "/extract_runs", nullptr, 200, nullptr},
      {"POST", "/extract_runs", "{}", 400, "body.file"},
      {"POST", "/extract_runs/batch", "{}", 400, "body.extractor"},
      {"GET", "/extract_runs/exr_x", nullptr, 404, "extract run exr_x not found"},
      {"DELETE", "/extract_runs/exr_x", nullptr, 404, "extract run exr_x not found"},
      {"POST", "/extract_runs/exr_x/cancel", nullptr, 404, "extract run exr_x not found"},
      {"GET", "/classify_runs", nullptr, 200, nullptr},
      {"POST", "/classify_runs", "{}", 400, "body.file"},
      {"POST", "/classify_runs/batch", "{}", 400, "body.classifier"},
      {"GET", "/classify_runs/clr_x", nullptr, 404, "classify run clr_x not found"},
      {"DELETE", "/classify_runs/clr_x", nullptr, 404, "classify run clr_x not found"},
      {"POST", "/classify_runs/clr_x/cancel", nullptr, 404, "classify run clr_x not found"},
      {"GET", "/split_runs", nullptr, 200, nullptr},
      {"POST", "/split_runs", "{}", 400, "body.file"},
      {"POST", "/split_runs/batch", "{}", 400, "body.splitter"},
      {"GET", "/split_runs/splr_x", nullptr, 404, "split run splr_x not found"},
      {"DELETE", "/split_runs/splr_x", nullptr, 404, "split run splr_x not found"},
      {"POST", "/split_runs/splr_x/cancel", nullptr, 404, "split run splr_x not found"},
      {"POST", "/edit_runs", "{}", 400, "body.file"},
      {"GET", "/edit_runs/edr_x", nullptr, 404, "edit run edr_x not found"},
      {"DELETE", "/edit_runs/edr_x", nullptr, 404, "edit run edr_x not found"},
      {"POST", "/edit_schemas/generate", "{}", 400, "body.file"},
      {"GET", "/edit_templates/edt_x", nullptr, 404, "edit template edt_x not found"},
      {"GET", "/batch_runs/bpr_x", nullptr, 404, "batch run bpr_x not found"},
      {"POST", "/parse", "{}", 400, "body.file"},
      {"POST", "/edit", "{}", 400, "body.file"},
      {"POST", "/extract", "{}", 400, "body.file"},
      {"POST", "/classify", "{}", 400, "body.file"},
      {"POST", "/split", "{}", 400, "body.file"},
      {"GET", "/workflows", nullptr, 200, nullptr},
      {"POST", "/workflows", "{}", 400, "body.name"},
      {"GET", "/workflows/workflow_x", nullptr, 404, "workflow workflow_x not found"},
      {"POST", "/workflows/workflow_x", "{}", 404, "workflow workflow_x not found"},
      {"GET", "/workflows/workflow_x/versions", nullptr, 404, "workflow workflow_x not found"},
      {"POST", "/workflows/workflow_x/versions", "{}", 404, "workflow workflow_x not found"},
      {"GET", "/workflows/workflow_x/versions/1", nullptr, 404, "workflow workflow_x not found"},
      {"GET", "/workflow_runs", nullptr, 200, nullptr},
      {"POST", "/workflow_runs", "{}", 400, "body.workflow"},
      {"POST", "/workflow_runs/batch", "{}", 400, "body.workflow"},
      {"GET", "/workflow_runs/workflow_run_x", nullptr, 404, "workflow run workflow_run_x not found"},
      {"POST", "/workflow_runs/workflow_run_x", "{}", 404, "workflow run workflow_run_x not found"},
      {"DELETE", "/workflow_runs/workflow_run_x", nullptr, 404, "workflow run workflow_run_x not found"},
      {"POST", "/workflow_runs/workflow_run_x/cancel", nullptr, 404, "workflow run workflow_run_x not found"},
      {"GET", "/extractors", nullptr, 200, nullptr},
      {"POST", "/extractors", "{}", 400, "body.name"},
      {"GET", "/extractors/ex_x", nullptr, 404, "extractor ex_x not found"},
      {"POST", "/extractors/ex_x", "{}", 404, "extractor ex_x not found"},
      {"GET", "/extractors/ex_x/versions", nullptr, 404, "extractor ex_x not found"},
      {"POST", "/extractors/ex_x/versions", "{}", 404, "extractor ex_x not found"},
      {"GET", "/extractors/ex_x/versions/draft", nullptr, 404, "extractor ex_x not found"},
      {"GET", "/classifiers", nullptr, 200, nullptr},
      {"POST", "/classifiers", "{}", 400, "body.name"},
      {"GET", "/classifiers/cl_x", nullptr, 404, "classifier cl_x not found"},
      {"POST", "/classifiers/cl_x", "{}", 404, "classifier cl_x not found"},
      {"GET", "/classifiers/cl_x/versions", nullptr, 404, "classifier cl_x not found"},
      {"POST", "/classifiers/cl_x/versions", "{}", 404, "classifier cl_x not found"},
      {"GET", "/classifiers/cl_x/versions/1.0", nullptr, 404, "classifier cl_x not found"},
      {"GET", "/splitters", nullptr, 200, nullptr},
      {"POST", "/splitters", "{}", 400, "body.name"},
      {"GET", "/splitters/spl_x", nullptr, 404, "splitter spl_x not found"},
      {"POST", "/splitters/spl_x", "{}", 404, "splitter spl_x not found"},
      {"GET", "/splitters/spl_x/versions", nullptr, 404, "splitter spl_x not found"},
      {"POST", "/splitters/spl_x/versions", "{}", 404, "splitter spl_x not found"},
      {"GET", "/splitters/spl_x/versions/latest", nullptr, 404, "splitter spl_x not found"},
      {"GET", "/evaluation_sets", nullptr, 200, nullptr},
      {"POST", "/evaluation_sets", "{}", 400, "body.name"},
      {"GET", "/evaluation_sets/evs_x", nullptr, 404, "evaluation set evs_x not found"},
      {"GET", "/evaluation_sets/evs_x/items", nullptr, 404, "evaluation set evs_x not found"},
      {"POST", "/evaluation_sets/evs_x/items", "{}", 404, "evaluation set evs_x not found"},
      {"GET", "/evaluation_sets/evs_x/items/evsi_x", nullptr, 404, "evaluation set evs_x not found"},
      {"POST", "/evaluation_sets/evs_x/items/evsi_x", "{}", 404, "evaluation set evs_x not found"},
      {"DELETE", "/evaluation_sets/evs_x/items/evsi_x", nullptr, 404, "evaluation set evs_x not found"},
      {"POST", "/evaluation_set_runs", "{}", 400, "body.evaluationSetId"},
      {"GET", "/evaluation_set_runs/evsr_x", nullptr, 404, "evaluation set run evsr_x not found"},
      {"GET", "/webhook_endpoints", nullptr, 200, nullptr},
      {"POST", "/webhook_endpoints", "{}", 400, "body.url"},
      {"GET", "/webhook_endpoints/whe_x", nullptr, 404, "webhook endpoint whe_x not found"},
      {"POST", "/webhook_endpoints/whe_x", "{}", 404, "webhook endpoint whe_x not found"},
      {"DELETE", "/webhook_endpoints/whe_x", nullptr, 404, "webhook endpoint whe_x not found"},
      {"GET", "/webhook_subscriptions", nullptr, 200, nullptr},
      {"POST", "/webhook_subscriptions", "{}", 400, "body.webhookEndpointId"},
      {"GET", "/webhook_subscriptions/whs_x", nullptr, 404, "webhook subscription whs_x not found"},
      {"POST", "/webhook_subscriptions/whs_x", "{}", 404, "webhook subscription whs_x not found"},
      {"DELETE", "/webhook_subscriptions/whs_x", nullptr, 404, "webhook subscription whs_x not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    // Rows without a body send an empty string, as no string may be built from a null pointer.
    HttpResponse r = Service().Api(c.method, c.target, c.body ? c.body : "");
    EXPECT_EQ(r.status, c.status) << r.body;
    json body = Body(r);
    if (c.message_part) {
      // An answer without a message yields "" here, so the row fails with its body printed and the
      // loop goes on to the next row.
      EXPECT_NE(body.value("message", "").find(c.message_part), std::string::npos) << r.body;
      // An unknown route answers 404 as well, so the status alone would not show that a handler
      // was reached.
      EXPECT_EQ(body.value("message", "").find("unknown route"), std::string::npos) << r.body;
    } else {
      // This holds because the rows that succeed are all GETs of a collection. A success of
      // another shape would need its own check.
      EXPECT_EQ(body["object"], "list");
    }
  }
}

// Operations the API lacks answer like any unknown route, so a client that
// calls one learns of its fault.
TEST_F(RoutesTest, RoutesTheApiLacksAreUnknown) {
  // Many of these paths exist under another method: GET and DELETE work on /files/file_1, PUT does
  // not. A wrong method gets the same 404 as a wrong path, not a 405. When the API gains one of
  // these operations, its row has to move to the table above.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"POST", "/parse_runs/pr_1/cancel"},
      {"GET", "/edit_runs"},
      {"POST", "/edit_runs/batch"},
      {"POST", "/edit_runs/edr_1/cancel"},
      {"GET", "/edit_schemas/generate"},
      {"POST", "/edit_templates/edt_1"},
      {"GET", "/batch_runs"},
      {"DELETE", "/batch_runs/bpr_1"},
      {"PUT", "/files/file_1"},
      {"PATCH", "/workflow_runs/workflow_run_1"},
      {"DELETE", "/workflows/workflow_1"},
      {"GET", "/workflows/workflow_1/versions/1/steps"},
      {"DELETE", "/extractors/ex_1"},
      {"GET", "/"},
      {"GET", "/extract_runs/exr_1/cancel"},
      {"POST", "/files"},
      {"DELETE", "/evaluation_sets/evs_1"},
      {"POST", "/evaluation_sets/evs_1"},
      {"GET", "/evaluation_set_runs"},
      {"DELETE", "/evaluation_set_runs/evsr_1"},
      {"PUT", "/webhook_endpoints/whe_1"},
      {"PATCH", "/webhook_subscriptions/whs_1"},
      {"DELETE", "/extractors/ex_1/versions/1.0"},
  };
  for (const auto& [method, target] : cases) {
    SCOPED_TRACE(std::string(method) + " " + target);
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    HttpResponse r = Service().Api(method, target, method == std::string("GET") ? "" : "{}");
    EXPECT_EQ(r.status, 404) << r.body;
    json body = Body(r);
    EXPECT_EQ(body["code"], "NOT_FOUND");
    // The message repeats the method and the path as they were sent, IDs included, so the whole
    // text can be compared and not just a part.
    EXPECT_EQ(body["message"], std::string("unknown route: ") + method + " " + target);
  }
}

TEST_F(RoutesTest, PathParametersAreDecodedWithinTheirSegment) {
  // The path is cut at its slashes before the escapes are decoded. So a%2Fb stays one segment and
  // reaches the handler as the ID a/b. Decoding first would turn it into two segments and make the
  // route unknown.
  HttpResponse escaped = Service().Api("GET", "/extract_runs/a%2Fb");
  EXPECT_EQ(escaped.status, 404);
  EXPECT_EQ(Body(escaped)["message"], "extract run a/b not found");
  // A plain slash does separate segments, and no GET route has this shape, so the same ID
  // unescaped ends as an unknown route.
  HttpResponse split = Service().Api("GET", "/extract_runs/a/b");
  EXPECT_EQ(Body(split)["message"], "unknown route: GET /extract_runs/a/b");
}

TEST_F(RoutesTest, TheApiKeyIsChecked) {
  const std::string key = Service().ApiKey();
  // Each row pairs the headers of a request with its status. The header must be exactly "Bearer",
  // one space and the key: a lower-case scheme, a second space or the key alone is refused just
  // like a wrong key or no header at all. The last row shows that the route itself works, so the
  // 401s come from the key.
  const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, int>> cases = {
      {{}, 401},
      {{{"Authorization", "Bearer wrong"}}, 401},
      {{{"Authorization", "bearer " + key}}, 401},
      {{{"Authorization", "Bearer  " + key}}, 401},
      {{{"Authorization", key}}, 401},
      {{{"Authorization", "Bearer " + key}}, 200},
  };
  for (const auto& [headers, status] : cases) {
    // The path is a plain list call that needs no body or ID, which leaves the key as the one
    // thing that can fail.
    HttpResponse r = Service().Request("GET", "/workflows", "", headers);
    EXPECT_EQ(r.status, status) << r.body;
    // The checks below read the members of an error, which the accepted call does not have.
    if (status != 401) continue;
    json body = Body(r);
    EXPECT_EQ(body["code"], "UNAUTHORIZED");
    EXPECT_EQ(body["retryable"], false);
    // The ID in the body must be the one in the response header, so that an error can be matched
    // to its request from either place.
    EXPECT_EQ(body["requestId"], r.Header("x-korvel-request-id"));
    EXPECT_TRUE(body["requestId"].get<std::string>().starts_with("req_"));
  }
}

// Starts a service of its own instead of using the fixture, because the workspace rule is an
// option handed over when the service is constructed. It has to be set before that line.
TEST(WorkspaceTest, AKeyThatNeedsAWorkspaceRefusesCallsWithoutOne) {
  testsupport::LocalServiceOptions options;
  options.require_workspace = true;
  LocalService service(options);
  // The key is valid, so the refusal that follows can only be about the workspace.
  std::vector<std::pair<std::string, std::string>> auth = {{"Authorization", "Bearer " + service.ApiKey()}};
  HttpResponse without = service.Request("GET", "/workflows", "", auth);
  // 400 and not 401: the caller is known, but the request lacks something it needs.
  EXPECT_EQ(without.status, 400);
  json body = json::parse(without.body);
  EXPECT_EQ(body["code"], "INVALID_REQUEST");
  EXPECT_NE(body["message"].get<std::string>().find("workspace"), std::string::npos);

  // The same headers plus the workspace now pass, which shows that the missing header was the sole
  // reason for the refusal.
  auth.emplace_back("X-Korvel-Workspace-Id", "ws_1");
  EXPECT_EQ(service.Request("GET", "/workflows", "", auth).status, 200);
}

// One malformed request. It has no status member, since each row must give 400. An empty
// content_type means that the header is not sent at all, which is a case of its own for a POST.
// target and body are std::string because they are put together from the uploaded file's ID.
struct StrictCase {
  const char* method;
  std::string target;
  std::string body;
  std::string content_type;
  const char* message_part;
};

TEST_F(RoutesTest, RequestsAreReadStrictly) {
  // The file is real, so a row cannot be refused for an unknown file in place of the fault it is
  // there to show.
  std::string file = Upload("a.txt", "hello")["id"];
  std::string file_ref = "{\"id\":\"" + file + "\"}";
  // A fragment without outer braces, to be joined with other members by commas; it is the smallest
  // configuration the rows use as a valid one.
  std::string extract_config = "\"config\":{\"schema\":{\"type\":\"object\"}}";
  std::string many_inputs = "[";
  // Builds 1001 inputs, one more than the limit of 1000. The comma goes before every entry but the
  // first, for which i is 0.
  for (int i = 0; i < 1001; ++i) many_inputs += std::string(i ? "," : "") + "{\"file\":" + file_ref + "}";
  many_inputs += "]";
  const std::string j = "application/json";
  // Each row breaks one rule. An explicit null counts as missing, so "file":null gets the same
  // message as no file. Integers must be written as such: 2.0 is refused, though it is whole. A
  // reference with both id and url is read as a URL, which makes id the unknown member. ex_1,
  // spl_1 and workflow_1 are never created, yet the answer is about the body and not a 404, so
  // these rows also pin that order. The same goes for exr_1, whose cancel is refused for having a
  // body.
  const std::vector<StrictCase> cases = {
      {"GET", "/files?foo=1", "", "", "unknown query parameter \"foo\""},
      {"GET", "/parse_runs?sortBy=createdAt", "", "", "unknown query parameter \"sortBy\""},
      {"GET", "/extract_runs?extractorID=ex_1", "", "", "unknown query parameter \"extractorID\""},
      {"GET", "/files?maxPageSize=abc", "", "", "query parameter \"maxPageSize\": expected an integer"},
      {"GET", "/files?maxPageSize=0", "", "", "query parameter \"maxPageSize\": must be between 1 and 100"},
      {"GET", "/files?maxPageSize=1&maxPageSize=2", "", "", "given more than once"},
      {"GET", "/files?sortDir=up", "", "", "query parameter \"sortDir\": expected one of asc, desc"},
      {"GET", "/workflows?sortBy=name", "", "", "query parameter \"sortBy\""},
      {"GET", "/files/" + file + "?rawText=yes", "", "", "expected true or false"},
      {"GET", "/files?nextPageToken=bogus", "", "", "invalid nextPageToken"},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "," + extract_config + "}", "",
       "Content-Type: application/json"},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "," + extract_config + "}", "text/plain", "Content-Type"},
      {"POST", "/extract_runs", "{\"file\":", j, "not valid JSON"},
      {"POST", "/extract_runs", "[]", j, "expected a JSON object"},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "," + extract_config + ",\"priority\":\"high\"}", j,
       "body.priority: expected an integer"},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "," + extract_config + ",\"priority\":2.0}", j,
       "body.priority: expected an integer"},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "," + extract_config + ",\"priority\":101}", j,
       "body.priority: must be between 0 and 100"},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "," + extract_config + ",\"metadata\":[]}", j,
       "body.metadata: expected an object"},
      {"POST", "/extract_runs", "{" + extract_config + "}", j, "body.file: required member is missing"},
      {"POST", "/extract_runs", "{\"file\":null," + extract_config + "}", j, "body.file: required member is missing"},
      {"POST", "/extract_runs", "{\"file\":{\"id\":5}," + extract_config + "}", j, "body.file.id: expected a string"},
      {"POST", "/extract_runs", "{\"file\":{\"uri\":\"x\"}," + extract_config + "}", j,
       "body.file: expected a file reference with url, id or text"},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "," + extract_config + ",\"extra\":1}", j,
       "body: unknown member \"extra\""},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + "}", j, "exactly one of \"extractor\" and \"config\""},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + ",\"extractor\":{\"id\":\"ex_1\"}," + extract_config + "}", j,
       "exactly one of \"extractor\" and \"config\""},
      {"POST", "/extract_runs", "{\"file\":" + file_ref + ",\"config\":{}}", j, "body.config.schema"},
      {"POST", "/split_runs", "{\"file\":{\"text\":\"x\"},\"splitter\":{\"id\":\"spl_1\"}}", j, "not inline text"},
      {"POST", "/classify_runs",
       "{\"file\":" + file_ref +
           ",\"config\":{\"classifications\":[{\"id\":\"a\",\"type\":\"invoice\",\"description\":\"d\"}]}}",
       j, "type is \"other\""},
      {"POST", "/extract_runs/batch", "{\"extractor\":{\"id\":\"ex_1\"},\"inputs\":[]}", j, "between 1 and 1000"},
      {"POST", "/extract_runs/batch", "{\"extractor\":{\"id\":\"ex_1\"},\"inputs\":" + many_inputs + "}", j,
       "between 1 and 1000"},
      {"POST", "/extract_runs/batch",
       "{\"extractor\":{\"id\":\"ex_1\"},\"inputs\":[{\"file\":" + file_ref + "}],\"metadata\":{}}", j,
       "body: unknown member \"metadata\""},
      {"POST", "/parse_runs/batch", "{\"inputs\":[{\"file\":" + file_ref + "}],\"metadata\":{}}", j,
       "body: unknown member \"metadata\""},
      {"POST", "/extract_runs/batch",
       "{\"extractor\":{\"id\":\"ex_1\"},\"inputs\":[{\"file\":{\"id\":\"" + file +
           "\",\"url\":\"https://x.example/a\"}}]}",
       j, "body.inputs[0].file: unknown member \"id\""},
      {"POST", "/workflow_runs/batch",
       "{\"workflow\":{\"id\":\"workflow_1\"},\"inputs\":[{\"file\":" + file_ref + "}],\"priority\":1}", j,
       "body: unknown member \"priority\""},
      {"POST", "/workflow_runs/batch",
       "{\"workflow\":{\"id\":\"workflow_1\"},\"inputs\":[{\"file\":" + file_ref + "}],\"metadata\":{}}", j,
       "body: unknown member \"metadata\""},
      {"POST", "/workflow_runs/batch", "{\"workflow\":{\"id\":\"workflow_1\"},\"inputs\":" + many_inputs + "}", j,
       "between 1 and 1000"},
      {"POST", "/extract_runs/exr_1/cancel", "{}", j, "takes no request body"},
      {"POST", "/parse?responseType=xml", "{\"file\":" + file_ref + "}", j, "query parameter \"responseType\""},
      {"POST", "/workflows", "{\"name\":\"w\",\"steps\":[{\"type\":\"PARSE\"}]}", j, "body.steps[0].name"},
      {"POST", "/workflows", "{\"name\":\"w\",\"steps\":[{\"type\":\"MAGIC\",\"name\":\"m\"}]}", j,
       "unknown step type \"MAGIC\""},
  };
  for (const auto& c : cases) {
    // The body is cut to 120 characters, because the rows with 1001 inputs would otherwise flood
    // the failure output.
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " " + c.body.substr(0, 120));
    // The key goes along in each request; without it the answer would be a 401 that hides the
    // fault under test.
    std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer " + Service().ApiKey()}};
    // Left out when empty, so that the first /extract_runs row really is a POST without a content
    // type, as opposed to one with an empty value.
    if (!c.content_type.empty()) headers.emplace_back("Content-Type", c.content_type);
    HttpResponse r = Service().Request(c.method, c.target, c.body, headers);
    EXPECT_EQ(r.status, 400) << r.body;
    json body = Body(r);
    EXPECT_EQ(body["code"], "INVALID_REQUEST");
    // The message must name the place of the fault, such as body.steps[0].name, which ties the
    // refusal to the intended check; status and code are the same for all rows.
    EXPECT_NE(body.value("message", "").find(c.message_part), std::string::npos) << r.body;
  }
}

// The empty body of a cancel still comes with the JSON content type, and a
// list call may carry one too: neither is an error.
TEST_F(RoutesTest, BodilessCallsMayCarryAJsonContentType) {
  std::string file = Upload("a.txt", "hello")["id"];
  // A cancel needs a run that exists, as an unknown ID gives 404. The extractor ID is one this
  // test never creates, and the run is made all the same.
  json run = Api("POST", "/extract_runs", {{"file", {{"id", file}}}, {"extractor", {{"id", "ex_1"}}}});
  std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer " + Service().ApiKey()},
                                                              {"Content-Type", "application/json"}};
  // The body is empty although the header announces JSON. It must not be parsed, since empty text
  // is not valid JSON and the call would fail with 400.
  EXPECT_EQ(Service().Request("POST", "/extract_runs/" + run["id"].get<std::string>() + "/cancel", "", headers).status,
            200);
  EXPECT_EQ(Service().Request("GET", "/extract_runs", "", headers).status, 200);
}

// The request line and headers as curl -X POST sends them, on a socket of
// its own: a request with neither a length nor chunked encoding has no body.
std::string RawExchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port and address go into the structure in network byte order, hence htons and htonl.
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The request is short and goes out in a single write; the check fails if fewer bytes were
  // taken.
  EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buffer[4096];
  // Reads until the other side closes the connection (0) or an error occurs (-1). The request
  // therefore has to ask for "Connection: close"; on a connection kept open this loop would go on
  // waiting after the full answer had arrived. The count is passed to append because the buffer
  // has no terminating zero.
  for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, count);
  close(fd);
  return answer;
}

TEST_F(RoutesTest, APostWithoutLengthOrBodyHasAnEmptyBody) {
  // As in the test before, a real file and run are needed so that the cancel can succeed.
  std::string file = Upload("a.txt", "hello")["id"];
  json run = Api("POST", "/extract_runs", {{"file", {{"id", file}}}, {"extractor", {{"id", "ex_1"}}}});
  // Written by hand so that it carries neither Content-Length nor Transfer-Encoding. The empty
  // line at the end closes the headers, and nothing follows it. A server that waited for a body
  // here would leave both sides waiting for each other.
  std::string answer =
      RawExchange(Service().Port(), "POST /extract_runs/" + run["id"].get<std::string>() +
                                        "/cancel HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                        Service().ApiKey() + "\r\nConnection: close\r\n\r\n");
  // The answer is the raw text of the response, so the status is read from its first line.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
  // Searches the headers and body as one text and relies on JSON written without spaces after the
  // colon. It shows that the cancel took effect, not merely that the request was accepted.
  EXPECT_NE(answer.find(R"("status":"CANCELLED")"), std::string::npos) << answer;
}

}  // namespace
}  // namespace localservice
