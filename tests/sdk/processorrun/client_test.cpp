/*
 * Checks the processor run calls of the client, from single requests to whole runs. Table tests
 * compare what is sent and how a canned answer reads once decoded and written back, including
 * outputs that are empty or fit no known shape. The lifecycle test creates a processor through the
 * service, starts a run on it and fetches until an output is there, then visits that output to
 * learn which union member it decoded to. It ends with one run that is cancelled and deleted. Runs
 * advance when they are fetched, so the number and order of the calls matter there.
 */
#include "sdk/processorrun/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/legacy_config.hpp"
#include "sdk/legacy_outputs.hpp"
#include "sdk/legacy_processors.hpp"
#include "sdk/legacy_runs.hpp"
#include "sdk/runs.hpp"
#include "sdk/splitters.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::processorrun {
namespace {

using namespace testsupport;

using ProcessorRunTest = EndpointTest;

// The received form of a splitter run. Its config lists "type" before "splitClassifications",
// which is where it differs from the written form below.
const std::string kRun =
    R"({"object":"document_processor_run","id":"dpr_1","processorId":"proc_1","processorVersionId":"pv_1","processorName":"Splitter","status":"PROCESSED","output":{"splits":[{"type":"invoice","observation":"","identifier":"INV-1","startPage":1,"endPage":2,"classificationId":"c","id":"s1","fileId":""}]},"reviewed":false,"edited":false,"edits":{},"type":"SPLITTER","config":{"type":"SPLITTER","splitClassifications":[]},"files":[],"mergedProcessors":[],"url":"https://dashboard.korvel.example/runs/dpr_1"})";
// Writing puts the discriminant "type" after the configuration's own members, so the two keys of
// config swap places. The rest of the run keeps its order and its empty values, such as "edits":{}
// and "files":[].
const std::string kRunWritten =
    R"({"object":"document_processor_run","id":"dpr_1","processorId":"proc_1","processorVersionId":"pv_1","processorName":"Splitter","status":"PROCESSED","output":{"splits":[{"type":"invoice","observation":"","identifier":"INV-1","startPage":1,"endPage":2,"classificationId":"c","id":"s1","fileId":""}]},"reviewed":false,"edited":false,"edits":{},"type":"SPLITTER","config":{"splitClassifications":[],"type":"SPLITTER"},"files":[],"mergedProcessors":[],"url":"https://dashboard.korvel.example/runs/dpr_1"})";
// No values means that the header must not be sent. The test for an empty workspace expects a list
// with one empty string instead.
const std::vector<std::string> kNoWorkspace;

// The run in its answer's envelope, as received and as written back.
const std::string kAnswer = R"({"success":true,"processorRun":)" + kRun + "}";
// Both envelopes are built at start-up from the strings above them. Within one source file such
// constants are initialised in order of definition, so the run texts have to stay first.
const std::string kAnswerWritten = R"({"success":true,"processorRun":)" + kRunWritten + "}";

TEST_F(ProcessorRunTest, Operations) {
  // The last two rows answer with "output":{}, which has no key to tell the union members apart.
  // It reads as the member with value and metadata, and is written back as
  // {"value":null,"metadata":null}. Other members missing from those answers come back as empty
  // strings, false or null, while an initial or reviewed output that was not received stays out.
  RunRows({
      {"list with nothing set sends no query and no workspace",
       [](const client::Client& api) { return Written(api.ProcessorRun.List(Ctx(), {})); },
       "GET",
       "/processor_runs",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"success":true,"processorRuns":[{"id":"dpr_1","status":"PENDING","processorId":"p","processorName":"n","processorVersionId":"v","createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}]})",
       R"({"success":true,"processorRuns":[{"id":"dpr_1","status":"PENDING","processorId":"p","processorName":"n","processorVersionId":"v","createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"}]})"},
      {"an empty name filter is still sent, keys in byte order",
       [](const client::Client& api) {
         ProcessorRunListRequest request;
         request.SetMaxPageSize(50);
         // An empty filter that was set differs from one left unset: it is sent as
         // "fileNameContains=", while the unset filters don't appear in the query.
         request.SetFileNameContains("");
         return Written(api.ProcessorRun.List(Ctx(), request));
       },
       "GET",
       "/processor_runs?fileNameContains=&maxPageSize=50",
       "",
       {},
       R"({"success":true,"processorRuns":[]})",
       R"({"success":true,"processorRuns":[]})"},
      {"list with every field",
       [](const client::Client& api) {
         // Sets eleven fields: ten become query keys and the workspace goes to its header. The
         // setters run in a different order from the expected keys, so the row also shows the
         // sorting, in which "source" comes before "sourceId".
         ProcessorRunListRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         request.SetStatus(LegacyProcessorStatus("PROCESSED"));
         request.SetProcessorID("proc_1");
         request.SetProcessorType(LegacyProcessorType("EXTRACT"));
         request.SetSourceID("src");
         request.SetSource(ProcessorRunListRequestSource("API"));
         // The space in the value must arrive as a plus sign in the query, "q1+report".
         request.SetFileNameContains("q1 report");
         request.SetSortBy(LegacySortByEnum("createdAt"));
         request.SetSortDir(LegacySortDirEnum("asc"));
         request.SetNextPageToken("n2");
         request.SetMaxPageSize(10);
         return Written(api.ProcessorRun.List(Ctx(), request));
       },
       "GET",
       "/processor_runs?fileNameContains=q1+report&maxPageSize=10&nextPageToken=n2&processorId=proc_1"
       "&processorType=EXTRACT&sortBy=createdAt&sortDir=asc&source=API&sourceId=src&status=PROCESSED",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"success":true,"processorRuns":[],"nextPageToken":"n3"})",
       R"({"success":true,"processorRuns":[],"nextPageToken":"n3"})"},
      {"create with its processor alone",
       [](const client::Client& api) {
         ProcessorRunCreateRequest request;
         // The processor ID is a plain member that is written in any case; the row below sends it
         // empty. The optional members, such as file and config, are absent until set.
         request.ProcessorID = "proc_1";
         return Written(api.ProcessorRun.Create(Ctx(), request));
       },
       "POST",
       "/processor_runs",
       R"({"processorId":"proc_1"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kAnswer,
       kAnswerWritten},
      {"create with nothing set sends the empty processor",
       [](const client::Client& api) { return Written(api.ProcessorRun.Create(Ctx(), {})); },
       "POST",
       "/processor_runs",
       R"({"processorId":""})",
       {},
       kAnswer,
       kAnswerWritten},
      {"create sends a workspace only from the call's options",
       [](const client::Client& api) {
         core::HeaderMap headers;
         // The header is given in mixed case while the row looks it up in lower case, which fits
         // HTTP, where header names ignore case.
         headers.Set("X-Korvel-Workspace-Id", "ws_call");
         // The create request supplies no workspace of its own here, so the option is the source
         // of the header. The configuration was read without splitClassifications, and the body
         // shows it as null rather than leaving it out.
         return Written(api.ProcessorRun.Create(
             Ctx(),
             Read<ProcessorRunCreateRequest>(
                 R"({"processorId":"proc_1","file":{"fileId":"file_1"},"sync":true,"config":{"type":"SPLITTER"}})"),
             {option::WithHTTPHeader(headers)}));
       },
       "POST",
       "/processor_runs",
       R"({"processorId":"proc_1","file":{"fileId":"file_1"},"sync":true,"config":{"splitClassifications":null,"type":"SPLITTER"}})",
       {{"x-korvel-workspace-id", {"ws_call"}}},
       kAnswer,
       kAnswerWritten},
      {"get with a workspace",
       [](const client::Client& api) {
         ProcessorRunGetRequest request;
         // The workspace shows up in the header alone; the target has no query and the body is
         // empty.
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.ProcessorRun.Get(Ctx(), "dpr_1", request));
       },
       "GET",
       "/processor_runs/dpr_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kAnswer,
       kAnswerWritten},
      {"get escapes the ID",
       [](const client::Client& api) { return Written(api.ProcessorRun.Get(Ctx(), "dpr/1 2", {})); },
       "GET",
       "/processor_runs/dpr%2F1%202",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kAnswer,
       kAnswerWritten},
      {"delete",
       [](const client::Client& api) {
         ProcessorRunDeleteRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         // The space in the ID becomes "%20" in the path, while the answer carries the ID
         // unescaped, as "dpr 1".
         return Written(api.ProcessorRun.Delete(Ctx(), "dpr 1", request));
       },
       "DELETE",
       "/processor_runs/dpr%201",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"success":true,"documentProcessorRunId":"dpr 1","message":"Deleted."})",
       R"({"success":true,"documentProcessorRunId":"dpr 1","message":"Deleted."})"},
      {"cancel posts no body of its own",
       [](const client::Client& api) { return Written(api.ProcessorRun.Cancel(Ctx(), "dpr/1", {})); },
       "POST",
       "/processor_runs/dpr%2F1/cancel",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kAnswer,
       kAnswerWritten},
      // A run is never lost for an output whose keys tell no member.
      {"create answers a run whose output is still empty",
       [](const client::Client& api) { return Written(api.ProcessorRun.Create(Ctx(), {})); },
       "POST",
       "/processor_runs",
       R"({"processorId":""})",
       {},
       R"({"success":true,"processorRun":{"object":"x","id":"r","status":"PENDING","output":{}}})",
       R"({"success":true,"processorRun":{"object":"x","id":"r","processorId":"","processorVersionId":"","processorName":"","status":"PENDING","output":{"value":null,"metadata":null},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"files":null,"mergedProcessors":null,"url":""}})"},
      {"cancel answers a run whose outputs are empty",
       [](const client::Client& api) { return Written(api.ProcessorRun.Cancel(Ctx(), "r", {})); },
       "POST",
       "/processor_runs/r/cancel",
       "",
       {},
       R"({"success":true,"processorRun":{"id":"r","status":"CANCELLED","output":{},"initialOutput":{},"reviewedOutput":{}}})",
       R"({"success":true,"processorRun":{"object":"","id":"r","processorId":"","processorVersionId":"","processorName":"","status":"CANCELLED","output":{"value":null,"metadata":null},"reviewed":false,"edited":false,"edits":null,"type":"","config":null,"initialOutput":{"value":null,"metadata":null},"reviewedOutput":{"value":null,"metadata":null},"files":null,"mergedProcessors":null,"url":""}})"},
  });
}

