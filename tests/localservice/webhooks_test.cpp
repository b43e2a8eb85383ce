// Webhook endpoints with their one-time signing secret, and subscriptions
// bound to an endpoint and an existing resource.

#include <string>
#include <vector>

#include "tests/localservice/service_fixture.hpp"

namespace localservice {
namespace {

// Adds an endpoint factory to the shared service. Because each test starts from a reset service,
// the list sizes and first rows checked below count only what that test created.
class WebhooksTest : public ServiceTest {
 protected:
  // Leaves status out, and the service then answers "enabled", which the status filters below rely
  // on. Api reports an answer other than 200 as a non-fatal failure, so the returned JSON can be
  // an error body and the test still runs on.
  static json NewEndpoint(const std::string& name = "ops") {
    return Api("POST", "/webhook_endpoints",
               {{"url", "https://hooks.example/korvel"},
                {"name", name},
                {"enabledEvents", {"extract_run.processed"}},
                {"apiVersion", "2026-02-09"}});
  }
};

TEST_F(WebhooksTest, TheSigningSecretComesOnlyWithTheCreation) {
  // The creation answer is kept whole, because it is the base that the later fetch is compared
  // with.
  json created = NewEndpoint();
  std::string id = created["id"];
  EXPECT_EQ(created["object"], "webhook_endpoint");
  // rfind with position 0 can only match at the start, so a result of 0 means the ID begins with
  // the prefix.
  EXPECT_EQ(id.rfind("whe_", 0), 0u) << id;
  EXPECT_EQ(created["status"], "enabled");
  EXPECT_EQ(created["signingSecret"].get<std::string>().rfind("whsec_", 0), 0u);
  // An option that was not given is absent from the answer, not null or an empty object.
  EXPECT_FALSE(created.contains("advancedOptions"));

  json fetched = Api("GET", "/webhook_endpoints/" + id);
  EXPECT_FALSE(fetched.contains("signingSecret"));
  // With the secret erased, the equality below proves that it is the only difference between the
  // creation answer and a fetch.
  created.erase("signingSecret");
  EXPECT_EQ(fetched, created);
  EXPECT_FALSE(Api("POST", "/webhook_endpoints/" + id, {{"name", "renamed"}}).contains("signingSecret"));
  EXPECT_FALSE(Api("GET", "/webhook_endpoints")["data"][0].contains("signingSecret"));
  // Each endpoint draws its own secret.
  EXPECT_NE(NewEndpoint("second")["signingSecret"], NewEndpoint("third")["signingSecret"]);
}

TEST_F(WebhooksTest, EndpointsChangeOnlyWhatAnUpdateGives) {
  // Status, events and options all differ from what NewEndpoint gives, so an update that fell back
  // to defaults would show in the checks below.
  json created =
      Api("POST", "/webhook_endpoints",
          {{"url", "https://hooks.example/a"},
           {"name", "a"},
           {"status", "disabled"},
           {"enabledEvents", json::array()},
           {"apiVersion", "2026-02-09"},
           {"advancedOptions", {{"headers", {{"X-A", "1"}, {"X-B", "2"}}}, {"payload", {{"format", "json"}}}}}});
  std::string path = "/webhook_endpoints/" + created["id"].get<std::string>();
  EXPECT_EQ(created["status"], "disabled");
  // Gives two members only. The url and the disabled status must survive, and inside
  // advancedOptions only headers is named: X-A and X-B go, X-C stays.
  json updated = Api("POST", path, {{"enabledEvents", {"a", "b"}}, {"advancedOptions", {{"headers", {{"X-C", "3"}}}}}});
  EXPECT_EQ(updated["url"], "https://hooks.example/a");
  EXPECT_EQ(updated["status"], "disabled");
  EXPECT_EQ(updated["enabledEvents"], json({"a", "b"}));
  // A headers map replaces the whole map; the payload stays.
  EXPECT_EQ(updated["advancedOptions"], json({{"headers", {{"X-C", "3"}}}, {"payload", {{"format", "json"}}}}));
  // An empty update is accepted and changes nothing. It has to be json::object(), which is sent as
  // "{}", since Api turns a null json into an empty request body.
  EXPECT_EQ(Api("POST", path, json::object())["name"], "a");

  // "a" is disabled and "b" enabled, so each status filter has one endpoint to return and one to
  // leave out.
  NewEndpoint("b");
  EXPECT_EQ(Api("GET", "/webhook_endpoints?status=disabled")["data"].size(), 1u);
  EXPECT_EQ(Api("GET", "/webhook_endpoints?status=enabled")["data"][0]["name"], "b");
  // "a" comes before "b" both by creation and by name, so ascending order puts it first.
  EXPECT_EQ(Api("GET", "/webhook_endpoints?sortDir=asc&maxPageSize=1")["data"][0]["name"], "a");
}

TEST_F(WebhooksTest, SubscriptionsBindAnEndpointToAResource) {
  // The endpoint, the extractor and the workflow are created first because a subscription to an
  // unknown ID is answered with 404.
  std::string endpoint = NewEndpoint()["id"];
  std::string extractor = Api("POST", "/extractors", {{"name", "e"}})["id"];
  std::string workflow = Api("POST", "/workflows", {{"name", "w"}})["id"];
  json subscription = Api("POST", "/webhook_subscriptions",
                          {{"webhookEndpointId", endpoint},
                           {"resourceType", "extractor"},
                           {"resourceId", extractor},
                           {"enabledEvents", {"extract_run.processed"}}});
  EXPECT_EQ(subscription["object"], "webhook_subscription");
  EXPECT_EQ(subscription["resourceType"], "extractor");
  std::string path = "/webhook_subscriptions/" + subscription["id"].get<std::string>();
  EXPECT_EQ(Api("GET", path), subscription);
  // A second subscription on the same endpoint but another resource makes the two filters differ:
  // by resourceId one row matches, by webhookEndpointId two.
  Api("POST", "/webhook_subscriptions",
      {{"webhookEndpointId", endpoint},
       {"resourceType", "workflow"},
       {"resourceId", workflow},
       {"enabledEvents", json::array()}});

  EXPECT_EQ(Api("GET", "/webhook_subscriptions?resourceId=" + workflow)["data"].size(), 1u);
  EXPECT_EQ(Api("GET", "/webhook_subscriptions?webhookEndpointId=" + endpoint)["data"].size(), 2u);
  // An empty list is a valid value that clears the events, unlike the null below.
  EXPECT_EQ(Api("POST", path, {{"enabledEvents", json::array()}})["enabledEvents"], json::array());

  // The event list is replaced whole and cannot be unset.
  HttpResponse unset = Service().Api("POST", path, R"({"enabledEvents":null})");
  EXPECT_EQ(unset.status, 400);
  EXPECT_EQ(Body(unset)["message"], "body.enabledEvents: required member is missing");
  // enabledEvents is valid here, so the refusal can only come from resourceId, which is fixed once
  // the subscription exists.
  HttpResponse fixed = Service().Api("POST", path, R"({"enabledEvents":[],"resourceId":"x"})");
  EXPECT_EQ(fixed.status, 400);
  EXPECT_EQ(Body(fixed)["message"], "body: unknown member \"resourceId\"");

  // Only the extractor's subscription is deleted by hand. The workflow's one is still there when
  // the endpoint goes, so the final count of 0 shows the cascade.
  EXPECT_EQ(Api("DELETE", path)["id"], subscription["id"]);
  EXPECT_EQ(Service().Api("GET", path).status, 404);
  // Deleting an endpoint deletes its subscriptions.
  Api("DELETE", "/webhook_endpoints/" + endpoint);
  EXPECT_EQ(Api("GET", "/webhook_subscriptions")["data"].size(), 0u);
}

TEST_F(WebhooksTest, BodiesAreChecked) {
  // This endpoint and the classifier really exist, so a 404 in a case below comes from the one ID
  // or type that is wrong.
  std::string endpoint = NewEndpoint()["id"];
  std::string classifier = Api("POST", "/classifiers", {{"name", "c"}})["id"];
  // Each endpoint creation below starts from this body with one member changed, so the expected
  // message names that member.
  const json good = {
      {"url", "https://h.example"}, {"name", "n"}, {"enabledEvents", json::array()}, {"apiVersion", "v"}};
  // Works on a copy, so cases do not affect each other. The assignment replaces a member that good
  // has, such as url, or adds one it lacks, such as status.
  auto with = [&](const char* key, const json& value) {
    json body = good;
    body[key] = value;
    return body;
  };
  // An empty "to" selects the existing endpoint; a case passes its own ID only to name one that is
  // gone.
  auto subscription = [&](std::string type, std::string id, std::string to = "") {
    return json{{"webhookEndpointId", to.empty() ? endpoint : to},
                {"resourceType", type},
                {"resourceId", id},
                {"enabledEvents", json::array()}};
  };
  struct Case {
    std::string target;
    json body;
    int status;
    std::string message;
  };
  // Malformed bodies give 400 and well-formed ones that name a missing record give 404. A null
  // enabledEvents counts as missing, while {""} becomes an array with one empty string, hence the
  // index 0 in its message. The classifier's ID under the type "extractor" is not found, because
  // the ID is looked up within the given type.
  const std::vector<Case> cases = {
      {"/webhook_endpoints", with("url", "ftp://h.example"), 400, "body.url: expected an http(s) URL"},
      {"/webhook_endpoints", with("status", "paused"), 400,
       "body.status: expected \"enabled\" or \"disabled\", got \"paused\""},
      {"/webhook_endpoints", with("enabledEvents", nullptr), 400, "body.enabledEvents: required member is missing"},
      {"/webhook_endpoints", with("enabledEvents", {""}), 400, "body.enabledEvents[0]: expected an event name"},
      {"/webhook_endpoints", with("apiVersion", ""), 400, "body.apiVersion: must not be empty"},
      {"/webhook_endpoints", with("advancedOptions", {{"payload", {{"format", "xml"}}}}), 400,
       "body.advancedOptions.payload.format: expected \"json\" or \"url\", got \"xml\""},
      {"/webhook_endpoints", with("advancedOptions", {{"payload", {{"format", "url"}, {"urlThresholdBytes", 0}}}}), 400,
       "body.advancedOptions.payload.urlThresholdBytes: must be above 0"},
      {"/webhook_endpoints", with("advancedOptions", {{"headers", {{"X-A", 1}}}}), 400,
       "body.advancedOptions.headers.X-A: expected a string"},
      {"/webhook_endpoints/" + endpoint, {{"apiVersion", "v2"}}, 400, "body: unknown member \"apiVersion\""},
      {"/webhook_subscriptions", subscription("extractor", classifier), 404, "extractor " + classifier + " not found"},
      {"/webhook_subscriptions", subscription("classifier", classifier, "whe_gone"), 404,
       "webhook endpoint whe_gone not found"},
      {"/webhook_subscriptions", subscription("workflow", "workflow_gone"), 404, "workflow workflow_gone not found"},
      {"/webhook_subscriptions", subscription("evaluation_set", "evs_1"), 400,
       "body.resourceType: expected \"extractor\", \"classifier\", \"splitter\" or \"workflow\", got "
       "\"evaluation_set\""},
  };
  for (const Case& c : cases) {
    // Names the target and body in the failure output, since all cases share the same two checks.
    SCOPED_TRACE(c.target + " " + c.body.dump());
    HttpResponse r = Service().Api("POST", c.target, c.body.dump());
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(Body(r)["message"], c.message);
  }
  // Refused requests must store nothing: the one endpoint left is the one created at the top of
  // this test.
  EXPECT_EQ(Api("GET", "/webhook_endpoints")["data"].size(), 1u);
  EXPECT_EQ(Api("GET", "/webhook_subscriptions")["data"].size(), 0u);
}

}  // namespace
}  // namespace localservice
