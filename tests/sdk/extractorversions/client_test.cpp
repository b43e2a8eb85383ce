/*
 * Tests the client for extractor versions: requests built from an extractor ID and a version,
 * answers turned into typed records, and the errors. Operations and Failures take their answers
 * from the table rows. AgainstTheService publishes several versions in turn and then reads them
 * back by name, by label and page by page, so its later checks rest on the order of the earlier
 * calls.
 */
#include "sdk/extractorversions/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/extractors.hpp"
#include "sdk/extractors/client.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::extractorversions {
namespace {

using namespace testsupport;

using ExtractorVersionsTest = EndpointTest;

// `object` comes first in the answer and last in what the library writes, hence the two texts for
// one version.
const std::string kVersion =
    R"({"object":"extractor_version","id":"exv_2","description":"totals","version":"1.1","config":{"schema":{"type":"object"}},"extractorId":"ex_1","createdAt":"2026-02-03T09:00:00Z"})";
const std::string kVersionWritten =
    R"({"id":"exv_2","description":"totals","version":"1.1","config":{"schema":{"type":"object"}},"extractorId":"ex_1","createdAt":"2026-02-03T09:00:00Z","object":"extractor_version"})";
const std::vector<std::string> kNoWorkspace;

TEST_F(ExtractorVersionsTest, Operations) {
  // A release type is sent even when nothing was set: an empty request gives `{"releaseType":""}`,
  // whereas an unset description or configuration leaves no key. In the same way, a page without a
  // token has no `nextPageToken` in the written text.
  RunRows({
      {"list with nothing set",
       [](const client::Client& api) { return Written(api.ExtractorVersions.List(Ctx(), "ex_1", {})); },
       "GET",
       "/extractors/ex_1/versions",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[{"object":"extractor_version","id":"exv_1","version":"1.0","extractorId":"ex_1","createdAt":"2026-02-03T09:00:00Z"}],"nextPageToken":"t2"})",
       R"({"data":[{"id":"exv_1","version":"1.0","extractorId":"ex_1","createdAt":"2026-02-03T09:00:00Z","object":"extractor_version"}],"nextPageToken":"t2","object":"list"})"},
      {"list with every query field, never a sortBy",
       [](const client::Client& api) {
         // Direction, token and page size are set in the reverse of the expected query order; the
         // query comes out sorted by key. The workspace goes to its header and stays out of the
         // query.
         ExtractorVersionsListRequest request;
         request.SetSortDir(SortDir("desc"));
         request.SetNextPageToken("t2");
         request.SetMaxPageSize(1);
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.ExtractorVersions.List(Ctx(), "ex_1", request));
       },
       "GET",
       "/extractors/ex_1/versions?maxPageSize=1&nextPageToken=t2&sortDir=desc",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"create always sends the release type, also empty",
       [](const client::Client& api) { return Written(api.ExtractorVersions.Create(Ctx(), "ex_1", {})); },
       "POST",
       "/extractors/ex_1/versions",
       R"({"releaseType":""})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kVersion,
       kVersionWritten},
      {"create with a description and a configuration",
       [](const client::Client& api) {
         auto request = Read<ExtractorVersionsCreateRequest>(
             R"({"config":{"schema":{"type":"object"}},"description":"totals","releaseType":"minor"})");
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.ExtractorVersions.Create(Ctx(), "ex_1", request));
       },
       "POST",
       "/extractors/ex_1/versions",
       R"({"releaseType":"minor","description":"totals","config":{"schema":{"type":"object"}}})",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kVersion,
       kVersionWritten},
      {"retrieve the draft",
       [](const client::Client& api) { return Written(api.ExtractorVersions.Retrieve(Ctx(), "ex_1", "draft", {})); },
       "GET",
       "/extractors/ex_1/versions/draft",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kVersion,
       kVersionWritten},
      {"retrieve escapes both parameters",
       [](const client::Client& api) {
         ExtractorVersionsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_3");
         // Both parameters are escaped before they enter the path: `ex/1` becomes `ex%2F1`, so its
         // slash does not start a new segment, and the space in `1.1 beta` becomes `%20`.
         return Written(api.ExtractorVersions.Retrieve(Ctx(), "ex/1", "1.1 beta", request));
       },
       "GET",
       "/extractors/ex%2F1/versions/1.1%20beta",
       "",
       {{"x-korvel-workspace-id", {"ws_3"}}},
       kVersion,
       kVersionWritten},
  });
}

