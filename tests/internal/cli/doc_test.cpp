#include "internal/cli/doc.hpp"

#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace cli {
namespace {

korvel::Result<void> Noop(cmdtree::Command&, const cmdtree::Args&) { return {}; }

CommandDoc Command(std::string use, std::vector<std::string> triggers) {
  CommandDoc doc;
  doc.Use = std::move(use);
  doc.Summary = "Does a thing well";
  doc.Triggers = std::move(triggers);
  doc.WhenToUse = "Use it.";
  doc.Examples = {{"Run it", "korvel " + doc.Use, ""}};
  doc.Output = {"json", "json"};
  doc.Prints = printsRecord();
  doc.RunE = Noop;
  return doc;
}

CommandDoc Root(std::vector<CommandDoc> children) {
  CommandDoc root;
  root.Use = "korvel";
  root.Summary = "CLI for the Korvel document AI platform";
  root.Subcommands = std::move(children);
  return root;
}

std::vector<std::string> Messages(const std::vector<korvel::Error>& errors) {
  std::vector<std::string> messages;
  for (const auto& error : errors) messages.push_back(error.Message());
  return messages;
}

int counter = 0;
std::vector<std::string> Triggers() {
  ++counter;
  return {"first trigger " + std::to_string(counter), "second trigger " + std::to_string(counter),
          "third trigger " + std::to_string(counter)};
}

TEST(DocTest, WalkGivesPreOrderWithDottedPaths) {
  CommandDoc runs;
  runs.Use = "runs";
  runs.Subcommands = {Command("get <id>", Triggers()), Command("list", Triggers())};
  CommandDoc root = Root({Command("extract <input>", Triggers()), runs});
  std::vector<std::string> paths;
  for (const Entry& entry : Walk(root)) paths.push_back(entry.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"korvel", "korvel.extract", "korvel.runs", "korvel.runs.get",
                                             "korvel.runs.list"}));
  EXPECT_TRUE(Walk(nullptr).empty());
}

TEST(DocTest, SoundTreeHasNoViolations) {
  CommandDoc topic;
  topic.Use = "auth";
  topic.Summary = "Authentication help";
  topic.Group = "Help topics";
  topic.Triggers = Triggers();
  topic.RenderBody = [](const CommandDoc&) { return std::string("body\n"); };
  CommandDoc group;
  group.Use = "runs";
  group.Summary = "Inspect runs of all kinds";
  group.Details = "Runs.";
  group.Subcommands = {Command("get <id>", Triggers())};
  CommandDoc parent = Command("extract", Triggers());
  parent.Subcommands = {Command("batch", Triggers())};
  parent.SeeAlso = {"runs get", "runs", "auth"};
  EXPECT_EQ(Messages(Validate(Root({topic, group, parent}))), std::vector<std::string>{});
}

