// The root built in-process with fake streams and environment.

#include "internal/cli/root.hpp"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace cli {
namespace {

struct Fixture {
  std::ostringstream out;
  std::ostringstream err;
  std::shared_ptr<App> app = std::make_shared<App>();

  explicit Fixture(std::map<std::string, std::string> env = {}) {
    app->IO.Out = &out;
    app->IO.ErrOut = &err;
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
  EXPECT_TRUE(Validate(root).empty());
  std::vector<std::string> children;
  for (const CommandDoc& child : root.Subcommands) children.push_back(child.Use);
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
  const CommandDoc& extract = root.Subcommands[0];
  ASSERT_EQ(extract.Subcommands.size(), 1u);
  EXPECT_EQ(extract.Subcommands[0].SeeAlso,
            (std::vector<std::string>{"extract", "batches watch", "batches get", "runs list"}));
  // The resource groups' commands name the actions.
  const CommandDoc* extractors = nullptr;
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
  };
  const Case cases[] = {
      {{"config"}, "yaml", "staging"},
      {{"config", "--output", "", "--env="}, "yaml", "staging"},
      {{"config", "-o", "json", "--env", "prod"}, "json", "prod"},
  };
  for (const Case& c : cases) {
    Fixture fixture({{"KORVEL_OUTPUT", "yaml"}, {"KORVEL_ENV", "staging"}});
    auto root = NewRoot(fixture.app);
    ASSERT_TRUE(root->Execute(korvel::Context::Background(), c.args));
    EXPECT_EQ(fixture.app->Format, c.format);
    EXPECT_EQ(fixture.app->Env, c.env);
  }
}

}  // namespace
}  // namespace cli