TEST(ProcessorRunWorkspace, SetEmptyItIsSentEmpty) {
  // One empty value, as opposed to kNoWorkspace, which has none.
  const std::vector<std::string> empty{""};
  EXPECT_EQ(SentHeader("x-korvel-workspace-id",
                       [](const client::Client& api) {
                         ProcessorRunGetRequest request;
                         request.SetKorvelWorkspaceID("");
                         (void)api.ProcessorRun.Get(Ctx(), "dpr_1", request);
                       }),
            empty);
  EXPECT_EQ(SentHeader("x-korvel-workspace-id",
                       [](const client::Client& api) {
                         // Cancel is a POST without a body of its own, so the header is where its
                         // workspace can be seen.
                         ProcessorRunCancelRequest request;
                         request.SetKorvelWorkspaceID("");
                         (void)api.ProcessorRun.Cancel(Ctx(), "dpr_1", request);
                       }),
            empty);
}

// Rows give the status and body to answer with and the error text. For the empty ID nothing is
// sent, because the path is checked first; otherwise the call would go to
// "/processor_runs//cancel".
TEST_F(ProcessorRunTest, Failures) {
  // In the huge row the output is two bytes of bracket and quote, three for the one non-ASCII
  // character, 5,000,000 of x and two closing bytes, which makes 5,000,007. The message quotes the
  // first 200 bytes of it: 2 + 3 + 195. Counting in bytes matters here, since that character takes
  // three.
  RunFailures({
      {"an output of no member's shape fails the answer",
       [](const client::Client& api) { return Written(api.ProcessorRun.Get(Ctx(), "dpr_1", {})); }, "GET",
       "/processor_runs/dpr_1", 200, R"({"success":true,"processorRun":{"output":[1]}})",
       "decode the response of GET /processor_runs/dpr_1: "
       "[1] cannot be deserialized as a *korvel.LegacyProcessorOutput"},
      // A huge value is quoted by its start and its size only.
      {"an output of no member's shape, five megabytes long",
       [](const client::Client& api) { return Written(api.ProcessorRun.Get(Ctx(), "dpr_1", {})); }, "GET",
       "/processor_runs/dpr_1", 200,
       R"({"success":true,"processorRun":{"output":["日)" + std::string(5'000'000, 'x') + R"("]}})",
       "decode the response of GET /processor_runs/dpr_1: [\"日" + std::string(195, 'x') +
           "… (5000007 bytes) "
           "cannot be deserialized as a *korvel.LegacyProcessorOutput"},
      {"a page row with an empty date",
       [](const client::Client& api) { return Written(api.ProcessorRun.List(Ctx(), {})); }, "GET", "/processor_runs",
       200, R"({"success":true,"processorRuns":[{"createdAt":""}]})", ""},
      {"an empty ID is refused",
       [](const client::Client& api) { return Written(api.ProcessorRun.Cancel(Ctx(), "", {})); }, "", "", 0, "",
       R"(path parameter 1 of "/processor_runs/%v/cancel" is empty)"},
      {"a typed error of the service",
       [](const client::Client& api) { return Written(api.ProcessorRun.Delete(Ctx(), "dpr_9", {})); }, "DELETE",
       "/processor_runs/dpr_9", 403, R"({"code":"FORBIDDEN","message":"not yours","retryable":false})",
       R"(403: {"code":"FORBIDDEN","message":"not yours","retryable":false})"},
  });
}

