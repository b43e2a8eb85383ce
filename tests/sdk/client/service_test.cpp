// Every operation against the local service as it answers by itself: its own
// checks of methods, queries, headers and bodies must accept each request, and
// its records must decode.
#include <fmt/format.h>

#include "sdk/status_errors.hpp"
#include "tests/sdk/endpoint_fixture.hpp"

namespace korvel::endpoint_test {
namespace {

using AgainstTheServiceTest = EndpointTest;

// Unwraps a Result so that calls can be nested in expressions. A failure is recorded with `what`
// and the error's message, then thrown as std::runtime_error. The throw ends the test at once,
// since later steps need the value.
template <class T>
T Must(Result<T> result, std::string_view what) {
  // An ASSERT_ macro can't stand here, because it returns void and this function returns a T.
  // error() is read only when there is no value.
  EXPECT_TRUE(result.has_value()) << what << ": " << (result ? "" : result.error().Message());
  if (!result) throw std::runtime_error(std::string(what));
  return *std::move(result);
}

// One uploaded file feeds nearly every request, so its deletion has to come last. The order within
// each group matters too: the expected list sizes count the runs created up to that point.
TEST_F(AgainstTheServiceTest, DocumentRunsFromUploadToDeletion) {
  const auto api = Api();
  auto file = Must(
      api.Files.Upload(
          Ctx(), NewFileParam(UploadData::FromBytes("Total: 12\nVendor: ACME\n"), "invoice.txt", "text/plain"), {}),
      "upload");
  // Doubled braces are fmt's escape for literal ones, so an ID of f1 gives {"id":"f1"}. This text
  // is then pasted into later bodies as the whole value of "file".
  const std::string file_ref = fmt::format(R"({{"id":"{}"}})", file.ID);

  // Extract: create, fetch until final, list, cancel a finished run, delete.
  auto extract =
      Must(api.ExtractRuns.Create(
               Ctx(), FromJSON<ExtractRunsCreateRequest>(fmt::format(
                          R"({{"config":{{"schema":{{"type":"object","properties":{{"total":{{"type":"string"}}}}}}}},)"
                          R"("file":{},"priority":1,"metadata":{{"k":"v"}}}})",
                          file_ref))),
           "extract create");
  EXPECT_EQ(extract.Status.String(), "PENDING");
  // The loop stops at the first PROCESSED and makes at most five fetches without sleeping, so a
  // run that never finishes fails the expectation below instead of hanging the test.
  for (int fetch = 0; fetch < 5 && extract.Status.String() != "PROCESSED"; ++fetch) {
    extract = Must(api.ExtractRuns.Retrieve(Ctx(), extract.ID, {}), "extract retrieve");
  }
  EXPECT_EQ(extract.Status.String(), "PROCESSED");
  // Sets several list filters together, so that the service has to accept them in one query. They
  // still leave exactly the one extract run created so far.
  ExtractRunsListRequest list;
  list.SetSortBy(NewSortByFromString("createdAt").value());
  list.SetSortDir(NewSortDirFromString("asc").value());
  list.SetMaxPageSize(10);
  list.SetFileNameContains("invoice");
  auto page = Must(api.ExtractRuns.List(Ctx(), list), "extract list");
  // An assertion rather than an expectation, because Data[0] is read next and an empty page would
  // make that access invalid.
  ASSERT_EQ(page.Data.size(), 1u);
  EXPECT_EQ(page.Data[0].ID, extract.ID);
  // Cancelling a run that has already finished is expected to succeed and leave its status as it
  // was, rather than fail or turn it into CANCELLED.
  EXPECT_EQ(Must(api.ExtractRuns.Cancel(Ctx(), extract.ID, {}), "extract cancel").Status.String(), "PROCESSED");
  EXPECT_EQ(Must(api.ExtractRuns.Delete(Ctx(), extract.ID, {}), "extract delete").ID, extract.ID);

  // Classify and split: a saved processor, then a batch found again by its ID.
  auto classify = Must(api.ClassifyRuns.Create(Ctx(), FromJSON<ClassifyRunsCreateRequest>(fmt::format(
                                                          R"({{"classifier":{{"id":"cl_1"}},"file":{}}})", file_ref))),
                       "classify create");
  // Unlike the extract run, this one is cancelled straight after creation with no fetch in
  // between, so it has not reached a final status and does become CANCELLED.
  EXPECT_EQ(Must(api.ClassifyRuns.Cancel(Ctx(), classify.ID, {}), "classify cancel").Status.String(), "CANCELLED");
  // The two inputs differ in kind, one referring to the stored file and one carrying its text
  // inline, and each becomes a run, hence the count of 2.
  auto batch = Must(
      api.ClassifyRuns.CreateBatch(
          Ctx(), FromJSON<ClassifyRunsCreateBatchRequest>(fmt::format(
                     R"({{"classifier":{{"id":"cl_1"}},"inputs":[{{"file":{}}},{{"file":{{"text":"Dear Sir"}}}}]}})",
                     file_ref))),
      "classify batch");
  EXPECT_EQ(batch.RunCount, 2);
  EXPECT_EQ(Must(api.BatchRuns.Get(Ctx(), batch.ID), "batch get").ID, batch.ID);
  // Three classify runs have been created by now, one single and two in the batch. Filtering by
  // the batch's ID must leave out the single one.
  ClassifyRunsListRequest of_batch;
  of_batch.SetBatchID(batch.ID);
  EXPECT_EQ(Must(api.ClassifyRuns.List(Ctx(), of_batch), "classify list").Data.size(), 2u);
  EXPECT_EQ(Must(api.ClassifyRuns.Delete(Ctx(), classify.ID, {}), "classify delete").ID, classify.ID);

  auto split = Must(
      api.SplitRuns.Create(Ctx(), FromJSON<SplitRunsCreateRequest>(fmt::format(
                                      R"({{"splitter":{{"id":"spl_1","version":"latest"}},"file":{}}})", file_ref))),
      "split create");
  // Where Must's result is dropped, the check is that the call succeeds and its reply decodes.
  Must(api.SplitRuns.Retrieve(Ctx(), split.ID, {}), "split retrieve");
  // Listed before the batch below is created, because that batch uses the same splitter and its
  // run could otherwise match this filter as well.
  SplitRunsListRequest splits;
  splits.SetSplitterID("spl_1");
  EXPECT_EQ(Must(api.SplitRuns.List(Ctx(), splits), "split list").Data.size(), 1u);
  Must(api.SplitRuns.CreateBatch(Ctx(), FromJSON<SplitRunsCreateBatchRequest>(fmt::format(
                                            R"({{"splitter":{{"id":"spl_1"}},"inputs":[{{"file":{}}}]}})", file_ref))),
       "split batch");
  Must(api.SplitRuns.Cancel(Ctx(), split.ID, {}), "split cancel");
  Must(api.SplitRuns.Delete(Ctx(), split.ID, {}), "split delete");

  // Parse: runs with a response type, a batch, the list, deletion.
  auto parse =
      Must(api.ParseRuns.Create(Ctx(), FromJSON<ParseRunsCreateRequest>(fmt::format(R"({{"file":{}}})", file_ref))),
           "parse create");
  ParseRunsRetrieveRequest as_url;
  as_url.SetResponseType(ParseRunsRetrieveRequestResponseType("url"));
  Must(api.ParseRuns.Retrieve(Ctx(), parse.ID, as_url), "parse retrieve");
  Must(
      api.ParseRuns.CreateBatch(Ctx(), FromJSON<ParseRunsCreateBatchRequest>(fmt::format(
                                           R"({{"inputs":[{{"file":{}}},{{"file":{{"text":"hello"}}}}]}})", file_ref))),
      "parse batch");
  // The empty request filters nothing, so the single run and the two from the batch are all
  // listed: 1 + 2 = 3.
  EXPECT_EQ(Must(api.ParseRuns.List(Ctx(), {}), "parse list").Data.size(), 3u);
  Must(api.ParseRuns.Delete(Ctx(), parse.ID, {}), "parse delete");

  // Edit runs, schema generation, templates.
  auto edit = Must(api.EditRuns.Create(Ctx(), FromJSON<EditRunsCreateRequest>(fmt::format(
                                                  R"({{"file":{},"config":{{"instructions":"fill"}}}})", file_ref))),
                   "edit create");
  Must(api.EditRuns.Retrieve(Ctx(), edit.ID, {}), "edit retrieve");
  Must(api.EditRuns.Delete(Ctx(), edit.ID, {}), "edit delete");
  Must(api.EditSchemas.Generate(Ctx(), FromJSON<EditSchemasGenerateRequest>(fmt::format(R"({{"file":{}}})", file_ref))),
       "edit schema");
  // The template is added through the local service itself, not through the client, and the ID to
  // retrieve is read from the JSON it returns.
  auto added = json::parse(Service().AddEditTemplate(fmt::format(R"({{"name":"W-9","fileId":"{}"}})", file.ID)));
  auto edit_template = Must(api.EditTemplates.Retrieve(Ctx(), added.at("id").get<std::string>(), {}), "template");
  EXPECT_EQ(edit_template.Name, "W-9");

  // The five synchronous calls.
  ParseRequest parse_now = FromJSON<ParseRequest>(fmt::format(R"({{"file":{}}})", file_ref));
  // The typed setter adds to a request built from JSON. The reply must already be PROCESSED, with
  // no fetching in between as the extract run needed.
  parse_now.SetResponseType(ParseRequestResponseType("json"));
  EXPECT_EQ(Must(api.Parse(Ctx(), parse_now), "parse").Status.String(), "PROCESSED");
  Must(api.Extract(Ctx(),
                   FromJSON<ExtractRequest>(fmt::format(R"({{"extractor":{{"id":"ex_1"}},"file":{}}})", file_ref))),
       "extract");
  Must(api.Classify(Ctx(),
                    FromJSON<ClassifyRequest>(fmt::format(R"({{"classifier":{{"id":"cl_1"}},"file":{}}})", file_ref))),
       "classify");
  Must(api.Split(Ctx(), FromJSON<SplitRequest>(fmt::format(R"({{"splitter":{{"id":"spl_1"}},"file":{}}})", file_ref))),
       "split");
  Must(api.Edit(Ctx(), FromJSON<EditRequest>(fmt::format(R"({{"file":{}}})", file_ref))), "edit");

  // Stored files: list, retrieve with contents, delete; then the file is gone.
  FilesListRequest files;
  files.SetNameContains("invoice");
  EXPECT_GE(Must(api.Files.List(Ctx(), files), "files list").Data.size(), 1u);
  FilesRetrieveRequest with_text;
  with_text.SetRawText(true);
  auto stored = Must(api.Files.Retrieve(Ctx(), file.ID, with_text), "files retrieve");
  // Guards the dereference below. There, a missing text becomes "" and fails the comparison with
  // the uploaded bytes, line breaks included.
  ASSERT_TRUE(stored.Contents.has_value());
  EXPECT_EQ(stored.Contents->RawText.value_or(""), "Total: 12\nVendor: ACME\n");
  Must(api.Files.Delete(Ctx(), file.ID, {}), "files delete");
  // Not wrapped in Must, since here the failure is the expected outcome. As gives a null pointer
  // when the error is of another type.
  auto gone = api.Files.Retrieve(Ctx(), file.ID, {});
  ASSERT_FALSE(gone.has_value());
  EXPECT_NE(gone.error().As<NotFoundError>(), nullptr) << gone.error().Message();
}

// The bad token surfaces as an error value in the call's result, not as an exception, and can be
// told from other failures by its type.
TEST_F(AgainstTheServiceTest, AWrongKeyIsTheTypedUnauthorizedError) {
  auto api = Api({option::WithToken("not-the-key")});
  auto page = api.Files.List(Ctx(), {});
  ASSERT_FALSE(page.has_value());
  EXPECT_NE(page.error().As<UnauthorizedError>(), nullptr) << page.error().Message();
}

}  // namespace
}  // namespace korvel::endpoint_test
