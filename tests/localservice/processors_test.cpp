// Extractors, classifiers and splitters: drafts, published versions with
// their labels, copies and generated schemas, and the checks of their bodies.

#include <string>
#include <vector>

#include "tests/localservice/service_fixture.hpp"

namespace localservice {
namespace {

// Takes extractors, classifiers and splitters through their life over the API: created with a
// default, given, copied or generated configuration, changed as a draft, then published as
// numbered versions. Every test starts by creating what it needs and reads it back through the
// single and list routes. The exact list sizes and first rows rest on a service that holds nothing
// else, so an extra create in a test can shift them. Service().Api is used where a refusal is
// expected, since its status is checked too.
class ProcessorsTest : public ServiceTest {};

TEST_F(ProcessorsTest, DraftsArePublishedAsLabelledVersions) {
  json made = Api("POST", "/extractors", {{"name", "Invoices"}});
  std::string id = made["id"];
  // rfind with position 0 looks at the start of the string alone, so this is a prefix test.
  EXPECT_EQ(id.rfind("ex_", 0), 0u) << id;
  EXPECT_EQ(made["object"], "extractor");
  EXPECT_EQ(made["draftVersion"]["object"], "extractor_version");
  EXPECT_EQ(made["draftVersion"]["version"], "draft");
  EXPECT_EQ(made["draftVersion"]["extractorId"], id);
  // An extractor made without a configuration gets an empty object schema as its draft.
  EXPECT_EQ(made["draftVersion"]["config"], json::parse(R"({"schema":{"type":"object","properties":{}}})"));

  const json schema = json::parse(R"({"schema":{"type":"object","properties":{"total":{"type":"number"}}}})");
  json updated = Api("POST", "/extractors/" + id, {{"name", "Invoices v2"}, {"config", schema}});
  EXPECT_EQ(updated["name"], "Invoices v2");
  EXPECT_EQ(updated["draftVersion"]["config"], schema);

  const std::string versions = "/extractors/" + id + "/versions";
  struct Step {
    const char* release;
    const char* label;
  };
  // Numbering starts from 0.0. A minor release raises the second number; a major one raises the
  // first and sets the second back to 0: 0.0 to 0.1, 1.0, 1.1, 2.0. The order of the steps
  // matters, as each label builds on the one before.
  for (const Step& step : {Step{"minor", "0.1"}, Step{"major", "1.0"}, Step{"minor", "1.1"}, Step{"major", "2.0"}}) {
    json version = Api("POST", versions, {{"releaseType", step.release}});
    EXPECT_EQ(version["version"], step.label);
    EXPECT_EQ(version["config"], schema);
    // A description that was not given is left out of the answer, not sent as null.
    EXPECT_FALSE(version.contains("description"));
  }
  // Follows 2.0 from the loop, hence 2.1; this is the fifth version, which the paging below counts
  // on.
  json described = Api("POST", versions, {{"releaseType", "minor"}, {"description", "fixes"}});
  EXPECT_EQ(described["version"], "2.1");
  EXPECT_EQ(described["description"], "fixes");

  // Published versions never change: a later update moves the draft only.
  Api("POST", "/extractors/" + id, {{"config", {{"schema", json::object()}}}});
  EXPECT_EQ(Api("GET", versions + "/1.1")["config"], schema);
  // The draft took the empty schema, while 1.1 above still holds the configuration it was
  // published with.
  EXPECT_EQ(Api("GET", versions + "/draft")["config"], json::parse(R"({"schema":{}})"));
  // "latest" means the newest published version, not the draft, although the draft was changed
  // after it. A version can be named by its label or by its ID.
  EXPECT_EQ(Api("GET", versions + "/latest")["version"], "2.1");
  EXPECT_EQ(Api("GET", versions + "/" + described["id"].get<std::string>())["version"], "2.1");
  HttpResponse missing = Service().Api("GET", versions + "/9.0");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(Body(missing)["message"], "version 9.0 of extractor " + id + " not found");

  // Version rows carry no configuration; the oldest first when asked.
  json page = Api("GET", versions + "?sortDir=asc&maxPageSize=2");
  ASSERT_EQ(page["data"].size(), 2u);
  EXPECT_EQ(page["data"][0]["version"], "0.1");
  EXPECT_FALSE(page["data"][0].contains("config"));
  // Five versions exist and the page holds two, so a token for the rest must be given.
  EXPECT_TRUE(page.contains("nextPageToken"));
  // Without sortDir the newest comes first.
  EXPECT_EQ(Api("GET", versions)["data"][0]["version"], "2.1");
}

TEST_F(ProcessorsTest, FamiliesKeepToThemselves) {
  json classifier = Api("POST", "/classifiers", {{"name", "Mail"}});
  // The default configuration already has the "other" entry that a given one must have;
  // BodiesAreChecked shows an empty list being refused.
  EXPECT_EQ(classifier["draftVersion"]["config"]["classifications"][0]["type"], "other");
  json splitter = Api("POST", "/splitters", {{"name", "Packets"}});
  EXPECT_EQ(splitter["draftVersion"]["object"], "splitter_version");
  EXPECT_EQ(splitter["draftVersion"]["splitterId"], splitter["id"]);
  EXPECT_EQ(splitter["draftVersion"]["config"]["splitClassifications"][0]["type"], "other");

  // A classifier is no extractor, and each list holds its own family.
  HttpResponse other = Service().Api("GET", "/extractors/" + classifier["id"].get<std::string>());
  EXPECT_EQ(other.status, 404);
  // The message names the family of the route that was asked, not the one the ID belongs to.
  EXPECT_EQ(Body(other)["message"], "extractor " + classifier["id"].get<std::string>() + " not found");
  EXPECT_EQ(Api("GET", "/classifiers")["data"].size(), 1u);
  EXPECT_EQ(Api("GET", "/extractors")["data"].size(), 0u);
}

TEST_F(ProcessorsTest, ListsSortByCreationOrLastChange) {
  json a = Api("POST", "/classifiers", {{"name", "a"}});
  json b = Api("POST", "/classifiers", {{"name", "b"}});
  Api("POST", "/classifiers/" + a["id"].get<std::string>(), {{"name", "a2"}});
  // The update above makes a the last changed while b stays the last created, so the two sort keys
  // give different first rows. Without it b would lead both lists and the test could not tell them
  // apart.
  json by_update = Api("GET", "/classifiers");
  EXPECT_EQ(by_update["data"][0]["name"], "a2");
  // List rows leave out the draft, as version rows leave out the configuration.
  EXPECT_FALSE(by_update["data"][0].contains("draftVersion"));
  EXPECT_EQ(Api("GET", "/classifiers?sortBy=createdAt")["data"][0]["id"], b["id"]);
  EXPECT_EQ(Api("GET", "/classifiers?sortBy=createdAt&sortDir=asc")["data"][0]["id"], a["id"]);
}

TEST_F(ProcessorsTest, NewExtractorsFromACopyOrFromSamples) {
  json source = Api("POST", "/extractors",
                    {{"name", "source"}, {"config", {{"schema", {{"properties", {{"total", json::object()}}}}}}}});
  // The copy takes over the source's draft configuration but is an extractor of its own with a new
  // ID.
  json copy = Api("POST", "/extractors", {{"name", "copy"}, {"cloneExtractorId", source["id"]}});
  EXPECT_EQ(copy["draftVersion"]["config"], source["draftVersion"]["config"]);
  EXPECT_NE(copy["id"], source["id"]);

  std::string file = Upload("invoice.txt", "Invoice No.: 42\nTotal Due: 12.50\n")["id"];
  json generated = Api("POST", "/extractors",
                       {{"name", "g"},
                        {"generate",
                         {{"files", json::array({{{"id", file}}, {{"url", "https://files.example/a.pdf"}}})},
                          {"instructions", "totals"}}}});
  // Each "label: value" line of the stored text gives one property. The key is the label in lower
  // case with underscores and without its final dot, so "Invoice No." becomes invoice_no, and the
  // label itself becomes the description. The type is string even for 12.50. The file given by URL
  // and the instructions add no property.
  EXPECT_EQ(generated["draftVersion"]["config"]["schema"]["properties"],
            json::parse(R"({"invoice_no":{"type":"string","description":"Invoice No."},)"
                        R"("total_due":{"type":"string","description":"Total Due"}})"));
}

TEST_F(ProcessorsTest, BodiesAreChecked) {
  // Serves as the target of the update and version cases and as the source of the clone cases.
  std::string extractor = Api("POST", "/extractors", {{"name", "e"}})["id"];
  struct Case {
    const char* method;
    std::string target;
    json body;
    int status;
    // A std::string, because one expected text is built from the extractor's ID.
    std::string message_part;
  };
  // Empty bodies are written json::object(), since a bare {} would make a JSON null. Cloning a
  // classifier from an extractor's ID answers 404, as if the ID named nothing. "patch" is refused
  // here, though the older processor API lists it as a release type.
  const std::vector<Case> cases = {
      {"POST", "/extractors", {{"name", "n"}, {"config", json::object()}}, 400, "body.config.schema"},
      {"POST",
       "/classifiers",
       {{"name", "n"}, {"config", {{"classifications", json::array()}}}},
       400,
       "type is \"other\""},
      {"POST",
       "/extractors",
       {{"name", "n"}, {"cloneExtractorId", extractor}, {"config", {{"schema", json::object()}}}},
       400,
       "give at most one of \"config\", \"cloneExtractorId\" and \"generate\""},
      {"POST", "/extractors", {{"name", "n"}, {"cloneExtractorId", "ex_gone"}}, 404, "extractor ex_gone not found"},
      {"POST", "/classifiers", {{"name", "n"}, {"cloneClassifierId", extractor}}, 404, "classifier " + extractor},
      {"POST",
       "/splitters",
       {{"name", "n"}, {"generate", {{"files", json::array()}}}},
       400,
       "body: unknown member \"generate\""},
      {"POST",
       "/extractors",
       {{"name", "n"}, {"generate", {{"files", json::array()}}}},
       400,
       "body.generate.files: must hold at least one file"},
      {"POST", "/extractors", json::parse(R"({"name":"n","generate":{"files":[{"text":"x"}]}})"), 400,
       "not inline text"},
      {"POST", "/extractors/" + extractor + "/versions", json::object(), 400, "body.releaseType: required member"},
      {"POST",
       "/extractors/" + extractor + "/versions",
       {{"releaseType", "patch"}},
       400,
       "body.releaseType: expected \"major\" or \"minor\", got \"patch\""},
      {"POST", "/extractors/" + extractor, {{"draftVersion", json::object()}}, 400, "unknown member \"draftVersion\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target + " " + c.body.dump());
    HttpResponse r = Service().Api(c.method, c.target, c.body.dump());
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(Body(r).value("message", "").find(c.message_part), std::string::npos) << r.body;
  }
  // The one extractor left is the one made at the top of this test.
  EXPECT_EQ(Api("GET", "/extractors")["data"].size(), 1u) << "a refused create makes nothing";
}

}  // namespace
}  // namespace localservice
