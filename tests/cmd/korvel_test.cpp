// The real korvel binary: exit statuses, streams, help pages, errors, config.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"
#include "tests/support/run_korvel.hpp"
#include "tests/support/tls_server.hpp"

namespace {

using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// The leading "\n\n" closes the last line of the page above and asks for one blank line, so a page
// passes only when the footer stands apart from the help text and nothing follows it. Topic pages
// leave it out: their test looks for "Learn more:" and expects not to find it.
const std::string kFooter =
    "\n\nLearn more:\n  korvel help auth     korvel help errors     korvel help lifecycle     korvel help output\n";
// Compared as a prefix of standard output. The "\n" belongs to the comparison, so the first line
// has to break exactly here, not merely begin with these words.
const std::string kRootFirstLine = "Use this CLI when working with the Korvel document AI platform: extracting\n";

// GoogleTest builds a new fixture for each test, so a config file that one test writes under home_
// is not there for the next. Runs within one test do share the folder, and several tests rely on
// that: they write the file once and start the binary more than once.
class KorvelTest : public ::testing::Test {
 protected:
  // The qualified name matters: a plain Run would find this member, which takes one argument, and
  // the call would not compile. Passing home_ keeps the runs of a test on the same home folder, so
  // a file at ConfigPath() is the one the binary reads.
  RunResult Run(RunOptions options) { return testsupport::Run(options, home_.path()); }
  // Where the binary looks while XDG_CONFIG_HOME is not set. The config command prints this same
  // path, so tests use it both to place the file and to build the expected output.
  std::string ConfigPath() const { return home_.path() + "/.config/korvel/config.json"; }
  TempDir home_;
};

// The size check has to come first: with a text of 2 characters and a suffix of 3, the unsigned
// difference would wrap to a huge offset and compare would throw std::out_of_range. An empty
// suffix matches any text.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Unknown words at the root are no error: they lead to the root help with status 0 and an empty
// standard error. Unknown flags, and extra words after a command such as config, fail instead, as
// ParserErrorsAreOneErrorLineAndExitOne shows.
TEST_F(KorvelTest, RootAndGroupsPrintTheirHelpAndSucceed) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{}, kRootFirstLine},
      {{"no-such-command"}, kRootFirstLine},
      {{"no-such-command", "more", "words"}, kRootFirstLine},
      {{"--help"}, kRootFirstLine},
      {{"-h"}, kRootFirstLine},
      {{"help"}, kRootFirstLine},
      {{"help", "no-such-command"}, kRootFirstLine},
      {{"completion"}, "Generate the autocompletion script for korvel for the specified shell.\n"},
      {{"completion", "powershell"}, "Generate the autocompletion script for korvel for the specified shell.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // substr from position 0 cuts to what is there, so an output shorter than the expected line
    // fails the comparison and does not throw.
    EXPECT_EQ(result.out.substr(0, c.first_line.size()), c.first_line);
    EXPECT_TRUE(EndsWith(result.out, kFooter)) << result.out;
  }
}

TEST_F(KorvelTest, RootHelpListsGroupsInOrderWithUngroupedCommandsLast) {
  RunResult result = Run({.args = {}});
  // One unbroken text, so it fixes the order of the groups, the order within them, the blank lines
  // between them and the column of the descriptions. Names are padded to 11 characters, the length
  // of "classifiers" and "evaluations", and one blank follows. A longer command name would move
  // the descriptions and change each of these rows.
  const std::string expected =
      "Usage:\n"
      "  korvel [command]\n"
      "\n"
      "Actions:\n"
      "  classify    Classify a document into a configured category\n"
      "  edit        Fill a PDF form using a schema with values\n"
      "  extract     Run extraction on a document\n"
      "  parse       Parse a document into structured text\n"
      "  run         Start a workflow run on a document\n"
      "  split       Split a multi-document PDF into segments\n"
      "\n"
      "Inspection:\n"
      "  batches     Inspect and follow batch runs\n"
      "  download    Download file artifacts produced by a run, or fetch a file by ID\n"
      "  files       Manage uploaded files\n"
      "  runs        Inspect and follow runs across all processor types\n"
      "\n"
      "Resources:\n"
      "  classifiers List, inspect, and manage classifiers\n"
      "  evaluations Manage evaluation sets and items\n"
      "  extractors  List, inspect, and manage extractors\n"
      "  splitters   List, inspect, and manage splitters\n"
      "  webhooks    Manage webhook endpoints, subscriptions, and verify signatures\n"
      "  workflows   List, inspect, and manage workflows\n"
      "\n"
      "Agent surface:\n"
      "  skill       Print a SKILL.md describing this CLI to stdout\n"
      "\n"
      "Help topics:\n"
      "  auth        Authentication: env vars, regions, workspace, API version\n"
      "  errors      Error envelope, request_id, retry/backoff, common codes\n"
      "  lifecycle   Run lifecycle: sync vs async, polling, exit codes, watching\n"
      "  output      Output formats, --jq, color, pagination, per-command defaults\n"
      "\n"
      "Additional Commands:\n"
      "  completion  Generate the autocompletion script for the specified shell\n"
      "  config      Show the effective configuration and where each value came from\n"
      "  help        Help about any command\n"
      "  setup       Set up the CLI (interactive wizard or non-interactive guidance)\n"
      "  version     Print the CLI version, commit, and build platform\n"
      "\n"
      "Flags:\n";
  // The "\n\n" in front asks for a blank line before "Usage:". The text ends at "Flags:", and two
  // of the flag rows are checked separately below, so a new flag does not disturb this comparison.
  EXPECT_NE(result.out.find("\n\n" + expected), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  -o, --output string           Output format: json|yaml|raw|id|table|markdown (or "
                            "KORVEL_OUTPUT; default: command-specific)\n"),
            std::string::npos);
  EXPECT_NE(result.out.find("  -v, --version                 version for korvel\n"), std::string::npos);
  EXPECT_NE(result.out.find("Use \"korvel [command] --help\" for more information about a command.\n"),
            std::string::npos);
}

