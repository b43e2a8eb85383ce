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
  EXPECT_EQ(children,
            (std::vector<std::string>{"files", "download <id>", "config", "auth", "output", "lifecycle", "errors"}));
  // config names setup, which is not built yet: left out, never dangling.
  EXPECT_EQ(root.Subcommands[2].SeeAlso, std::vector<std::string>{"auth"});
  // download names runs get, which is not built yet either.
  EXPECT_EQ(root.Subcommands[1].SeeAlso, (std::vector<std::string>{"files download", "files get"}));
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

TEST(RootTest, HelpTopicBodiesWalkTheTree) {
  App app;
  CommandDoc root = RootDoc(app);
  CommandDoc waits;
  waits.Use = "extract";
  waits.RunE = [](cmdtree::Command&, const cmdtree::Args&) -> korvel::Result<void> { return {}; };
  waits.Output = {"json", "json"};
  waits.Wait = WaitSpec{"short", true};
  waits.Failures = {"FAILED", "CANCELLED"};
  CommandDoc batch = waits;
  batch.Use = "batch";
  batch.Wait = WaitSpec{"long", false};
  batch.Failures = {};
  waits.Subcommands = {batch};
  root.Subcommands.insert(root.Subcommands.begin(), waits);

  std::string output = renderOutputTopicBody(root);
  EXPECT_NE(output.find("  command                on tty     when piped\n"
                        "  ---------------------  ---------  ----------\n"
                        "  korvel config          pretty     pretty\n"
                        "  korvel download        binary     binary\n"
                        "  korvel extract         json       json\n"
                        "  korvel extract batch   json       json\n"),
            std::string::npos)
      << output;
  std::string lifecycle = renderLifecycleTopicBody(root);
  EXPECT_NE(lifecycle.find("  command               waits?   profile  non-zero on\n"
                           "  --------------------  -------  -------  -----------\n"
                           "  korvel extract        yes      short    FAILED,CANCELLED\n"
                           "  korvel extract batch  no       long     (none)\n"),
            std::string::npos)
      << lifecycle;
  std::string auth = renderAuthTopicBody(root);
  EXPECT_NE(auth.find("Regions:\n\n  us    https://api.korvel.example (default)\n  eu    https://api.eu.korvel.example\n"),
            std::string::npos)
      << auth;
  EXPECT_EQ(auth.find("us2"), std::string::npos);
}

TEST(RootTest, MaskKey) {
  EXPECT_EQ(maskKey(""), "(not set)");
  EXPECT_EQ(maskKey("12345678"), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(maskKey("123456789"), "1234\u2026");
  EXPECT_EQ(maskKey("a"), "\u2022");
}

}  // namespace
}  // namespace cli
