// The webhooks commands run as the real binary: `verify` offline against
// signatures made here with OpenSSL, endpoints and subscriptions against the
// local service.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <csignal>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/command_fixture.hpp"
#include "tests/support/local_service_json.hpp"

namespace {

using nlohmann::json;
using testsupport::BodyOf;
using testsupport::MatchesLine;
using testsupport::QueryOf;
using testsupport::ReplaceAll;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::SplitLines;
using testsupport::TableText;
using testsupport::WriteFile;

// HMAC-SHA256 of "v0:TIMESTAMP:BODY" keyed with the secret, as lower-case hex.
std::string Sign(const std::string& secret, const std::string& timestamp, const std::string& body) {
  // The timestamp enters the message as plain text, so the verify cases can sign "soon", "1" or an
  // empty string just as well as a real second. An empty timestamp gives "v0::" followed by the
  // body.
  std::string message = "v0:" + timestamp + ":" + body;
  // EVP_MAX_MD_SIZE is large enough for any OpenSSL digest. HMAC stores the real size in `length`,
  // 32 bytes for SHA-256, so the hex text has 64 digits. Passing the buffer size to LowerHex
  // instead would add uninitialised bytes.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Key and message are passed with explicit sizes, so the body's closing newline takes part in
  // the digest like any other byte. One of the verify cases depends on that.
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  return testsupport::LowerHex(digest, length);
}

// Each line of `text` matches its pattern (MatchesLine), and every line ends with a line break.
void ExpectLines(const std::string& text, const std::vector<std::string>& patterns) {
  // With no patterns the text must be empty. Otherwise the closing line break is checked here on
  // the whole text, since the loop below looks at the split lines one at a time.
  EXPECT_TRUE(patterns.empty() ? text.empty() : text.ends_with('\n')) << text;
  std::vector<std::string> lines = SplitLines(text);
  // This guards the indexing of `patterns` in the loop. A fatal assertion in a helper returns from
  // the helper alone, so the calling test still goes on to its next case.
  ASSERT_EQ(lines.size(), patterns.size()) << text;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(MatchesLine(lines[i], patterns[i])) << lines[i];
}

// Tests prepare records by calling the service directly through Api and CreateEndpoint, then start
// the binary with Run and look at its exit status, its two output streams and the request log. The
// helpers are static and use service_, so the service belongs to the class and not to a single
// test object.
class WebhooksCommandTest : public testsupport::CommandTest {
 protected:
  // A null body is sent as no body at all, while json::object() is sent as "{}". The status check
  // is not fatal: parsing goes ahead, and an answer that is not JSON throws and fails the test. A
  // call that may rightly get a status other than 200 has to use service_->Api, as the delete test
  // does.
  static json Api(const std::string& method, const std::string& target, const json& body = nullptr) {
    auto answer = service_->Api(method, target, body.is_null() ? "" : body.dump());
    EXPECT_EQ(answer.status, 200) << method << " " << target << ": " << answer.body;
    return json::parse(answer.body);
  }
  // The default for `events` is a braced list with one string, which nlohmann::json turns into an
  // array of one name. The answer to a creation includes the signingSecret, which a later read
  // leaves out, so a comparison with a fetched record must drop it first.
  static json CreateEndpoint(const std::string& url, const std::string& name = "prod",
                             const json& events = {"extract_run.processed"}) {
    return Api("POST", "/webhook_endpoints",
               {{"url", url}, {"name", name}, {"enabledEvents", events}, {"apiVersion", "2026-02-09"}});
  }
  // The requests the service received, other than the fixture's own set-up.
  static json Requests() { return testsupport::RequestLogJson(*service_); }
};

// ---- verify -------------------------------------------------------------------------

// In the arguments of a case, {ts} is the current Unix second plus the case's
// offset, taken just before the case runs; {sig} is the signature of the
// payload with the secret whsec_test over the case's --timestamp, {SIG} the
// same in upper case.
TEST_F(WebhooksCommandTest, VerifyChecksTheSignatureTheAgeAndTheSecret) {
  // The body ends in a line break on purpose. The case "the trailing newline is signed" makes its
  // signature over the body without that last byte and expects a mismatch, which shows that the
  // command does not trim what it reads.
  const std::string body = "{\"type\":\"extract_run.processed\",\"data\":{\"id\":\"exr_1\"}}\n";
  const std::string secret = "whsec_test";
  WriteFile(Work("payload.json"), body);
  std::string changed = body;
  // Index 10 is the "x" of "extract_run", so the type becomes "eXtract_run". The length stays the
  // same and the text is still valid JSON, which leaves the digest as the thing that can tell the
  // two files apart.
  changed[10] = 'X';
  WriteFile(Work("changed.json"), changed);

  // The defaults describe a successful check, so a valid case gives little more than its label and
  // arguments. The table uses designated initializers, which C++ accepts only in the order of
  // declaration: a new field must be placed where the existing cases can still list theirs in
  // order.
  struct Case {
    std::string label;
    std::vector<std::string> args;  // after "webhooks verify"
    std::map<std::string, std::string> env = {};
    std::optional<std::string> stdin_data = {};
    int status = 0;
    std::vector<std::string> err = {"✓ signature valid"};  // line patterns
    long offset = 0;
    // The signature over this body instead of the payload's.
    std::optional<std::string> signed_body = {};
  };
  // A failed check writes two lines: the reason, marked with a cross, and then the general error.
  // Cases that fail before the check, such as a missing secret or body file, expect a single
  // "Error:" line.
  const std::vector<std::string> invalid_mismatch = {"✗ signature mismatch", "Error: signature invalid"};
  // The bare file name relies on the command running in the folder that Work names, where the two
  // payload files were written above.
  const std::vector<std::string> file = {"--secret", secret, "--body-file", "payload.json"};
  // Each value directly follows its flag as a separate argument. The loop below depends on this,
  // because it finds the text to sign by looking for the argument after "--timestamp".
  auto with = [&](std::string signature, std::string timestamp, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--signature", signature, "--timestamp", timestamp};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The first list is taken by value, so appending to it leaves the shared `file` list unchanged
  // for the cases that follow.
  auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Age is measured in both directions against a default limit of 300 seconds. An offset of -301
  // is shown as 5m and some seconds; an offset of 600 has shrunk a little by the time the command
  // looks, so it is shown as 9m and some seconds, also as "old". The age of the largest 64-bit
  // second stops at 2562047h47m16.854775807s, which is 2^63-1 nanoseconds.
  const std::vector<Case> cases = {
      {.label = "valid, body from a file", .args = with("{sig}", "{ts}", file)},
      {.label = "body from standard input by default",
       .args = with("{sig}", "{ts}", {"--secret", secret}),
       .stdin_data = body},
      {.label = "body from standard input by -",
       .args = with("{sig}", "{ts}", {"--secret", secret, "--body-file", "-"}),
       .stdin_data = body},
      {.label = "the trailing newline is signed",
       .args = with("{sig}", "{ts}", file),
       .status = 1,
       .err = invalid_mismatch,
       .signed_body = body.substr(0, body.size() - 1)},
      {.label = "wrong secret",
       .args = with("{sig}", "{ts}", {"--secret", "whsec_other", "--body-file", "payload.json"}),
       .status = 1,
       .err = invalid_mismatch},
      {.label = "changed body byte",
       .args = with("{sig}", "{ts}", {"--secret", secret, "--body-file", "changed.json"}),
       .status = 1,
       .err = invalid_mismatch},
      {.label = "upper-case hex", .args = with("{SIG}", "{ts}", file), .status = 1, .err = invalid_mismatch},
      {.label = "another length", .args = with("{sig}0", "{ts}", file), .status = 1, .err = invalid_mismatch},
      // The second after now, 299 back: at most 299 seconds old when the command starts.
      {.label = "four minutes old", .args = with("{sig}", "{ts}", file), .offset = -240},
      {.label = "301 seconds old",
       .args = with("{sig}", "{ts}", file),
       .status = 1,
       .err = {"✗ timestamp is 5m{took} old, exceeds maxAge 5m0s", "Error: signature invalid"},
       .offset = -301},
      {.label = "10 minutes in the future",
       .args = with("{sig}", "{ts}", file),
       .status = 1,
       .err = {"✗ timestamp is 9m{took} old, exceeds maxAge 5m0s", "Error: signature invalid"},
       .offset = 600},
      {.label = "a wider --max-age", .args = with("{sig}", "{ts}", plus(file, {"--max-age", "6m"})), .offset = -301},
      {.label = "--max-age 0 takes any timestamp text",
       .args = with("{sig}", "not-a-time", plus(file, {"--max-age", "0"}))},
      {.label = "a negative --max-age skips the time check too",
       .args = with("{sig}", "1", plus(file, {"--max-age", "-1s"}))},
      {.label = "--max-age 0 still checks the digest",
       .args = with("{sig}", "1", plus(file, {"--max-age", "0"})),
       .status = 1,
       .err = invalid_mismatch,
       .signed_body = "other"},
      {.label = "empty signature",
       .args = with("", "{ts}", file),
       .status = 1,
       .err = {"✗ signature is empty", "Error: signature invalid"}},
      {.label = "empty timestamp",
       .args = with("{sig}", "", file),
       .status = 1,
       .err = {"✗ timestamp is empty", "Error: signature invalid"}},
      {.label = "non-numeric timestamp",
       .args = with("{sig}", "soon", file),
       .status = 1,
       .err = {"✗ invalid timestamp \"soon\": invalid syntax", "Error: signature invalid"}},
      {.label = "fraction of a second",
       .args = with("{sig}", "1780000000.5", file),
       .status = 1,
       .err = {"✗ invalid timestamp \"1780000000.5\": invalid syntax", "Error: signature invalid"}},
      {.label = "digits past 64 bits",
       .args = with("{sig}", "99999999999999999999", file),
       .status = 1,
       .err = {"✗ invalid timestamp \"99999999999999999999\": value out of range", "Error: signature invalid"}},
      {.label = "the last second of 64 bits",
       .args = with("{sig}", "9223372036854775807", file),
       .status = 1,
       .err = {"✗ timestamp is 2562047h47m16.854775807s old, exceeds maxAge 5m0s", "Error: signature invalid"}},
      {.label = "secret missing",
       .args = with("{sig}", "{ts}", {"--body-file", "payload.json"}),
       .status = 1,
       .err = {"Error: signing secret required (--secret or KORVEL_WEBHOOK_SECRET env)"}},
      {.label = "secret from the environment",
       .args = with("{sig}", "{ts}", {"--body-file", "payload.json"}),
       .env = {{"KORVEL_WEBHOOK_SECRET", secret}}},
      {.label = "an empty --secret takes the environment's",
       .args = with("{sig}", "{ts}", {"--secret", "", "--body-file", "payload.json"}),
       .env = {{"KORVEL_WEBHOOK_SECRET", secret}}},
      {.label = "--secret before the environment",
       .args = with("{sig}", "{ts}", file),
       .env = {{"KORVEL_WEBHOOK_SECRET", "whsec_other"}}},
      {.label = "missing body file",
       .args = with("{sig}", "{ts}", {"--secret", secret, "--body-file", "missing.json"}),
       .status = 1,
       .err = {"Error: open missing.json: No such file or directory"}},
      // The body is read before anything is checked: one that cannot be read is told as such.
      {.label = "missing body file and a stale timestamp",
       .args = with("{sig}", "{ts}", {"--secret", secret, "--body-file", "missing.json"}),
       .status = 1,
       .err = {"Error: open missing.json: No such file or directory"},
       .offset = -3600},
      {.label = "missing body file and an empty signature",
       .args = with("", "{ts}", {"--secret", secret, "--body-file", "missing.json"}),
       .status = 1,
       .err = {"Error: open missing.json: No such file or directory"}},
      {.label = "a folder as body file",
       .args = with("{sig}", "{ts}", {"--secret", secret, "--body-file", "."}),
       .status = 1,
       .err = {"Error: read .: Is a directory"}},
      {.label = "required flags",
       .args = {"--secret", secret},
       .status = 1,
       .err = {"Error: required flag(s) \"signature\", \"timestamp\" not set"}},
      {.label = "extra words are ignored", .args = plus(with("{sig}", "{ts}", file), {"extra", "words"})},
      {.label = "colour on: green check",
       .args = with("{sig}", "{ts}", file),
       .env = {{"CLICOLOR_FORCE", "1"}},
       .err = {"\x1b[32m✓\x1b[0m signature valid"}},
      {.label = "colour on: red cross",
       .args = with("{SIG}", "{ts}", file),
       .env = {{"CLICOLOR_FORCE", "1"}},
       .status = 1,
       .err = {"\x1b[31m✗\x1b[0m signature mismatch", "Error: signature invalid"}},
  };
  // The cases share the two payload files and leave them as they are, so their order does not
  // matter. The request log is not cleared between them, which lets one check after the loop cover
  // all the runs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The clock is read again for each case. With one reading for the whole table, the later cases
    // would grow older by the running time of the earlier ones, and the minutes in the expected
    // messages could stop matching.
    std::string ts = std::to_string(std::time(nullptr) + c.offset);
    // The table is const and its arguments still hold placeholders, so they are filled in on a
    // copy.
    std::vector<std::string> args = c.args;
    // This stays empty when a case has no --timestamp, as in "required flags", where the signature
    // is never used. For "soon" or an empty timestamp the signature is correct for that very text,
    // so the refusal can come from the timestamp check alone and not from a mismatch.
    std::string timestamp;
    // The placeholders are filled in two passes because the signature covers the timestamp. {ts}
    // has to be replaced, and the final timestamp text picked up, before Sign can run; only then
    // are {sig} and {SIG} known.
    for (std::size_t i = 0; i < args.size(); ++i) {
      ReplaceAll(args[i], "{ts}", ts);
      if (i > 0 && args[i - 1] == "--timestamp") timestamp = args[i];
    }
    // The key here is the test's own secret, whatever the case passes to the command. That is why
    // "whsec_other" on the command line gives a mismatch, and why the same value in the
    // environment does no harm when --secret is given too.
    std::string signature = Sign(secret, timestamp, c.signed_body.value_or(body));
    std::string upper = signature;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may hold.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The replacement works inside an argument as well: "{sig}0" becomes the 64 correct digits
    // plus one more, a signature of 65 characters that starts out right and must still be refused.
    for (std::string& arg : args) {
      ReplaceAll(arg, "{sig}", signature);
      ReplaceAll(arg, "{SIG}", upper);
    }
    args.insert(args.begin(), {"webhooks", "verify"});
    RunResult result = Run({.args = args, .env = c.env, .stdin_data = c.stdin_data});
    EXPECT_EQ(result.status, c.status) << result.err;
    // The verdict goes to standard error in both outcomes, so standard output stays empty even for
    // a valid signature.
    EXPECT_EQ(result.out, "");
    ExpectLines(result.err, c.err);
  }
  // Offline: nothing reached the service.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(WebhooksCommandTest, VerifyWithoutASecretLeavesStandardInputUnread) {
  // The shell, the command and `cat` share one standard input, so `cat` prints whatever the
  // command left there. The status has to be echoed straight after the command, because $? holds
  // the result of the latest one. The quotes keep a path with spaces in one piece.
  std::string command =
      "'" + testsupport::KorvelPath() + "' webhooks verify --signature abc --timestamp 1; echo \"status $?\"; cat";
  RunResult result = Run({.args = {"-c", command}, .stdin_data = "the body", .program = "/bin/sh"});
  // The complete body after the status line proves that the missing secret was noticed before a
  // single byte was read. Had the command read first, part or all of "the body" would be gone.
  EXPECT_EQ(result.out, "status 1\nthe body");
  EXPECT_EQ(result.err, "Error: signing secret required (--secret or KORVEL_WEBHOOK_SECRET env)\n");
}

// ---- endpoints ----------------------------------------------------------------------

TEST_F(WebhooksCommandTest, EndpointCreateSendsItsFlagsAndPrintsTheSecret) {
  const std::vector<std::string> base = {"webhooks", "endpoints", "create", "--url", "https://hooks.example.com/hook",
                                         "--name",   "prod"};
  struct Case {
    std::string label;
    std::vector<std::string> args;  // after the base
    json body;
  };
  // Builds the body expected for the base flags. update() replaces top-level keys that exist and
  // adds those that don't: a second "apiVersion" overrides the default date, while "status" and
  // "advancedOptions" are added.
  auto endpoint = [](json events, json more = json::object()) {
    json body = {{"url", "https://hooks.example.com/hook"},
                 {"name", "prod"},
                 {"enabledEvents", events},
                 {"apiVersion", "2026-02-09"}};
    body.update(more);
    return body;
  };
  // "a,b" and " c , ,d " become a, b, c, d: names are split at commas, trimmed, and dropped when
  // blank. A header is split at its first "=", so "L=a=b" has the key L and the value "a=b". A
  // threshold of -5 is left out of the body but still brings an empty advancedOptions, whereas
  // 1000 without a format is refused, as a later test shows.
  const std::vector<Case> cases = {
      {"events split, trimmed and kept in order",
       {"--events", "a,b", "--events", " c , ,d "},
       endpoint({"a", "b", "c", "d"})},
      {"disabled", {"--events", "a", "--disabled"}, endpoint({"a"}, {{"status", "disabled"}})},
      {"another API version",
       {"--events", "a", "--api-version", "2025-01-01"},
       endpoint({"a"}, {{"apiVersion", "2025-01-01"}})},
      {"headers: the last value of a key wins, the value may be empty or hold =",
       {"--events", "a", "--header", "X-A=1", "--header", "X-A=2", "--header", "K=", "--header", "L=a=b"},
       endpoint({"a"}, {{"advancedOptions", {{"headers", {{"X-A", "2"}, {"K", ""}, {"L", "a=b"}}}}}})},
      {"url payload with a threshold",
       {"--events", "a", "--payload-format", "url", "--url-threshold-bytes", "1000"},
       endpoint({"a"}, {{"advancedOptions", {{"payload", {{"format", "url"}, {"urlThresholdBytes", 1000}}}}}})},
      {"url payload alone",
       {"--events", "a", "--payload-format", "url"},
       endpoint({"a"}, {{"advancedOptions", {{"payload", {{"format", "url"}}}}}})},
      {"json payload",
       {"--events", "a", "--payload-format", "json"},
       endpoint({"a"}, {{"advancedOptions", {{"payload", {{"format", "json"}}}}}})},
      {"a negative threshold alone sends empty options",
       {"--events", "a", "--url-threshold-bytes", "-5"},
       endpoint({"a"}, {{"advancedOptions", json::object()}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Without clearing, the request picked by back() below could be one left over from an earlier
    // case if the current run sent nothing.
    service_->ClearRequestLog();
    std::vector<std::string> args = base;
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    // A fatal check, because the lines below parse the output as JSON and would throw on the empty
    // output of a failed run.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    json sent = testsupport::WaitForRequestsJson(*service_, "POST", "/webhook_endpoints").back();
    EXPECT_EQ(BodyOf(sent), c.body);
    json printed = json::parse(result.out);
    EXPECT_TRUE(printed["signingSecret"].get<std::string>().starts_with("whsec_")) << result.out;
    EXPECT_EQ(printed["enabledEvents"], c.body["enabledEvents"]);
  }
}

TEST_F(WebhooksCommandTest, EndpointCreateWithNoEventNamesSendsNull) {
  // The flag is present, so the check for a missing --events passes, but " , " holds no name once
  // it is split and trimmed. The command sends the request all the same and leaves the refusal to
  // the service.
  RunResult result = Run({.args = {"webhooks", "endpoints", "create", "--url", "https://hooks.example.com/hook",
                                   "--name", "prod", "--events", " , "}});
  json sent = testsupport::WaitForRequestsJson(*service_, "POST", "/webhook_endpoints").back();
  // This must be checked separately from the null below. On a json object that is not const,
  // operator[] adds a missing key with a null value, so the next line alone would also pass if the
  // member had not been sent.
  EXPECT_TRUE(BodyOf(sent).contains("enabledEvents"));
  EXPECT_TRUE(BodyOf(sent)["enabledEvents"].is_null());
  // The service wants a list of names.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
}

TEST_F(WebhooksCommandTest, EndpointCreateRefusesBadFlagsAndOutputBeforeCreatingAnything) {
  // A complete set of valid flags. Whatever a case adds through plus() is therefore the one reason
  // for its refusal.
  const std::vector<std::string> full = {"--url", "https://hooks.example.com/hook", "--name", "prod", "--events", "a"};
  auto plus = [&](std::vector<std::string> more) {
    std::vector<std::string> args = full;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;  // after "webhooks endpoints create"
    std::string err;                // the whole of standard error; a trailing "*" matches any rest
  };
  // Required flags are reported one at a time in the order url, name, events: with nothing given,
  // the url is named first. The two threshold errors differ in whether a format was given at all
  // or was one other than url. Values are case-sensitive, so "XML" and "URL" are unknown.
  const std::vector<Case> cases = {
      {{}, "Error: --url is required\n"},
      {{"--name", "prod", "--events", "a"}, "Error: --url is required\n"},
      {{"--url", "https://hooks.example.com/hook", "--events", "a"}, "Error: --name is required\n"},
      {{"--url", "https://hooks.example.com/hook", "--name", "prod"}, "Error: --events is required\n"},
      // The answer's secret is never shown again: a mode that cannot print it is refused first.
      {plus({"-o", "XML"}),
       "Error: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n"},
      {plus({"--jq", ".["}), "Error: parse --jq: *"},
      {plus({"--header", "bare"}), "Error: invalid --header \"bare\" (want key=value)\n"},
      {plus({"--header", "=v"}), "Error: invalid --header \"=v\" (want key=value)\n"},
      {plus({"--url-threshold-bytes", "1000"}), "Error: --url-threshold-bytes requires --payload-format=url\n"},
      {plus({"--url-threshold-bytes", "1000", "--payload-format", "json"}),
       "Error: --url-threshold-bytes only applies when --payload-format=url\n"},
      {plus({"--payload-format", "URL"}),
       "Error: --payload-format: URL is not a valid korvel.WebhookPayloadFormat\n       valid values: json, url\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"webhooks", "endpoints", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // The star is a marker of this table and is cut off before comparing. It serves the jq case,
    // where the rest of the message is the parser's own wording.
    if (c.err.ends_with("*")) {
      EXPECT_TRUE(result.err.starts_with(c.err.substr(0, c.err.size() - 1))) << result.err;
    } else {
      EXPECT_EQ(result.err, c.err);
    }
  }
  // The log was not cleared during the loop, so one check covers each refused command: none of
  // them reached the service.
  EXPECT_TRUE(Requests().empty());
  // KORVEL_OUTPUT is checked the same way.
  std::vector<std::string> args = {"webhooks", "endpoints", "create"};
  // The flags are complete and valid here, which leaves the environment variable as the cause of
  // the refusal. "table" is a known format, but this command has no such view, so the message
  // differs from the one for "XML".
  args.insert(args.end(), full.begin(), full.end());
  RunResult from_env = Run({.args = args, .env = {{"KORVEL_OUTPUT", "table"}}});
  EXPECT_EQ(from_env.err,
            "Error: KORVEL_OUTPUT=table: webhooks endpoints create has no table view; use --output json, yaml, raw or "
            "id\n");
  EXPECT_TRUE(Requests().empty());
}

// A filter that fails only on the answer cannot be refused beforehand: the
// error then names the endpoint that now exists, so that it can be deleted.
TEST_F(WebhooksCommandTest, APrintingFailureAfterCreationNamesTheEndpoint) {
  // ".name | tonumber" is a well-formed filter and passes the check made before sending. It fails
  // only when it meets the name "prod", which is not a number, and by then the endpoint has been
  // created.
  RunResult result = Run({.args = {"webhooks", "endpoints", "create", "--url", "https://hooks.example.com/hook",
                                   "--name", "prod", "--events", "a", "--jq", ".name | tonumber"}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  const std::string start = "Error: print webhook endpoint ";
  ASSERT_TRUE(result.err.starts_with(start + "whe_")) << result.err;
  // The ID is the text between the fixed start and the next ": ". The search begins after the
  // start because that already contains a ": " of its own, in "Error: ".
  std::size_t end = result.err.find(": ", start.size());
  ASSERT_NE(end, std::string::npos) << result.err;
  std::string id = result.err.substr(start.size(), end - start.size());
  // Fetching the ID from the service shows that the message names a real record and not merely
  // something that looks like an ID.
  EXPECT_EQ(service_->Api("GET", "/webhook_endpoints/" + id).status, 200) << id;
  EXPECT_TRUE(result.err.ends_with("; fetch it again with 'korvel webhooks endpoints get " + id +
                                   "' (its signing secret is not shown again)\n"))
      << result.err;
}

TEST_F(WebhooksCommandTest, TheSecretReminderFollowsOnATerminalAndTheDebugLogNeverShowsTheSecret) {
  const std::vector<std::string> args = {"webhooks", "endpoints", "create",   "--url", "https://hooks.example.com/hook",
                                         "--name",   "prod",      "--events", "a"};
  // The reminder depends on standard error being a terminal. The earlier creation test runs
  // without one and expects standard error to be empty. The reminder begins with a blank line and
  // stays out of standard output, which must remain parseable JSON.
  RunResult at_terminal = Run({.args = args, .stderr_tty = true});
  ASSERT_EQ(at_terminal.status, 0) << at_terminal.err;
  EXPECT_FALSE(json::parse(at_terminal.out)["signingSecret"].get<std::string>().empty());
  EXPECT_EQ(at_terminal.err, "\nSave the signingSecret above; it is not retrievable later.\n");

  std::vector<std::string> debug_args = args;
  debug_args.push_back("--debug");
  RunResult debugged = Run({.args = debug_args});
  ASSERT_EQ(debugged.status, 0) << debugged.err;
  // The secret is taken from standard output, where it must appear, and then searched for in the
  // log on standard error, where it must not.
  std::string secret = json::parse(debugged.out)["signingSecret"];
  ASSERT_TRUE(secret.starts_with("whsec_"));
  // Confirms that the debug log was really written. Without this, the search for the secret below
  // would also succeed on an empty log and prove nothing.
  EXPECT_NE(debugged.err.find("korvel [debug]"), std::string::npos) << debugged.err;
  EXPECT_EQ(debugged.err.find(secret), std::string::npos) << debugged.err;
  EXPECT_EQ(debugged.err.find("Save the signingSecret"), std::string::npos);
}

TEST_F(WebhooksCommandTest, EndpointUpdateSendsOnlyWhatItsFlagsGive) {
  // One endpoint serves the whole table. The updates pile up on it, which does no harm because the
  // cases compare the body sent and not the state that results.
  std::string id = CreateEndpoint("https://hooks.example.com/hook")["id"];
  struct Case {
    std::vector<std::string> args;  // after the ID
    json body;
  };
  // An update without flags is allowed and sends "{}". An empty --events counts as not given here
  // and leaves the list alone, while the update of a subscription refuses the same value.
  const std::vector<Case> cases = {
      {{}, json::object()},
      {{"--enable"}, {{"status", "enabled"}}},
      {{"--disable"}, {{"status", "disabled"}}},
      {{"--url", "https://other.example.com/hook", "--name", "staging"},
       {{"url", "https://other.example.com/hook"}, {"name", "staging"}}},
      {{"--events", "a,b", "--events", "c"}, {{"enabledEvents", {"a", "b", "c"}}}},
      {{"--events", ""}, json::object()},
      {{"--header", "X-T=1", "--payload-format", "url"},
       {{"advancedOptions", {{"headers", {{"X-T", "1"}}}, {"payload", {{"format", "url"}}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"webhooks", "endpoints", "update", id};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    json sent = testsupport::WaitForRequestsJson(*service_, "POST", "/webhook_endpoints/" + id).back();
    EXPECT_EQ(BodyOf(sent), c.body);
    json printed = json::parse(result.out);
    EXPECT_EQ(printed["id"], id);
    EXPECT_FALSE(printed.contains("signingSecret"));
  }
  // Drops the last accepted update, so that the check at the end speaks for the refused commands
  // alone.
  service_->ClearRequestLog();
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--enable", "--disable"}, "Error: --enable and --disable are mutually exclusive\n"},
      {{"--url-threshold-bytes", "9"}, "Error: --url-threshold-bytes requires --payload-format=url\n"},
      {{}, "Error: accepts 1 arg(s), received 0\n"},
  };
  for (const auto& [flags, err] : refused) {
    std::vector<std::string> args = {"webhooks", "endpoints", "update"};
    // The row without flags also goes without the ID, which makes it the test for a missing
    // argument. With an ID it would be the valid empty update from the table above.
    if (!flags.empty()) args.push_back(id);
    args.insert(args.end(), flags.begin(), flags.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, err);
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(WebhooksCommandTest, EndpointListShowsItsColumnsAndCutsLongURLs) {
  const std::string url40 = "https://hooks.example.com/" + std::string(14, 'a');
  const std::string url41 = "https://hooks.example.com/" + std::string(15, 'b');
  ASSERT_EQ(url40.size(), 40u);
  ASSERT_EQ(url41.size(), 41u);
  std::string first = CreateEndpoint(url40, "first")["id"];
  std::string second = CreateEndpoint(url41, "second")["id"];
  // Gives the two endpoints different states, so the case with --status enabled can expect the
  // first one alone. The table has no status column and lists both, newest first.
  Api("POST", "/webhook_endpoints/" + second, {{"status", "disabled"}});
  service_->ClearRequestLog();

  RunResult table = Run({.args = {"webhooks", "endpoints", "list"}});
  ASSERT_EQ(table.status, 0) << table.err;
  // "~" stands for the one-column "…" while the columns are laid out.
  std::string expected = TableText({{"ID", "NAME", "URL", "CREATED"},
                                    {second, "second", url41.substr(0, 39) + "~", "just now"},
                                    {first, "first", url40, "just now"}});
  ReplaceAll(expected, "~", "…");
  EXPECT_EQ(table.out, expected);
  EXPECT_EQ(table.err, "");

  // An empty `out` means that the output is not compared, not that it must be empty. The exit
  // status is not checked either, so a case such as the one with the page token "tok" tests only
  // the query that was sent.
  struct Case {
    std::vector<std::string> flags;
    std::map<std::string, std::string> query;
    std::string out;
  };
  // Without flags the command itself sends a page size of 20 and descending order. A limit of 0
  // and an empty sort leave those parameters out, so the last case expects an empty query.
  const std::vector<Case> cases = {
      {{}, {{"maxPageSize", "20"}, {"sortDir", "desc"}}, ""},
      {{"--status", "enabled", "--sort", "asc", "--limit", "5", "-o", "id"},
       {{"status", "enabled"}, {"sortDir", "asc"}, {"maxPageSize", "5"}},
       first + "\n"},
      {{"--status", "disabled", "-o", "id", "--page-token", "tok"},
       {{"status", "disabled"}, {"sortDir", "desc"}, {"maxPageSize", "20"}, {"nextPageToken", "tok"}},
       ""},
      {{"--limit", "0", "--sort", "", "-o", "id"}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"webhooks", "endpoints", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    json sent = testsupport::WaitForRequestsJson(*service_, "GET", "/webhook_endpoints").back();
    EXPECT_EQ(QueryOf(sent), c.query);
    if (!c.out.empty()) {
      EXPECT_EQ(result.out, c.out);
    }
  }

  // Cleared because the loop's last listing is still in the log. The two bad values below must be
  // refused before a request is made.
  service_->ClearRequestLog();
  RunResult bad_status = Run({.args = {"webhooks", "endpoints", "list", "--status", "paused"}});
  EXPECT_EQ(bad_status.status, 1);
  EXPECT_EQ(
      bad_status.err,
      "Error: --status: paused is not a valid korvel.WebhookEndpointStatus\n       valid values: enabled, disabled\n");
  RunResult bad_sort = Run({.args = {"webhooks", "endpoints", "list", "--sort", "up"}});
  EXPECT_EQ(bad_sort.status, 1);
  EXPECT_EQ(bad_sort.err, "Error: --sort: up is not a valid korvel.SortDir\n       valid values: asc, desc\n");
  EXPECT_TRUE(Requests().empty());
}

TEST_F(WebhooksCommandTest, EmptyListsSaySo) {
  // Nothing is created here, so the test needs a service that holds no endpoints or subscriptions
  // when it starts. The notice goes to standard output and the exit status is 0, since an empty
  // list is not an error.
  const std::pair<std::string, std::string> cases[] = {{"endpoints", "No webhook endpoints.\n"},
                                                       {"subscriptions", "No webhook subscriptions.\n"}};
  for (const auto& [group, text] : cases) {
    RunResult result = Run({.args = {"webhooks", group, "list"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, text);
  }
}

TEST_F(WebhooksCommandTest, GetPrintsTheRecordWithoutTheSecret) {
  json endpoint = CreateEndpoint("https://hooks.example.com/hook");
  std::string id = endpoint["id"];
  RunResult result = Run({.args = {"webhooks", "endpoints", "get", id}});
  ASSERT_EQ(result.status, 0) << result.err;
  json printed = json::parse(result.out);
  // The secret is removed from the expected record only. The comparison at the end would therefore
  // fail if `get` printed one.
  endpoint.erase("signingSecret");
  // Times are printed to the second.
  EXPECT_TRUE(
      endpoint["createdAt"].get<std::string>().starts_with(printed["createdAt"].get<std::string>().substr(0, 19)));
  // The times were compared above by their first 19 characters, the length of
  // "2026-01-01T00:00:00", which leaves out fractions and the zone. They are removed from both
  // records because their full texts may differ.
  printed.erase("createdAt");
  endpoint.erase("createdAt");
  EXPECT_EQ(printed, endpoint);

  RunResult events = Run({.args = {"webhooks", "endpoints", "get", id, "--jq", ".enabledEvents", "-o", "json"}});
  EXPECT_EQ(events.out, "[\"extract_run.processed\"]\n");

  RunResult missing = Run({.args = {"webhooks", "endpoints", "get", "whe_missing"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(missing.err.starts_with("Error: ")) << missing.err;
}

// ---- deletions ----------------------------------------------------------------------

TEST_F(WebhooksCommandTest, DeletesAskOnATerminalAndRefuseWithoutOne) {
  // The subscription cases need an existing resource to bind to. One workflow is enough for all of
  // them, since deleting a subscription does not use it up.
  std::string workflow = Api("POST", "/workflows", {{"name", "w"}})["id"];
  // In `err_end`, %n stands for the noun and %s for the ID, both known only once the record has
  // been created. `options.args` holds just the flags to add after the command and its ID.
  struct Case {
    std::string label;
    RunOptions options;
    int status;
    std::string err_end;
    bool deleted;
  };
  // Surrounding spaces and case are ignored in the answer, so "  YES " deletes. "no" and an empty
  // line abort with status 0, as a choice and not a failure. Without a terminal even a waiting "y"
  // is not accepted, and the status is 1. --yes and -y skip the prompt.
  const std::vector<Case> cases = {
      {"no terminal",
       {.stdin_data = "y\n"},
       1,
       "Error: refusing to delete %n without confirmation; pass --yes\n",
       false},
      {"capital yes", {.stdin_data = "  YES \n", .stdin_tty = true}, 0, "? [y/N]: ✓ Deleted %n %s\n", true},
      {"y", {.stdin_data = "y\n", .stdin_tty = true}, 0, "? [y/N]: ✓ Deleted %n %s\n", true},
      {"no", {.stdin_data = "no\n", .stdin_tty = true}, 0, "? [y/N]: Aborted.\n", false},
      {"empty", {.stdin_data = "\n", .stdin_tty = true}, 0, "? [y/N]: Aborted.\n", false},
      {"--yes", {.args = {"--yes"}}, 0, "✓ Deleted %n %s\n", true},
      {"-y", {.args = {"-y"}}, 0, "✓ Deleted %n %s\n", true},
  };
  for (const std::string group : {"endpoints", "subscriptions"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(group + ": " + c.label);
      // A new endpoint is made for each case, because some cases delete theirs and the final
      // lookup needs a record whose fate was decided by this run.
      std::string endpoint = CreateEndpoint("https://hooks.example.com/hook")["id"];
      std::string id = endpoint;
      std::string noun = "webhook endpoint";
      std::string path = "/webhook_endpoints/" + endpoint;
      if (group == "subscriptions") {
        id = Api("POST", "/webhook_subscriptions",
                 {{"webhookEndpointId", endpoint},
                  {"resourceType", "workflow"},
                  {"resourceId", workflow},
                  {"enabledEvents", {"workflow_run.completed"}}})["id"];
        noun = "webhook subscription";
        path = "/webhook_subscriptions/" + id;
      }
      // Removes the delete request of the previous case, which would otherwise be counted below.
      service_->ClearRequestLog();
      RunOptions options = c.options;
      // This assignment replaces the copied arguments, so the case's own flags are added again
      // from `c.options`, which is still intact.
      options.args = {"webhooks", group, "delete", id};
      options.args.insert(options.args.end(), c.options.args.begin(), c.options.args.end());
      RunResult result = Run(options);
      EXPECT_EQ(result.status, c.status) << result.err;
      EXPECT_EQ(result.out, "");
      std::string end = c.err_end;
      ReplaceAll(end, "%n", noun);
      ReplaceAll(end, "%s", id);
      EXPECT_TRUE(result.err.ends_with(end)) << result.err;
      if (c.options.stdin_tty) {
        EXPECT_TRUE(result.err.starts_with("Delete " + noun + " " + id + "? [y/N]: ")) << result.err;
      }
      // The log is read before the lookup below, so that this GET cannot be counted as a request
      // of the command.
      json requests = Requests();
      EXPECT_EQ(requests.size(), c.deleted ? 1u : 0u) << requests.dump();
      // Calls the service directly because 404 is the right answer after a deletion, and the Api
      // helper would report it as a failure.
      EXPECT_EQ(service_->Api("GET", path).status, c.deleted ? 404 : 200);
    }
  }
}

TEST_F(WebhooksCommandTest, CtrlCEndsTheDeletePrompt) {
  std::string id = CreateEndpoint("https://hooks.example.com/hook")["id"];
  service_->ClearRequestLog();
  // The interrupt is tied to the prompt's text on standard error, so it arrives while the command
  // waits for an answer and not during start-up. No input is given that could answer the prompt
  // first.
  RunResult result = Run({.args = {"webhooks", "endpoints", "delete", id},
                          .stdin_tty = true,
                          .signal_on_stderr = "[y/N]: ",
                          .signal_number = SIGINT});
  // 130 is the shell convention for an end by signal: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(result.status, 130) << result.err;
  EXPECT_TRUE(result.err.ends_with("Cancelled.\n")) << result.err;
  EXPECT_TRUE(Requests().empty());
}

// ---- subscriptions ------------------------------------------------------------------

TEST_F(WebhooksCommandTest, SubscriptionCreateInfersTheResourceTypeAndSendsEveryMember) {
  std::string endpoint = CreateEndpoint("https://hooks.example.com/hook")["id"];
  std::string extractor = Api("POST", "/extractors", {{"name", "invoices"}})["id"];
  std::string workflow = Api("POST", "/workflows", {{"name", "intake"}})["id"];
  // `body` leaves out the endpoint's ID, which is the same for each case and is added in the loop.
  // `status` is 1 where the command sends the request and the service then turns it down.
  struct Case {
    std::vector<std::string> args;  // after --endpoint
    json body;                      // without webhookEndpointId
    int status;
  };
  // With no --resource-type the first two cases get their type from the ID that the service gave
  // out. A given type is not compared with the ID, so an extractor's ID travels as "workflow", and
  // "wf_1", from which no type can be inferred, is accepted together with one.
  const std::vector<Case> cases = {
      {{"--resource", extractor, "--events", "extract_run.processed,extract_run.failed"},
       {{"resourceType", "extractor"},
        {"resourceId", extractor},
        {"enabledEvents", {"extract_run.processed", "extract_run.failed"}}},
       0},
      {{"--resource", workflow, "--events", "workflow_run.completed", "--events", " workflow_run.failed "},
       {{"resourceType", "workflow"},
        {"resourceId", workflow},
        {"enabledEvents", {"workflow_run.completed", "workflow_run.failed"}}},
       0},
      // An explicit type is sent as given; the service finds no such workflow.
      {{"--resource", extractor, "--resource-type", "workflow", "--events", "a"},
       {{"resourceType", "workflow"}, {"resourceId", extractor}, {"enabledEvents", {"a"}}},
       1},
      {{"--resource", "wf_1", "--resource-type", "extractor", "--events", "a"},
       {{"resourceType", "extractor"}, {"resourceId", "wf_1"}, {"enabledEvents", {"a"}}},
       1},
      // No names at all: the list travels as null, which the service refuses.
      {{"--resource", extractor, "--events", ","},
       {{"resourceType", "extractor"}, {"resourceId", extractor}, {"enabledEvents", nullptr}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"webhooks", "subscriptions", "create", "--endpoint", endpoint};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, c.status) << result.err;
    // The request is checked for the failing cases too. It shows that the mistake was passed on
    // unchanged and that the refusal came from the service.
    json sent = testsupport::WaitForRequestsJson(*service_, "POST", "/webhook_subscriptions").back();
    json body = c.body;
    body["webhookEndpointId"] = endpoint;
    EXPECT_EQ(BodyOf(sent), body);
    if (c.status == 0) {
      json printed = json::parse(result.out);
      EXPECT_EQ(printed["resourceType"], body["resourceType"]);
      EXPECT_TRUE(printed["id"].get<std::string>().starts_with("whs_"));
    }
  }
}

TEST_F(WebhooksCommandTest, SubscriptionCreateAndUpdateRefuseBeforeSending) {
  struct Case {
    std::vector<std::string> args;  // after "webhooks subscriptions"
    std::string err;
  };
  // IDs such as "whe_x" need not exist, since these commands stop before sending. Missing flags
  // are named in the order endpoint, resource, events. Inference is case-sensitive: "EX_1" is not
  // recognised. An update with only blank names is refused, although a creation with "," goes out
  // with a null list.
  const std::vector<Case> cases = {
      {{"create"}, "Error: --endpoint is required\n"},
      {{"create", "--resource", "ex_1", "--events", "a"}, "Error: --endpoint is required\n"},
      {{"create", "--endpoint", "whe_x", "--events", "a"}, "Error: --resource is required\n"},
      {{"create", "--endpoint", "whe_x", "--resource", "ex_1"}, "Error: --events is required\n"},
      {{"create", "--endpoint", "whe_x", "--resource", "wf_1", "--events", "a"},
       "Error: could not infer resource type from \"wf_1\"; pass --resource-type explicitly "
       "(extractor|classifier|splitter|workflow)\n"},
      {{"create", "--endpoint", "whe_x", "--resource", "EX_1", "--events", "a"},
       "Error: could not infer resource type from \"EX_1\"; pass --resource-type explicitly "
       "(extractor|classifier|splitter|workflow)\n"},
      {{"create", "--endpoint", "whe_x", "--resource", "ex_1", "--resource-type", "Workflow", "--events", "a"},
       "Error: --resource-type: Workflow is not a valid korvel.WebhookSubscriptionResourceType\n       valid values: "
       "extractor, classifier, splitter, workflow\n"},
      {{"create", "--endpoint", "whe_x", "--resource", "ex_1", "--events", "a", "-o", "XML"},
       "Error: unknown output format \"XML\" (want one of: json, yaml, raw, id, table, markdown)\n"},
      {{"update", "whs_1"}, "Error: --events is required (server only allows updating enabledEvents)\n"},
      // Names that flatten to nothing would clear the list: refused the same way.
      {{"update", "whs_1", "--events", ""},
       "Error: --events is required (server only allows updating enabledEvents)\n"},
      {{"update", "whs_1", "--events", " , ", "--events", ","},
       "Error: --events is required (server only allows updating enabledEvents)\n"},
      {{"update", "whs_1", "--events", "a", "--jq", ".["}, "Error: parse --jq: "},
      {{"update", "--events", "a"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"list", "--sort", "ASC"}, "Error: --sort: ASC is not a valid korvel.SortDir\n       valid values: asc, desc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"webhooks", "subscriptions"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // An expected text that ends in a line break is the whole of standard error; one without it is
    // just the beginning. The second form serves the jq case, whose message ends in the parser's
    // own words.
    if (c.err.ends_with("\n")) {
      EXPECT_EQ(result.err, c.err);
    } else {
      EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    }
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(WebhooksCommandTest, SubscriptionUpdateReplacesTheEvents) {
  std::string endpoint = CreateEndpoint("https://hooks.example.com/hook")["id"];
  std::string extractor = Api("POST", "/extractors", {{"name", "invoices"}})["id"];
  std::string id = Api("POST", "/webhook_subscriptions",
                       {{"webhookEndpointId", endpoint},
                        {"resourceType", "extractor"},
                        {"resourceId", extractor},
                        {"enabledEvents", {"extract_run.processed"}}})["id"];
  service_->ClearRequestLog();
  // The first value has a space after its comma and the flag is given twice, so the command must
  // split, trim and join to arrive at three names in their given order.
  RunResult result = Run({.args = {"webhooks", "subscriptions", "update", id, "--events",
                                   "extract_run.processed, extract_run.failed", "--events", "extractor.updated"}});
  ASSERT_EQ(result.status, 0) << result.err;
  json sent = testsupport::WaitForRequestsJson(*service_, "POST", "/webhook_subscriptions/" + id).back();
  json events = {"extract_run.processed", "extract_run.failed", "extractor.updated"};
  // The explicit json(...) is needed because a bare braced list cannot be passed as a macro
  // argument here. Comparing the whole body shows that nothing but the event list is sent.
  EXPECT_EQ(BodyOf(sent), json({{"enabledEvents", events}}));
  EXPECT_EQ(json::parse(result.out)["enabledEvents"], events);

  // A separate read shows that the service kept the new list, and that the update did not merely
  // echo its own input. The old list held one name, so these three have replaced it.
  RunResult shown = Run({.args = {"webhooks", "subscriptions", "get", id, "-o", "json"}});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(json::parse(shown.out)["enabledEvents"], events);
}

TEST_F(WebhooksCommandTest, SubscriptionListShowsItsColumnsAndSendsItsFilters) {
  std::string endpoint = CreateEndpoint("https://hooks.example.com/hook")["id"];
  std::string extractor = Api("POST", "/extractors", {{"name", "invoices"}})["id"];
  std::string workflow = Api("POST", "/workflows", {{"name", "intake"}})["id"];
  // The final get<std::string>() makes the lambda return a plain string instead of a json value.
  // Pass json::array() for no events, because empty braces would give null and not an empty list.
  auto subscribe = [&](const std::string& type, const std::string& resource, const json& events) {
    return Api("POST", "/webhook_subscriptions",
               {{"webhookEndpointId", endpoint},
                {"resourceType", type},
                {"resourceId", resource},
                {"enabledEvents", events}})["id"]
        .get<std::string>();
  };
  // The order of creation matters below. Descending order lists three, none, one; ascending order
  // with the workflow filter lists none, then three.
  std::string one = subscribe("extractor", extractor, {"extract_run.processed"});
  std::string none = subscribe("workflow", workflow, json::array());
  std::string three = subscribe("workflow", workflow, {"a", "b", "c"});
  service_->ClearRequestLog();

  RunResult table = Run({.args = {"webhooks", "subscriptions", "list"}});
  ASSERT_EQ(table.status, 0) << table.err;
  // The events column shows a count and not the names, and the word stays plural even for one: "1
  // events".
  EXPECT_EQ(table.out, TableText({{"ID", "ENDPOINT", "TYPE", "RESOURCE", "EVENTS", "CREATED"},
                                  {three, endpoint, "workflow", workflow, "3 events", "just now"},
                                  {none, endpoint, "workflow", workflow, "0 events", "just now"},
                                  {one, endpoint, "extractor", extractor, "1 events", "just now"}}));

  struct Case {
    std::vector<std::string> flags;
    std::map<std::string, std::string> query;
    std::string out;
  };
  // Both filters travel in the query under the service's own names, together with the default
  // order and page size. The extractor has one subscription and the workflow two, so the printed
  // IDs also show that the filter took effect.
  const std::vector<Case> cases = {
      {{"--endpoint", endpoint, "--resource", extractor, "-o", "id"},
       {{"webhookEndpointId", endpoint}, {"resourceId", extractor}, {"sortDir", "desc"}, {"maxPageSize", "20"}},
       one + "\n"},
      {{"--resource", workflow, "--sort", "asc", "-o", "id"},
       {{"resourceId", workflow}, {"sortDir", "asc"}, {"maxPageSize", "20"}},
       none + "\n" + three + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    service_->ClearRequestLog();
    std::vector<std::string> args = {"webhooks", "subscriptions", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult result = Run({.args = args});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    json sent = testsupport::WaitForRequestsJson(*service_, "GET", "/webhook_subscriptions").back();
    EXPECT_EQ(QueryOf(sent), c.query);
  }

  // --max follows the pages, asking for at most --limit rows each.
  service_->ClearRequestLog();
  // Three subscriptions exist. With one row per page and at most two rows, the command fetches two
  // pages, prints the two newest and leaves the oldest unread.
  RunResult capped = Run({.args = {"webhooks", "subscriptions", "list", "--limit", "1", "--max", "2", "-o", "id"}});
  ASSERT_EQ(capped.status, 0) << capped.err;
  EXPECT_EQ(capped.out, three + "\n" + none + "\n");
  // Waits for two requests and then checks the exact number, so a needless third page would be
  // noticed.
  EXPECT_EQ(testsupport::WaitForRequestsJson(*service_, "GET", "/webhook_subscriptions", 2).size(), 2u);
}

TEST_F(WebhooksCommandTest, AFailedLaterPagePrintsNothing) {
  CreateEndpoint("https://hooks.example.com/a");
  CreateEndpoint("https://hooks.example.com/b");
  // The scripted answers are one good page that points to a next one, followed by a 404. The
  // failure therefore comes after a row has already been received.
  service_->Script("GET", "/webhook_endpoints",
                   R"([{"status": 200, "body": {"object": "list", "data": [{"object": "webhook_endpoint",
      "id": "whe_1", "url": "https://hooks.example.com/a", "name": "a", "status": "enabled",
      "enabledEvents": ["a"], "apiVersion": "2026-02-09", "createdAt": "2026-01-01T00:00:00Z"}],
      "nextPageToken": "next"}}, {"status": 404}])");
  RunResult result = Run({.args = {"webhooks", "endpoints", "list", "--all"}});
  EXPECT_EQ(result.status, 1);
  // The row "whe_1" from the first page must not appear. A script that reads the output thus never
  // mistakes part of a list for the complete one.
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("Error: ")) << result.err;
}

TEST_F(WebhooksCommandTest, TheGroupsPrintTheirHelp) {
  // A group named without a subcommand prints its help on standard output and exits with 0. Only
  // the start of each text is compared, so the rest can change without touching this test.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"webhooks"}, "Use these commands to register receiving URLs (endpoints), bind them\n"},
      {{"webhooks", "endpoints"}, "Use this group to list, inspect, create, update, or delete the\n"},
      {{"webhooks", "subscriptions"}, "Use this group to bind specific resources (extractors, classifiers,\n"},
  };
  for (const auto& [args, start] : cases) {
    RunResult result = Run({.args = args});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.starts_with(start)) << result.out;
  }
  // Two pieces of the list of event names are searched for, with their indentation and line
  // breaks. The first includes the blank line before the heading, so a change in the layout fails
  // here just as a lost name would.
  RunResult create_help = Run({.args = {"webhooks", "endpoints", "create", "--help"}});
  EXPECT_NE(create_help.out.find("\n\nValid --events values:\n\n  Run completion:\n    parse_run.processed, "
                                 "parse_run.failed,\n"),
            std::string::npos)
      << create_help.out;
  EXPECT_NE(create_help.out.find("    workflow.created, workflow.deployed, workflow.deleted\n"), std::string::npos);
}

}  // namespace
