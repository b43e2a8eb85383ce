// JSON sources, list files and body files given as a FIFO: the real binary
// waits for a writer only while its context runs, so Ctrl-C and SIGTERM end
// the wait, and a writer that comes delivers every byte.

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
#include "tests/support/run_korvel.hpp"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;

class FifoInputTest : public testsupport::CommandTest {
 protected:
  std::string MakeFifo() {
    std::string path = Work("input.fifo");
    unlink(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
};

TEST_F(FifoInputTest, ASignalEndsTheWaitForAWriter) {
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
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(::testing::PrintToString(args) + " signal " + std::to_string(signal_number));
      const std::string fifo = MakeFifo();
      for (std::string& arg : args) {
        if (arg == kFifo) arg = fifo;
      }
      RunResult result = Run({.args = args, .signal_when_open = fifo, .signal_number = signal_number});
      EXPECT_EQ(result.status, 130) << result.err;
      EXPECT_EQ(result.err, "Cancelled.\n");
      EXPECT_EQ(result.out, "");
    }
  }
}

TEST_F(FifoInputTest, AWriterThatComesDeliversTheWholeBody) {
  const std::string fifo = MakeFifo();
  // More than one pipe's worth, so the reader waits for data more than once.
  const std::string body = "{\"data\":\"" + std::string(300000, 'x') + "\"}";
  const std::string secret = "whsec_test";
  const std::string timestamp = "1700000000";
  const std::string signed_text = "v0:" + timestamp + ":" + body;
  unsigned char digest[32];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size(), digest, &length);
  const std::string signature = testsupport::LowerHex(digest, length);

  std::thread writer([&] {
    // Opening for writing waits until korvel has the FIFO open for reading.
    int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < body.size()) {
      ssize_t count = write(fd, body.data() + written, body.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    close(fd);
  });
  RunResult result = Run({.args = {"webhooks", "verify", "--secret", secret, "--signature", signature, "--timestamp",
                                   timestamp, "--max-age", "0", "--body-file", fifo}});
  writer.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "✓ signature valid\n");
}

}  // namespace
