// JSON sources, list files and body files given as a FIFO: the real binary
// waits for a writer only while its context runs, so Ctrl-C and SIGTERM end
// the wait, and a writer that comes delivers every byte. JSON flag values
// that cannot be sent as written are refused before any request.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"
#include "tests/support/run_korvel.hpp"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;

// These tests run the real command with input it has to read from a FIFO, a file or the flag's own
// text, then compare exit status and output exactly. MakeFifo gives the two FIFO tests a fresh
// pipe in the work folder. One of them sends a signal while no data comes, the other feeds the
// pipe from a second thread and lets a signature check prove that nothing was lost. The JSON test
// needs no pipe: it walks a table of bad values and checks the service's request log after each
// run.
class FifoInputTest : public testsupport::CommandTest {
 protected:
  std::string MakeFifo() {
    std::string path = Work("input.fifo");
    // A test may call this many times with the same path, and mkfifo fails if the name exists. On
    // the first call there is nothing to remove, and that failure is ignored.
    unlink(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
};

// Nine commands run under two signals, 18 runs in all, each with its own new FIFO.
TEST_F(FifoInputTest, ASignalEndsTheWaitForAWriter) {
  // Stands for the path in the table, since the FIFO is made anew for each run. Only an argument
  // equal to the whole marker is replaced.
  const std::string kFifo = "@FIFO@";
  const std::vector<std::vector<std::string>> commands = {
      {"extract", "file_1", "--config", kFifo},
      {"extract", "file_1", "--using", "ex_1", "--patch", kFifo},
      {"parse", "file_1", "--advanced-options", kFifo},
      {"edit", "file_1", "--instructions", "fill it", "--schema", kFifo},
      {"run", "file_1", "--using", "workflow_1", "--outputs", kFifo},
      {"extractors", "create", "--from-file", kFifo},
      {"runs", "update", "workflow_run_1", "--from-file", kFifo},
      {"extract", "batch", "--using", "ex_1", "--files-from", kFifo},
      {"webhooks", "verify", "--secret", "s", "--signature", "x", "--timestamp", "1", "--max-age", "0", "--body-file",
       kFifo},
  };
  for (int signal_number : {SIGINT, SIGTERM}) {
    // Taken by value: the loop below overwrites the marker, and the second signal's pass needs it
    // intact.
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(::testing::PrintToString(args) + " signal " + std::to_string(signal_number));
      const std::string fifo = MakeFifo();
      for (std::string& arg : args) {
        if (arg == kFifo) arg = fifo;
      }
      // This test writes nothing to the FIFO, so the command never gets a body to work on and has
      // to end through the signal.
      RunResult result = Run({.args = args, .signal_when_open = fifo, .signal_number = signal_number});
      // Both signals must give 130, which is 128 + 2, the shell's number for SIGINT. By that
      // convention SIGTERM would be 143, so the status does not tell which one came.
      EXPECT_EQ(result.status, 130) << result.err;
      EXPECT_EQ(result.err, "Cancelled.\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

// The signature covers the whole body, so a byte lost, added or changed on the way through the
// FIFO makes the check fail.
TEST_F(FifoInputTest, AWriterThatComesDeliversTheWholeBody) {
  const std::string fifo = MakeFifo();
  // More than one pipe's worth, so the reader waits for data more than once.
  const std::string body = "{\"data\":\"" + std::string(300000, 'x') + "\"}";
  const std::string secret = "whsec_test";
  const std::string timestamp = "1700000000";
  // The signature is made over the version, the timestamp and the body joined by colons, here
  // "v0:1700000000:" and then the 300011 bytes of the body.
  const std::string signed_text = "v0:" + timestamp + ":" + body;
  // SHA-256 gives 32 bytes, so the buffer fits exactly and length becomes 32; the hex text is then
  // 64 characters.
  unsigned char digest[32];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size(), digest, &length);
  const std::string signature = testsupport::LowerHex(digest, length);

  // Run blocks until the command ends, so the writing needs its own thread, started first. It
  // holds references to this function's locals and must be joined before they go.
  std::thread writer([&] {
    // Opening for writing waits until korvel has the FIFO open for reading.
    int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t written = 0;
    // A write to a pipe may take only part of what is offered, so each pass goes on from the bytes
    // already written.
    while (written < body.size()) {
      ssize_t count = write(fd, body.data() + written, body.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    // Closing the only writing end here gives the reader its end of file; until then it would go
    // on waiting for more.
    close(fd);
  });
  RunResult result = Run({.args = {"webhooks", "verify", "--secret", secret, "--signature", signature, "--timestamp",
                                   timestamp, "--max-age", "0", "--body-file", fifo}});
  writer.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "✓ signature valid\n");
}

using JSONFlagTest = testsupport::CommandTest;

TEST_F(JSONFlagTest, AValueThatCannotBeSentAsWrittenIsRefusedBeforeAnyRequest) {
  // Every JSON flag is decoded before it is sent: a lone surrogate escape or
  // invalid UTF-8 would go out as U+FFFD, a body of null as an empty request.
  testsupport::WriteFile(Work("null.json"), "null\n");
  // The misspelt literal starts at column 24 of the third line, which checks that lines are
  // counted and that columns start again on each.
  testsupport::WriteFile(Work("body.json"), "{\n  \"name\": \"x\",\n  \"config\": {\"schema\": tru}\n}\n");
  // In UTF-8 the byte E9 opens a three-byte sequence, but a quote follows it, so the text is
  // invalid at that byte, column 18.
  testsupport::WriteFile(Work("latin1.json"), "{\"chunking\": \"caf\xe9\"}");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"extractors", "create", "--from-file", R"({"name":"x\udc00","config":{}})", "-o", "id"},
       "Error: --from-file: invalid JSON: lone surrogate \\udc00 at line 1, column 11\n"},
      {{"extractors", "update", "ex_1", "--from-file", R"({"name":"x\udc00"})", "--name", "y"},
       "Error: --from-file: invalid JSON: lone surrogate \\udc00 at line 1, column 11\n"},
      {{"workflows", "versions", "create", "workflow_1", "--from-file", R"({"name":"\ud800x"})"},
       "Error: --from-file: invalid JSON: lone surrogate \\ud800 at line 1, column 10\n"},
      {{"extract", "file_1", "--config", R"({"schema":{"description":"\udc00"}})"},
       "Error: --config: invalid JSON: lone surrogate \\udc00 at line 1, column 27\n"},
      {{"extract", "file_1", "--using", "ex_1", "--patch", R"({"schema":{"description":"\udc00"}})"},
       "Error: --patch: invalid JSON: lone surrogate \\udc00 at line 1, column 27\n"},
      {{"run", "file_1", "--using", "workflow_1", "--outputs", R"([{"processorId":"ex_1","output":{"a":"\ud800"}}])"},
       "Error: --outputs: invalid JSON: lone surrogate \\ud800 at line 1, column 39\n"},
      {{"parse", "file_1", "--advanced-options", Work("latin1.json")},
       "Error: --advanced-options: invalid JSON: invalid UTF-8 at line 1, column 18\n"},
      // A body read into a request record is an object.
      {{"evaluations", "items", "update", "evs_1", "esi_1", "--from-file", Work("null.json")},
       "Error: decode body: expected a JSON object, got null\n"},
      {{"evaluations", "items", "create", "evs_1", "--from-file", Work("null.json")},
       "Error: decode body: expected a JSON object, got null\n"},
      {{"evaluations", "runs", "create", "evs_1", "--from-file", Work("null.json")},
       "Error: --from-file: expected a JSON object, got null\n"},
      {{"runs", "update", "workflow_run_1", "--from-file", Work("null.json")},
       "Error: --from-file: expected a JSON object, got null\n"},
      {{"extractors", "create", "--from-file", Work("null.json")},
       "Error: decode body: expected a JSON object, got null\n"},
      // Syntax errors say where and what was expected, once.
      {{"extractors", "create", "--from-file", R"({"name": "x", })"},
       "Error: --from-file: invalid JSON: syntax error at line 1, column 15: expected a member name\n"},
      {{"extractors", "create", "--from-file", Work("body.json")},
       "Error: --from-file: invalid JSON: syntax error at line 3, column 24: expected true, false or null\n"},
      {{"edit", "file_1", "--instructions", "fill it", "--schema", R"({"type":)"},
       "Error: --schema: invalid JSON: syntax error at line 1, column 9: expected a value, found the end of the "
       "text\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The cases share one service, so a request logged by an earlier case would otherwise count
    // against this one.
    service_->ClearRequestLog();
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The whole of standard error is compared, so a message printed twice or with an extra prefix
    // fails too.
    EXPECT_EQ(result.err, c.err);
    // The status and message alone would also fit a refusal that came after a request; the empty
    // log rules that out.
    EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
  }
}

}  // namespace