TEST(DocTest, NodeRules) {
  struct Case {
    std::function<void(CommandDoc&)> change;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {[](CommandDoc& d) { d.Summary = "Ten bytes!"; }, {}},
      {[](CommandDoc& d) { d.Summary = "Tenbytes.."; },
       {"korvel.x: Summary must not end with period (\"Tenbytes..\")"}},
      {[](CommandDoc& d) { d.Summary = "Ninebytes"; }, {"korvel.x: Summary length 9, want 10..80 (\"Ninebytes\")"}},
      {[](CommandDoc& d) { d.Summary = std::string(80, 'A'); }, {}},
      {[](CommandDoc& d) { d.Summary = std::string(81, 'A'); },
       {"korvel.x: Summary length 81, want 10..80 (\"" + std::string(81, 'A') + "\")"}},
      {[](CommandDoc& d) { d.Summary = ""; }, {"korvel.x: Summary length 0, want 10..80 (\"\")"}},
      {[](CommandDoc& d) { d.Summary = "3 commands here"; },
       {"korvel.x: Summary must start with capital (\"3 commands here\")"}},
      {[](CommandDoc& d) { d.Use = " "; }, {"korvel.: Use is empty"}},
      {[](CommandDoc& d) {
         d.Triggers = {"one trigger phrase", "two trigger phrase"};
       },
       {"korvel.x: command needs >=3 Triggers (got 2)"}},
      {[](CommandDoc& d) { d.Triggers[1] = "ninebytes"; }, {"korvel.x: Triggers[1] too short (\"ninebytes\")"}},
      {[](CommandDoc& d) { d.Triggers[2] = "has a Capital letter"; },
       {"korvel.x: Triggers[2] must be lowercase (\"has a Capital letter\")"}},
      {[](CommandDoc& d) { d.Triggers[0] = "Nine byte"; },
       {"korvel.x: Triggers[0] too short (\"Nine byte\")", "korvel.x: Triggers[0] must be lowercase (\"Nine byte\")"}},
      {[](CommandDoc& d) { d.Examples.clear(); }, {"korvel.x: command needs >=1 Example"}},
      {[](CommandDoc& d) {
         d.Examples = {{" ", "korvel", ""}};
       },
       {"korvel.x: Examples[0].Label is empty", "korvel.x: Examples[0].Cmd must invoke \"korvel \" (got \"korvel\")"}},
      {[](CommandDoc& d) {
         d.Output = {"", "yaml"};
       },
       {"korvel.x: command needs Output.TTY and Output.Pipe", "korvel.x: Output.Pipe \"yaml\" not a valid OutputMode"}},
      {[](CommandDoc& d) {
         d.Output = {"tables", "json"};
       },
       {"korvel.x: Output.TTY \"tables\" not a valid OutputMode"}},
      // The declared modes are what the output topic tells scripts a pipe
      // gets: they are held to what the command declares it prints.
      {[](CommandDoc& d) {
         d.Output = {"table", "json"};
       },
       {"korvel.x: Output.TTY \"table\" is not what Prints prints (\"json\")"}},
      {[](CommandDoc& d) { d.Prints = printsList(); },
       {"korvel.x: Output.TTY \"json\" is not what Prints prints (\"table\")",
        "korvel.x: Output.Pipe \"json\" is not what Prints prints (\"table\")"}},
      {[](CommandDoc& d) {
         d.Prints = printsList();
         d.Output = {"table", "table"};
       },
       {}},
      {[](CommandDoc& d) {
         d.Prints = printsRunView("classify").When("wait", "false", Printed::Record);
         d.Output = {"pretty", "json"};
       },
       {"korvel.x: Output.Pipe \"json\" is not what Prints prints (\"pretty\")"}},
      {[](CommandDoc& d) {
         d.Prints = printsRunView("split");
         d.Output = {"table", "table"};
       },
       {}},
      {[](CommandDoc& d) {
         d.Prints = printsRunView("parse");
         d.Output = {"markdown", "markdown"};
       },
       {}},
      {[](CommandDoc& d) {
         d.Prints = printsRunView();
         d.Output = {"pretty", "pretty"};
       },
       {}},
      {[](CommandDoc& d) {
         d.Prints = printsBatch();
         d.Output = {"pretty", "json"};
       },
       {"korvel.x: Output.Pipe \"json\" is not what Prints prints (\"pretty\")"}},
      {[](CommandDoc& d) { d.Prints = printsNothing(); },
       {"korvel.x: Output.TTY \"json\" is not what Prints prints (\"none\")",
        "korvel.x: Output.Pipe \"json\" is not what Prints prints (\"none\")"}},
      {[](CommandDoc& d) {
         d.Prints = printsStream();
         d.Output = {"binary", "binary"};
       },
       {}},
      {[](CommandDoc& d) {
         d.Prints = printsStream();
         d.Output = {"markdown", "pretty"};
       },
       {"korvel.x: Output.TTY \"markdown\" and Output.Pipe \"pretty\" differ, but a stream prints the same bytes"}},
      {[](CommandDoc& d) { d.Prints = printsStream(); },
       {"korvel.x: Output \"json\" is no mode of a stream (binary, markdown or pretty)"}},
      {[](CommandDoc& d) {
         d.Wait = WaitSpec{"medium", true};
       },
       {"korvel.x: Wait.Profile \"medium\" not valid", "korvel.x: Wait set but Failures empty"}},
      {[](CommandDoc& d) { d.Failures = {"FAILED"}; }, {"korvel.x: Failures set but Wait nil"}},
      {[](CommandDoc& d) {
         d.Wait = WaitSpec{"n/a", false};
         d.Failures = {"FAILED"};
       },
       {}},
      {[](CommandDoc& d) { d.WhenToUse = "  \n"; }, {"korvel.x: command needs WhenToUse or Details"}},
      {[](CommandDoc& d) {
         d.WhenToUse = "";
         d.Details = "Details only.";
       },
       {}},
      {[](CommandDoc& d) { d.Prints = {}; },
       {"korvel.x: command needs Prints (printsRecord, printsList, printsRunView, printsBatch, printsStream or "
        "printsNothing)"}},
      {[](CommandDoc& d) { d.RunE = nullptr; },
       {"korvel.x: not a valid command, group, or topic (set RunE, Subcommands, or RenderBody)"}},
      {[](CommandDoc& d) {
         d.RunE = nullptr;
         d.Summary = "Short";
       },
       {"korvel.x: Summary length 5, want 10..80 (\"Short\")",
        "korvel.x: not a valid command, group, or topic (set RunE, Subcommands, or RenderBody)"}},
      {[](CommandDoc& d) {
         d.SeeAlso = {"x", "korvel x", "nothing here"};
       },
       {"korvel.x: SeeAlso \"korvel x\" does not resolve to a command",
        "korvel.x: SeeAlso \"nothing here\" does not resolve to a command"}},
  };
  for (const Case& c : cases) {
    CommandDoc doc = Command("x", {"first trigger phrase", "second trigger phrase", "third trigger phrase"});
    c.change(doc);
    SCOPED_TRACE(doc.Summary);
    EXPECT_EQ(Messages(Validate(Root({doc}))), c.errors);
  }
}

