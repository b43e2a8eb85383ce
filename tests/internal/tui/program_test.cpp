/*
 * Runs the real program loop inside the test process, with a pipe as keyboard and a temporary file
 * as screen. The loop starts the command from Init, passes each message to Update and runs the
 * command that Update returns. RecordingModel logs the messages as short strings, and its on_seen
 * hook lets a test answer one with a command or with more typed input. After RunProgram returns,
 * the tests compare the log, the result and the bytes written.
 */
#include "internal/tui/program.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

namespace tui {
namespace {

// The payload of the tests' own commands; Update recognises it by its exact type.
struct Note {
  std::string text;
};

// Records what it receives; quits when `quit_on` is recorded.
class RecordingModel : public Model {
 public:
  Cmd init;
  // Compared with the whole entry, prefix included, so a key is given as "key:q".
  std::string quit_on;
  std::vector<std::string> seen;
  std::function<Cmd(const std::string&)> on_seen;

  Cmd Init() override { return init; }
  // The pointer form of any_cast gives null for another type instead of throwing, so the chain
  // simply falls through to the first type that matches.
  Cmd Update(const Msg& msg) override {
    std::string entry;
    if (auto* note = std::any_cast<Note>(&msg)) entry = note->text;
    else if (auto* key = std::any_cast<KeyMsg>(&msg)) entry = "key:" + key->String();
    else if (auto* paste = std::any_cast<PasteMsg>(&msg)) entry = "paste:" + paste->text;
    else if (auto* mouse = std::any_cast<MouseMsg>(&msg)) entry = "mouse:" + std::to_string(mouse->y);
    else if (std::any_cast<WindowSizeMsg>(&msg)) entry = "size";
    else entry = "other";
    seen.push_back(entry);
    // Calling an empty std::function would throw, so an unset hook stands for no command.
    Cmd next = on_seen ? on_seen(entry) : Cmd();
    // The hook's command goes in together with the quit. It may be empty, since Batch leaves empty
    // commands out.
    if (entry == quit_on) return Cmd::Batch({next, Cmd::Quit()});
    return next;
  }
  // Showing the latest entry makes a handled message visible in the output, where a test can
  // search for it.
  std::string View() override { return seen.empty() ? "start" : seen.back(); }
};

// The text is captured by value because the callback runs after Send has returned.
Cmd Send(std::string text) {
  return Cmd::Background([text](const korvel::Context&) { return Msg(Note{text}); });
}

// A pipe for input and a file for output; both closed at the end.
struct Streams {
  // -1 marks a descriptor that was never opened, which the destructor skips.
  int input_read = -1, input_write = -1;
  int output = -1;
  Streams() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    input_read = fds[0];
    input_write = fds[1];
    FILE* file = std::tmpfile();
    // The duplicate keeps the temporary file open after fclose has released the FILE and its own
    // descriptor.
    output = dup(fileno(file));
    std::fclose(file);
  }
  ~Streams() {
    for (int fd : {input_read, input_write, output}) {
      if (fd >= 0) close(fd);
    }
  }
  // The descriptors are only lent: Streams closes them, so it must outlive the run.
  ProgramOptions Options() const {
    ProgramOptions options;
    options.input_fd = input_read;
    options.output_fd = output;
    return options;
  }
  // The pipe buffers the bytes, so input can be typed before the loop starts reading. A short
  // write counts as a failure.
  void Type(std::string_view bytes) const {
    ASSERT_EQ(write(input_write, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Written() const {
    std::string out;
    char buffer[4096];
    // Writing leaves the file offset at the end, so it has to go back to the start before reading.
    // This moves the descriptor's own offset, so call it once the run is over.
    lseek(output, 0, SEEK_SET);
    for (ssize_t count; (count = read(output, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(count));
    return out;
  }
};

TEST(ProgramTest, BackgroundCommandReportsBackAndTheTerminalIsGivenBack) {
  Streams streams;
  RecordingModel model;
  model.init = Send("done");
  model.quit_on = "done";
  auto result = RunProgram(korvel::Context::Background(), model, streams.Options());
  ASSERT_TRUE(result) << result.error().Message();
  // No "size" entry is expected, because the output is a file and not a terminal.
  EXPECT_EQ(model.seen, std::vector<std::string>{"done"});
  std::string written = streams.Written();
  const std::string enable = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l\x1b[?1002h\x1b[?1006h\x1b[?2004h";
  // Modes are switched off in the reverse order of switching on, with the alternate screen left
  // last. The attribute reset before it keeps a style from carrying over.
  const std::string disable = "\x1b[?2004l\x1b[?1006l\x1b[?1002l\x1b[0m\x1b[?25h\x1b[?1049l";
  EXPECT_TRUE(written.starts_with(enable)) << testing::PrintToString(written);
  EXPECT_TRUE(written.ends_with(disable)) << testing::PrintToString(written);
  // "start" is the view while nothing has been recorded, so finding it shows that a frame was
  // drawn before the first message.
  EXPECT_NE(written.find("\x1b[1;1Hstart"), std::string::npos);
  EXPECT_NE(written.find("\x1b[1;1Hdone"), std::string::npos);
}

TEST(ProgramTest, InputReachesTheModelAsMessages) {
  Streams streams;
  RecordingModel model;
  model.quit_on = "key:q";
  // One write holds several kinds of input, so the loop must split it and deliver the parts in
  // order. Row 7 in the mouse report becomes y 6.
  streams.Type("a\x1b[A\x1b[200~pasted\x1b[201~\x1b[<0;3;7M\x03");
  // A lone ESC becomes the escape key once the timeout has passed; then "q" ends the loop.
  model.on_seen = [&](const std::string& entry) {
    if (entry == "key:ctrl+c") streams.Type("\x1b");
    // Typed only after the escape key has been reported. Sent straight after the ESC byte, "q"
    // would make it alt+q.
    if (entry == "key:esc") streams.Type("q");
    return Cmd();
  };
  auto result = RunProgram(korvel::Context::Background(), model, streams.Options());
  ASSERT_TRUE(result) << result.error().Message();
  EXPECT_EQ(model.seen,
            (std::vector<std::string>{"key:a", "key:up", "paste:pasted", "mouse:6", "key:ctrl+c", "key:esc", "key:q"}));
}

TEST(ProgramTest, TimersFireInTheOrderOfTheirTimes) {
  Streams streams;
  RecordingModel model;
  auto note = [](std::string text) { return [text] { return Msg(Note{text}); }; };
  // The later timer is listed first, so delivery in list order would fail the test.
  model.init = Cmd::Batch({Cmd::After(std::chrono::milliseconds(40), note("late")),
                           Cmd::After(std::chrono::milliseconds(0), note("early"))});
  model.quit_on = "late";
  auto result = RunProgram(korvel::Context::Background(), model, streams.Options());
  ASSERT_TRUE(result) << result.error().Message();
  EXPECT_EQ(model.seen, (std::vector<std::string>{"early", "late"}));
}

// Follows a chain in which each message causes the next: "first" comes from a background command
// and returns a zero-delay timer, its "second" is handled in turn, and only then is Quit returned.
TEST(ProgramTest, MessagesQueuedBeforeQuitAreHandled) {
  Streams streams;
  RecordingModel model;
  model.on_seen = [](const std::string& entry) {
    if (entry == "first")
      return Cmd::Batch({Cmd::After(std::chrono::milliseconds(0), [] { return Msg(Note{"second"}); })});
    if (entry == "second") return Cmd::Quit();
    return Cmd();
  };
  model.init = Send("first");
  auto result = RunProgram(korvel::Context::Background(), model, streams.Options());
  ASSERT_TRUE(result);
  EXPECT_EQ(model.seen, (std::vector<std::string>{"first", "second"}));
}

TEST(ProgramTest, EndedContextKillsTheLoopAndCancelsBackgroundWork) {
  Streams streams;
  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  // Atomic because the background worker writes these flags while other threads read them.
  std::atomic<bool> work_started = false;
  std::atomic<bool> work_saw_cancel = false;
  RecordingModel model;
  model.init = Cmd::Batch({
      Cmd::Background([&](const korvel::Context& loop_context) {
        work_started = true;
        // Blocks until the loop's context ends.
        loop_context.SleepFor(std::chrono::hours(1));
        // SleepFor was asked for an hour, so getting here with the context done means that the
        // cancellation woke it.
        work_saw_cancel = loop_context.Done();
        return Msg(Note{"never handled"});
      }),
      Cmd::After(std::chrono::hours(1), [] { return Msg(Note{"never fired"}); }),
  });
  // Types "g" only once the worker is running. Otherwise the context could be cancelled before the
  // work began, and there would be nothing to observe.
  std::thread kicker([&] {
    while (!work_started) std::this_thread::yield();
    streams.Type("g");
  });
  // A structured binding cannot be captured directly everywhere, so the init-capture makes an
  // ordinary copy of it.
  model.on_seen = [&, cancel = cancel](const std::string& entry) {
    if (entry == "key:g") cancel();
    return Cmd();
  };
  auto result = RunProgram(context, model, streams.Options());
  // Joined before the first ASSERT, which may leave the function; destroying a joinable
  // std::thread ends the process.
  kicker.join();
  ASSERT_FALSE(result);
  EXPECT_TRUE(IsKilled(result.error()));
  EXPECT_EQ(result.error().Message(), "program was killed");
  // The worker was joined before Run returned.
  EXPECT_TRUE(work_saw_cancel);
  EXPECT_TRUE(streams.Written().ends_with("\x1b[?1049l"));
}

TEST(ProgramTest, ContextEndedBeforeTheStart) {
  Streams streams;
  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  cancel();
  RecordingModel model;
  auto result = RunProgram(context, model, streams.Options());
  ASSERT_FALSE(result);
  EXPECT_TRUE(IsKilled(result.error()));
  // An ordinary error must not pass as a kill, so callers can tell the two apart.
  EXPECT_FALSE(IsKilled(korvel::Error("other")));
}

TEST(ProgramTest, FailedOutputEndsTheLoopWithAnError) {
  Streams streams;
  RecordingModel model;
  ProgramOptions options = streams.Options();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no reader left, a write to the pipe fails with EPIPE, which stands in for a terminal that
  // has gone away.
  close(fds[0]);
  options.output_fd = fds[1];
  // By default SIGPIPE would end the test process before write could return its error. The setting
  // is process-wide and stays in force after this test.
  signal(SIGPIPE, SIG_IGN);
  auto result = RunProgram(korvel::Context::Background(), model, options);
  close(fds[1]);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Message().starts_with("write output: ")) << result.error().Message();
}

// Batch reduces its list: nothing left gives an empty command, a single one is returned as itself
// without a wrapper, and only two or more make a Batch.
TEST(CmdTest, BatchLeavesOutEmptyCommands) {
  EXPECT_FALSE(Cmd::Batch({}));
  EXPECT_FALSE(Cmd::Batch({Cmd(), Cmd()}));
  Cmd quit = Cmd::Quit();
  EXPECT_EQ(Cmd::Batch({Cmd(), quit}).kind(), Cmd::Kind::Quit);
  Cmd both = Cmd::Batch({quit, Cmd::After(std::chrono::milliseconds(5), [] { return Msg(); })});
  EXPECT_EQ(both.kind(), Cmd::Kind::Batch);
  EXPECT_EQ(both.children().size(), 2u);
}

}  // namespace
}  // namespace tui