// A processor of the kind made through the service, with one published version.
std::string NewProcessor(const client::Client& api, const std::string& body) {
  auto created = api.Processor.Create(Ctx(), Read<ProcessorCreateRequest>(body));
  // EXPECT is used because the ASSERT macros return without a value, which a function that returns
  // a string can't do. The conditional avoids asking a successful result for its error.
  EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().Message());
  // Returns early because the publish call below needs the new ID. The caller then receives an
  // empty ID along with the recorded failure.
  if (!created) return "";
  ProcessorVersionCreateRequest publish;
  // The version number isn't checked here; the step exists so that the processor has a published
  // version before runs are made on it.
  publish.ReleaseType = "minor";
  auto published = api.ProcessorVersion.Create(Ctx(), created->Processor->ID, publish);
  EXPECT_TRUE(published.has_value()) << (published ? "" : published.error().Message());
  // A failed publish has been recorded above, but the ID is still returned, so the caller goes on
  // with a processor that has only its draft.
  return created->Processor->ID;
}

// Turns a decoded output into a short text naming the member that was visited and one value from
// it. It implements two visitor interfaces because an extraction output is itself a union, with a
// JSON member and a fields member.
struct OutputKind : LegacyProcessorOutputVisitor, LegacyExtractionOutputVisitor {
  // Filled in by whichever visit method runs. It stays empty if none does, which matches no
  // expected text.
  std::string seen;
  // Goes one level down: the same object visits the inner union, and one of the two extraction
  // methods below sets the text.
  Result<void> VisitLegacyExtractionOutput(const LegacyExtractionOutput& v) override { return v.Accept(*this); }
  Result<void> VisitLegacyClassifierOutput(const LegacyClassifierOutput& v) override {
    // The comma operator stores the text first and then yields the successful result that is
    // returned.
    return seen = "classifier " + v.ID, Result<void>();
  }
  Result<void> VisitLegacySplitterOutput(const LegacySplitterOutput& v) override {
    // A missing list of splits counts as 0 instead of being dereferenced.
    return seen = "splitter " + std::to_string(v.Splits ? v.Splits->size() : 0), Result<void>();
  }
  Result<void> VisitLegacyJSONOutput(const LegacyJSONOutput& v) override {
    // The value is optional and may lack "total"; both cases give "json -", so a failure shows up
    // as a text mismatch instead of an exception from at().
    return seen = "json " + std::string(v.Value && v.Value->contains("total") ? v.Value->at("total").AsString() : "-"),
           Result<void>();
  }
  Result<void> VisitLegacyFieldsArrayOutput(const std::map<std::string, LegacyExtractionFieldResult>& v) override {
    // The fields member is a map from field name to result, so the text sits one step deeper, in
    // Value.
    return seen = "fields " + std::string(v.contains("total") ? v.at("total").Value.AsString() : "-"), Result<void>();
  }
};