// The output of the bare topic is the reference, and the other ways of asking must match it byte
// for byte. Words after the topic are ignored, and -o yaml does not change the page, since a topic
// is text and not a result to format.
TEST_F(KorvelTest, TopicsPrintTheirBodyAloneWhicheverWayTheyAreAsked) {
  for (const std::string topic : {"auth", "output", "lifecycle", "errors"}) {
    RunResult direct = Run({.args = {topic}});
    ASSERT_EQ(direct.status, 0);
    EXPECT_EQ(direct.err, "");
    EXPECT_EQ(direct.out.find("Usage:"), std::string::npos);
    EXPECT_EQ(direct.out.find("Learn more:"), std::string::npos);
    EXPECT_TRUE(EndsWith(direct.out, "\n"));
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"help", topic}, {topic, "--help"}, {topic, "ignored", "words"}, {"-o", "yaml", topic}}) {
      SCOPED_TRACE(::testing::PrintToString(args));
      RunResult other = Run({.args = args});
      EXPECT_EQ(other.status, 0);
      EXPECT_EQ(other.out, direct.out);
    }
  }
  // The lengths are those of the heading and its blank line: "Authentication" has 14 characters
  // and two line breaks make 16; "Errors" has 6, which makes 8.
  EXPECT_EQ(Run({.args = {"auth"}}).out.substr(0, 16), "Authentication\n\n");
  EXPECT_EQ(Run({.args = {"errors"}}).out.substr(0, 8), "Errors\n\n");
}

TEST_F(KorvelTest, OutputTopicListsTheDeclaredModesOfEveryCommand) {
  RunResult result = Run({.args = {"output"}});
  // Column widths follow the longest command path, so rows are compared with
  // their runs of blanks squeezed to one.
  auto squeeze = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == ' ' && !out.empty() && out.back() == ' ') continue;
      out += c;
    }
    return out;
  };
  EXPECT_NE(squeeze(result.out).find("\n command on tty when piped\n"), std::string::npos) << result.out;
  // Each row holds the full command path, both modes and the line break, so " korvel classify
  // pretty pretty\n" cannot be satisfied by the row of classify batch. The rows are searched one
  // by one: their order in the table is not checked, and a further row does not fail the test.
  for (const char* row : {" korvel classify pretty pretty\n",
                          " korvel batches get json json\n",
                          " korvel batches watch pretty pretty\n",
                          " korvel classify batch pretty pretty\n",
                          " korvel extract batch pretty pretty\n",
                          " korvel parse batch pretty pretty\n",
                          " korvel run batch pretty pretty\n",
                          " korvel split batch pretty pretty\n",
                          " korvel config pretty pretty\n",
                          " korvel download binary binary\n",
                          " korvel edit pretty pretty\n",
                          " korvel edit schema generate json json\n",
                          " korvel edit templates get json json\n",
                          " korvel extract json json\n",
                          " korvel files delete none none\n",
                          " korvel files download binary binary\n",
                          " korvel files get json json\n",
                          " korvel files list table table\n",
                          " korvel files upload json json\n",
                          " korvel parse markdown markdown\n",
                          " korvel run pretty pretty\n",
                          " korvel runs cancel none none\n",
                          " korvel runs delete none none\n",
                          " korvel runs get pretty pretty\n",
                          " korvel runs list table table\n",
                          " korvel runs update pretty pretty\n",
                          " korvel runs watch pretty pretty\n",
                          " korvel setup none none\n",
                          " korvel skill markdown markdown\n",
                          " korvel skill install none none\n",
                          " korvel split table table\n",
                          " korvel webhooks endpoints create json json\n",
                          " korvel webhooks endpoints delete none none\n",
                          " korvel webhooks endpoints get json json\n",
                          " korvel webhooks endpoints list table table\n",
                          " korvel webhooks endpoints update json json\n",
                          " korvel webhooks subscriptions create json json\n",
                          " korvel webhooks subscriptions delete none none\n",
                          " korvel webhooks subscriptions get json json\n",
                          " korvel webhooks subscriptions list table table\n",
                          " korvel webhooks subscriptions update json json\n",
                          " korvel webhooks verify none none\n",
                          " korvel extractors list table table\n",
                          " korvel workflows versions create json json\n",
                          " korvel evaluations items delete none none\n"}) {
    EXPECT_NE(squeeze(result.out).find(row), std::string::npos) << row << result.out;
  }
}

