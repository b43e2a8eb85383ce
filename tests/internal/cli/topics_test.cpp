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
  // The fixture stands in for the real extract command.
  std::erase_if(root.Subcommands, [](const CommandDoc& child) { return child.Name() == "extract"; });
  root.Subcommands.insert(root.Subcommands.begin(), waits);

  std::string output = renderOutputTopicBody(root);
  EXPECT_NE(output.find("  command                      on tty     when piped\n"
                        "  ---------------------------  ---------  ----------\n"
                        "  korvel classify              pretty     json\n"
                        "  korvel config                pretty     pretty\n"
                        "  korvel download              binary     binary\n"
                        "  korvel edit                  pretty     json\n"
                        "  korvel edit schema generate  json       json\n"
                        "  korvel edit templates get    json       json\n"
                        "  korvel extract               json       json\n"
                        "  korvel extract batch         json       json\n"),
            std::string::npos)
      << output;
  std::string lifecycle = renderLifecycleTopicBody(root);
  EXPECT_NE(lifecycle.find("  command               waits?   profile  non-zero on\n"
                           "  --------------------  -------  -------  -----------\n"
                           "  korvel classify       yes      short    FAILED,CANCELLED\n"
                           "  korvel edit           yes      short    FAILED\n"
                           "  korvel extract        yes      short    FAILED,CANCELLED\n"
                           "  korvel extract batch  no       long     (none)\n"
                           "  korvel parse          yes      short    FAILED\n"
                           "  korvel run            no       long     FAILED,CANCELLED,REJECTED\n"),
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