// Runs of each kind through the service's own answers: they move on over
// fetches, and each output reads as the member it is.
TEST_F(ProcessorRunTest, LifecycleAgainstTheService) {
  const auto api = Api();
  // A processor body to create, and the text OutputKind must produce for its run.
  struct Case {
    std::string processor, want;
  };
  // The first two processors are both EXTRACT and differ in their configuration: a fields list
  // leads to the fields member, a schema to the JSON member. Both read the total from the raw
  // text, which gives "fields 12.50" and "json 12.50".
  const Case cases[] = {
      {R"({"name":"fields","type":"EXTRACT","config":{"type":"EXTRACT","fields":[{"id":"f1","name":"total","type":"string","description":""}]}})",
       "fields 12.50"},
      {R"({"name":"schema","type":"EXTRACT","config":{"type":"EXTRACT","schema":{"type":"object","properties":{"total":{"type":"string"}}}}})",
       "json 12.50"},
      {R"({"name":"mail","type":"CLASSIFY","config":{"type":"CLASSIFY","classifications":[{"id":"c_inv","type":"invoice","description":"Bills"},{"id":"c_oth","type":"other","description":""}]}})",
       "classifier c_inv"},
      {R"({"name":"cut","type":"SPLITTER","config":{"type":"SPLITTER","splitClassifications":[{"id":"s_inv","type":"invoice","description":""}]}})",
       "splitter 1"},
  };
  for (const Case& c : cases) {
    // Names the processor body in any failure message, since the checks below are shared by all
    // cases.
    SCOPED_TRACE(c.processor);
    const std::string id = NewProcessor(api, c.processor);
    ProcessorRunCreateRequest create;
    create.ProcessorID = id;
    // One text serves all four kinds: its first line fits the invoice class and its second holds
    // the total to extract.
    create.SetRawText("Invoice\nTotal: 12.50\n");
    create.SetMetadata(ValueMap{{"case", c.want}});
    auto run = api.ProcessorRun.Create(Ctx(), create);
    ASSERT_TRUE(run.has_value()) << run.error().Message();
    EXPECT_EQ(run->ProcessorRun->Status, "PENDING");
    // A new run has no output member at all, which is different from an output that is present but
    // empty.
    EXPECT_FALSE(run->ProcessorRun->Output.has_value());
    std::vector<std::string> statuses;
    // Exactly two fetches: the first is answered with PROCESSING and the second with PROCESSED.
    // The list collects the status of each, so a skipped or repeated step fails the comparison
    // below.
    for (int fetch = 0; fetch < 2; ++fetch) {
      auto got = api.ProcessorRun.Get(Ctx(), run->ProcessorRun->ID, {});
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      statuses.push_back(got->ProcessorRun->Status.String());
      // Keeps the latest state, so after the loop the checks see the finished run and not the one
      // returned by the create call.
      run->ProcessorRun = got->ProcessorRun;
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"PROCESSING", "PROCESSED"}));
    ASSERT_TRUE(run->ProcessorRun->Output.has_value());
    OutputKind kind;
    // Accept returns a result of its own, so an output with no member to visit fails here, before
    // the texts are compared.
    ASSERT_TRUE(run->ProcessorRun->Output->Accept(kind));
    EXPECT_EQ(kind.seen, c.want);
    ASSERT_TRUE(run->ProcessorRun->Config.has_value());
    EXPECT_NE(run->ProcessorRun->Config->GetType(), "");
    // The run was given raw text and no file, yet it reports one file.
    EXPECT_EQ(run->ProcessorRun->Files->size(), 1u);
  }

  ProcessorRunListRequest classifiers;
  // Four runs exist by now, one per case, and a single processor among them is a classifier, so
  // the filter has to leave one row.
  classifiers.SetProcessorType(LegacyProcessorType("CLASSIFY"));
  auto listed = api.ProcessorRun.List(Ctx(), classifiers);
  ASSERT_TRUE(listed.has_value()) << listed.error().Message();
  ASSERT_EQ(listed->ProcessorRuns->size(), 1u);
  EXPECT_EQ(listed->ProcessorRuns->at(0).Type, LegacyProcessorRunSummaryType("CLASSIFY"));

  // A run cancelled before it finishes keeps no output; deleting it forgets it.
  ProcessorRunCreateRequest another;
  // Reuses the classifier made in the loop, so no further processor is needed.
  another.ProcessorID = listed->ProcessorRuns->at(0).ProcessorID;
  another.SetRawText("Receipt");
  auto pending = api.ProcessorRun.Create(Ctx(), another);
  ASSERT_TRUE(pending.has_value()) << pending.error().Message();
  // Cancelled straight after creation with no Get between, because a fetch would move the run on
  // towards PROCESSED.
  auto cancelled = api.ProcessorRun.Cancel(Ctx(), pending->ProcessorRun->ID, {});
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().Message();
  EXPECT_EQ(cancelled->ProcessorRun->Status, "CANCELLED");
  EXPECT_FALSE(cancelled->ProcessorRun->Output.has_value());
  auto deleted = api.ProcessorRun.Delete(Ctx(), pending->ProcessorRun->ID, {});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().Message();
  // The delete answer carries the ID in a member of its own rather than a whole run.
  EXPECT_EQ(deleted->DocumentProcessorRunID, pending->ProcessorRun->ID);
  auto gone = api.ProcessorRun.Get(Ctx(), pending->ProcessorRun->ID, {});
  ASSERT_FALSE(gone.has_value());
  // The deleted run must be reported as not found in particular; any other kind of error makes As
  // return null and fails the check.
  EXPECT_NE(gone.error().As<NotFoundError>(), nullptr) << gone.error().Message();
}

}  // namespace
}  // namespace korvel::processorrun