TEST_F(KorvelTest, VersionFlagAndCommand) {
  for (const std::string flag : {"--version", "-v"}) {
    RunResult result = Run({.args = {flag}});
    EXPECT_EQ(result.status, 0);
    // The two ASSERTs guard the cut below. "korvel version " has 15 characters and the line break
    // is one more, so the output holds at least 16 and size() - 16 cannot wrap below zero. What
    // remains is the version without its prefix and line break.
    ASSERT_TRUE(result.out.starts_with("korvel version ")) << result.out;
    ASSERT_TRUE(EndsWith(result.out, "\n"));
    // "dev" or a tag, then the short commit in parentheses when the build knows
    // it, marked when the tree had changes: " (abc1234)" or " (abc1234-dirty)".
    std::string short_version = result.out.substr(15, result.out.size() - 16);
    EXPECT_EQ(short_version.find('\n'), std::string::npos);
    // A build that knows no commit prints no parenthesis, and the commit checks are then skipped.
    // Otherwise commit starts at the blank before the parenthesis, so its positions count from
    // that blank.
    if (auto open = short_version.find(" ("); open != std::string::npos) {
      std::string commit = short_version.substr(open);
      // "-dirty)" has 7 characters, and the 6 before the closing parenthesis are removed: "
      // (abc1234-dirty)" becomes " (abc1234)". Both forms then go through the same checks.
      if (commit.ends_with("-dirty)")) commit.replace(commit.size() - 7, 6, "");
      ASSERT_EQ(commit.size(), 10u) << short_version;
      EXPECT_TRUE(commit.ends_with(")")) << short_version;
      // Position 0 is the blank and 1 the parenthesis, so seven hexadecimal digits fill positions
      // 2 to 8 and the first other character is the ")" at 9. An uppercase digit would stop the
      // search earlier and fail.
      EXPECT_EQ(commit.find_first_not_of("0123456789abcdef", 2), 9u) << short_version;
    }
  }
  RunResult result = Run({.args = {"version"}});
  EXPECT_EQ(result.status, 0);
  ASSERT_TRUE(result.out.starts_with("korvel ")) << result.out;
  auto second_line = result.out.find("\n  linux/");
  ASSERT_NE(second_line, std::string::npos) << result.out;
  // The first line break after the one that opens the platform line must be the last character of
  // the output. That makes the page exactly two lines; a missing final break gives npos, which
  // differs from size() - 1.
  EXPECT_EQ(result.out.find('\n', second_line + 1), result.out.size() - 1) << result.out;
}

