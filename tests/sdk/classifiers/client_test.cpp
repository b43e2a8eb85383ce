/*
 * Runs the classifier calls (list, create, retrieve and update) against prepared answers and then
 * against the local service. The rows check both directions: how a request record is spread over
 * path, query, header and body, and how the answer reads once decoded and written again. The
 * failure rows cover answers that are valid JSON but of the wrong kind. The last test chains its
 * calls, since the copy, the listing and the refused fetch all need the ID of the first
 * classifier.
 */
#include "sdk/classifiers/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/classifiers.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::classifiers {
namespace {

using namespace testsupport;

using ClassifiersTest = EndpointTest;

// The answer shared by the create, retrieve and update rows.
const std::string kClassifier =
    R"({"object":"classifier","id":"cl_1","name":"Mail","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z",)"
    R"("draftVersion":{"object":"classifier_version","id":"clv_d","version":"draft","config":{"classifications":[{"id":"other","type":"other","description":"any"}]},"classifierId":"cl_1","createdAt":"2026-02-01T09:00:00Z"}})";
// The same record as written back after decoding. No value changes, but "object" moves behind the
// other members, in the classifier and in its draft version alike.
const std::string kClassifierWritten =
    R"({"id":"cl_1","name":"Mail","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"id":"clv_d","version":"draft","config":{"classifications":[{"id":"other","type":"other","description":"any"}]},"classifierId":"cl_1","createdAt":"2026-02-01T09:00:00Z","object":"classifier_version"},"object":"classifier"})";
// An empty list of values means that the header must not be sent.
const std::vector<std::string> kNoWorkspace;

TEST_F(ClassifiersTest, Operations) {
  RunRows({
      {"list with nothing set",
       [](const client::Client& api) { return Written(api.Classifiers.List(Ctx(), {})); },
       "GET",
       "/classifiers",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"object":"list","data":[{"object":"classifier","id":"cl_1","name":"Mail","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z"}]})",
       R"({"data":[{"id":"cl_1","name":"Mail","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","object":"classifier"}],"object":"list"})"},
      {"list with a sort and the workspace",
       [](const client::Client& api) {
         // One record feeds two places: the sort goes into the query string and the workspace into
         // a header. Members that are not set appear in neither.
         ClassifiersListRequest request;
         request.SetSortBy(SortBy("createdAt"));
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.Classifiers.List(Ctx(), request));
       },
       "GET",
       "/classifiers?sortBy=createdAt",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"create from another classifier",
       [](const client::Client& api) {
         // Name is assigned directly, while the optional members go through setters. The body
         // holds just the members given here, with no null for the configuration.
         ClassifiersCreateRequest request;
         request.Name = "Mail 2";
         request.SetCloneClassifierID("cl_1");
         return Written(api.Classifiers.Create(Ctx(), request));
       },
       "POST",
       "/classifiers",
       R"({"name":"Mail 2","cloneClassifierId":"cl_1"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kClassifier,
       kClassifierWritten},
      {"create with a configuration from a user's body",
       [](const client::Client& api) {
         // The user's body has config before name, yet the request sends name first: members are
         // written in the record's own order, not in the order they were read.
         return Written(api.Classifiers.Create(
             Ctx(),
             Read<ClassifiersCreateRequest>(
                 R"({"config":{"classifications":[{"id":"inv","type":"Invoice","description":"a bill"}],"classificationRules":"r"},"name":"Mail"})")));
       },
       "POST",
       "/classifiers",
       R"({"name":"Mail","config":{"classifications":[{"id":"inv","type":"Invoice","description":"a bill"}],"classificationRules":"r"}})",
       {},
       kClassifier,
       kClassifierWritten},
      {"retrieve",
       [](const client::Client& api) {
         // With the ID in the path and the workspace in a header, nothing is left for a query or a
         // body.
         ClassifiersRetrieveRequest request;
         request.SetKorvelWorkspaceID("ws_2");
         return Written(api.Classifiers.Retrieve(Ctx(), "cl_1", request));
       },
       "GET",
       "/classifiers/cl_1",
       "",
       {{"x-korvel-workspace-id", {"ws_2"}}},
       kClassifier,
       kClassifierWritten},
      {"update with a name",
       [](const client::Client& api) {
         // Only the name is sent, so the update does not mention the configuration.
         ClassifiersUpdateRequest request;
         request.SetName("Post");
         return Written(api.Classifiers.Update(Ctx(), "cl_1", request));
       },
       "POST",
       "/classifiers/cl_1",
       R"({"name":"Post"})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       kClassifier,
       kClassifierWritten},
  });
}