TEST_F(ExtractorVersionsTest, Failures) {
  // In the first row the extractor ID is filled and the version is empty, so the message names
  // parameter 2; empty method and path with status 0 stand for no request sent. An extractor given
  // in answer to a version call fails on `object`, even though it has an `id` too.
  RunFailures({
      {"an empty version is refused before sending",
       [](const client::Client& api) { return Written(api.ExtractorVersions.Retrieve(Ctx(), "ex_1", "", {})); }, "", "",
       0, "", R"(path parameter 2 of "/extractors/%v/versions/%v" is empty)"},
      {"a version answer of the processor itself",
       [](const client::Client& api) { return Written(api.ExtractorVersions.Retrieve(Ctx(), "ex_1", "draft", {})); },
       "GET", "/extractors/ex_1/versions/draft", 200, R"({"object":"extractor","id":"ex_1"})",
       "decode the response of GET /extractors/ex_1/versions/draft: "
       "unexpected value for literal on type *korvel.ExtractorVersion; expected extractor_version got extractor"},
      // A 404 without a body cannot fill the typed error: the general one stands.
      {"a 404 with an empty body",
       [](const client::Client& api) {
         // AsTyped is asked for NotFoundError and says in its text when the error is of another
         // type; the status is still in it, followed by nothing because the body was empty.
         return AsTyped<NotFoundError>(api.ExtractorVersions.Retrieve(Ctx(), "ex_1", "9", {}));
       },
       "GET", "/extractors/ex_1/versions/9", 404, "", "not the typed error: 404: "},
  });
}

// Publishing against the service: the draft becomes numbered versions, and
// "draft" and a label fetch what they name.
TEST_F(ExtractorVersionsTest, AgainstTheService) {
  const auto api = Api();
  ExtractorsCreateRequest create;
  create.Name = "Invoices";
  auto extractor = api.Extractors.Create(Ctx(), create);
  ASSERT_TRUE(extractor.has_value()) << extractor.error().Message();
  const std::string id = extractor->GetID();

  std::vector<std::string> published;
  // One major release is followed by two minor ones. The first minor release gets the label `1.1`,
  // so fetching that label must give index 1 of `published`.
  for (const char* release : {"major", "minor", "minor"}) {
    ExtractorVersionsCreateRequest request;
    request.SetReleaseType(ReleaseType(release));
    auto version = api.ExtractorVersions.Create(Ctx(), id, request);
    ASSERT_TRUE(version.has_value()) << version.error().Message();
    EXPECT_EQ(version->GetExtractorID(), id);
    published.push_back(version->GetID());
  }
  // `draft` stands in the place of a version and can still be fetched after three releases, so
  // publishing does not use it up.
  auto draft = api.ExtractorVersions.Retrieve(Ctx(), id, "draft", {});
  ASSERT_TRUE(draft.has_value()) << draft.error().Message();
  EXPECT_EQ(draft->GetVersion(), "draft");
  auto labelled = api.ExtractorVersions.Retrieve(Ctx(), id, "1.1", {});
  ASSERT_TRUE(labelled.has_value()) << labelled.error().Message();
  EXPECT_EQ(labelled->GetID(), published[1]);

  // With one version per page the three IDs come from separate pages. The result must equal
  // `published` exactly, so the draft does not appear among the listed versions.
  ExtractorVersionsListRequest list;
  list.SetMaxPageSize(1);
  list.SetSortDir(SortDir("asc"));
  EXPECT_EQ(
      CollectIDs(list, [&](const ExtractorVersionsListRequest& r) { return api.ExtractorVersions.List(Ctx(), id, r); }),
      published);

  // The service refuses a release type that the library passes on.
  ExtractorVersionsCreateRequest patch;
  patch.SetReleaseType(ReleaseType("patch"));
  auto refused = api.ExtractorVersions.Create(Ctx(), id, patch);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().As<BadRequestError>(), nullptr) << refused.error().Message();
}

}  // namespace
}  // namespace korvel::extractorversions
