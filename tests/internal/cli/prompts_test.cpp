// The confirmation before a deletion.

#include "internal/cli/prompts.hpp"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace cli {
namespace {

// Runs deleteWithConfirm on scripted input and checks two effects: whether the delete callback was
// reached, and what the error stream received. PromptFixture owns the three streams and points its
// App at them, so it must outlive the call and stay in place. The table covers the calls that
// return success, and a separate fixture covers the refusal.
struct PromptFixture {
  std::istringstream in;
  std::ostringstream out, err;
  cli::App app;
  explicit PromptFixture(std::string answer, bool tty = true) : in(std::move(answer)) {
    app.IO.In = &in;
    app.IO.Out = &out;
    app.IO.ErrOut = &err;
    app.IO.stdinTTY = tty;
  }
};

TEST(DeleteWithConfirmTest, AsksOnATerminalAndRefusesWithoutOne) {
  struct Case {
    std::string answer;
    bool tty;
    bool yes;
    bool deleted;
    std::string err;
  };
  // Case and surrounding blanks are ignored and the text after the first line does not count, so "
  // YES  \nmore" deletes. A final "Y" without a line break is accepted, "yep" is not, and empty
  // input aborts. In the last row the yes argument replaces the question, so no terminal is
  // needed.
  const Case cases[] = {
      {"y\n", true, false, true, "Delete run r_1? [y/N]: ✓ Deleted run r_1\n"},
      {"  YES  \nmore", true, false, true, "Delete run r_1? [y/N]: ✓ Deleted run r_1\n"},
      {"Y", true, false, true, "Delete run r_1? [y/N]: ✓ Deleted run r_1\n"},
      {"", true, false, false, "Delete run r_1? [y/N]: Aborted.\n"},
      {"yep\n", true, false, false, "Delete run r_1? [y/N]: Aborted.\n"},
      {"n\n", true, false, false, "Delete run r_1? [y/N]: Aborted.\n"},
      {"", false, true, true, "✓ Deleted run r_1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    PromptFixture fixture(c.answer, c.tty);
    bool called = false;
    auto result = cli::deleteWithConfirm(korvel::Context::Background(), fixture.app, "run", "r_1", c.yes,
                                         [&](const korvel::Context&, const std::string& id) -> korvel::Result<void> {
                                           // The flag also depends on the id, so handing a wrong
                                           // id to the callback fails the deleting rows.
                                           called = id == "r_1";
                                           return {};
                                         });
    // Declining is a normal outcome: the aborted rows return success too.
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(called, c.deleted);
    EXPECT_EQ(fixture.err.str(), c.err);
  }
  // The input holds a yes on purpose, so the refusal can only come from the missing terminal and
  // not from the answer.
  PromptFixture no_terminal("y\n", false);
  auto refused = cli::deleteWithConfirm(korvel::Context::Background(), no_terminal.app, "webhook endpoint", "we_1",
                                        false, [](const korvel::Context&, const std::string&) -> korvel::Result<void> {
                                          // ADD_FAILURE records the failure without returning,
                                          // which suits a lambda that has to return a Result; a
                                          // fatal ASSERT needs a void function.
                                          ADD_FAILURE() << "deleted without confirmation";
                                          return {};
                                        });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "refusing to delete webhook endpoint without confirmation; pass --yes");
  EXPECT_EQ(no_terminal.err.str(), "");
}

}  // namespace
}  // namespace cli
