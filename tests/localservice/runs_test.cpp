// Runs over successive fetches, cancellation, batches, paging and the outputs
// derived from the uploaded bytes.

#include <gmock/gmock.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/localservice/service_fixture.hpp"

namespace localservice {
namespace {

// Drives a local document service over HTTP and checks the JSON it answers for files, runs,
// batches and workflows, and the outputs worked out from uploaded text and PDF bytes. The usual
// path is to upload a file, post a run that names the file's id, and read the run back. Fetching
// an unfinished run also moves it towards its final status, so the number and order of fetches are
// part of what is tested. Service().Settings steers the runs made after it and SetRun steers one
// run by id, so both must come before the fetches they are meant to shape.
class RunsTest : public ServiceTest {
 protected:
  // Not a passive read: the GET counts as a fetch and can move the run on, so an extra call here
  // shifts what the next assertion sees.
  static std::string Status(const std::string& path) { return Api("GET", path)["status"]; }
  // The key is a parameter because classify configs use "classifications" and split configs
  // "splitClassifications" for the same list. The result is an object with that single key, so it
  // can serve as a whole config or be extended. The order matters to callers that index into it:
  // entry 0 is the invoice.
  static json Classifications(const char* key) {
    return {{key, json::array({{{"id", "inv"}, {"type", "invoice"}, {"description", "a bill"}},
                               {{"id", "rcp"}, {"type", "receipt"}, {"description", "proof of payment"}},
                               {{"id", "oth"}, {"type", "other"}, {"description", "anything else"}}})}};
  }
};

TEST_F(RunsTest, RunsMovePendingProcessingThenFinal) {
  std::string file = Upload("a.txt", "hello")["id"];
  struct Case {
    const char* collection;
    json body;
    const char* first;  // the status at creation
  };
  // Four kinds start as PENDING, while an edit run is already PROCESSING in the answer to its
  // creation. From the first fetch on, all five follow the same course.
  const std::vector<Case> cases = {
      {"/parse_runs", {{"file", {{"id", file}}}}, "PENDING"},
      {"/extract_runs", {{"file", {{"id", file}}}, {"extractor", {{"id", "ex_1"}}}}, "PENDING"},
      {"/classify_runs", {{"file", {{"id", file}}}, {"classifier", {{"id", "cl_1"}}}}, "PENDING"},
      {"/split_runs", {{"file", {{"id", file}}}, {"splitter", {{"id", "spl_1"}}}}, "PENDING"},
      {"/edit_runs", {{"file", {{"id", file}}}}, "PROCESSING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.collection);
    json run = Api("POST", c.collection, c.body);
    EXPECT_EQ(run["status"], c.first);
    // Accepts both a missing output and a null one. The contains check has to come first, since
    // operator[] on a non-const json would insert the key.
    EXPECT_FALSE(run.contains("output") && !run["output"].is_null());
    std::string path = std::string(c.collection) + "/" + run["id"].get<std::string>();
    // First of the two fetches an unsteered run needs: this one answers PROCESSING, the next one
    // PROCESSED.
    EXPECT_EQ(Status(path), "PROCESSING");
    // The whole body is kept here because this fetch is the one that finishes the run, and both
    // the status and the output are checked from the same answer.
    json done = Api("GET", path);
    EXPECT_EQ(done["status"], "PROCESSED");
    EXPECT_FALSE(done["output"].is_null());
    // A third fetch shows that a final status stays put.
    EXPECT_EQ(Status(path), "PROCESSED");
  }
}

TEST_F(RunsTest, ProgressionIsSetForTheServiceAndPerRun) {
  std::string file = Upload("a.txt", "hello")["id"];
  json body = {{"file", {{"id", file}}}, {"extractor", {{"id", "ex_1"}}}};

  // With zero fetches a run is final as soon as it is created, so the answer to the POST already
  // carries FAILED and the failure fields, with no GET in between.
  Service().Settings(R"({"runFetches": 0, "runFinalStatus": "FAILED"})");
  json failed = Api("POST", "/extract_runs", body);
  EXPECT_EQ(failed["status"], "FAILED");
  EXPECT_EQ(failed["failureReason"], "PROCESSING_ERROR");
  EXPECT_EQ(failed["failureMessage"], "The document could not be processed.");

  Service().Settings(R"({"runFetches": 2, "runFinalStatus": ""})");
  json run = Api("POST", "/extract_runs", body);
  std::string id = run["id"];
  // The run's own values win over the service's. The service asks for 2 fetches, this run for 3,
  // so it answers PROCESSING twice and CANCELLED on the third.
  Service().SetRun(id, R"({"fetches": 3, "finalStatus": "CANCELLED"})");
  EXPECT_EQ(Status("/extract_runs/" + id), "PROCESSING");
  EXPECT_EQ(Status("/extract_runs/" + id), "PROCESSING");
  EXPECT_EQ(Status("/extract_runs/" + id), "CANCELLED");

  // Metadata is the caller's: it never steers the run.
  body["metadata"] = {{"finalStatus", "FAILED"}, {"fetches", 0}};
  // The SetRun above applied to the earlier id only. This run follows the service's 2 fetches, and
  // if its metadata were obeyed it would be FAILED at once.
  json with_metadata = Api("POST", "/extract_runs", body);
  std::string other = with_metadata["id"];
  // The answer is dropped on purpose: this is the first of the two fetches, needed so that the
  // next one finds the run finished.
  Status("/extract_runs/" + other);
  EXPECT_EQ(Status("/extract_runs/" + other), "PROCESSED");
  EXPECT_EQ(Api("GET", "/extract_runs/" + other)["metadata"], body["metadata"]);
}

TEST_F(RunsTest, CancelEndsInCancelledAndWorkflowRunsPassCancelling) {
  std::string file = Upload("a.txt", "hello")["id"];
  json run = Api("POST", "/split_runs", {{"file", {{"id", file}}}, {"splitter", {{"id", "spl_1"}}}});
  std::string split = "/split_runs/" + run["id"].get<std::string>();
  // A split run goes straight to CANCELLED in the answer to the cancel request; the fetch after it
  // must not set it moving again.
  EXPECT_EQ(Api("POST", split + "/cancel")["status"], "CANCELLED");
  EXPECT_EQ(Status(split), "CANCELLED");

  // A run that has finished keeps its outcome.
  Service().Settings(R"({"runFetches": 0})");
  // Created while runFetches is 0, so it is finished before the cancel request arrives. The
  // request still succeeds and reports PROCESSED.
  json finished = Api("POST", "/classify_runs", {{"file", {{"id", file}}}, {"classifier", {{"id", "cl_1"}}}});
  EXPECT_EQ(Api("POST", "/classify_runs/" + finished["id"].get<std::string>() + "/cancel")["status"], "PROCESSED");
  // Back to two fetches, so that the workflow run below is still under way when it is cancelled.
  Service().Settings(R"({"runFetches": 2})");

  json workflow =
      Api("POST", "/workflows", {{"name", "w"}, {"steps", json::array({{{"type", "PARSE"}, {"name", "p"}}})}});
  json wr = Api("POST", "/workflow_runs", {{"workflow", {{"id", workflow["id"]}}}, {"file", {{"id", file}}}});
  std::string path = "/workflow_runs/" + wr["id"].get<std::string>();
  // Workflow runs have a step in between: the cancel answers CANCELLING, the first fetch turns
  // that into CANCELLED, and the second shows it stays so.
  EXPECT_EQ(Api("POST", path + "/cancel")["status"], "CANCELLING");
  EXPECT_EQ(Status(path), "CANCELLED");
  EXPECT_EQ(Status(path), "CANCELLED");
}

TEST_F(RunsTest, ListsPageWithOpaqueTokensAndSort) {
  std::vector<std::string> ids;
  // The ids are kept in upload order, which is the order the ascending listing must give back.
  for (int i = 0; i < 5; ++i) ids.push_back(Upload("f" + std::to_string(i) + ".txt", "x")["id"]);
  // A sixth file whose name has no "f" before its extension or in it, so the nameContains filter
  // has something to leave out.
  Upload("zzz.txt", "x");

  std::vector<std::string> seen;
  std::string target = "/files?maxPageSize=2&sortDir=asc&nameContains=f";
  int pages = 0;
  // The missing nextPageToken is the only end mark. Five matching files at two a page come as 2, 2
  // and 1, which gives the three pages expected below.
  while (true) {
    json page = Api("GET", target);
    EXPECT_EQ(page["object"], "list");
    ++pages;
    for (const auto& row : page["data"]) {
      EXPECT_EQ(row["object"], "file");
      EXPECT_FALSE(row.contains("presignedUrl"));
      seen.push_back(row["id"]);
    }
    if (!page.contains("nextPageToken")) break;
    // The token travels query-escaped, as any client must send it.
    std::string token = page["nextPageToken"], escaped;
    // Escapes everything but letters and digits, so an "=" would travel as %3D. The cast is needed
    // because isalnum is undefined for negative char values.
    for (char c : token)
      escaped += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : fmt::format("%{:02X}", c);
    // Page size, sort and filter are sent again with the token, so that each page is asked for
    // under the same query.
    target = "/files?maxPageSize=2&sortDir=asc&nameContains=f&nextPageToken=" + escaped;
  }
  EXPECT_EQ(pages, 3);
  // One comparison covers the order, the filter, and that no row is lost or repeated where two
  // pages meet.
  EXPECT_EQ(seen, ids);

  json desc = Api("GET", "/files?maxPageSize=100");
  EXPECT_EQ(desc["data"].size(), 6u);
  // Without a sort the newest file comes first. Row 0 is therefore zzz.txt, uploaded last, and row
  // 1 the last of the "f" files.
  EXPECT_EQ(desc["data"][1]["id"], ids.back());
  EXPECT_FALSE(desc.contains("nextPageToken"));
}

TEST_F(RunsTest, RunListsFilterByTheirQuery) {
  std::string a = Upload("alpha.txt", "x")["id"];
  std::string b = Upload("beta.txt", "x")["id"];
  Api("POST", "/extract_runs", {{"file", {{"id", a}}}, {"extractor", {{"id", "ex_1"}}}});
  Api("POST", "/extract_runs", {{"file", {{"id", b}}}, {"extractor", {{"id", "ex_2"}}}});
  // The batch adds two runs for ex_1 to the single ones above, so there are four in all: three for
  // ex_1 and one for ex_2. Its second input gives its text inline and names no uploaded file.
  json batch = Api("POST", "/extract_runs/batch",
                   {{"extractor", {{"id", "ex_1"}}},
                    {"inputs", json::array({{{"file", {{"id", a}}}}, {{"file", {{"text", "t"}}}}})}});
  EXPECT_EQ(batch["object"], "batch_run");
  EXPECT_TRUE(batch["id"].get<std::string>().starts_with("bpr_"));
  EXPECT_EQ(batch["runCount"], 2);

  struct Case {
    std::string query;
    size_t rows;
  };
  // The rows rest on the four runs made above and on none of them being fetched singly. All four
  // are still PENDING after several list requests, so listing does not move a run on. The last
  // case cuts the four rows to a page of three.
  const std::vector<Case> cases = {
      {"", 4},
      {"?extractorId=ex_1", 3},
      {"?extractorId=ex_2", 1},
      {"?batchId=" + batch["id"].get<std::string>(), 2},
      {"?fileNameContains=beta", 1},
      {"?status=PENDING", 4},
      {"?status=PROCESSED", 0},
      {"?source=API&sortBy=createdAt&sortDir=asc", 4},
      {"?maxPageSize=3", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    json page = Api("GET", "/extract_runs" + c.query);
    EXPECT_EQ(page["data"].size(), c.rows);
    for (const auto& row : page["data"]) {
      EXPECT_EQ(row["object"], "extract_run");
      // List rows are shorter than a fetched run: the output key is absent, not merely null.
      EXPECT_FALSE(row.contains("output"));
    }
  }
}

TEST_F(RunsTest, RunSetsAreFixedSetsOfListableRuns) {
  json set = json::parse(Service().AddRunSet("workflow", 7))["runs"];
  ASSERT_EQ(set.size(), 7u);
  // The statuses repeat after five entries. Seven runs are asked for so that the cycle is seen to
  // start again: entry 5 is PROCESSED like entry 0, and entry 6 NEEDS_REVIEW like entry 1.
  const std::vector<std::string> statuses = {"PROCESSED", "NEEDS_REVIEW", "FAILED",      "PROCESSING",
                                             "REJECTED",  "PROCESSED",    "NEEDS_REVIEW"};
  for (std::size_t i = 0; i < set.size(); ++i) {
    SCOPED_TRACE(i);
    const json& entry = set[i];
    EXPECT_EQ(entry["id"], fmt::format("workflow_run_set{:02}", i));
    EXPECT_EQ(entry["status"], statuses[i]);
    // Processor and file name alternate by two and the batch falls on every third entry, so the
    // groups overlap. Entry 3 is in batch_set, belongs to workflow_set_b and is named
    // receipt-03.pdf; entry 6 is in the batch too but belongs to workflow_set_a.
    EXPECT_EQ(entry["processorId"], i % 2 == 0 ? "workflow_set_a" : "workflow_set_b");
    EXPECT_EQ(entry["batchId"], i % 3 == 0 ? "batch_set" : "");
    EXPECT_EQ(entry["fileName"], fmt::format("{}-{:02}.pdf", i % 2 == 0 ? "invoice" : "receipt", i));
    // Newest first by creation.
    if (i > 0) {
      // The timestamps are compared as strings, which gives their order in time as long as they
      // share one format, with the year first and fixed-width fields.
      EXPECT_LT(entry["createdAt"].get<std::string>(), set[i - 1]["createdAt"].get<std::string>());
    }
    json run = Api("GET", "/workflow_runs/" + entry["id"].get<std::string>());
    // A workflow run read on its own gives as initialRunAt the time that the set's entry calls
    // createdAt.
    EXPECT_EQ(run["initialRunAt"], entry["createdAt"]);
    EXPECT_EQ(run["workflow"]["name"], i % 2 == 0 ? "Invoices" : "Receipts");
  }
  // The parse rows carry their creation time; sources cycle and the
  // WORKFLOW_RUN ones name their source run.
  json parse = json::parse(Service().AddRunSet("parse", 3))["runs"];
  // Of the three parse rows only the last has the source WORKFLOW_RUN, so the filter must return
  // exactly that one.
  json listed = Api("GET", "/parse_runs?source=WORKFLOW_RUN&sourceId=workflow_run_set");
  ASSERT_EQ(listed["data"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["data"][0]["id"], "pr_set02");
  EXPECT_EQ(listed["data"][0]["createdAt"], parse[2]["createdAt"]);
  // A set is made once; edit runs and other kinds are not listed.
  struct Bad {
    std::string body;
    std::string message;
  };
  // The first case relies on the parse set made above, whose first id is pr_set00. The other two
  // are refused for their kind and their count, whatever sets exist.
  for (const Bad& bad : {Bad{R"({"kind": "parse"})", "run pr_set00 exists already"},
                         Bad{R"({"kind": "edit"})", "kind: edit runs are not listed"},
                         Bad{R"({"kind": "extract", "count": 0})", "count: must be between 1 and 200"}}) {
    HttpResponse r = Service().Request("POST", "/_local/run_sets", bad.body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.body.find(bad.message), std::string::npos) << r.body;
  }
  // Still the three runs of the one accepted set: the refused requests added nothing to the list.
  EXPECT_EQ(Api("GET", "/parse_runs")["data"].size(), 3u);
}

TEST_F(RunsTest, EveryRunOfTheLargestSetIsCreatedOnADateOlderThanTheNext) {
  // 200 is the largest count the service takes, so this is where creation dates worked out from
  // the index reach furthest back.
  const json set = json::parse(Service().AddRunSet("extract", 200))["runs"];
  ASSERT_EQ(set.size(), 200u);
  // Checks the shape before the order: fixed-width fields and a closing Z, with no other offset,
  // are what let plain string comparison stand for comparison in time.
  const auto rfc3339 = testing::MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?Z)");
  for (std::size_t i = 0; i < set.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string created = set[i]["createdAt"];
    EXPECT_THAT(created, rfc3339);
    if (i > 0) {
      EXPECT_LT(created, set[i - 1]["createdAt"].get<std::string>());
    }
  }
  // Within a year of the newest; every row of every page is read back as it was made.
  const int newest_year = std::stoi(set[0]["createdAt"].get<std::string>().substr(0, 4));
  // Entry 199 is the oldest. Its year may be one less than the newest one's, since the set can
  // reach back over a New Year.
  EXPECT_GE(std::stoi(set[199]["createdAt"].get<std::string>().substr(0, 4)), newest_year - 1);
  // 200 runs at 100 a page need exactly two requests, the second with the token of the first.
  json page = Api("GET", "/extract_runs?maxPageSize=100");
  json more = Api("GET", "/extract_runs?maxPageSize=100&nextPageToken=" + page["nextPageToken"].get<std::string>());
  // Keyed by id, so the order of the pages does not matter. A missing run, an extra one, a changed
  // date, or one row given twice in place of another makes the maps differ.
  std::map<std::string, std::string> made, listed;
  for (const json& run : set) made[run["id"]] = run["createdAt"];
  // Pointers let both pages go through one loop without copying their rows.
  for (const json* rows : {&page["data"], &more["data"]}) {
    for (const json& run : *rows) listed[run["id"]] = run["createdAt"];
  }
  EXPECT_EQ(listed, made);
}

TEST_F(RunsTest, OnlyKindsThatCanBeCancelledHaveACancelRoute) {
  std::string file = Upload("a.txt", "hello")["id"];
  // Both runs really exist, so the 404 below is about the route and not about an unknown id. The
  // message checked says so too.
  json parse = Api("POST", "/parse_runs", {{"file", {{"id", file}}}});
  json edit = Api("POST", "/edit_runs", {{"file", {{"id", file}}}});
  for (const std::string& path : {"/parse_runs/" + parse["id"].get<std::string>() + "/cancel",
                                  "/edit_runs/" + edit["id"].get<std::string>() + "/cancel"}) {
    json error = Api("POST", path, nullptr, 404);
    EXPECT_EQ(error["message"], "unknown route: POST " + path);
  }
}

TEST_F(RunsTest, ABadBatchInputLeavesNothingBehind) {
  // The good input comes first on purpose. A service that stored inputs as it went would already
  // have made a file and a run before it reached the ftp one.
  json inputs =
      json::array({{{"file", {{"url", "https://example.com/a.pdf"}}}}, {{"file", {{"url", "ftp://x/b.pdf"}}}}});
  HttpResponse r =
      Service().Api("POST", "/extract_runs/batch", json({{"extractor", {{"id", "ex_1"}}}, {"inputs", inputs}}).dump());
  EXPECT_EQ(r.status, 400);
  // The index in the message counts from zero, so inputs[1] is the second input.
  EXPECT_EQ(Body(r)["message"], "body.inputs[1].file.url: expected an http(s) URL");
  EXPECT_EQ(Api("GET", "/files")["data"].size(), 0u);
  EXPECT_EQ(Api("GET", "/extract_runs")["data"].size(), 0u);
}

TEST_F(RunsTest, BatchesFinishTheirRuns) {
  std::string file = Upload("a.txt", "hello")["id"];
  json batch = Api("POST", "/parse_runs/batch",
                   {{"inputs", json::array({{{"file", {{"id", file}}}}, {{"file", {{"text", "hi"}}}}})}});
  std::string id = batch["id"];
  EXPECT_TRUE(id.starts_with("bpar_"));
  EXPECT_EQ(batch["status"], "PENDING");
  // Here the batch is what gets fetched. It goes from PENDING to PROCESSING and then PROCESSED in
  // two fetches, like a single run.
  EXPECT_EQ(Api("GET", "/batch_runs/" + id)["status"], "PROCESSING");
  EXPECT_EQ(Api("GET", "/batch_runs/" + id)["status"], "PROCESSED");
  // Neither run was fetched on its own, yet both read PROCESSED: finishing the batch finishes its
  // runs.
  json runs = Api("GET", "/parse_runs?batchId=" + id);
  ASSERT_EQ(runs["data"].size(), 2u);
  for (const auto& run : runs["data"]) {
    EXPECT_EQ(run["status"], "PROCESSED");
    EXPECT_EQ(run["batchId"], id);
  }

  json workflow = Api("POST", "/workflows", {{"name", "w"}});
  json wb = Api("POST", "/workflow_runs/batch",
                {{"workflow", {{"id", workflow["id"]}}}, {"inputs", json::array({{{"file", {{"id", file}}}}})}});
  // A workflow batch is answered with a batchId, where the parse batch above has an id and a
  // status of its own.
  std::string workflow_batch = wb["batchId"];
  EXPECT_TRUE(workflow_batch.starts_with("batch_"));
  // Workflow batches have no batch-run endpoint: their runs are listed by batch.
  EXPECT_EQ(Service().Api("GET", "/batch_runs/" + workflow_batch).status, 404);
  EXPECT_EQ(Api("GET", "/workflow_runs?batchId=" + workflow_batch)["data"].size(), 1u);
}

TEST_F(RunsTest, ParseSplitsTextIntoPagesAndParagraphs) {
  // A form feed ends a page and a blank line ends a paragraph, while a single newline stays inside
  // its paragraph. The form feed at the very end opens no third page, so two chunks are expected.
  std::string file = Upload("doc.txt", "First para\nstill first\n\nSecond para\fPage two\f")["id"];
  json run = Api("POST", "/parse", {{"file", {{"id", file}}}});
  EXPECT_EQ(run["object"], "parse_run");
  EXPECT_EQ(run["status"], "PROCESSED");
  const json& chunks = run["output"]["chunks"];
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0]["content"], "First para\nstill first\n\nSecond para");
  // Page numbers start at 1 and the end page is included, so a chunk of one page has equal start
  // and end.
  EXPECT_EQ(chunks[0]["metadata"]["pageRange"], json({{"start", 1}, {"end", 1}}));
  ASSERT_EQ(chunks[0]["blocks"].size(), 2u);
  EXPECT_EQ(chunks[0]["blocks"][1]["content"], "Second para");
  EXPECT_EQ(chunks[0]["blocks"][1]["object"], "block");
  EXPECT_EQ(chunks[1]["content"], "Page two");
  EXPECT_EQ(run["metrics"]["pageCount"], 2.0);

  // Chunking by document puts both pages into one chunk, which then holds all three blocks: two
  // from page 1 and one from page 2.
  json whole =
      Api("POST", "/parse", {{"file", {{"id", file}}}, {"config", {{"chunkingStrategy", {{"type", "document"}}}}}});
  ASSERT_EQ(whole["output"]["chunks"].size(), 1u);
  EXPECT_EQ(whole["output"]["chunks"][0]["blocks"].size(), 3u);

  // The length is given because the bytes contain a NUL, at which a plain C string would end. The
  // 8 characters of the header and two more bytes make the 10 that the content below reports.
  std::string pdf = Upload("scan.pdf", std::string("%PDF-1.7\0\x01", 10), "application/pdf")["id"];
  json binary = Api("POST", "/parse", {{"file", {{"id", pdf}}}});
  ASSERT_EQ(binary["output"]["chunks"].size(), 1u);
  // A PDF that shows no text still gives one chunk, which describes the file by name, size and
  // type.
  EXPECT_EQ(binary["output"]["chunks"][0]["content"], "File \"scan.pdf\": 10 bytes of application/pdf");

  // With responseType=url the output is behind a short-lived link.
  Service().Settings(R"({"runFetches": 0})");
  // With zero fetches this run is complete at creation, so the single GET below can already offer
  // its output.
  json queued = Api("POST", "/parse_runs", {{"file", {{"id", file}}}});
  json by_url = Api("GET", "/parse_runs/" + queued["id"].get<std::string>() + "?responseType=url");
  EXPECT_FALSE(by_url.contains("output"));
  std::string url = by_url["outputUrl"];
  // The link is absolute but Request takes a path, so the base URL is cut off the front.
  HttpResponse fetched = Service().Request("GET", url.substr(Service().BaseUrl().size()));
  EXPECT_EQ(json::parse(fetched.body)["chunks"].size(), 2u);
}

TEST_F(RunsTest, ParseGivesMarkdownOfMarkdownDocumentsAndOfPdfText) {
  // The first stream shows text in three ways: Tj, a TJ array and the ' operator. The array's
  // pieces join without a space, so "Total: 1" and "2 kr" become "Total: 12 kr". The second stream
  // is marked as compressed, and its (z) must not turn up in the output.
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Length 90 >>\nstream\nBT (Order 7) Tj 0 -18 Td (Ship to: Oslo \\(NO\\)) Tj "
      "[(Total: 1) -20 (2 kr)] TJ (a|b: c) ' ET\nendstream\nendobj\n"
      "2 0 obj\n<< /Filter /FlateDecode /Length 4 >>\nstream\nx\x9c(z) Tj\nendstream\nendobj\n";
  std::string pdf_id = Upload("order.pdf", pdf, "application/pdf")["id"];
  struct Case {
    const char* name;
    json config;
    std::string content;
  };
  // "Order 7" has no colon and becomes the heading; the "key: value" lines become table rows. A
  // pipe inside a cell is escaped here, since it would otherwise start a new column.
  const std::string body =
      "# Order 7\n\n| Field | Value |\n| --- | --- |\n| Ship to | Oslo (NO) |\n| Total | 12 kr |\n"
      "| a\\|b | c |";
  // An empty config gives a pipe table and an XML-style page number. The second case changes both,
  // and there "a|b" stays as it is because a pipe has no meaning in HTML.
  const Case cases[] = {
      {"pipe table", json::object(), "<page_number>1</page_number>\n\n" + body},
      {"html table, bracketed annotation",
       {{"blockOptions", {{"tables", {{"targetFormat", "html"}}}}},
        {"advancedOptions", {{"enrichmentFormat", "bracket"}}}},
       "[page_number: 1]\n\n# Order 7\n\n<table>\n<tr><th>Field</th><th>Value</th></tr>\n"
       "<tr><td>Ship to</td><td>Oslo (NO)</td></tr>\n<tr><td>Total</td><td>12 kr</td></tr>\n"
       "<tr><td>a|b</td><td>c</td></tr>\n</table>"},
  };
  for (const Case& c : cases) {
    json run = Api("POST", "/parse", {{"file", {{"id", pdf_id}}}, {"config", c.config}});
    ASSERT_EQ(run["output"]["chunks"].size(), 1u) << c.name;
    EXPECT_EQ(run["output"]["chunks"][0]["content"], c.content) << c.name;
  }
  // The spatial target gives the lines the PDF shows, the compressed stream's none.
  json spatial = Api("POST", "/parse", {{"file", {{"id", pdf_id}}}, {"config", {{"target", "spatial"}}}});
  // No heading, table or page number with this target, just one line for each text shown, with the
  // PDF's escaped parentheses resolved.
  EXPECT_EQ(spatial["output"]["chunks"][0]["content"], "Order 7\nShip to: Oslo (NO)\nTotal: 12 kr\na|b: c");

  const std::string doc = "# Title\n\n- a\n  - b\n\n```py\n  x = 1\n```\n\f\n\nPage *two*\n";
  // Uploaded with a generic content type, so the .md name is all that marks it as markdown.
  std::string md_id = Upload("notes.md", doc, "application/octet-stream")["id"];
  json md = Api("POST", "/parse", {{"file", {{"id", md_id}}}});
  ASSERT_EQ(md["output"]["chunks"].size(), 2u);
  EXPECT_EQ(md["output"]["chunks"][0]["content"], "# Title\n\n- a\n  - b\n\n```py\n  x = 1\n```\n");
  // The split falls exactly at the form feed. The newlines on both sides of it stay with their
  // pages, and no page number is added unless the config asks for one.
  EXPECT_EQ(md["output"]["chunks"][1]["content"], "\n\nPage *two*\n");
  json annotated = Api(
      "POST", "/parse",
      {{"file", {{"id", md_id}}},
       {"config", {{"advancedOptions", {{"enrichmentFormat", "xml"}}}, {"chunkingStrategy", {{"type", "document"}}}}}});
  ASSERT_EQ(annotated["output"]["chunks"].size(), 1u);
  // Page 1 ends in its own newline and two more separate it from the next page number, hence three
  // in a row. After that number come the two separating newlines and the two that page 2 begins
  // with, hence four.
  EXPECT_EQ(annotated["output"]["chunks"][0]["content"],
            "<page_number>1</page_number>\n\n# Title\n\n- a\n  - b\n\n```py\n  x = 1\n```\n\n\n"
            "<page_number>2</page_number>\n\n\n\nPage *two*\n");
}

// A markdown page is its own markdown, blanks at either end included: they
// change what the document is (an indented first line is code).
TEST_F(RunsTest, ParseKeepsMarkdownPagesAsWritten) {
  // The four pages carry blanks where a trim or a clean-up would remove them: leading spaces,
  // blank lines at both ends, trailing spaces without a newline, and a leading tab.
  const std::string pages[] = {"    indented code\n", "\n\n# Title\n\n", "  *a*  ", "\t- item\n"};
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    std::string id = Upload("page.md", page, "text/markdown")["id"];
    json md = Api("POST", "/parse", {{"file", {{"id", id}}}});
    ASSERT_EQ(md["output"]["chunks"].size(), 1u);
    EXPECT_EQ(md["output"]["chunks"][0]["content"], page);
  }
}

// Stored text that is no valid UTF-8 is read with replacement characters, as
// the real service reads it; the answer is never the JSON library's error.
TEST_F(RunsTest, ParseReadsInvalidUTF8WithReplacementCharacters) {
  // Neither byte is valid here: \xe9 opens a multi-byte sequence that the space cuts short, and
  // \xff never occurs in UTF-8.
  std::string id = Upload("bad.md", "caf\xe9 \xff\n", "text/markdown")["id"];
  for (const char* target : {"/parse", "/extract"}) {
    SCOPED_TRACE(target);
    json body = {{"file", {{"id", id}}}};
    // Wrapped in a string_view because comparing two char pointers with == would compare
    // addresses, not text.
    if (std::string_view(target) == "/extract") body["config"] = {{"schema", {{"type", "object"}}}};
    HttpResponse r = Service().Api("POST", target, body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body.find("invalid UTF-8"), std::string::npos) << r.body;
  }
  json md = Api("POST", "/parse", {{"file", {{"id", id}}}});
  // EF BF BD is U+FFFD, the replacement character. Each bad byte gives one, and the space and
  // newline around them are kept.
  EXPECT_EQ(md["output"]["chunks"][0]["content"], "caf\xef\xbf\xbd \xef\xbf\xbd\n");
  json contents = Api("GET", "/files/" + id + "?rawText=true");
  EXPECT_EQ(contents["contents"]["rawText"], "caf\xef\xbf\xbd \xef\xbf\xbd\n");
}

TEST_F(RunsTest, ExtractFillsSchemaPropertiesFromKeyValueLines) {
  // Property names are matched to the labels before the colon, so "Invoice Number" fills
  // invoice_number. The schema type decides the conversion: 1,042.50 loses its comma and becomes a
  // number, and "yes" becomes true. The last line has no colon and fills nothing.
  std::string file = Upload("inv.txt", "Invoice Number: INV-7\nTotal: 1,042.50\nPaid: yes\nNotes here")["id"];
  json schema = {{"type", "object"},
                 {"properties",
                  {{"invoice_number", {{"type", "string"}}},
                   {"total", {{"type", "number"}}},
                   {"paid", {{"type", "boolean"}}},
                   {"due_date", {{"type", "string"}}}}}};
  json run = Api("POST", "/extract", {{"file", {{"id", file}}}, {"config", {{"schema", schema}}}});
  EXPECT_EQ(run["object"], "extract_run");
  // due_date has no line in the document. It is still present, with null, so the value has all the
  // properties of the schema.
  EXPECT_EQ(run["output"]["value"],
            json({{"invoice_number", "INV-7"}, {"total", 1042.5}, {"paid", true}, {"due_date", nullptr}}));
  // The citation quotes the source line as written, with the comma that the converted value no
  // longer has.
  EXPECT_EQ(run["output"]["metadata"]["total"]["citations"][0]["referenceText"], "Total: 1,042.50");

  // No schema is sent here, so the keys come from the document itself: "Name: Ada" gives a
  // property called name.
  json saved = Api("POST", "/extract",
                   {{"file", {{"text", "Name: Ada"}}}, {"extractor", {{"id", "ex_9"}, {"version", "draft"}}}});
  EXPECT_EQ(saved["output"]["value"], json({{"name", "Ada"}}));
  EXPECT_EQ(saved["extractor"]["id"], "ex_9");
  EXPECT_EQ(saved["extractorVersion"]["version"], "draft");
  // The id has the form used for classifiers in these tests; given as an extractor it is not
  // found.
  EXPECT_EQ(Service()
                .Api("POST", "/extract", json({{"file", {{"id", file}}}, {"extractor", {{"id", "cl_1"}}}}).dump())
                .status,
            404);
}

TEST_F(RunsTest, ClassifyPicksTheMentionedClassification) {
  json body = {{"config", Classifications("classifications")}};
  // Upper case on purpose: the match with the type "receipt" ignores case.
  body["file"] = {{"text", "RECEIPT no. 4"}};
  json run = Api("POST", "/classify", body);
  EXPECT_EQ(run["output"]["id"], "rcp");
  EXPECT_EQ(run["output"]["type"], "receipt");
  EXPECT_EQ(run["output"]["confidence"], 1.0);
  // The reasoning first, then a note of another kind, which readers must skip.
  const json& insights = run["output"]["insights"];
  ASSERT_EQ(insights.size(), 2u);
  EXPECT_EQ(insights[0], json({{"type", "reasoning"}, {"content", "The document mentions \"receipt\"."}}));
  EXPECT_EQ(insights[1]["type"], "review_summary");
  EXPECT_FALSE(insights[1]["content"].get<std::string>().empty());
  // The text mentions none of the types, so the "other" entry is chosen, with the confidence
  // halved to 0.5.
  body["file"] = {{"text", "a letter"}};
  json other = Api("POST", "/classify", body);
  EXPECT_EQ(other["output"]["id"], "oth");
  EXPECT_EQ(other["output"]["confidence"], 0.5);
}

TEST_F(RunsTest, APDFIsReadFromTheStringsItShows) {
  // No Td stands between the TJ array and the last Tj, yet the date comes out on a line of its
  // own. The -250 inside the array adds no text, so "Total" and ": 12" join directly.
  std::string pdf =
      "%PDF-1.4\n4 0 obj << /Length 99 >>\nstream\nBT /F1 12 Tf (Invoice \\(copy\\)) Tj 0 -18 Td "
      "[(Total) -250 (: 12)] TJ (Date: 2026-03-14) Tj ET\nendstream\nendobj\n%%EOF\n";
  std::string file = Upload("inv.pdf", pdf, "application/pdf")["id"];
  json parsed = Api("POST", "/parse", {{"file", {{"id", file}}}, {"config", {{"target", "spatial"}}}});
  EXPECT_EQ(parsed["output"]["chunks"][0]["content"], "Invoice (copy)\nTotal: 12\nDate: 2026-03-14");
  json schema = {{"type", "object"}, {"properties", {{"date", {{"type", {"string", "null"}}}}}}};
  // Extraction reads the same lines as parse does: "Date: 2026-03-14" fills the date property
  // although the upload is a PDF.
  json extracted = Api("POST", "/extract", {{"file", {{"id", file}}}, {"config", {{"schema", schema}}}});
  EXPECT_EQ(extracted["output"]["value"], json({{"date", "2026-03-14"}}));
}

TEST_F(RunsTest, ExtractFillsNestedObjectsAndLeavesArraysEmpty) {
  std::string file = Upload("bill.txt", "City: Lyon\nZip: 69001\nVendor: ACME")["id"];
  // The types are lists such as ["string", "null"], so the conversion has to look past "null": the
  // zip code must come out as the integer 69001.
  json schema = {
      {"type", "object"},
      {"properties",
       {{"vendor", {{"type", {"string", "null"}}}},
        {"address",
         {{"type", "object"},
          {"properties", {{"city", {{"type", {"string", "null"}}}}, {"zip", {{"type", {"integer", "null"}}}}}}}},
        {"line_items", {{"type", "array"}, {"items", {{"type", "object"}}}}}}}};
  json run = Api("POST", "/extract", {{"file", {{"id", file}}}, {"config", {{"schema", schema}}}});
  // City and Zip are flat lines in the text but land inside address, by the names of the nested
  // properties. An array is left empty instead of null.
  EXPECT_EQ(run["output"]["value"],
            json({{"vendor", "ACME"}, {"address", {{"city", "Lyon"}, {"zip", 69001}}}, {"line_items", json::array()}}));
  // Metadata stays flat: a nested value is found under its dotted path.
  EXPECT_EQ(run["output"]["metadata"]["address.city"]["citations"][0]["referenceText"], "City: Lyon");
}

TEST_F(RunsTest, SplitIdentifiersComeFromTheIdentifierKeyAndSeparateSegments) {
  json config = Classifications("splitClassifications");
  // The key is a description, not a label. It still has to lead to the "Invoice Number:" lines.
  // Only the invoice entry gets one.
  config["splitClassifications"][0]["identifierKey"] = "the invoice number printed at the top";
  std::string file = Upload(
      "bundle.txt", "invoice\nInvoice Number: A-1\finvoice, page 2\finvoice\nInvoice Number: B-2\freceipt")["id"];
  json run = Api("POST", "/split", {{"file", {{"id", file}}}, {"config", config}});
  const json& splits = run["output"]["splits"];
  // Four pages give three splits. Page 2 has no number and stays with A-1. Page 3 is an invoice as
  // well, but its new number B-2 starts a split of its own, and page 4 changes the type.
  ASSERT_EQ(splits.size(), 3u) << splits.dump();
  EXPECT_EQ(splits[0]["identifier"], "A-1");
  EXPECT_EQ(splits[0]["endPage"], 2);
  EXPECT_EQ(splits[1]["identifier"], "B-2");
  EXPECT_EQ(splits[1]["startPage"], 3);
  EXPECT_EQ(splits[2]["identifier"], "");  // receipts have no identifier rule
}

TEST_F(RunsTest, SplitCutsAtFormFeedsIntoStoredFiles) {
  std::string file = Upload("bundle.txt", "invoice A\finvoice B\f  \freceipt C")["id"];
  json body = {{"file", {{"id", file}}}, {"config", Classifications("splitClassifications")}};
  json run = Api("POST", "/split", body);
  const json& splits = run["output"]["splits"];
  // Neighbouring pages of one class merge, so the invoices on pages 1 and 2 form one split. The
  // blank page 3 and the receipt on page 4 are the other two.
  ASSERT_EQ(splits.size(), 3u);
  EXPECT_EQ(splits[0]["classificationId"], "inv");
  EXPECT_EQ(splits[0]["startPage"], 1);
  EXPECT_EQ(splits[0]["endPage"], 2);
  EXPECT_EQ(splits[1]["fileId"], "");  // the blank page has no file of its own
  EXPECT_EQ(splits[2]["type"], "receipt");
  // The part is a stored file like an upload, and points back to its source through parentFileId
  // and the page it starts on.
  json part = Api("GET", "/files/" + splits[0]["fileId"].get<std::string>());
  EXPECT_EQ(part["parentFileId"], file);
  EXPECT_EQ(part["metadata"]["parentSplit"]["startPage"], 1);
  std::string url = part["presignedUrl"];
  // The form feed between the two pages is kept, so the part can itself be read as two pages.
  EXPECT_EQ(Service().Request("GET", url.substr(Service().BaseUrl().size())).body, "invoice A\finvoice B");
}

TEST_F(RunsTest, EditRunsProduceAStoredFilledFile) {
  std::string file = Upload("form.pdf", "%PDF-1.4 form", "application/pdf")["id"];
  json config = {{"instructions", "name: Ada"},
                 {"schema", {{"type", "object"}, {"properties", {{"name", {{"type", "string"}}}}}}}};
  json run = Api("POST", "/edit", {{"file", {{"id", file}}}, {"config", config}});
  EXPECT_EQ(run["object"], "edit_run");
  EXPECT_TRUE(run["id"].get<std::string>().starts_with("edr_"));
  EXPECT_EQ(run["output"]["filledValues"], json({{"name", "Ada"}}));
  std::string filled = run["output"]["editedFile"]["id"];
  json stored = Api("GET", "/files/" + filled);
  EXPECT_EQ(stored["name"], "form_filled.pdf");
  EXPECT_EQ(stored["type"], "PDF");
  EXPECT_EQ(stored["parentFileId"], file);
  std::string url = run["output"]["editedFile"]["presignedUrl"];
  std::string pdf = Service().Request("GET", url.substr(Service().BaseUrl().size())).body;
  EXPECT_TRUE(pdf.starts_with("%PDF-1.4\n")) << pdf;
  EXPECT_TRUE(pdf.ends_with("%%EOF\n")) << pdf;
  // The filled value must be in the page's content as a shown string, not just in the JSON.
  EXPECT_NE(pdf.find("(name: Ada) Tj"), std::string::npos) << pdf;
  // The cross-reference table points at each object.
  size_t xref = pdf.rfind("startxref\n");
  ASSERT_NE(xref, std::string::npos);
  // The 10 skips "startxref\n" itself. stoul then reads the offset and stops at the newline, and
  // the bytes at that offset must begin the table.
  EXPECT_EQ(pdf.substr(std::stoul(pdf.substr(xref + 10)), 5), "xref\n");
  // The table has six entries, but entry 0 of a PDF heads the list of free objects, so only 1 to 5
  // point at something.
  for (int object = 1; object <= 5; ++object) {
    size_t entry = pdf.find("xref\n0 6\n") + 10 + 20 * object;
    EXPECT_EQ(pdf.substr(std::stoul(pdf.substr(entry, 10)), 8), fmt::format("{} 0 obj\n", object));
  }
}

TEST_F(RunsTest, EditRunsFillWhatTheSchemaOrTheInstructionsName) {
  std::string pdf = Upload("form.pdf", "%PDF-1.4 form", "application/pdf")["id"];
  std::string text = Upload("form.txt", "Full Name: \nCity: Paris")["id"];
  json name_schema = {{"type", "object"}, {"properties", {{"name", {{"type", "string"}}}}}};
  json forced_schema = {{"type", "object"},
                        {"properties", {{"agree", {{"type", "boolean"}, {"korvel_edit:value", true}}}}}};
  struct Case {
    std::string file;
    json config;
    json filled;  // filledValues; an empty object: no edited file
  };
  // Pairs may be written with "is" or "=". In the third case the instructions name nothing that
  // the schema has, so nothing is filled. In the fourth the schema carries the value itself and
  // needs no instructions. Empty results are written as json::object(), since plain braces would
  // make a null that does not equal an empty object.
  const std::vector<Case> cases = {
      {pdf, json::object(), json::object()},
      {pdf,
       {{"instructions", "name is Acme Corp; date is 2026-04-15"}},
       {{"name", "Acme Corp"}, {"date", "2026-04-15"}}},
      {pdf, {{"instructions", "the weather is fine"}, {"schema", name_schema}}, json::object()},
      {pdf, {{"schema", forced_schema}}, {{"agree", true}}},
      {text, {{"instructions", "full name = Ada Lovelace"}}, {{"full_name", "Ada Lovelace"}}},
      // Values already on a text form are not filled again without a schema.
      {text, json::object(), json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.dump());
    json run = Api("POST", "/edit", {{"file", {{"id", c.file}}}, {"config", c.config}});
    EXPECT_EQ(run["status"], "PROCESSED");
    EXPECT_EQ(run["output"]["filledValues"], c.filled);
    // A run that fills nothing still ends as PROCESSED; the missing editedFile is the sign that no
    // file was made.
    EXPECT_EQ(run["output"].contains("editedFile"), !c.filled.empty());
  }
}

TEST_F(RunsTest, WorkflowRunsCarryStepRunsWithFiles) {
  std::string file = Upload("bundle.txt", "invoice A\freceipt B")["id"];
  json steps = json::array({{{"type", "TRIGGER"}, {"name", "start"}},
                            {{"type", "PARSE"}, {"name", "parse"}},
                            {{"type", "SPLIT"}, {"name", "split"}, {"config", Classifications("splitClassifications")}},
                            {{"type", "HUMAN_REVIEW"}, {"name", "review"}}});
  json workflow = Api("POST", "/workflows", {{"name", "intake"}, {"steps", steps}});
  EXPECT_EQ(workflow["draftVersion"]["version"], "draft");
  // The name is the caller's and the number the service's: the first version deployed is "1", and
  // the run below picks it by its name.
  json version = Api("POST", "/workflows/" + workflow["id"].get<std::string>() + "/versions", {{"name", "v-one"}});
  EXPECT_EQ(version["version"], "1");
  EXPECT_EQ(version["steps"], steps);

  json run = Api("POST", "/workflow_runs",
                 {{"workflow", {{"id", workflow["id"]}, {"version", "v-one"}}},
                  {"file", {{"id", file}}},
                  {"metadata", {{"k", "v"}}}});
  EXPECT_EQ(run["workflowVersion"]["name"], "v-one");
  std::string path = "/workflow_runs/" + run["id"].get<std::string>();
  // One fetch is enough to finish this run, so the next GET shows all of its steps at once.
  Service().SetRun(run["id"].get<std::string>(), R"({"fetches": 1})");
  json done = Api("GET", path);
  // No final status was set for this run, whose last step is a human review, and it ends waiting
  // for that review.
  EXPECT_EQ(done["status"], "NEEDS_REVIEW");
  const json& step_runs = done["stepRuns"];
  // The entries follow the steps by position, and the trigger keeps its place with a null.
  // Dropping it would shift the indexes used below.
  ASSERT_EQ(step_runs.size(), 4u);
  EXPECT_TRUE(step_runs[0].is_null());
  EXPECT_EQ(step_runs[1]["stepType"], "PARSE");
  EXPECT_EQ(step_runs[1]["result"]["parseRun"]["object"], "parse_run");
  EXPECT_EQ(step_runs[1]["files"][0]["id"], file);
  EXPECT_EQ(step_runs[2]["stepType"], "SPLIT");
  // One file for each split: the invoice page and the receipt page.
  EXPECT_EQ(step_runs[2]["files"].size(), 2u);
  EXPECT_EQ(step_runs[3]["stepType"], "HUMAN_REVIEW");
  EXPECT_EQ(step_runs[3]["files"][0]["id"], file);  // the same file again
  EXPECT_EQ(step_runs[3]["step"]["name"], "review");

  // The parse step's run is a run of its own, started by the workflow run.
  json children = Api("GET", "/parse_runs?source=WORKFLOW_RUN&sourceId=" + run["id"].get<std::string>());
  // The workflow run's id is the sourceId of the run its parse step started, which is how the
  // child is found.
  EXPECT_EQ(children["data"].size(), 1u);

  // A POST to the run's own path updates it, and the metadata sent takes the place of the old
  // value.
  json updated = Api("POST", path, {{"name", "renamed"}, {"metadata", {{"k", "w"}}}});
  EXPECT_EQ(updated["metadata"], json({{"k", "w"}}));
  EXPECT_EQ(updated["name"], "renamed");
  EXPECT_EQ(Api("DELETE", path)["id"], run["id"]);
  EXPECT_EQ(Service().Api("GET", path).status, 404);
}

TEST_F(RunsTest, WorkflowStepRunsAdvanceWithEachFetch) {
  std::string file = Upload("doc.txt", "total: 12")["id"];
  // COLLECT is among the steps but gets no entry in stepRuns, so the review, fifth here, is found
  // at index 3 below.
  json steps = json::array({{{"type", "TRIGGER"}, {"name", "start"}},
                            {{"type", "EXTRACT"}, {"name", "fields"}, {"config", {{"extractor", {{"id", "ex_1"}}}}}},
                            {{"type", "CLASSIFY"}, {"name", "kind"}, {"config", {{"classifier", {{"id", "cl_1"}}}}}},
                            {{"type", "COLLECT"}, {"name", "gather"}},
                            {{"type", "HUMAN_REVIEW"}, {"name", "review"}}});
  std::string workflow = Api("POST", "/workflows", {{"name", "w"}, {"steps", steps}})["id"];
  // Seeds are matched by processorId. cl_1 is the classifier of the third step, so its output is
  // used there. ex_9 belongs to no step, so the extract step with ex_1 still reads the file.
  json seeds = json::array({{{"processorId", "cl_1"}, {"output", {{"id", "inv"}, {"type", "invoice"}}}},
                            {{"processorId", "ex_9"}, {"output", {{"value", {{"unused", 1}}}}}}});
  json run =
      Api("POST", "/workflow_runs", {{"workflow", {{"id", workflow}}}, {"file", {{"id", file}}}, {"outputs", seeds}});
  std::string id = run["id"];
  EXPECT_EQ(run["stepRuns"], json::array());
  // Four fetches match the four entries that stepRuns will hold, so each fetch in the table below
  // adds exactly one.
  Service().SetRun(id, R"({"fetches": 4, "finalStatus": "REJECTED"})");
  std::string path = "/workflow_runs/" + id;

  // Each fetch starts one more step: the trigger's null entry, then the processing steps.
  struct Fetch {
    std::string status;
    std::vector<std::string> step_statuses;  // "null" for a null entry
  };
  // A step is PROCESSING in the fetch that starts it and PROCESSED in the next. The last fetch
  // ends the run, and the review step takes the run's own REJECTED.
  const std::vector<Fetch> fetches = {
      {"PROCESSING", {"null"}},
      {"PROCESSING", {"null", "PROCESSING"}},
      {"PROCESSING", {"null", "PROCESSED", "PROCESSING"}},
      {"REJECTED", {"null", "PROCESSED", "PROCESSED", "REJECTED"}},
  };
  json last;
  for (const Fetch& f : fetches) {
    SCOPED_TRACE(f.status + " " + std::to_string(f.step_statuses.size()));
    // Fetched once per turn, with status and steps read from the same answer; a second GET would
    // skip a row of the table. The last answer is kept for the checks after the loop.
    last = Api("GET", path);
    EXPECT_EQ(last["status"], f.status);
    std::vector<std::string> statuses;
    for (const json& entry : last["stepRuns"])
      statuses.push_back(entry.is_null() ? "null" : entry["status"].get<std::string>());
    EXPECT_EQ(statuses, f.step_statuses);
  }
  // The seeded classification stands in for the classify step; the extract step ran.
  const json& step_runs = last["stepRuns"];
  EXPECT_EQ(step_runs[2]["result"]["classifyRun"]["output"]["type"], "invoice");
  EXPECT_EQ(step_runs[2]["result"]["classifyRun"]["output"]["id"], "inv");
  // Read from "total: 12" in the file. Without a schema the value stays a string.
  EXPECT_EQ(step_runs[1]["result"]["extractRun"]["output"]["value"]["total"], "12");
  EXPECT_EQ(step_runs[3]["stepType"], "HUMAN_REVIEW");
}

TEST_F(RunsTest, WorkflowsAndVersionsList) {
  json a = Api("POST", "/workflows", {{"name", "a"}});
  json b = Api("POST", "/workflows", {{"name", "b"}});
  // Updating a after b was made sets the two orders apart: a is first by updatedAt, while b is
  // still second by createdAt.
  json updated = Api("POST", "/workflows/" + a["id"].get<std::string>(), {{"name", "a2"}});
  EXPECT_EQ(updated["name"], "a2");
  // Sorted by updatedAt, newest first, when no sort is given.
  json list = Api("GET", "/workflows");
  ASSERT_EQ(list["data"].size(), 2u);
  EXPECT_EQ(list["data"][0]["id"], a["id"]);
  EXPECT_EQ(Api("GET", "/workflows?sortBy=createdAt&sortDir=asc")["data"][1]["id"], b["id"]);

  std::string versions = "/workflows/" + b["id"].get<std::string>() + "/versions";
  Api("POST", versions);  // no body: the draft is deployed as it stands
  Api("POST", versions, {{"name", "second"}});
  // Two versions exist, so a page of one holds version 1 and must offer a token for the other.
  json page = Api("GET", versions + "?maxPageSize=1&sortDir=asc");
  EXPECT_EQ(page["data"][0]["version"], "1");
  EXPECT_FALSE(page["data"][0].contains("steps"));
  EXPECT_TRUE(page.contains("nextPageToken"));
  // The last part of the path may be a version's name or the word "draft"; a number that was never
  // deployed gives 404.
  EXPECT_EQ(Api("GET", versions + "/second")["version"], "2");
  EXPECT_EQ(Api("GET", versions + "/draft")["version"], "draft");
  EXPECT_EQ(Service().Api("GET", versions + "/9").status, 404);
}

TEST_F(RunsTest, EditTemplatesAndSchemasAnswer) {
  // A label with nothing after its colon counts as a form field too, so this form has two:
  // full_name and city.
  std::string file = Upload("form.txt", "Full Name: \nCity: Paris")["id"];
  json made = json::parse(Service().AddEditTemplate(json({{"name", "T"}, {"fileId", file}}).dump()));
  json fetched = Api("GET", "/edit_templates/" + made["id"].get<std::string>());
  EXPECT_EQ(fetched["object"], "edit_template");
  EXPECT_EQ(fetched["file"]["id"], file);

  json generated = Api(
      "POST", "/edit_schemas/generate",
      {{"file", {{"id", file}}},
       {"config",
        {{"inputSchema", {{"type", "object"}, {"properties", {{"city", json::object()}, {"zip", json::object()}}}}}}}});
  EXPECT_EQ(generated["annotatedSchema"]["properties"].size(), 2u);
  // The input has city and zip, the form full_name and city. Only city is in both; zip is left
  // over on the input side and full_name on the form's.
  EXPECT_EQ(generated["mappingResult"]["matches"], json::array({{{"inputPath", "city"}, {"formFieldKey", "city"}}}));
  EXPECT_EQ(generated["mappingResult"]["unmatchedInputPaths"], json::array({"zip"}));
  EXPECT_EQ(generated["mappingResult"]["unusedFormFieldKeys"], json::array({"full_name"}));
}

}  // namespace
}  // namespace localservice
