/*
 * Runs the calls for the versions of a splitter and compares requests, records and errors as text.
 * The first test gives answers that can be read and checks what the client sent and what it made
 * of them. The second covers an answer of the wrong kind and a call whose path cannot be built.
 * The calls take the splitter's ID first, and Retrieve takes the version after it.
 */
#include "sdk/splitterversions/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/runs.hpp"
#include "sdk/splitters.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::splitterversions {
namespace {

using namespace testsupport;

using SplitterVersionsTest = EndpointTest;

// The answer for one version, with object first, used for both create and retrieve.
const std::string kVersion =
    R"({"object":"splitter_version","id":"splv_1","version":"2.0","config":{"splitClassifications":[]},"splitterId":"spl_1","createdAt":"2026-02-03T09:00:00Z"})";
// The same version as the client writes it, with object moved to the end.
const std::string kVersionWritten =
    R"({"id":"splv_1","version":"2.0","config":{"splitClassifications":[]},"splitterId":"spl_1","createdAt":"2026-02-03T09:00:00Z","object":"splitter_version"})";
// No workspace header is expected where the request sets none.
const std::vector<std::string> kNoWorkspace;

TEST_F(SplitterVersionsTest, Operations) {
  // A version page keeps its empty data when written, so the first row expects "data":[] back.
  RunRows({
      {"list with nothing set",
       [](const client::Client& api) { return Written(api.SplitterVersions.List(Ctx(), "spl_1", {})); },
       "GET",
       "/splitters/spl_1/versions",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"create with a description",
       [](const client::Client& api) {
         SplitterVersionsCreateRequest request;
         request.SetReleaseType(ReleaseType("major"));
         // An empty description that was set is still sent, as "description":"" in the expected
         // body.
         request.SetDescription("");
         return Written(api.SplitterVersions.Create(Ctx(), "spl_1", request));
       },
       "POST",
       "/splitters/spl_1/versions",
       R"({"releaseType":"major","description":""})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kVersion,
       kVersionWritten},
      {"retrieve the newest",
       [](const client::Client& api) {
         // The version in the path may be a word such as "latest" as well as a number; the answer
         // then says which version it is, here 2.0.
         SplitterVersionsRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.SplitterVersions.Retrieve(Ctx(), "spl_1", "latest", request));
       },
       "GET",
       "/splitters/spl_1/versions/latest",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       kVersion,
       kVersionWritten},
  });
}

TEST_F(SplitterVersionsTest, Failures) {
  // In the first row the status is 200 and the failure comes from decoding, so the message names
  // the request as well as the wrong object. In the second the empty ID is refused while the path
  // is made: the expected method and path are empty and the status is 0, as no request goes out.
  RunFailures({
      {"a version of another family",
       [](const client::Client& api) { return Written(api.SplitterVersions.Retrieve(Ctx(), "spl_1", "draft", {})); },
       "GET", "/splitters/spl_1/versions/draft", 200, R"({"object":"classifier_version"})",
       "decode the response of GET /splitters/spl_1/versions/draft: "
       "unexpected value for literal on type *korvel.SplitterVersion; expected splitter_version got "
       "classifier_version"},
      {"an empty splitter ID",
       [](const client::Client& api) { return Written(api.SplitterVersions.List(Ctx(), "", {})); }, "", "", 0, "",
       R"(path parameter 1 of "/splitters/%v/versions" is empty)"},
  });
}

}  // namespace
}  // namespace korvel::splitterversions