TEST(DocTest, TopicAndGroupRules) {
  CommandDoc topic;
  topic.Use = "auth";
  topic.Summary = "Authentication help";
  topic.Group = "Help";
  topic.Triggers = {"Short", "a fine trigger phrase"};
  topic.RunE = Noop;
  topic.RenderBody = [](const CommandDoc&) { return std::string(); };
  topic.Subcommands = {Command("inner", Triggers())};
  CommandDoc group;
  group.Use = "runs";
  group.Summary = "Inspect runs of all kinds";
  group.Subcommands = {Command("get", Triggers())};
  EXPECT_EQ(Messages(Validate(Root({topic, group}))),
            (std::vector<std::string>{
                "korvel.auth: topic Group must be \"Help topics\" (got \"Help\")",
                "korvel.auth: topic needs >=3 Triggers (got 2)",
                "korvel.auth: Triggers[0] too short (\"Short\")",
                "korvel.auth: Triggers[0] must be lowercase (\"Short\")",
                "korvel.auth: topic must not set RunE (Build wires it from RenderBody)",
                "korvel.auth: topic must not have Subcommands",
                "korvel.runs: group needs WhenToUse or Details",
            }));
}

TEST(DocTest, RootIsExemptFromTheGroupRuleAndAChildlessRootStopsEarly) {
  EXPECT_TRUE(Validate(Root({Command("x", Triggers())})).empty());
  CommandDoc bare = Root({});
  EXPECT_TRUE(Validate(bare).empty());
}

