// The help topics' bodies, rendered from the root document.

#include "internal/cli/topics.hpp"

#include <gtest/gtest.h>

#include "internal/cli/root.hpp"

namespace cli {
namespace {

TEST(TopicsTest, BodiesWalkTheTree) {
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

}  // namespace
}  // namespace cli