TEST_F(ClassifiersTest, Failures) {
  // Both answers have status 200 and fail on the "object" literal alone. In the second the list
  // itself is right and one row is not, which is enough to fail the whole page.
  RunFailures({
      {"a classifier answer that is an extractor",
       [](const client::Client& api) { return Written(api.Classifiers.Retrieve(Ctx(), "cl_1", {})); }, "GET",
       "/classifiers/cl_1", 200, R"({"object":"extractor","id":"ex_1"})",
       "decode the response of GET /classifiers/cl_1: "
       "unexpected value for literal on type *korvel.Classifier; expected classifier got extractor"},
      {"a page whose row is of another family",
       [](const client::Client& api) { return Written(api.Classifiers.List(Ctx(), {})); }, "GET", "/classifiers", 200,
       R"({"object":"list","data":[{"object":"splitter"}]})",
       "decode the response of GET /classifiers: "
       "unexpected value for literal on type *korvel.ClassifierSummary; expected classifier got splitter"},
  });
}

TEST_F(ClassifiersTest, AgainstTheService) {
  const auto api = Api();
  ClassifiersCreateRequest create;
  // Only a name is given, so the configuration checked below comes from the service, whose first
  // classification has the type "other".
  create.Name = "Mail";
  auto made = api.Classifiers.Create(Ctx(), create);
  ASSERT_TRUE(made.has_value()) << made.error().Message();
  // Each level is optional and is asserted before the next line reaches through it, because
  // dereferencing an empty optional is undefined.
  ASSERT_TRUE(made->GetDraftVersion().has_value());
  ASSERT_TRUE(made->GetDraftVersion()->GetConfig().has_value());
  ASSERT_TRUE(made->GetDraftVersion()->GetConfig()->GetClassifications().has_value());
  EXPECT_EQ(made->GetDraftVersion()->GetConfig()->GetClassifications()->at(0).GetType(), "other");

  ClassifiersCreateRequest copy;
  copy.Name = "Mail copy";
  // The clone needs the ID of a stored classifier, so this has to follow the first creation. The
  // copy is a record of its own with a new ID.
  copy.SetCloneClassifierID(made->GetID());
  auto copied = api.Classifiers.Create(Ctx(), copy);
  ASSERT_TRUE(copied.has_value()) << copied.error().Message();
  EXPECT_NE(copied->GetID(), made->GetID());

  ClassifiersListRequest list;
  // Two classifiers at one per page make the listing span more than one page. The expected order
  // is newest first, so the copy comes before its source.
  list.SetMaxPageSize(1);
  EXPECT_EQ(CollectIDs(list, [&](const ClassifiersListRequest& r) { return api.Classifiers.List(Ctx(), r); }),
            (std::vector<std::string>{copied->GetID(), made->GetID()}));

  // A wrong key is the service's 401.
  auto refused = Api({option::WithToken("wrong-key")}).Classifiers.Retrieve(Ctx(), made->GetID(), {});
  // The ID exists, so the refusal is due to the key and not to a missing record.
  ASSERT_FALSE(refused.has_value());
  const auto* unauthorized = refused.error().As<UnauthorizedError>();
  ASSERT_NE(unauthorized, nullptr) << refused.error().Message();
  // The error keeps the service's answer as a decoded JSON object, not as plain text.
  EXPECT_EQ(unauthorized->Body.GetKind(), Value::Kind::Object);
}

}  // namespace
}  // namespace korvel::classifiers