TEST(DocTest, TriggerUniquenessAmongLeaves) {
  std::vector<std::string> shared = {"shared trigger phrase", "unique phrase one", "unique phrase two"};
  CommandDoc a = Command("a", shared);
  CommandDoc b = Command("b", {"shared trigger phrase", "unique phrase three", "unique phrase four"});
  CommandDoc c = Command("c", {"unique phrase five", "shared trigger phrase", "unique phrase six"});
  // A command with subcommands is no leaf: its triggers take no part.
  CommandDoc parent = Command("parent", shared);
  parent.Subcommands = {Command("child", Triggers())};
  EXPECT_EQ(Messages(Validate(Root({a, b, c, parent}))),
            (std::vector<std::string>{
                "trigger \"shared trigger phrase\" claimed by both korvel.a and korvel.b",
                "trigger \"shared trigger phrase\" claimed by both korvel.a and korvel.c",
            }));
}

TEST(DocTest, RenderLongAndExamples) {
  CommandDoc doc = Command("x", Triggers());
  doc.WhenToUse = "  When to use.  ";
  doc.Details = "\nDetails.\n";
  EXPECT_EQ(renderLong(doc, doc), "When to use.\n\nDetails.");
  doc.WhenToUse = "";
  doc.Gotchas = {" First. ", "Second."};
  doc.SeeAlso = {"runs get", "auth"};
  EXPECT_EQ(renderLong(doc, doc), "Details.\n\nNotes:\n  - First.\n  - Second.\n\nSee also: runs get, auth");

  doc.Examples = {{" Label ", "korvel x --flag ", " A note "}, {"", "korvel x", ""}};
  EXPECT_EQ(renderExamples(doc), "  # Label\n  korvel x --flag \n  # A note\n\n  korvel x");
  doc.Examples.clear();
  EXPECT_EQ(renderExamples(doc), "");
}

