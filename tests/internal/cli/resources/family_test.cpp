// The resource family's helpers and the documents of its four kinds, built in-process.

#include "internal/cli/resources/family.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cli/config_fields.hpp"
#include "internal/cli/resources/resources.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "sdk/workflows.hpp"

namespace cli {
namespace {

// Tests the resource commands from the inside out. First come the helpers that turn field names,
// JSON bodies and sort flags into requests or error texts, then the objects that describe
// extractors, classifiers, splitters and workflows, and finally the command documents those
// objects produce. An object's function members decide which commands its document contains, so
// the later tests clear some of them and compare the resulting names. Nothing is sent: the tests
// look at returned values and never call the request functions.
TEST(ResourceFamilyTest, FlagNameDashesEveryCapitalButTheFirstByte) {
  // Each capital after the first byte gets its own dash, so "entityID" becomes "entity-i-d" rather
  // than "entity-id". A leading capital is only lowered, and a digit before a capital changes
  // nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"releaseType", "release-type"},
      {"description", "description"},
      {"ReleaseType", "release-type"},
      {"entityID", "entity-i-d"},
      {"", ""},
      {"a1B", "a1-b"},
  };
  for (const auto& [field, flag] : cases) EXPECT_EQ(flagName(field), flag) << field;
}

TEST(ResourceFamilyTest, RequireJSONEnumTakesOnlyAnAllowedText) {
  const std::string required =
      "releaseType is required (pass --release-type or include \"releaseType\" in --from-file)";
  const std::string not_allowed = "releaseType must be one of: major|minor";
  // A missing field, null, an empty string and a number all give the required text. Only a
  // non-empty string reaches the list of allowed values, and there the case must match. The body
  // "null" behaves like an empty object.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"releaseType": "major"})", ""},
      {R"({"releaseType": "minor", "x": 1})", ""},
      {R"({"releaseType": "Minor"})", not_allowed},
      {R"({"releaseType": "patch"})", not_allowed},
      {R"({"releaseType": ""})", required},
      {R"({"releaseType": null})", required},
      {R"({"releaseType": 1})", required},
      {R"({"description": "x"})", required},
      {"{}", required},
      {"null", required},
  };
  for (const auto& [body, error] : cases) {
    SCOPED_TRACE(body);
    auto checked = requireJSONEnum(body, "releaseType", {"major", "minor"});
    if (error.empty()) {
      EXPECT_TRUE(checked) << checked.error().Message();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().Message(), error);
    }
  }
  // A body of another JSON type is named by its type; a body that is no JSON
  // at all gives the reader's own words after the prefix.
  const std::pair<std::string, std::string> unreadable[] = {
      {"[1]", "parse body: cannot read a JSON array as an object"},
      {"\"major\"", "parse body: cannot read a JSON string as an object"},
      {"5", "parse body: cannot read a JSON number as an object"},
      {"-2.5e3", "parse body: cannot read a JSON number as an object"},
      {"true", "parse body: cannot read a JSON boolean as an object"},
      {"{", "parse body: "},
      {"{} x", "parse body: "},
  };
  // An expected text ending in ": " is only a prefix, because what follows is the JSON reader's
  // wording. The row "{} x" shows that content after a complete object is refused as well.
  for (const auto& [body, error] : unreadable) {
    auto checked = requireJSONEnum(body, "releaseType", {"major", "minor"});
    ASSERT_FALSE(checked) << body;
    if (error.ends_with(": ")) {
      EXPECT_TRUE(checked.error().Message().starts_with(error)) << checked.error().Message();
    } else {
      EXPECT_EQ(checked.error().Message(), error);
    }
  }
}

