// The runtime on a real pseudo-terminal: what it writes to take the terminal
// and give it back, and the terminal's settings after every way out.

#include <signal.h>

#include <gtest/gtest.h>

#include "tests/support/pty_session.hpp"

namespace {

// The bytes and their order must match what the runtime writes: alternate screen, home, clear,
// hidden cursor, mouse reports, bracketed paste. A mode added here needs its counterpart in
// kDisable.
const std::string kEnable = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l\x1b[?1002h\x1b[?1006h\x1b[?2004h";
const std::string kDisable = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[0m\x1b[?25h\x1b[?1049l";

// KORVEL_TUI_PROBE has to be defined as a string when this is compiled.
std::string ProbePath() { return std::string(KORVEL_TUI_PROBE); }

// Starts the probe and waits until it has drawn its first frames.
void Started(testsupport::PtySession& session) {
  ASSERT_TRUE(session.WaitFor(kEnable)) << testing::PrintToString(session.Output());
  // Waiting for the startup message as well means that the probe is already handling messages
  // before a test sends anything. A failed ASSERT leaves only this helper, not the calling test.
  ASSERT_TRUE(session.WaitFor("last done:started")) << testing::PrintToString(session.Output());
  // Raw mode while it runs: no echo, no line editing, no signals from keys.
  termios running = session.Settings();
  // With ISIG off, ctrl+c arrives as byte 3 instead of raising SIGINT, which the ctrl+c test
  // depends on.
  EXPECT_EQ(running.c_lflag & (ECHO | ICANON | ISIG), 0u);
}

// Each step waits for its effect on the screen before the next one is sent, which keeps the order
// of the log at the end fixed.
TEST(TerminalTest, NormalEndRestoresTheTerminal) {
  testsupport::PtySession session({ProbePath()}, 80, 24);
  Started(session);
  session.Write("a");
  ASSERT_TRUE(session.WaitFor("last key:a"));
  session.Write("\x1b[200~pasted\x1b[201~");
  ASSERT_TRUE(session.WaitFor("last paste:pasted"));
  session.Write("\x1b[<0;5;3M");
  ASSERT_TRUE(session.WaitFor("last mouse:4,2"));
  session.Write("b");
  // Waits for the background result rather than for "key:b", so that the resize cannot overtake it
  // in the log.
  ASSERT_TRUE(session.WaitFor("last done:background"));
  session.Resize(100, 30);
  ASSERT_TRUE(session.WaitFor("last size:100x30"));
  session.Write("\x1b");
  // "q" must wait until the escape key has been reported, or the two bytes would be read together
  // as alt+q.
  ASSERT_TRUE(session.WaitFor("last key:esc"));
  session.Write("q");
  EXPECT_EQ(session.Wait(), 0) << session.ErrorOutput();
  EXPECT_TRUE(session.Output().ends_with(kDisable)) << testing::PrintToString(session.Output());
  EXPECT_TRUE(testsupport::SameTerminalSettings(session.Settings(), session.InitialSettings()));
  // The probe logs its messages to standard error, apart from the screen output, so the whole
  // sequence can be compared exactly.
  EXPECT_EQ(session.ErrorOutput(),
            "size:80x24\ndone:started\nkey:a\npaste:pasted\nmouse:4,2\nkey:b\ndone:background\nsize:100x30\n"
            "key:esc\nkey:q\n");
}

// Here the key is an ordinary message and the exit status is 0, whereas a real SIGINT ends in 130.
TEST(TerminalTest, CtrlCIsAKeyThatEndsTheProgram) {
  testsupport::PtySession session({ProbePath()}, 80, 24);
  Started(session);
  session.Write("\x03");
  EXPECT_EQ(session.Wait(), 0) << session.ErrorOutput();
  EXPECT_TRUE(session.Output().ends_with(kDisable)) << testing::PrintToString(session.Output());
  EXPECT_TRUE(testsupport::SameTerminalSettings(session.Settings(), session.InitialSettings()));
  EXPECT_TRUE(session.ErrorOutput().ends_with("key:ctrl+c\n")) << session.ErrorOutput();
}

TEST(TerminalTest, ShutdownSignalsRestoreTheTerminal) {
  // Each signal ends its process, so each gets a new session.
  for (int signal_number : {SIGTERM, SIGINT}) {
    testsupport::PtySession session({ProbePath()}, 80, 24);
    Started(session);
    session.Signal(signal_number);
    // The status is 130 for both signals; it does not follow the signal number.
    EXPECT_EQ(session.Wait(), 130) << signal_number << " " << session.ErrorOutput();
    // A killed program must still give back the screen and the settings, just as after a normal
    // end.
    EXPECT_TRUE(session.Output().ends_with(kDisable)) << testing::PrintToString(session.Output());
    EXPECT_TRUE(testsupport::SameTerminalSettings(session.Settings(), session.InitialSettings())) << signal_number;
    EXPECT_TRUE(session.ErrorOutput().ends_with("error: program was killed\n")) << session.ErrorOutput();
  }
}

}  // namespace
