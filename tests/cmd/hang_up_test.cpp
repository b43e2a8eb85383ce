// A hang-up (the terminal closed) ends the real binary's work as a terminate
// does: temporary files go, closing notes are written where standard error
// can still take them, and the exit status is 130. A hang-up ignored from the
// start (nohup) stays ignored.

#include <csignal>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"
#include "tests/support/pty_session.hpp"

namespace {

using nlohmann::json;
using testsupport::RunResult;

class HangUpTest : public testsupport::CommandTest {
 protected:
  // Whether the service's log shows a request of the method whose path starts so.
  static bool Logged(std::string_view method, std::string_view path_start) {
    for (const json& request : testsupport::RequestLogJson(*service_)) {
      if (request["method"] == method && request["path"].get<std::string>().starts_with(path_start)) return true;
    }
    return false;
  }
  // A stored file whose link sends its bytes slowly: a download of it is
  // under way for minutes.
  std::string SlowFile(int size = 50000000) {
    return AddFile({{"name", "slow.bin"}, {"download", "slow"}, {"size", size}})["id"];
  }
  // The path of the link the file's next fetch answers: one fetched here,
  // which the service then answers again, so that its request can be waited for.
  static std::string NextLinkPath(const std::string& id) {
    json record = json::parse(service_->Api("GET", "/files/" + id).body);
    service_->Script("GET", "/files/" + id, json::array({{{"status", 200}, {"body", record}}}).dump());
    std::string link = record["presignedUrl"];
    return link.substr(service_->BaseUrl().size());
  }
};

const std::string kStorage = "/_local/storage/";

// The terminal of the command closes mid-download, as its window does.
TEST_F(HangUpTest, AClosedTerminalEndsADownloadAndLeavesNoFile) {
  const std::string id = SlowFile();
  const std::string link = NextLinkPath(id);
  testsupport::PtySession session(
      {testsupport::KorvelPath(), "files", "download", id, "-O", Work("slow.bin")}, 80, 24,
      {{"HOME", home_.path()}, {"KORVEL_API_KEY", service_->ApiKey()}, {"KORVEL_BASE_URL", service_->BaseUrl()}});
  // The link's bytes are under way: the temporary file holds some of them.
  service_->WaitForRequests("GET", link);
  session.Hangup();
  EXPECT_EQ(session.Wait(), 130);
  EXPECT_EQ(session.ErrorOutput(), "Cancelled.\n");
  EXPECT_TRUE(Entries(work_.path()).empty());
}

// A hang-up sent while each command's request is in flight, standard error a
// pipe: the same end, its closing note included.
TEST_F(HangUpTest, AHangUpEndsTheWorkAsATerminateDoes) {
  const std::string kUploadsMayBeStored =
      "note: uploads under way when the batch stopped may be stored; list them with 'korvel files list'\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string method, path_start;
    std::string err;
  };
  std::vector<std::string> batch = {"extract", "batch", "--using", "ex_1"};
  for (int i = 0; i < 4; ++i) {
    testsupport::WriteFile(Work("doc" + std::to_string(i) + ".pdf"), "%PDF " + std::to_string(i));
    batch.push_back("doc" + std::to_string(i) + ".pdf");
  }
  const Case cases[] = {
      {"a download", {"files", "download", "", "-O", "slow.bin"}, "GET", kStorage, "Cancelled.\n"},
      {"a download to a folder", {"download", "", "-d", "out"}, "GET", kStorage, "Cancelled.\n"},
      {"a batch's uploads", batch, "POST", "/files/upload", kUploadsMayBeStored + "Cancelled.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->Reset();
    service_->Uploads(R"({"delayMs": 60000})");
    std::vector<std::string> args = c.args;
    // The empty argument is the stored file's ID.
    for (std::string& arg : args) {
      if (arg.empty()) arg = SlowFile();
    }
    RunResult result =
        Run({.args = args, .signal_when = [&c] { return Logged(c.method, c.path_start); }, .signal_number = SIGHUP});
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(c.err)) << result.err;
    std::set<std::string> left = Entries(work_.path());
    std::erase_if(left, [](const std::string& name) { return name.starts_with("doc"); });
    // The folder a download makes for its target may stay; the partial file never does.
    if (left.contains("out")) {
      EXPECT_TRUE(Entries(Work("out")).empty());
    }
    left.erase("out");
    EXPECT_TRUE(left.empty()) << *left.begin();
    for (const json& request : RequestsOf("POST")) {
      EXPECT_NE(request["path"], "/extract_runs/batch") << request.dump();
    }
  }
}

// Under nohup the hang-up is ignored from the start, and the download ends as
// it would have.
TEST_F(HangUpTest, AHangUpIgnoredFromTheStartStaysIgnored) {
  constexpr int kSize = 300000;
  const std::string id = SlowFile(kSize);
  RunResult result = Run({.args = {"-c", "trap '' HUP; exec \"$0\" \"$@\"", testsupport::KorvelPath(), "files",
                                   "download", id, "-O", "slow.bin"},
                          .signal_when = [] { return Logged("GET", kStorage); },
                          .signal_number = SIGHUP,
                          .program = "/bin/sh"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "Wrote " + std::to_string(kSize) + " bytes to slow.bin\n");
  std::string bytes = testsupport::ReadFile(Work("slow.bin"));
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kSize));
  for (int i = 0; i < kSize; ++i) {
    ASSERT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]), i % 251) << "byte " << i;
  }
}

}  // namespace
