// The root built in-process with fake streams and environment.

#include "internal/cli/root.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "sdk/text.hpp"

namespace cli {
namespace {

// Builds the whole command tree in memory and checks it from three sides: the names and see-also
// lists of the root document, the environment defaults after a run, and the completions of flags.
// Fixture owns the output streams and a shared App whose environment is a map, and NewRoot turns
// that App into a runnable root. listedValueSets reads value lists out of help texts; it has a
// test of its own because the completion test relies on it to decide which flags to check.
struct Fixture {
  std::ostringstream out;
  std::ostringstream err;
  std::shared_ptr<App> app = std::make_shared<App>();

  explicit Fixture(std::map<std::string, std::string> env = {}) {
    app->IO.Out = &out;
    app->IO.ErrOut = &err;
    // The map moves into the lookup, so it lives as long as the App does. A name absent from it
    // reads as unset, which keeps variables of the real environment out of the tests.
    app->LookupEnv = [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
      auto found = env.find(name);
      if (found == env.end()) return std::nullopt;
      return found->second;
    };
  }
};

TEST(RootTest, RootDocumentIsSoundAndListsWhatExists) {
  App app;
  CommandDoc root = RootDoc(app);
  // Validate returns the problems it found, so an empty result means a sound document.
  EXPECT_TRUE(Validate(root).empty());
  std::vector<std::string> children;
  for (const CommandDoc& child : root.Subcommands) children.push_back(child.Use);
  // The comparison covers the order as well as the names, so a new top-level command has to be
  // added here at its place.
  EXPECT_EQ(children, (std::vector<std::string>{"extract <input>",
                                                "parse <input>",
                                                "classify <input>",
                                                "split <input>",
                                                "run <input>",
                                                "edit <input>",
                                                "runs",
                                                "batches",
                                                "files",
                                                "download <id>",
                                                "extractors",
                                                "classifiers",
                                                "splitters",
                                                "workflows",
                                                "webhooks",
                                                "evaluations",
                                                "skill",
                                                "setup",
                                                "config",
                                                "auth",
                                                "output",
                                                "lifecycle",
                                                "errors"}));
  // An unknown name returns a marker text instead of an empty list, so a misspelt or renamed
  // command fails with a telling difference.
  auto see_also = [&root](const std::string& use) {
    for (const CommandDoc& child : root.Subcommands) {
      if (child.Use == use) return child.SeeAlso;
    }
    return std::vector<std::string>{"no such child"};
  };
  EXPECT_EQ(see_also("config"), (std::vector<std::string>{"setup", "auth"}));
  EXPECT_EQ(see_also("setup"), std::vector<std::string>{"auth"});
  EXPECT_EQ(see_also("download <id>"), (std::vector<std::string>{"files download", "files get", "runs get"}));
  EXPECT_EQ(see_also("edit <input>"),
            (std::vector<std::string>{"edit schema generate", "runs watch", "runs get", "files download"}));
  // Every see-also target exists.
  EXPECT_EQ(see_also("run <input>"), (std::vector<std::string>{"extract", "run batch", "runs watch", "runs get",
                                                               "webhooks subscriptions create"}));
  EXPECT_EQ(see_also("extract <input>"),
            (std::vector<std::string>{"parse", "classify", "extract batch", "runs watch", "runs get"}));
  EXPECT_EQ(see_also("parse <input>"),
            (std::vector<std::string>{"extract", "classify", "parse batch", "runs watch", "runs get"}));
  // Index 0 relies on extract being the first child, which the list above checks.
  const CommandDoc& extract = root.Subcommands[0];
  ASSERT_EQ(extract.Subcommands.size(), 1u);
  EXPECT_EQ(extract.Subcommands[0].SeeAlso,
            (std::vector<std::string>{"extract", "batches watch", "batches get", "runs list"}));
  // The resource groups' commands name the actions.
  const CommandDoc* extractors = nullptr;
  // The address stays valid because the root document is not changed after this. If no child
  // matched, the fatal check below stops the test before the pointer is used.
  for (const CommandDoc& child : root.Subcommands) {
    if (child.Use == "extractors") extractors = &child;
  }
  ASSERT_NE(extractors, nullptr);
  EXPECT_EQ(extractors->Subcommands[0].SeeAlso,
            (std::vector<std::string>{"extractors get", "extractors create", "extract"}));
}

TEST(RootTest, EnvironmentDefaultsFillEmptyFlags) {
  struct Case {
    std::vector<std::string> args;
    std::string format;
    std::string env;
    // The mode is the variable's, which a refusal of it names.
    bool format_from_env;
  };
  // In the second row the flags are given but empty, and they fall back to the variables just as
  // absent flags do. In the third row the flags win, and the mode no longer counts as coming from
  // the environment although the variable is still set.
  const Case cases[] = {
      {{"config"}, "yaml", "staging", true},
      {{"config", "--output", "", "--env="}, "yaml", "staging", true},
      {{"config", "-o", "json", "--env", "prod"}, "json", "prod", false},
  };
  for (const Case& c : cases) {
    // Execute leaves its results in the App, so each case needs a fresh fixture to keep values of
    // the previous row out.
    Fixture fixture({{"KORVEL_OUTPUT", "yaml"}, {"KORVEL_ENV", "staging"}});
    auto root = NewRoot(fixture.app);
    ASSERT_TRUE(root->Execute(korvel::Context::Background(), c.args));
    EXPECT_EQ(fixture.app->Format, c.format);
    EXPECT_EQ(fixture.app->Env, c.env);
    EXPECT_EQ(fixture.app->FormatFromEnv, c.format_from_env);
  }
}

// The value lists a flag's help names, words of letters and underscores
// joined by '|' ("json|url"); a list left open ("API|STUDIO|...") is no fixed
// set and is left out.
std::vector<std::string> listedValueSets(const std::string& usage) {
  auto word = [&usage](std::size_t at) {
    // The bound is tested first, so callers may pass a position at or past the end. The cast
    // matters for UTF-8 text: passing a negative char to isalpha is undefined.
    return at < usage.size() && (std::isalpha(static_cast<unsigned char>(usage[at])) != 0 || usage[at] == '_');
  };
  auto wordEnd = [&](std::size_t at) {
    while (word(at)) ++at;
    return at;
  };
  std::vector<std::string> sets;
  for (std::size_t at = 0; at < usage.size();) {
    if (!word(at)) {
      ++at;
      continue;
    }
    std::size_t end = wordEnd(at);
    std::size_t words = 1;
    // A bar continues the list only when a word character follows it. In "bar| and" the scan stops
    // after one word, so nothing is recorded.
    while (end < usage.size() && usage[end] == '|' && word(end + 1)) {
      end = wordEnd(end + 1);
      ++words;
    }
    // For "API|STUDIO|..." the loop stops at the second bar, because a dot is no word character,
    // and the comparison then finds "|..." there. The position is at most the length of the text,
    // which compare accepts.
    bool open = usage.compare(end, 4, "|...") == 0;
    if (words > 1 && !open) sets.push_back(usage.substr(at, end - at));
    // Continuing after the whole list keeps its later words from being read again as a shorter
    // list.
    at = end;
  }
  return sets;
}

TEST(RootTest, ValueListsAreReadFromTheHelpOfAFlag) {
  struct Case {
    std::string usage;
    std::vector<std::string> sets;
  };
  const std::vector<Case> cases = {
      {"Parse runs only: json|url output payload shape", {"json|url"}},
      {"Release type: major|minor (required unless provided by --from-file)", {"major|minor"}},
      {"Filter by source: API|STUDIO|... (open)", {}},
      {"Filter (workflow also supports NEEDS_REVIEW|REJECTED|CANCELLING; parse excludes CANCELLED)",
       {"NEEDS_REVIEW|REJECTED|CANCELLING"}},
      {"either a|b or c|d|e", {"a|b", "c|d|e"}},
      {"Path to a file (- for stdin)", {}},
      {"a trailing bar| and a lone |x", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listedValueSets(c.usage), c.sets) << c.usage;
  }
}

// A flag whose help lists the values it takes ("asc|desc") completes to
// them, through the entry the shell scripts call, and never to file names.
TEST(RootTest, EveryFlagThatListsItsValuesCompletesToThem) {
  Fixture fixture;
  auto root = NewRoot(fixture.app);
  std::vector<std::string> checked;
  // The walk calls itself for the child commands, which a lambda held in an auto variable could
  // not do by name; std::function makes that possible.
  std::function<void(cmdtree::Command&, const std::vector<std::string>&)> walk =
      [&](cmdtree::Command& command, const std::vector<std::string>& words) {
        std::vector<const cmdtree::Flag*> flags;
        // Flags of the command itself and persistent ones are held apart, so both sets are
        // gathered. A persistent flag such as --output is checked at the command that declares it.
        for (const auto& flag : command.Flags().All()) flags.push_back(flag.get());
        for (const auto& flag : command.PersistentFlags().All()) flags.push_back(flag.get());
        for (const cmdtree::Flag* flag : flags) {
          const std::string& usage = flag->Usage();
          for (const std::string& values : listedValueSets(usage)) {
            SCOPED_TRACE(fmt::format("{} --{}: {}", fmt::join(words, " "), flag->Name(), values));
            // Splits the list at its bars. For "asc|desc", start 0 and end 3 give "asc", start 4
            // and end 8 give "desc", and start 9 is past the size of 8 and ends the loop.
            for (std::size_t start = 0; start <= values.size();) {
              std::size_t end = std::min(values.find('|', start), values.size());
              // This asks only that each listed value is offered; a flag may complete to further
              // values that its help does not list.
              EXPECT_TRUE(korvel::Contains(flag->Completions(), values.substr(start, end - start)))
                  << values.substr(start, end - start);
              start = end + 1;
            }
            std::vector<std::string> line = words;
            // The empty last word is the one being completed, as if the cursor stood after the
            // flag and a space.
            line.insert(line.end(), {"--" + flag->Name(), ""});
            std::string offered;
            for (const std::string& value : flag->Completions()) offered += value + "\n";
            // The reply has to be the flag's completions in their own order, one on a line,
            // followed by the closing line ":1".
            EXPECT_EQ(root->Complete(line), offered + ":1\n");
            // The words passed to Complete leave out the program name, so it is put back here for
            // the readable record.
            std::vector<std::string> path = {"korvel"};
            path.insert(path.end(), words.begin(), words.end());
            checked.push_back(fmt::format("{} --{}", fmt::join(path, " "), flag->Name()));
          }
        }
        for (const auto& child : command.Commands()) {
          std::vector<std::string> below = words;
          below.push_back(child->Name());
          walk(*child, below);
        }
      };
  walk(*root, {});
  // The walk reached the flags people complete most.
  for (const char* flag :
       {"korvel runs list --type", "korvel runs list --status", "korvel runs list --sort", "korvel runs list --sort-by",
        "korvel extractors versions create --release-type", "korvel parse --chunk-strategy", "korvel --output"}) {
    // A flag whose help loses its value list is skipped by the walk without a failure, so these
    // well-used ones are required by name.
    EXPECT_NE(std::find(checked.begin(), checked.end(), flag), checked.end()) << flag;
  }
}

}  // namespace
}  // namespace cli
