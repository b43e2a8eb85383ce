// The input of an action with its upload against the local service, and
// standard input read to its end.

#include "internal/cli/inputs.hpp"

#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/korvelx/client.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/local_service_json.hpp"
#include "tests/support/run_korvel.hpp"

namespace cli {
namespace {

using nlohmann::json;
using testsupport::TempDir;
using testsupport::WriteFile;

// Gives each test its own service, client, temporary directory and an app whose output lands in
// string streams. `app_` holds pointers to `out_` and `err_`, so the streams must stay declared
// before it: members are destroyed in reverse order.
class UploadTest : public ::testing::Test {
 protected:
  UploadTest() {
    app_.IO.Out = &out_;
    app_.IO.ErrOut = &err_;
    korvelx::ClientOptions options;
    options.APIKey = service_.ApiKey();
    options.BaseURL = service_.BaseUrl();
    // A limit far below what the scripted upload takes: uploads must not obey it.
    options.HTTPTimeout = std::chrono::milliseconds(100);
    client_ = *korvelx::NewClient(options);
  }
  testsupport::LocalService service_;
  std::ostringstream out_, err_;
  cli::App app_;
  // Optional because the client can be built only in the constructor body, once the service's key
  // and address have been put into the options.
  std::optional<korvel::client::Client> client_;
  TempDir dir_;
};

TEST_F(UploadTest, LocalPathsAreUploadedWithProgressLines) {
  std::string path = dir_.path() + "/scan.PNG";
  WriteFile(path, "png bytes");
  // The reply is held back for 600 ms, six times the client's 100 ms limit, so an upload that
  // obeyed the limit would fail here.
  service_.Script("POST", "/files/upload", R"([{"status": 200, "delayMs": 600, "body": {"object": "file",
      "id": "file_up", "name": "scan.PNG", "metadata": null, "createdAt": "2026-01-01T00:00:00Z",
      "updatedAt": "2026-01-01T00:00:00Z"}}])");
  auto ref = cli::uploadOrResolveWith(korvel::Context::Background(), app_, *client_, path, "");
  ASSERT_TRUE(ref) << ref.error().Message();
  EXPECT_EQ(ref->ID, "file_up");
  EXPECT_EQ(err_.str(), "Uploading " + path + "...\nUploaded as file_up\n");
  // The file ends in upper-case `.PNG`, so finding `image/png` in the logged request shows that
  // the type is worked out without regard to case.
  json upload = testsupport::WaitForRequestsJson(service_, "POST", "/files/upload").back();
  EXPECT_NE(upload.dump().find("image/png"), std::string::npos) << upload.dump();
}

// Also fixes which refusal wins when several apply: a path given with both inline text and a
// password is refused for the text conflict, not for the password. Messages are compared by their
// start, so a case may list just the opening words.
TEST_F(UploadTest, RefusalsComeBeforeAnyUpload) {
  std::string path = dir_.path() + "/a.pdf";
  WriteFile(path, "%PDF");
  struct Case {
    std::string input, text, name, password;
    std::string message;
  };
  const Case cases[] = {
      {"-", "", "", "", "stdin (-) is not supported; save the input to a file first"},
      {path, "", "", "pw",
       "--password is only honored for URL inputs; the API has no way to attach a password to "
       "uploaded files or file IDs (decrypt the PDF locally first if you need to upload)"},
      {"file_1", "", "", "pw", "--password is only honored for URL inputs"},
      {path, "inline", "", "pw", "provide either an input argument or --text, not both"},
      {"", "inline", "", "pw", "--password does not apply to --text inputs"},
      {"", "", "", "", "provide an input (a file path, file_xxx ID, or https:// URL) or use --text"},
      {"file_1", "", "n.pdf", "", "--name applies only to URL or --text inputs"},
      // Refused before the upload: a misplaced --name leaves no stored file behind.
      {path, "", "n.pdf", "", "--name applies only to URL or --text inputs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto ref =
        cli::resolveInputOrText(korvel::Context::Background(), app_, *client_, c.input, c.text, c.name, c.password);
    ASSERT_FALSE(ref);
    EXPECT_TRUE(ref.error().Message().starts_with(c.message)) << ref.error().Message();
  }
  EXPECT_TRUE(testsupport::RequestLogJson(service_).empty());

  // The flags refused above are accepted where they apply: a URL takes both a name and a password,
  // which travels in the settings, and inline text takes a name.
  auto url =
      cli::resolveInputOrText(korvel::Context::Background(), app_, *client_, "https://x/a.pdf", "", "n.pdf", "pw");
  ASSERT_TRUE(url) << url.error().Message();
  EXPECT_EQ(url->Name, "n.pdf");
  ASSERT_TRUE(url->Settings);
  EXPECT_EQ(url->Settings->Password, "pw");
  auto text = cli::resolveInputOrText(korvel::Context::Background(), app_, *client_, "", "inline", "t.txt", "");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text, "inline");
  EXPECT_EQ(text->Name, "t.txt");
}

// A pipe whose writer stays open never ends: the read returns once it is
// closed, and a cancelled context ends a read that would wait forever.
TEST(ReadToEndTest, ReadsToTheEndOrStopsWithTheContext) {
  // `ends[0]` is the reading end and `ends[1]` the writing end; the test closes both itself.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Together with the last line this makes 200,011 bytes, more than the 65,536 a Linux pipe holds
  // by default, so the reader has to loop. The first 30,000 fit without a reader, which lets the
  // main thread write them before anyone reads.
  std::string sent(200000, 'x');
  sent += "\nlast line\n";
  std::string half = sent.substr(0, 30000);
  ASSERT_EQ(write(ends[1], half.data(), half.size()), static_cast<ssize_t>(half.size()));

  // Cancelled before the read starts, while bytes are already waiting: the cancellation must win
  // over available data and must not consume any of it.
  auto [cancelled, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  cancel();
  auto stopped = readToEnd(cancelled, ends[0]);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().Is(korvel::ErrorKind::Canceled));

  // The remaining 170,011 bytes would block the writer until someone drains the pipe, so they need
  // a thread of their own. Closing the writing end is what gives the reader its end of input.
  std::thread writer([&] {
    std::string rest = sent.substr(30000);
    EXPECT_EQ(write(ends[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(ends[1]);
  });
  auto read = readToEnd(korvel::Context::Background(), ends[0]);
  // Join before closing the reading end, since a write to a pipe without a reader raises SIGPIPE.
  // It must also come before the assertion below: a failed one returns at once, and destroying a
  // thread that is still joinable terminates the program.
  writer.join();
  close(ends[0]);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  // What the cancelled read left unread is still there: nothing was lost.
  EXPECT_EQ(*read, sent);
}

}  // namespace
}  // namespace cli
