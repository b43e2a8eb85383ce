// The confirmation before a deletion, and standard input read to its end.

#include "internal/cli/inputs.hpp"

#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace cli {
namespace {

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
                                           called = id == "r_1";
                                           return {};
                                         });
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(called, c.deleted);
    EXPECT_EQ(fixture.err.str(), c.err);
  }
  PromptFixture no_terminal("y\n", false);
  auto refused = cli::deleteWithConfirm(korvel::Context::Background(), no_terminal.app, "webhook endpoint", "we_1",
                                        false, [](const korvel::Context&, const std::string&) -> korvel::Result<void> {
                                          ADD_FAILURE() << "deleted without confirmation";
                                          return {};
                                        });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "refusing to delete webhook endpoint without confirmation; pass --yes");
  EXPECT_EQ(no_terminal.err.str(), "");
}

// A pipe whose writer stays open never ends: the read returns once it is
// closed, and a cancelled context ends a read that would wait forever.
TEST(ReadToEndTest, ReadsToTheEndOrStopsWithTheContext) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string sent(200000, 'x');
  sent += "\nlast line\n";
  std::string half = sent.substr(0, 30000);
  ASSERT_EQ(write(ends[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));

  auto [cancelled, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  cancel();
  auto stopped = readToEnd(cancelled, ends[0]);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().Is(korvel::ErrorKind::Canceled));

  std::thread writer([&] {
    std::string rest = sent.substr(30000);
    EXPECT_EQ(write(ends[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(ends[1]);
  });
  auto read = readToEnd(korvel::Context::Background(), ends[0]);
  writer.join();
  close(ends[0]);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  // What the cancelled read left unread is still there: nothing was lost.
  EXPECT_EQ(*read, sent);
}

}  // namespace
}  // namespace cli