TEST(ResourceFamilyTest, ListOptionsBecomeOnlyTheQueryFieldsThatAreSet) {
  // The first member is the sort field and the second the direction. An empty one must leave its
  // query field unset, rather than set to an empty text.
  auto all = processorListReqOpts({"createdAt", "asc"});
  ASSERT_TRUE(all) << all.error().Message();
  EXPECT_EQ(all->SortBy->String(), "createdAt");
  EXPECT_EQ(all->SortDir->String(), "asc");

  auto none = processorListReqOpts({"", ""});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->SortBy || none->SortDir);

  // The names are matched with their case, so "CreatedAt" and "ASC" are refused. In the second row
  // both values are wrong but the error speaks of --sort-by alone, which fixes the order of the
  // checks.
  const std::pair<listProcessorsOptions, std::string> failures[] = {
      {{"CreatedAt", "desc"}, "--sort-by: CreatedAt is not a valid korvel.SortBy\nvalid values: createdAt, updatedAt"},
      {{"name", "DESC"}, "--sort-by: name is not a valid korvel.SortBy\nvalid values: createdAt, updatedAt"},
      {{"", "ASC"}, "--sort: ASC is not a valid korvel.SortDir\nvalid values: asc, desc"},
  };
  for (const auto& [options, error] : failures) {
    auto converted = processorListReqOpts(options);
    ASSERT_FALSE(converted);
    EXPECT_EQ(converted.error().Message(), error);
  }

  // Versions take a direction only, so SortBy stays unset, and a bad direction gets the same
  // wording as in the processor list.
  auto versions = processorVersionListReqOpts({"desc"});
  ASSERT_TRUE(versions);
  EXPECT_FALSE(versions->SortBy);
  EXPECT_EQ(versions->SortDir->String(), "desc");
  auto bad_version_sort = processorVersionListReqOpts({"up"});
  ASSERT_FALSE(bad_version_sort);
  EXPECT_EQ(bad_version_sort.error().Message(), "--sort: up is not a valid korvel.SortDir\nvalid values: asc, desc");
}

TEST(ResourceFamilyTest, VersionCreateExamplesAreNamedDeploysOnlyForWorkflows) {
  std::vector<Example> workflow = versionCreateExamples("workflow", "workflows", "workflow_abc");
  // This has to be fatal: the lines below index both elements, and a shorter vector would be read
  // past its end.
  ASSERT_EQ(workflow.size(), 2u);
  EXPECT_EQ(workflow[0].Label, "Named deploy");
  EXPECT_EQ(workflow[0].Cmd, "korvel workflows versions create workflow_abc --name \"v2-with-review\"");
  EXPECT_EQ(workflow[1].Label, "From file");
  EXPECT_EQ(workflow[1].Cmd, "korvel workflows versions create workflow_abc --from-file deploy.json");

  // Any noun but workflow is expected to take a release type; the splitter is the sample for that
  // branch, with the file example still in second place.
  std::vector<Example> splitter = versionCreateExamples("splitter", "splitters", "spl_abc");
  ASSERT_EQ(splitter.size(), 2u);
  EXPECT_EQ(splitter[0].Label, "Minor release");
  EXPECT_EQ(splitter[0].Cmd,
            "korvel splitters versions create spl_abc --release-type minor --description \"Added line_items field\"");
  EXPECT_EQ(splitter[1].Cmd, "korvel splitters versions create spl_abc --from-file release.json");
}

TEST(ResourceFamilyTest, ProcessorBodyDocIsTheHeadThenTheFieldList) {
  const std::string head =
      "The request body is a JSON object:\n\n    { \"name\": \"<name>\", \"config\": { … } }\n\nThe config object "
      "accepts these fields:\n\n";
  // The size counts bytes, not characters. The ellipsis takes three bytes in UTF-8, so the 120
  // characters of the head make 122 bytes.
  EXPECT_EQ(head.size(), 122u);
  // The list follows the head directly, with no line break added at the end.
  EXPECT_EQ(processorBodyDoc("  - schema (object)"), head + "  - schema (object)");
}

TEST(ResourceFamilyTest, TheFourKindsCarryTheirWords) {
  struct Words {
    std::string noun, plural, example_id, run_verb;
  };
  const Words expected[] = {
      {"extractor", "extractors", "ex_abc", "extract"},
      {"classifier", "classifiers", "cl_abc", "classify"},
      {"splitter", "splitters", "spl_abc", "split"},
      {"workflow", "workflows", "workflow_abc", "run"},
  };
  // The parameter is generic because the kinds are separate types, so one check can serve all four
  // accessors.
  auto check = [](const auto& kind, const Words& words) {
    EXPECT_EQ(kind.noun, words.noun);
    EXPECT_EQ(kind.pluralNoun, words.plural);
    EXPECT_EQ(kind.exampleID, words.example_id);
    EXPECT_EQ(kind.runVerb, words.run_verb);
    // A cleared function can drop a command from the group without any error, as the create and
    // update test below shows, so all nine are required here.
    EXPECT_TRUE(kind.rowFields && kind.listFn && kind.getFn && kind.listVerFn && kind.getVerFn && kind.verRowFn &&
                kind.createFn && kind.updateFn && kind.createVerFn);
  };
  check(extractorAccessor(), expected[0]);
  check(classifierAccessor(), expected[1]);
  check(splitterAccessor(), expected[2]);
  check(workflowAccessor(), expected[3]);
  EXPECT_TRUE(extractorAccessor().bodyDoc.starts_with("The request body is a JSON object:\n\n    { \"name\""));
  EXPECT_TRUE(workflowAccessor().bodyDoc.starts_with("The request body is a JSON object:\n"));
  EXPECT_FALSE(workflowAccessor().bodyDoc.ends_with("\n"));
  // The search text starts with the line break and the indentation, so it checks the layout of the
  // step list as well as its presence.
  EXPECT_NE(workflowAccessor().bodyDoc.find("\n    Step types:\n      TRIGGER"), std::string::npos);
  // The processors' body help ends with the very list that the --config help of
  // extract, classify and split carries.
  const std::pair<std::string, const std::string*> lists[] = {{extractorAccessor().bodyDoc, &extractConfigFields},
                                                              {classifierAccessor().bodyDoc, &classifyConfigFields},
                                                              {splitterAccessor().bodyDoc, &splitConfigFields}};
  for (const auto& [body_doc, fields] : lists) {
    // If a list were empty, the comparison below could still hold with the head alone, so that
    // case is ruled out separately.
    EXPECT_FALSE(fields->empty());
    EXPECT_EQ(body_doc, processorBodyDoc(*fields));
  }
}