TEST(DocTest, DedentTakesOffTheSharedIndentation) {
  struct Case {
    std::string_view raw;
    std::string want;
  };
  const Case cases[] = {
      // As a document writes it: the break after R"( and the line of )" drop out.
      {"\n      First line,\n      second line.\n  ", "First line,\nsecond line."},
      // A blank line between paragraphs stays, whatever blanks it holds.
      {"\n    One.\n\n    Two.\n   \n    Three.\n", "One.\n\nTwo.\n\nThree."},
      // Deeper lines keep what they have beyond the shared indentation.
      {"\n    Resolves:\n\n      file_*   the file\n    End.\n  ", "Resolves:\n\n  file_*   the file\nEnd."},
      // Text on the first line, or no indentation at all, is taken as it is.
      {"Plain text", "Plain text"},
      {"first\n  second", "first\n  second"},
      {"", ""},
      {"\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dedent(c.raw), c.want) << c.raw;
  // What a raw string literal in a document gives.
  EXPECT_EQ(
      dedent(R"(
      Use when you want to upload once and reference the file_id from
      subsequent runs ("files get" shows it).
  )"),
      "Use when you want to upload once and reference the file_id from\nsubsequent runs (\"files get\" shows it).");
}

TEST(DocTest, BuildAppliesAnnotationsGroupsAndFooter) {
  CommandDoc waiting = Command("extract", Triggers());
  waiting.Group = "Actions";
  waiting.Wait = WaitSpec{"short", true};
  waiting.Failures = {"FAILED", "CANCELLED"};
  CommandDoc plain = Command("config", Triggers());
  CommandDoc topic;
  topic.Use = "errors";
  topic.Summary = "Error envelope help";
  topic.Group = "Help topics";
  topic.Triggers = Triggers();
  topic.RenderBody = [](const CommandDoc& root) { return "body of " + root.Use + "\n"; };
  CommandDoc topic2 = topic;
  topic2.Use = "auth";
  topic2.Triggers = Triggers();
  CommandDoc resource = Command("files", Triggers());
  resource.Group = "Inspection";
  CommandDoc again = Command("parse", Triggers());
  again.Group = "Actions";
  auto root = Build(std::make_shared<const CommandDoc>(Root({topic, waiting, plain, resource, again, topic2})));

  std::vector<std::string> groups;
  for (const auto& group : root->Groups()) groups.push_back(group.id + "=" + group.title);
  EXPECT_EQ(groups, (std::vector<std::string>{"topics=Help topics:", "actions=Actions:", "inspection=Inspection:"}));

  cmdtree::Command& extract = *root->FindChild("extract");
  EXPECT_EQ(extract.GroupID, "actions");
  EXPECT_EQ(
      extract.Annotations,
      (std::map<std::string, std::string>{
          {"output.tty", "json"},
          {"output.pipe", "json"},
          {"wait.profile", "short"},
          {"wait.default", "true"},
          {"lifecycle.failure_codes", "FAILED,CANCELLED"},
          {"agent.triggers", fmt::format("{},{},{}", waiting.Triggers[0], waiting.Triggers[1], waiting.Triggers[2])},
      }));
  cmdtree::Command& config = *root->FindChild("config");
  EXPECT_EQ(config.Annotations.at("wait.profile"), "n/a");
  EXPECT_EQ(config.Annotations.at("wait.default"), "n/a");
  EXPECT_EQ(config.Annotations.at("lifecycle.failure_codes"), "");
  EXPECT_EQ(root->FindChild("errors")->Annotations, (std::map<std::string, std::string>{{"help_topic", "true"}}));
  EXPECT_TRUE(root->Annotations.empty());

  EXPECT_EQ(helpTopicNames(*root), (std::vector<std::string>{"auth", "errors"}));
  EXPECT_EQ(renderTopicFooter(*root), "Learn more:\n  korvel help auth     korvel help errors");
  EXPECT_EQ(topicFooter(&config), "Learn more:\n  korvel help auth     korvel help errors");
  EXPECT_EQ(topicFooter(root->FindChild("auth")), "");
  EXPECT_EQ(topicFooter(nullptr), "");

  std::ostringstream out;
  root->SetOut(&out);
  ASSERT_TRUE(root->Execute(korvel::Context::Background(), {"errors", "--help"}));
  EXPECT_EQ(out.str(), "body of korvel\n");
}

TEST(DocTest, BuildStopsTheProgramOnABrokenTree) {
  CommandDoc broken = Command("x", {"Bad", "second trigger phrase", "third trigger phrase"});
  broken.SeeAlso = {"nowhere"};
  auto root = std::make_shared<const CommandDoc>(Root({broken}));
  EXPECT_EXIT(Build(root), ::testing::ExitedWithCode(2),
              "^CommandDoc validation failed:\n"
              "  korvel.x: Triggers\\[0\\] too short \\(\"Bad\"\\)\n"
              "  korvel.x: Triggers\\[0\\] must be lowercase \\(\"Bad\"\\)\n"
              "  korvel.x: SeeAlso \"nowhere\" does not resolve to a command\n$");
  CommandDoc undeclared = Command("y", Triggers());
  undeclared.Prints = {};
  EXPECT_EXIT(Build(std::make_shared<const CommandDoc>(Root({undeclared}))), ::testing::ExitedWithCode(2),
              "^CommandDoc validation failed:\n"
              "  korvel.y: command needs Prints \\(printsRecord, printsList, printsRunView, printsBatch, "
              "printsStream or printsNothing\\)\n$");
  EXPECT_EXIT(Build(nullptr), ::testing::ExitedWithCode(2), "^CommandDoc.Build called on nil\n$");
}

TEST(DocTest, ArticleAndCapitalOfHelpTexts) {
  const std::pair<std::string, std::string> articles[] = {
      {"extractor", "an"}, {"Evaluation", "an"}, {"item", "an"}, {"open", "an"}, {"Upload", "an"}, {"classifier", "a"},
      {"splitter", "a"},   {"workflow", "a"},    {"", "a"},      {"1st", "a"},   {"yak", "a"},
  };
  for (const auto& [word, article] : articles) EXPECT_EQ(articleFor(word), article) << word;
  const std::pair<std::string, std::string> capitals[] = {
      {"an", "An"},           {"a", "A"},   {"", ""},
      {"Already", "Already"}, {"1a", "1a"}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"zeta", "Zeta"},
  };
  for (const auto& [text, capital] : capitals) EXPECT_EQ(capitalize(text), capital) << text;
}

}  // namespace
}  // namespace cli
