/*
 * Exercises the classifier-version endpoint client through tables of calls. A success row holds
 * the call, the method, target, body and headers it must send, the answer it gets back and the
 * text of the decoded result. A failure row gives a status and an error body instead, and checks
 * whether the caller receives the typed error or the general one.
 */
#include "sdk/classifierversions/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/classifiers.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::classifierversions {
namespace {

using namespace testsupport;

using ClassifierVersionsTest = EndpointTest;

const std::string kVersion =
    R"({"object":"classifier_version","id":"clv_1","version":"1.0","config":{"classifications":[]},"classifierId":"cl_1","createdAt":"2026-02-03T09:00:00Z"})";
// The same record as kVersion with object last, because a decoded version is written in the
// record's member order and not in the order it arrived in.
const std::string kVersionWritten =
    R"({"id":"clv_1","version":"1.0","config":{"classifications":[]},"classifierId":"cl_1","createdAt":"2026-02-03T09:00:00Z","object":"classifier_version"})";
// An empty list of values is the expectation for a request that sets no workspace ID, as against
// {"ws_1"} in the create row.
const std::vector<std::string> kNoWorkspace;

TEST_F(ClassifierVersionsTest, Operations) {
  RunRows({
      {"list with a sort direction alone",
       [](const client::Client& api) {
         ClassifierVersionsListRequest request;
         // With just one of the request's members set, the query must hold sortDir alone, with no
         // empty parameters beside it.
         request.SetSortDir(SortDir("asc"));
         return Written(api.ClassifierVersions.List(Ctx(), "cl_1", request));
       },
       "GET",
       "/classifiers/cl_1/versions?sortDir=asc",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[],"nextPageToken":"t"})",
       R"({"data":[],"nextPageToken":"t","object":"list"})"},
      {"create publishes with the release type",
       [](const client::Client& api) {
         ClassifierVersionsCreateRequest request;
         request.SetReleaseType(ReleaseType("major"));
         // The workspace ID travels in the x-korvel-workspace-id header, so the expected body
         // holds the release type alone. The configuration is never set here and is left out of
         // the body too.
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.ClassifierVersions.Create(Ctx(), "cl_1", request));
       },
       "POST",
       "/classifiers/cl_1/versions",
       R"({"releaseType":"major"})",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       kVersion,
       kVersionWritten},
      {"retrieve a label",
       [](const client::Client& api) { return Written(api.ClassifierVersions.Retrieve(Ctx(), "cl_1", "1.0", {})); },
       "GET",
       "/classifiers/cl_1/versions/1.0",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kVersion,
       kVersionWritten},
  });
}

TEST_F(ClassifierVersionsTest, Failures) {
  RunFailures({
      {"a 403 with the service's error body is the typed error",
       [](const client::Client& api) {
         // On success AsTyped shows the error message and then, after "| body", the decoded error
         // body; otherwise its text starts with "not the typed error".
         return AsTyped<ForbiddenError>(api.ClassifierVersions.Retrieve(Ctx(), "cl_1", "1.0", {}));
       },
       "GET", "/classifiers/cl_1/versions/1.0", 403,
       R"({"code":"FORBIDDEN","message":"no access to cl_1","retryable":false,"requestId":"req_9"})",
       R"(403: {"code":"FORBIDDEN","message":"no access to cl_1","retryable":false,"requestId":"req_9"} | body {"code":"FORBIDDEN","message":"no access to cl_1","retryable":false,"requestId":"req_9"})"},
      // A 403 body that is no error-body record leaves the general error.
      {"a 403 whose body does not fit",
       [](const client::Client& api) {
         return AsTyped<ForbiddenError>(api.ClassifierVersions.Retrieve(Ctx(), "cl_1", "1.0", {}));
       },
       "GET", "/classifiers/cl_1/versions/1.0", 403, R"({"message":7})", R"(not the typed error: 403: {"message":7})"},
  });
}

}  // namespace
}  // namespace korvel::classifierversions