TEST(ResourceFamilyTest, RowsShowIDNameAndAgeAndVersionIDAndAge) {
  korvel::WorkflowSummary summary;
  summary.ID = "workflow_1";
  summary.Name = "Intake";
  // No creation time was set on the summary, which leaves the age column empty. The row keeps its
  // three columns all the same.
  EXPECT_EQ(workflowAccessor().rowFields(summary), (output::TableRow{"workflow_1", "Intake", ""}));
  korvel::ClassifierVersionSummary version;
  version.ID = "clv_1";
  version.Version = "1.2";
  version.Description = "not shown";
  // The version comes before its id here, unlike the resource row, which starts with the id. The
  // description is filled in to prove that it stays out of the row.
  EXPECT_EQ(classifierAccessor().verRowFn(version), (output::TableRow{"1.2", "clv_1", ""}));
}

TEST(ResourceFamilyTest, AGroupWithoutCreateOrUpdateLeavesThemOut) {
  App app;
  SplitterKind kind = splitterAccessor();
  // Only the two functions of the group itself are cleared. createVerFn stays set, and the
  // versions group remains in the expected list.
  kind.createFn = nullptr;
  kind.updateFn = nullptr;
  CommandDoc group = kind.doc(app);
  std::vector<std::string> names;
  for (const CommandDoc& child : group.Subcommands) names.push_back(child.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"list", "get", "versions"}));

  CommandDoc full = splitterAccessor().doc(app);
  names.clear();
  for (const CommandDoc& child : full.Subcommands) names.push_back(child.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"list", "get", "create", "update", "versions"}));
  names.clear();
  // back() takes versions as the last child, which the comparison just above checks. Its own
  // create is separate from the create of the group.
  for (const CommandDoc& child : full.Subcommands.back().Subcommands) names.push_back(child.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"list", "get", "create"}));
}

TEST(ResourceFamilyTest, DocumentsHaveTheDeclaredOutputsAndNoWaits) {
  App app;
  for (const CommandDoc& group : newResourceDocs(app)) {
    SCOPED_TRACE(group.Use);
    EXPECT_EQ(group.Group, "Resources");
    for (const Entry& entry : Walk(group)) {
      // Walk also yields the group itself, which carries the "Resources" heading that its
      // descendants must not have. Comparing addresses works because the loop holds the group by
      // reference.
      if (entry.Doc == &group) continue;
      SCOPED_TRACE(entry.Path);
      EXPECT_EQ(entry.Doc->Group, "");
      EXPECT_FALSE(entry.Doc->Wait);
      EXPECT_TRUE(entry.Doc->Failures.empty());
      EXPECT_TRUE(entry.Doc->Aliases.empty());
      // An entry that merely holds other commands, such as versions, has no output of its own to
      // compare, so its checks end here.
      if (!entry.Doc->IsCommand()) continue;
      bool list = entry.Doc->Name() == "list";
      // A list prints its table in a pipe too.
      EXPECT_EQ(entry.Doc->Output.TTY, list ? "table" : "json");
      EXPECT_EQ(entry.Doc->Output.Pipe, list ? "table" : "json");
      for (const Example& example : entry.Doc->Examples) EXPECT_EQ(example.Note, "");
    }
  }
}

}  // namespace
}  // namespace cli