// Standard error is compared whole, so a usage text or a second line after the error would fail.
// The cases also fix the wording: "--bogus=1" is reported without its value, and a known number
// with an unknown unit ("5x") reads differently from a text that is no duration ("soon"). A bad
// timeout in the environment is not refused like this; ConfigTimeoutAndDebugSources shows it
// falling back to the default.
TEST_F(KorvelTest, ParserErrorsAreOneErrorLineAndExitOne) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--bogus"}, "Error: unknown flag: --bogus\n"},
      {{"config", "--bogus=1"}, "Error: unknown flag: --bogus\n"},
      {{"config", "-x"}, "Error: unknown shorthand flag: 'x' in -x\n"},
      {{"config", "extra"}, "Error: unknown command \"extra\" for \"korvel config\"\n"},
      {{"version", "extra"}, "Error: unknown command \"extra\" for \"korvel version\"\n"},
      {{"config", "-o"}, "Error: flag needs an argument: 'o' in -o\n"},
      {{"config", "--region"}, "Error: flag needs an argument: --region\n"},
      {{"config", "--http-timeout", "5x"},
       "Error: invalid argument \"5x\" for \"--http-timeout\" flag: unknown unit \"x\" in duration \"5x\"\n"},
      {{"config", "--http-timeout=soon"},
       "Error: invalid argument \"soon\" for \"--http-timeout\" flag: invalid duration \"soon\"\n"},
      {{"config", "--debug=maybe"}, "Error: invalid argument \"maybe\" for \"--debug\" flag: invalid syntax\n"},
      {{"---x"}, "Error: bad flag syntax: ---x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// An empty ID would only reach the library's URL template: it is refused
// before anything else, by the name the usage gives it.
TEST_F(KorvelTest, AnEmptyIDArgumentIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Where a command takes two IDs, one case leaves the second empty (extractors versions get) and
  // another the first (evaluations items get), so the message must name the argument that is
  // really empty and not simply the first or the last.
  const Case cases[] = {
      {{"files", "get", ""}, "Error: the <file-id> argument is empty\n"},
      {{"files", "delete", "", "--yes"}, "Error: the <file-id> argument is empty\n"},
      {{"download", ""}, "Error: the <id> argument is empty\n"},
      {{"runs", "get", ""}, "Error: the <run-id> argument is empty\n"},
      {{"extractors", "versions", "get", "ex_1", ""}, "Error: the <version> argument is empty\n"},
      {{"evaluations", "items", "get", "", "evi_1"}, "Error: the <evaluation-set-id> argument is empty\n"},
      {{"webhooks", "endpoints", "update", "", "--name", "n"}, "Error: the <endpoint-id> argument is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The key is set so that a missing key cannot be the reason for the failure. The comparison of
    // the full standard error then shows that the empty argument alone was reported.
    RunResult result = Run({.args = c.args, .env = {{"KORVEL_API_KEY", "kvk_sk_key"}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // An input is no ID: its own check names what is missing.
  RunResult input = Run({.args = {"extract", "", "--using", "ex_1"}, .env = {{"KORVEL_API_KEY", "kvk_sk_key"}}});
  // The empty input stands where the other commands take an ID, yet the message lists the kinds of
  // input accepted. A general check for empty arguments placed ahead of this one would change the
  // text and fail here.
  EXPECT_EQ(input.status, 1);
  EXPECT_EQ(input.err, "Error: provide an input (a file path, file_xxx ID, or https:// URL) or use --text\n");
}

TEST_F(KorvelTest, ErrorBlockIsColouredOnlyOnATerminalWithoutColourOptOut) {
  struct Case {
    std::map<std::string, std::string> env;
    bool stderr_tty;
    std::string err;
  };
  // Colour needs a terminal and no opt-out. NO_COLOR counts by being present, even with an empty
  // value, while CLICOLOR opts out with "0" and not with "1". CLICOLOR_FORCE does not bring colour
  // into a pipe. Only the word "Error:" is coloured; the message after it stays plain.
  const Case cases[] = {
      {{}, true, "\x1b[31mError:\x1b[0m unknown flag: --bogus\n"},
      {{{"CLICOLOR", "1"}}, true, "\x1b[31mError:\x1b[0m unknown flag: --bogus\n"},
      {{{"NO_COLOR", ""}}, true, "Error: unknown flag: --bogus\n"},
      {{{"CLICOLOR", "0"}}, true, "Error: unknown flag: --bogus\n"},
      {{{"CLICOLOR_FORCE", "1"}}, false, "Error: unknown flag: --bogus\n"},
      {{}, false, "Error: unknown flag: --bogus\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    RunResult result = Run({.args = {"--bogus"}, .env = c.env, .stderr_tty = c.stderr_tty});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

// On a terminal the escape character from the argument becomes U+FFFD, the bytes ef bf bd, and the
// "[2J" after it stays as ordinary text. The colour codes around "Error:" are the program's own
// and must survive, so the cleaning has to touch the message and not the finished block. A pipe
// gets the argument's bytes unchanged.
TEST_F(KorvelTest, ErrorTextFromOutsideCannotDriveTheTerminal) {
  RunResult result = Run({.args = {"--bo\x1b[2Jgus"}, .stderr_tty = true});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "\x1b[31mError:\x1b[0m unknown flag: --bo\xef\xbf\xbd[2Jgus\n");
  RunResult piped = Run({.args = {"--bo\x1b[2Jgus"}});
  EXPECT_EQ(piped.err, "Error: unknown flag: --bo\x1b[2Jgus\n");
}

// A service whose certificate the system does not trust: the "Error:" block
// names the variables that choose the certificates to trust, and with one
// of them naming the service's CA the call goes through.
TEST_F(KorvelTest, AnUntrustedCertificateNamesTheCAVariables) {
  testsupport::TLSServer server;
  const std::map<std::string, std::string> env = {{"KORVEL_API_KEY", "test-key"}, {"KORVEL_BASE_URL", server.URL()}};
  RunResult refused = Run({.args = {"files", "list"}, .env = env});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  // The expected text stops at "/files?" because the query and the cause of the failure follow,
  // and the test does not depend on their wording. The server's URL is part of the comparison, so
  // the detail must name the address that was really called.
  const std::string head =
      "Error: could not reach the Korvel API\n"
      "       the server's TLS certificate is not trusted: CURL_CA_BUNDLE or SSL_CERT_FILE names a CA bundle to "
      "trust and SSL_CERT_DIR a folder of CA certificates; https_proxy and no_proxy choose a proxy\n"
      "       detail: Get \"" +
      server.URL() + "/files?";
  EXPECT_EQ(refused.err.substr(0, head.size()), head) << refused.err;
  // The client gives up during the handshake, before it sends a request, so the server has
  // answered nothing. The count at the end of the test builds on this zero.
  EXPECT_EQ(server.Served(), 0);

  for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    SCOPED_TRACE(variable);
    // A fresh copy for each variable. Setting it in env itself would leave CURL_CA_BUNDLE in place
    // for the second round, and SSL_CERT_FILE would then not be tested on its own.
    auto trusting = env;
    trusting[variable] = server.CertificateFile();
    RunResult listed = Run({.args = {"files", "list"}, .env = trusting});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "No files.\n");
  }
  // One request for each of the two variables and none from the refused run. A retry, or a request
  // sent before the certificate was checked, would raise the count.
  EXPECT_EQ(server.Served(), 2);
}

// A loopback listener that reads each request's head and closes the
// connection without an answer, as a connection that drops after a create
// went out.
class DroppingServer {
 public:
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back for
  // URL(). The socket already listens when the constructor returns, so a client that connects at
  // once is queued even if the thread has not reached accept yet. The thread starts last because
  // it uses listener_.
  DroppingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0) {
      throw std::runtime_error("listen failed");
    }
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        // Connections are handled one after another until accept fails, which the destructor
        // brings about. One server can therefore serve a whole table of cases, and any further
        // connection the client opens is dropped in the same way.
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        std::string head;
        char buffer[4096];
        // The search covers everything read so far, so a blank line split between two reads is
        // still found. Waiting for the whole head is what makes the request count as sent; closing
        // right after accept could fail the client before it had written anything.
        while (head.find("\r\n\r\n") == std::string::npos) {
          ssize_t count = read(connection, buffer, sizeof buffer);
          // Zero means the client closed its side and a negative count is an error. Without this
          // exit the loop would spin on a connection that can no longer deliver the end of the
          // head.
          if (count <= 0) break;
          head.append(buffer, static_cast<std::size_t>(count));
        }
        // No byte of an answer is written, so the client sees the connection end where a status
        // line should be. A request body may still be unread at this point; that makes no
        // difference to the cases, which need only the missing answer.
        close(connection);
      }
    });
  }
  // shutdown comes first because on Linux it wakes a thread blocked in accept, which then returns
  // an error and ends the loop. close alone would leave that thread waiting and join would hang.
  // The join cannot be left out either: destroying a std::thread that is still joinable ends the
  // process.
  ~DroppingServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  // Carries no slash at the end, since the paths in the cases begin with one and are appended
  // directly.
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(KorvelTest, ACreateWhoseConnectionDropsSaysWhatMayExist) {
  DroppingServer server;
  // Shared by the dropped and the refused connections. The two outcomes differ in the line that
  // may follow this one, which says whether the request went out.
  const std::string hint =
      "       check your network connection, the region (--region, KORVEL_REGION or the config file's region) and "
      "the base URL (KORVEL_BASE_URL or the config file's baseUrl), and whether the API is reachable\n";
  struct Case {
    std::vector<std::string> args;
    std::string may_exist;  // empty: the command creates nothing
    std::string path;
  };
  // What no command lists can only be weighed, not looked for.
  const std::string unlisted =
      " may have been created; no command lists it, so retry only if a second one does no harm";
  // The suggested look-up repeats what the command was given: --using appears with the processor's
  // ID where there was one and is missing for classify with an inline --config and for parse.
  // Batches are looked up through the runs of their type. The last case only reads, so nothing can
  // have been created and may_exist is empty.
  const Case cases[] = {
      {{"extract", "file_1", "--using", "ex_1", "--wait=false"},
       "a run may have been created; look with 'korvel runs list --type extract --using ex_1' before retrying",
       "/extract_runs"},
      {{"classify", "file_1", "--config", "{}", "--wait=false"},
       "a run may have been created; look with 'korvel runs list --type classify' before retrying",
       "/classify_runs"},
      {{"parse", "file_1", "--wait=false"},
       "a run may have been created; look with 'korvel runs list --type parse' before retrying",
       "/parse_runs"},
      {{"run", "file_1", "--using", "workflow_1"},
       "a run may have been created; look with 'korvel runs list --type workflow --using workflow_1' before retrying",
       "/workflow_runs"},
      {{"edit", "file_1", "--wait=false"}, "an edit run" + unlisted, "/edit_runs"},
      {{"evaluations", "runs", "create", "evs_1"}, "an evaluation run" + unlisted, "/evaluation_set_runs"},
      {{"extractors", "create", "--name", "Q3"},
       "the extractor may have been created; look with 'korvel extractors list' before retrying",
       "/extractors"},
      {{"workflows", "create", "--name", "W"},
       "the workflow may have been created; look with 'korvel workflows list' before retrying",
       "/workflows"},
      {{"extract", "batch", "file_1", "--using", "ex_1"},
       "the batch may have been created; look with 'korvel runs list --type extract --using ex_1' before retrying",
       "/extract_runs/batch"},
      {{"parse", "batch", "file_1"},
       "the batch may have been created; look with 'korvel runs list --type parse' before retrying",
       "/parse_runs/batch"},
      {{"runs", "get", "exr_1"}, "", "/extract_runs/exr_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult result =
        Run({.args = c.args, .env = {{"KORVEL_API_KEY", "test-key"}, {"KORVEL_BASE_URL", server.URL()}}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The text is built in the order the block prints it: headline, hint, the line on what was
    // sent, then the detail. Because "detail: " must come right after the hint when may_exist is
    // empty, runs get fails if it prints a "request was sent" line.
    std::string want = "Error: could not reach the Korvel API\n" + hint;
    if (!c.may_exist.empty()) want += "       the request was sent: " + c.may_exist + "\n";
    want += "       detail: ";
    EXPECT_EQ(result.err.substr(0, want.size()), want) << result.err;
    // The detail's wording before and after the URL is left open, but it has to name the endpoint.
    // This also shows that the command reached the call the case is about and did not fail on an
    // earlier one.
    EXPECT_NE(result.err.find(server.URL() + c.path), std::string::npos) << result.err;
  }
  // A connection that never opens sent nothing, so nothing can have been made.
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binding without listening reserves a port the kernel knows to be free. getsockname has to run
  // before close, since the number is gone with the socket. Once it is closed nothing listens
  // there, and a connection to it is refused at once.
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  RunResult refused = Run({.args = {"extract", "file_1", "--using", "ex_1", "--wait=false"},
                           .env = {{"KORVEL_API_KEY", "test-key"}, {"KORVEL_BASE_URL", closed}}});
  EXPECT_EQ(refused.status, 1);
  // The hint is followed directly by the detail, with no line about a sent request between them.
  // This is the same extract command as the first case above, so the difference comes from the
  // connection alone and not from the kind of command.
  const std::string want =
      "Error: could not reach the Korvel API\n" + hint + "       detail: Post \"" + closed + "/extract_runs\": ";
  EXPECT_EQ(refused.err.substr(0, want.size()), want) << refused.err;
}

TEST_F(KorvelTest, FlagsGoBeforeOrAfterCommandWords) {
  // Both spellings of the value, "--region eu" and "--region=eu", are tried on both sides of the
  // command word. The word after a flag in front must be taken as its value; read as a command,
  // "eu" would lead to the root help.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"--region", "eu", "config"},
                                                                             {"config", "--region", "eu"},
                                                                             {"--region=eu", "config"},
                                                                             {"config", "--region=eu"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Region        eu  (flag: --region)\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Base URL      https://api.eu.korvel.example  (derived from region)\n"),
              std::string::npos);
  }
}

TEST_F(KorvelTest, ConfigShowsEverySettingWithItsSource) {
  RunResult result = Run({.args = {"config"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Compared whole, so the order of the rows, the padding and the notes in parentheses are all
  // fixed. The missing config file is reported as not created yet, and status 0 shows that its
  // absence is no error.
  EXPECT_EQ(result.out,
            "Auth method   (none)\n"
            "API key       (not set)\n"
            "Region        us  (default)\n"
            "Base URL      https://api.korvel.example  (derived from region)\n"
            "Workspace     (not set)\n"
            "API version   (default)\n"
            "Debug         off  (default)\n"
            "HTTP timeout  default\n"
            "Config file   " +
                ConfigPath() + "  (not created yet)\n");

  RunResult from_env = Run({.args = {"config", "--workspace", "ws_flag"},
                            .env = {{"KORVEL_API_KEY", "kvk_sk_supersecret"},
                                    {"KORVEL_REGION", "us2"},
                                    {"KORVEL_BASE_URL", "http://127.0.0.1:9"},
                                    {"KORVEL_WORKSPACE_ID", "ws_env"},
                                    {"KORVEL_API_VERSION", "2026-01-01"},
                                    {"KORVEL_DEBUG", " Off "},
                                    {"KORVEL_HTTP_TIMEOUT", "90s"}}});
  // The flag wins over the environment: ws_flag is shown although ws_env is set. An explicit base
  // URL replaces the one derived from the region. " Off " is read without its blanks and
  // regardless of case, and shows as the default, not as a value from the environment. 90s is
  // printed as 1m30s, and the key is cut to its first four characters.
  EXPECT_EQ(from_env.out,
            "Auth method   API key\n"
            "API key       kvk_\u2026  (env: KORVEL_API_KEY)\n"
            "Region        us2  (env: KORVEL_REGION)\n"
            "Base URL      http://127.0.0.1:9  (env: KORVEL_BASE_URL)\n"
            "Workspace     ws_flag  (flag: --workspace)\n"
            "API version   2026-01-01  (env: KORVEL_API_VERSION)\n"
            "Debug         off  (default)\n"
            "HTTP timeout  1m30s  (env: KORVEL_HTTP_TIMEOUT)\n"
            "Config file   " +
                ConfigPath() + "  (not created yet)\n");
}

// The user information of KORVEL_BASE_URL shows as "***" wherever the URL is
// shown, whatever its password holds: a '/', '?' or '#' in it would end the
// URL's authority early.
TEST_F(KorvelTest, APasswordInTheBaseURLNeverShows) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // in standard output or standard error
  };
  const Case cases[] = {
      {{"config"}, "Base URL      http://***@127.0.0.1:1  (env: KORVEL_BASE_URL)\n"},
      {{"files", "list", "--debug"}, "korvel [debug] → GET http://***@127.0.0.1:1/files?"},
      {{"files", "list"}, "       detail: Get \"http://***@127.0.0.1:1/files?"},
      {{"setup", "--non-interactive", "--skip-skill-install"}, "(base URL http://***@127.0.0.1:1, API key from"},
  };
  // One password is plain and the others hold a character that can end the authority early. In the
  // last one, cutting the URL at its first slash would take "ops" for the host and 12 for its
  // port, and the rest of the password would show as a path.
  for (const std::string password : {"hunter2pw", "hun/ter2pw", "hun?ter2pw", "hun#ter2pw", "12/hunter2pw"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(password + " " + c.args.front());
      RunResult result = Run(
          {.args = c.args,
           .env = {{"KORVEL_API_KEY", "kvk_sk_key"}, {"KORVEL_BASE_URL", "http://ops:" + password + "@127.0.0.1:1"}}});
      // The streams are joined because the cases print the URL in different places: config on
      // standard output, the error detail on standard error. The status is not checked, since
      // files list is expected to fail here while config is not.
      const std::string shown = result.out + result.err;
      EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
      // This ending is common to the five passwords and lies after the separating character where
      // there is one. A mask that stops at the first '/', '?' or '#' would let it through, and the
      // search would find it.
      EXPECT_EQ(shown.find("ter2pw"), std::string::npos) << shown;
    }
  }
}

TEST_F(KorvelTest, ConfigTimeoutAndDebugSources) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string debug_line;
    std::string timeout_line;
  };
  // In the environment "0" disables the timeout, but as a flag it counts as not given, so the
  // variable's 5s applies and is named as the source. A bare "90", "soon" and "-5s" are passed
  // over without an error and leave the default. KORVEL_DEBUG takes "2" as on. With a usable flag,
  // the flag wins.
  const Case cases[] = {
      {{},
       {{"KORVEL_HTTP_TIMEOUT", "0"}, {"KORVEL_DEBUG", "2"}},
       "Debug         on  (env: KORVEL_DEBUG)\n",
       "HTTP timeout  disabled  (env: KORVEL_HTTP_TIMEOUT)\n"},
      {{}, {{"KORVEL_HTTP_TIMEOUT", "90"}}, "Debug         off  (default)\n", "HTTP timeout  default\n"},
      {{}, {{"KORVEL_HTTP_TIMEOUT", "soon"}}, "Debug         off  (default)\n", "HTTP timeout  default\n"},
      {{}, {{"KORVEL_HTTP_TIMEOUT", "-5s"}}, "Debug         off  (default)\n", "HTTP timeout  default\n"},
      {{"--debug", "--http-timeout", "2m"},
       {{"KORVEL_HTTP_TIMEOUT", "5s"}},
       "Debug         on  (flag: --debug)\n",
       "HTTP timeout  2m0s  (flag: --http-timeout)\n"},
      {{"--http-timeout", "0"},
       {{"KORVEL_HTTP_TIMEOUT", "5s"}},
       "Debug         off  (default)\n",
       "HTTP timeout  5s  (env: KORVEL_HTTP_TIMEOUT)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    std::vector<std::string> args{"config"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args, .env = c.env});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(c.debug_line), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(c.timeout_line), std::string::npos) << result.out;
  }
}

TEST_F(KorvelTest, ConfigReadsTheFileAndTheLegacyKeyWithoutRewritingIt) {
  // The key stands at the top level here, while the later tests place it inside "auth". Both
  // places are read.
  const std::string document = R"({"apiKey": "kvk_sk_legacysecret", "region": "eu", "workspaceId": "ws_file"})";
  WriteFile(ConfigPath(), document);
  RunResult result = Run({.args = {"config"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("API key       kvk_\u2026  (config file)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Region        eu  (config file)\n"), std::string::npos);
  EXPECT_NE(result.out.find("Workspace     ws_file  (config file)\n"), std::string::npos);
  EXPECT_NE(result.out.find("Config file   " + ConfigPath() + "  (loaded)\n"), std::string::npos);
  // Only the end of the key is searched for, since its "kvk_" beginning is meant to be shown.
  EXPECT_EQ(result.out.find("legacysecret"), std::string::npos);
  // Reading the old layout must not convert it on disk: the file has to be byte for byte what was
  // written, even though its key was used.
  EXPECT_EQ(ReadFile(ConfigPath()), document);

  // A labelled environment never uses the file's key; the rest of the file still applies.
  RunResult labelled = Run({.args = {"config", "--env", "test"}});
  EXPECT_NE(labelled.out.find("API key       (not set)\n"), std::string::npos) << labelled.out;
  EXPECT_NE(labelled.out.find("Region        eu  (config file)\n"), std::string::npos);
  // The label "test" selects KORVEL_TEST_API_KEY, whether it comes from --env or from KORVEL_ENV.
  // This eight-character key is shown as eight bullets, with no part of it readable, unlike the
  // "kvk_" keys above.
  RunResult labelled_env =
      Run({.args = {"config"}, .env = {{"KORVEL_ENV", "test"}, {"KORVEL_TEST_API_KEY", "12345678"}}});
  EXPECT_NE(labelled_env.out.find(
                "API key       \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022  (env: KORVEL_TEST_API_KEY)\n"),
            std::string::npos)
      << labelled_env.out;
}

TEST_F(KorvelTest, XdgConfigHomeChoosesTheFolder) {
  TempDir xdg;
  // The folder named by the variable takes the place of ".config" under the home folder, so
  // "korvel/config.json" follows it directly. Nothing is written at ConfigPath(), so us2 can only
  // come from this file.
  WriteFile(xdg.path() + "/korvel/config.json", R"({"region": "us2"})");
  RunResult result = Run({.args = {"config"}, .env = {{"XDG_CONFIG_HOME", xdg.path()}}});
  EXPECT_NE(result.out.find("Region        us2  (config file)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Config file   " + xdg.path() + "/korvel/config.json  (loaded)\n"), std::string::npos);
}

TEST_F(KorvelTest, AStrayByteInAMemberKorvelDoesNotReadKeepsTheConfigsKey) {
  WriteFile(ConfigPath(),
            "{\"version\": 1, \"note\": \"caf\xe9 \\udc00\", \"auth\": {\"type\": \"api_key\", \"apiKey\": "
            "\"kvk_sk_fromfile\"}}\n");
  RunResult result = Run({.args = {"config"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("API key       kvk_\u2026  (config file)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Config file   " + ConfigPath() + "  (loaded)\n"), std::string::npos) << result.out;
}

TEST_F(KorvelTest, MalformedConfigIsReportedWithItsPathAndKeptAsItIs) {
  // The text breaks off inside the key's string, and the error points to where that string opens.
  // Counted from 1, the quote before "kvk_" is the 40th character of the line, which is the column
  // in the message. The message gives the position and the reason but must not quote the text,
  // which holds the key.
  const std::string document = "{\"auth\": {\"type\": \"api_key\", \"apiKey\": \"kvk_sk_topsecret";
  WriteFile(ConfigPath(), document);
  RunResult result = Run({.args = {"config"}, .env = {{"KORVEL_API_KEY", "kvk_sk_fromenvironment"}}});
  // A broken file does not stop the command: the environment's key is still used, and the fault is
  // told in the row of the config file.
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("API key       kvk_\u2026  (env: KORVEL_API_KEY)\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Config file   " + ConfigPath() + "  (found, but could not be read: parse " + ConfigPath() +
                            ": json: syntax error at line 1, column 40: the string has no closing quote)\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("topsecret"), std::string::npos);
  EXPECT_EQ(result.err.find("topsecret"), std::string::npos);
  EXPECT_EQ(ReadFile(ConfigPath()), document);

  // This comes after the file has been compared with the document, because from here on an
  // ordinary user can no longer read it. Root ignores the permission bits and would open it all
  // the same, so the check is skipped for root.
  chmod(ConfigPath().c_str(), 0);
  if (geteuid() != 0) {
    RunResult unreadable = Run({.args = {"config"}});
    EXPECT_NE(unreadable.out.find("(found, but could not be read: open " + ConfigPath() + ": permission denied)"),
              std::string::npos)
        << unreadable.out;
  }
}

TEST_F(KorvelTest, UnreadableConfigPathIsReported) {
  // A folder where the file should be: reading fails for a reason other than absence.
  std::filesystem::create_directories(ConfigPath());
  RunResult result = Run({.args = {"config"}});
  EXPECT_EQ(result.status, 0);
  // On Linux a folder can be opened for reading and fails at the first read, so the message says
  // "read" where the permission case says "open". Status 0 shows that config still prints its
  // other rows.
  EXPECT_NE(result.out.find("(found, but could not be read: read " + ConfigPath() + ": is a directory)"),
            std::string::npos)
      << result.out;
}

TEST_F(KorvelTest, ConfigOnATerminalDimsNotesAndNeutralisesFileText) {
  WriteFile(ConfigPath(), "{\"region\": \"e\\u001b[2Ju\"}");
  RunResult result = Run({.args = {"config"}, .stdout_tty = true});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Region        e\xef\xbf\xbd[2Ju  \x1b[2m(config file)\x1b[0m\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Debug         off  \x1b[2m(default)\x1b[0m\n"), std::string::npos);
  // NO_COLOR removes the dim codes too, not just the red of the error block, though standard
  // output is still a terminal.
  RunResult no_color = Run({.args = {"config"}, .env = {{"NO_COLOR", "1"}}, .stdout_tty = true});
  EXPECT_NE(no_color.out.find("Debug         off  (default)\n"), std::string::npos) << no_color.out;
}

TEST_F(KorvelTest, RepeatedFlagTakesTheLastValueAndDashDashEndsFlags) {
  RunResult result = Run({.args = {"config", "--region", "us", "--region", "eu"}});
  EXPECT_NE(result.out.find("Region        eu  (flag: --region)\n"), std::string::npos);
  // After "--" the word "--region" is no longer a flag but an argument, and config takes none, so
  // it is refused as an unknown command. A flag parser that ignored the separator would instead
  // say that the flag needs an argument. A single "-" is an ordinary word even without the
  // separator.
  RunResult after_separator = Run({.args = {"config", "--", "--region"}});
  EXPECT_EQ(after_separator.status, 1);
  EXPECT_EQ(after_separator.err, "Error: unknown command \"--region\" for \"korvel config\"\n");
  RunResult lone_dash = Run({.args = {"config", "-"}});
  EXPECT_EQ(lone_dash.err, "Error: unknown command \"-\" for \"korvel config\"\n");
}

// What the library says of an answer or of a flag's value, worded as it is
// there, follows the call it answers or the flag it refuses; the refusal of
// an enumeration's value adds the values it takes.
using LibraryTextTest = testsupport::CommandTest;

TEST_F(LibraryTextTest, NamesTheCallOrTheFlagItIsAbout) {
  // Needed by the upload case, which has to get as far as the service's answer: without the file
  // it would fail on its input first.
  WriteFile(Work("inv.txt"), "INVOICE\n");
  const std::string nothing = " response, but the server responded with nothing\n";
  struct Case {
    std::string label;
    std::string method;  // the scripted answer's; empty: none is scripted
    std::string path;
    nlohmann::json answer;
    std::vector<std::string> args;
    std::string err_end;  // how standard error ends
  };
  // A run that is well formed except for its extractor, whose "object" says "file". Decoding has
  // to fail on that nested member, and the message names both the kind expected and the kind
  // received.
  const nlohmann::json run_of_a_file = {
      {"object", "extract_run"}, {"id", "exr_1"}, {"status", "PROCESSED"}, {"extractor", {{"object", "file"}}}};
  // The first five cases answer with status 200, so the failure lies in the body and not in the
  // HTTP status. A body of "null" is reported in the same words as no body at all. Where a step
  // surrounds the call, its name comes first: "wait:" for runs watch and "upload:" for files
  // upload. The last four are refused values, each followed by a second line with the values
  // allowed.
  const Case cases[] = {
      {"an empty answer",
       "GET",
       "/files/file_1",
       {{"status", 200}},
       {"files", "get", "file_1"},
       "Error: decode the response of GET /files/file_1: expected a **korvel.File" + nothing},
      {"a null answer to a list",
       "GET",
       "/files",
       {{"status", 200}, {"bodyText", "null"}},
       {"files", "list"},
       "Error: decode the response of GET /files: expected a **korvel.FilesListResponse" + nothing},
      {"an empty answer while waiting",
       "GET",
       "/extract_runs/exr_1",
       {{"status", 200}},
       {"runs", "watch", "exr_1"},
       "Error: wait: decode the response of GET /extract_runs/exr_1: expected a **korvel.ExtractRun" + nothing},
      {"an empty answer to an upload",
       "POST",
       "/files/upload",
       {{"status", 200}},
       {"files", "upload", "inv.txt"},
       "Error: upload: decode the response of POST /files/upload: expected a **korvel.File" + nothing},
      {"a summary of another kind",
       "GET",
       "/extract_runs/exr_1",
       {{"status", 200}, {"body", run_of_a_file}},
       {"runs", "get", "exr_1"},
       "Error: decode the response of GET /extract_runs/exr_1: unexpected value for literal on type "
       "*korvel.ExtractorSummary; expected extractor got file\n"},
      {"a sort direction",
       "",
       "",
       {},
       {"files", "list", "--sort", "up"},
       "Error: --sort: up is not a valid korvel.SortDir\n       valid values: asc, desc\n"},
      {"a sort key",
       "",
       "",
       {},
       {"runs", "list", "--type", "extract", "--sort-by", "name"},
       "Error: --sort-by: name is not a valid korvel.SortBy\n       valid values: createdAt, updatedAt\n"},
      {"an engine of a batch",
       "",
       "",
       {},
       {"parse", "batch", "inv.txt", "--engine", "fast"},
       "Error: --engine: fast is not a valid korvel.ParseConfigEngine\n"
       "       valid values: parse_light, parse_performance\n"},
      {"a payload format",
       "",
       "",
       {},
       {"webhooks", "endpoints", "update", "we_1", "--payload-format", "xml"},
       "Error: --payload-format: xml is not a valid korvel.WebhookPayloadFormat\n       valid values: json, url\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The service is shared by the cases, so its log would still hold the requests of earlier
    // ones. Without clearing it, the check that a refused value sends nothing would fail on the
    // calls made before it.
    service_->ClearRequestLog();
    if (!c.method.empty()) service_->Script(c.method, c.path, nlohmann::json::array({c.answer}).dump());
    RunResult result = Run({.args = c.args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // Only the end is compared, because a command may print status lines of its own before the
    // block.
    EXPECT_TRUE(EndsWith(result.err, c.err_end)) << result.err;
    // The error block is all of it but the command's own status lines.
    EXPECT_EQ(result.err.find("Error:"), result.err.size() - c.err_end.size()) << result.err;
    // A refused value sends nothing.
    if (c.method.empty()) {
      EXPECT_TRUE(testsupport::RequestLogJson(*service_).empty());
    }
  }
}

}  // namespace
