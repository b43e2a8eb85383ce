// Request bodies from the command line, metadata flags, and the input of an
// action with its upload against the local service.

#include "internal/cli/bodies.hpp"

#include <sys/stat.h>

#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/korvelx/client.hpp"
#include "sdk/evaluation_sets.hpp"
#include "sdk/extractors.hpp"
#include "tests/support/local_service.hpp"
#include "tests/support/local_service_json.hpp"
#include "tests/support/run_korvel.hpp"

namespace cli {
namespace {

using nlohmann::json;
using testsupport::TempDir;
using testsupport::WriteFile;

// Follows a request body from the command line to the request that is sent. readJSONFile fetches
// the bytes from inline text, a path, a file URI or standard input; mergeBody sets flag values
// into them and notes which members the flags added; decodeBody turns them into a typed request
// and uses that note to judge what the file itself gave. compareSentBody finds members lost or
// turned to null on the way. The other tests cover metadata flags and the choice between uploading
// a file and passing a reference on, using a local service for each test.
TEST(BodiesTest, ReadsInlinePathsFileURIsAndStandardInput) {
  TempDir dir;
  // The space in the name forces the file URIs below to write it as %20, so they open the file
  // only if the path is decoded.
  std::string path = dir.path() + "/body 1.json";
  WriteFile(path, "{\"b\": 1, \"a\": [2]}\n");
  std::istringstream stdin_body(" [1, 2] ");
  struct Case {
    std::string source;
    std::string bytes;
  };
  // Inline text loses the white space around it, while bytes from a file or from standard input
  // are kept as they are, final newline included. The URI scheme may be in capitals, and the host
  // may be empty or localhost.
  const Case cases[] = {
      {"  {\"x\": 1}\n", "{\"x\": 1}"},
      {"[true]", "[true]"},
      {path, "{\"b\": 1, \"a\": [2]}\n"},
      {"file://" + dir.path() + "/body%201.json", "{\"b\": 1, \"a\": [2]}\n"},
      {"FILE://localhost" + dir.path() + "/body%201.json", "{\"b\": 1, \"a\": [2]}\n"},
      {"-", " [1, 2] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto bytes = cli::readJSONFile(korvel::Context::Background(), c.source, "--config", &stdin_body);
    ASSERT_TRUE(bytes) << bytes.error().Message();
    EXPECT_EQ(*bytes, c.bytes);
  }
}

TEST(BodiesTest, RefusesBadSourcesWithTheFlagInFront) {
  TempDir dir;
  WriteFile(dir.path() + "/bad.json", "{\"a\": 1} trailing");
  // The two quotes count as well: limit - 2 letters plus 2 quotes is exactly the limit and is
  // accepted. The next file has one letter more and is one byte over.
  WriteFile(dir.path() + "/exact.json", "\"" + std::string(cli::kMaxBodyBytes - 2, 'x') + "\"");
  WriteFile(dir.path() + "/over.json", "\"" + std::string(cli::kMaxBodyBytes - 1, 'x') + "\"");
  EXPECT_TRUE(cli::readJSONFile(korvel::Context::Background(), dir.path() + "/exact.json", "--config"));
  struct Case {
    std::string source;
    std::string message_start;
  };
  // "{oops" is reported as invalid JSON, not as a file that cannot be opened, because a leading
  // brace marks inline text. "%2" is a cut-off escape; "%00" is complete but would put a null byte
  // into the path, and is refused with the same message.
  const Case cases[] = {
      {dir.path() + "/over.json", "--config: body exceeded 5242880 bytes"},
      {dir.path() + "/bad.json", "--config: invalid JSON: "},
      {"{oops", "--config: invalid JSON: "},
      {dir.path() + "/missing.json", "--config: open " + dir.path() + "/missing.json: "},
      {dir.path(), "--config: read " + dir.path() + ": Is a directory"},
      {"file://server/share/x.json", "--config: file URI host \"server\" is not supported"},
      {"file:///x.json?a=1", "--config: file URI must not include query or fragment"},
      {"file:///x.json#f", "--config: file URI must not include query or fragment"},
      {"file://", "--config: file URI must include a path"},
      {"file:///x%2", "--config: parse file URI \"file:///x%2\": invalid URL escape"},
      {"file:///x%00", "--config: parse file URI \"file:///x%00\": invalid URL escape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto bytes = cli::readJSONFile(korvel::Context::Background(), c.source, "--config");
    ASSERT_FALSE(bytes);
    // Only the start is compared, since for some cases the rest is the wording of the JSON parser
    // or the system.
    EXPECT_TRUE(bytes.error().Message().starts_with(c.message_start)) << bytes.error().Message();
  }
}

TEST(BodiesTest, MergeKeepsTheStoredBodyOrSetsOverridesIntoAnObject) {
  TempDir dir;
  // The uneven spacing and unsorted members make it visible in the bytes whether the body was
  // passed through or written anew.
  std::string stored = "{ \"z\": 1,\n  \"a\": {\"k\": true} }";
  WriteFile(dir.path() + "/body.json", stored);
  WriteFile(dir.path() + "/null.json", "null");
  WriteFile(dir.path() + "/list.json", "[1]");
  struct Case {
    std::string source;
    std::map<std::string, std::string> overrides;
    std::string bytes;
    // The overrides whose member the body did not have.
    std::vector<std::string> added;
  };
  // An empty override counts as not given, so the stored bytes come back untouched. A real one
  // rewrites the body compactly with sorted members; "z" becomes the string "2" and is not listed
  // as added, because the body already had it. With no source the overrides go into an empty
  // object.
  const Case cases[] = {
      {"/body.json", {{"name", ""}}, stored, {}},
      {"/body.json", {{"name", "n"}, {"z", "2"}}, R"({"a":{"k":true},"name":"n","z":"2"})", {"name"}},
      {"", {{"b", "x"}, {"a", "y"}}, R"({"a":"y","b":"x"})", {"a", "b"}},
      {"", {}, "{}", {}},
      {"/null.json", {}, "null", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + testing::PrintToString(c.overrides));
    auto merged =
        cli::mergeBody(korvel::Context::Background(), c.source.empty() ? "" : dir.path() + c.source, c.overrides);
    ASSERT_TRUE(merged) << merged.error().Message();
    EXPECT_EQ(merged->Bytes, c.bytes);
    EXPECT_EQ(merged->AddedByFlags, c.added);
  }
  // null is accepted above when there is nothing to set. With an override, both null and a list
  // are refused, as neither is an object that can take a member.
  for (std::string refused : {"/null.json", "/list.json"}) {
    auto merged = cli::mergeBody(korvel::Context::Background(), dir.path() + refused, {{"name", "n"}});
    ASSERT_FALSE(merged);
    EXPECT_TRUE(merged.error().Message().starts_with("--from-file: ")) << merged.error().Message();
  }
}

TEST(MetadataTest, PairsAndTagsFormTheMap) {
  cli::metaFlags flags;
  // A pair is split at its first "=", so "a=b=c" gives a the value "b=c", which the later pair for
  // a then replaces. Commas in a value are kept, and an empty value is allowed.
  flags.metadata = {"a=b=c", "k=", "a=again,with comma"};
  // Tags, unlike metadata values, are split at commas and trimmed, and blank ones are dropped,
  // which leaves x, y and z in one list.
  flags.tags = {"x, y", " ", "z,"};
  auto map = flags.build();
  ASSERT_TRUE(map) << map.error().Message();
  ASSERT_TRUE(map->has_value());
  korvel::ValueMap expected = {{"a", korvel::Value("again,with comma")},
                               {"k", korvel::Value("")},
                               {"korvel:usage_tags", korvel::Value(korvel::ValueList{"x", "y", "z"})}};
  // The first star opens the result and the second the optional map inside it, hence the two
  // checks above.
  EXPECT_EQ(**map, expected);

  cli::metaFlags only_blank_tags;
  only_blank_tags.tags = {" , "};
  // Blank tags alone give no map at all, which is different from an empty map.
  EXPECT_FALSE(only_blank_tags.build()->has_value());
  // An empty key and a missing "=" are both refused with the same message.
  for (std::string bad : {"=x", "x"}) {
    cli::metaFlags bad_pair;
    bad_pair.metadata = {bad};
    auto refused = bad_pair.build();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "invalid --metadata \"" + bad + "\" (want key=value)");
  }
  EXPECT_EQ(cli::splitCSV({"a, b", "", "c"}), (std::vector<std::string>{"a", "b", "c"}));
}

// Gives each test its own service, a client connected to it and an app whose two streams are
// captured. app_ keeps pointers to out_ and err_, so these must stay declared before it: members
// are destroyed in reverse order.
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
  // Optional because the client can only be made in the constructor body, once the options carry
  // the service's key and address.
  std::optional<korvel::client::Client> client_;
  TempDir dir_;
};

TEST_F(UploadTest, LocalPathsAreUploadedWithProgressLines) {
  std::string path = dir_.path() + "/scan.PNG";
  // The content is not a real image and the extension is in capitals, so the image/png expected
  // below can only come from the name, matched without regard to case.
  WriteFile(path, "png bytes");
  // The answer comes after 600 ms, six times the client's limit of 100 ms, so the upload would
  // fail if that limit applied to it.
  service_.Script("POST", "/files/upload", R"([{"status": 200, "delayMs": 600, "body": {"object": "file",
      "id": "file_up", "name": "scan.PNG", "metadata": null, "createdAt": "2026-01-01T00:00:00Z",
      "updatedAt": "2026-01-01T00:00:00Z"}}])");
  auto ref = cli::uploadOrResolveWith(korvel::Context::Background(), app_, *client_, path, "");
  ASSERT_TRUE(ref) << ref.error().Message();
  EXPECT_EQ(ref->ID, "file_up");
  // Progress goes to the error stream, which keeps it apart from a command's results.
  EXPECT_EQ(err_.str(), "Uploading " + path + "...\nUploaded as file_up\n");
  json upload = testsupport::WaitForRequestsJson(service_, "POST", "/files/upload").back();
  EXPECT_NE(upload.dump().find("image/png"), std::string::npos) << upload.dump();
}

TEST_F(UploadTest, RefusalsComeBeforeAnyUpload) {
  std::string path = dir_.path() + "/a.pdf";
  // The file exists, so the cases that use its path are refused for their flags and not for a
  // missing file.
  WriteFile(path, "%PDF");
  struct Case {
    std::string input, text, name, password;
    std::string message;
  };
  // The case with a path, a text and a password breaks two rules at once; its message shows that
  // the clash of input and text is reported first.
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
  // An empty log after all the cases proves that no refusal came after a request had gone out.
  EXPECT_TRUE(testsupport::RequestLogJson(service_).empty());

  // A URL is not uploaded: its name and password travel in the reference, the password inside
  // Settings.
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

TEST(BodiesTest, ComparingTheSentBodyFindsDroppedAndNulledMembers) {
  struct Case {
    std::string body;
    std::string sent;
    std::vector<std::string> dropped;
    std::vector<std::string> nulled;
  };
  // A member counts as dropped when the body has it and the sent form does not, unless its value
  // was null; an empty list still counts. It counts as nulled when the sent form has null and the
  // body lacks it. Only presence matters, so the shortened time is no loss. In the items case the
  // first entry gains a null expectedOutput, while the second keeps that object but loses id and
  // type, so the paths name those two.
  const Case cases[] = {
      {R"({"name": "a"})", R"({"name": "a"})", {}, {}},
      {R"({"name": "a", "descripton": "x"})", R"({"name": "a"})", {"descripton"}, {}},
      {R"({"name": "a", "gone": null})", R"({"name": "a"})", {}, {}},
      {R"({"steps": []})", "{}", {"steps"}, {}},
      {"{}", R"({"expectedOutput": null})", {}, {"expectedOutput"}},
      {R"({"expectedOutput": null})", R"({"expectedOutput": null})", {}, {}},
      {R"({"config": {"rules": "r", "typo": 1}})",
       R"({"config": {"rules": "r", "schema": null}})",
       {"config.typo"},
       {"config.schema"}},
      {R"({"items": [{"fileId": "f"}, {"fileId": "g", "expectedOutput": {"id": "c", "type": "t"}}]})",
       R"({"items": [{"fileId": "f", "expectedOutput": null}, {"fileId": "g", "expectedOutput": {}}]})",
       {"items[1].expectedOutput.id", "items[1].expectedOutput.type"},
       {"items[0].expectedOutput"}},
      // Values kept whole compare as leaves; a member whose shape changed is not walked into.
      {R"({"schema": {"a": [1, {"b": 2}]}})", R"({"schema": {"a": [1, {"b": 2}]}})", {}, {}},
      {R"({"when": "2024-01-01T00:00:00.5Z"})", R"({"when": "2024-01-01T00:00:00Z"})", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    korvel::Value body;
    korvel::Value sent;
    ASSERT_TRUE(korvel::FromJSON(c.body, body));
    ASSERT_TRUE(korvel::FromJSON(c.sent, sent));
    bodyLosses losses = compareSentBody(body, sent);
    EXPECT_EQ(losses.Dropped, c.dropped);
    EXPECT_EQ(losses.Nulled, c.nulled);
  }
}

TEST(BodiesTest, DecodeBodyWarnsOfDroppedMembersAndRefusesNulledOnes) {
  std::ostringstream warnings;
  // The request type has no place for nmae or x, so they vanish when it is written out again. That
  // is only a warning, because name is kept and the request is still useful.
  auto request = decodeBody<korvel::ExtractorsUpdateRequest>(R"({"name": "n", "nmae": "typo", "x": [1]})",
                                                             "decode body", warnings);
  ASSERT_TRUE(request) << request.error().Message();
  EXPECT_EQ(request->Name, "n");
  EXPECT_EQ(warnings.str(), "warning: --from-file: dropped what the request does not send: nmae, x\n");

  // The names are the body's own: none reaches standard error as a control.
  warnings.str("");
  // The JSON escapes decode to real control characters and a text-direction override. Each is
  // replaced by U+FFFD in the warning, the newline too, so a member name cannot steer the terminal
  // or start a line of its own.
  auto hostile = decodeBody<korvel::ExtractorsUpdateRequest>(
      R"({"name": "n", "\u001b]0;pwned\u0007": 1, "a\u202etxt": 2, "c1\u009b2J\nx": 3})", "decode body", warnings);
  ASSERT_TRUE(hostile) << hostile.error().Message();
  EXPECT_EQ(warnings.str(),
            "warning: --from-file: dropped what the request does not send: "
            "\ufffd]0;pwned\ufffd, a\ufffdtxt, c1\ufffd2J\ufffdx\n");

  // Empties the captured text so that each check sees only the warnings of its own call.
  warnings.str("");
  // An omitted member is refused here, not just warned about, because the null sent in its place
  // would overwrite stored data. A null written in the body passes, as the message says.
  auto nulled = decodeBody<korvel::EvaluationSetItemsUpdateRequest>("{}", "decode body", warnings);
  ASSERT_FALSE(nulled);
  EXPECT_EQ(nulled.error().Message(),
            "--from-file: the body leaves out expectedOutput, which the request would send as null, replacing any "
            "stored value; add it to the body (or write null there to clear it on purpose)");
  EXPECT_EQ(warnings.str(), "");

  // A value of the wrong type fails in decoding, so the error starts with the label the caller
  // passed and not with --from-file.
  auto wrong_type = decodeBody<korvel::ExtractorsUpdateRequest>(R"({"name": 5})", "decode body", warnings);
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(wrong_type.error().Message().starts_with("decode body: ")) << wrong_type.error().Message();
}

TEST(BodiesTest, DecodeBodyRefusesABodyThatKeepsNoMember) {
  const std::string kDropped = "--from-file: the request takes none of the body's members (dropped: ";
  const std::string kHelp = "); see --help for the body this command takes";
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> added_by_flags;
    std::string error;  // empty: accepted
  };
  // Refusal needs both a dropped member and none kept from the file. An empty body and one with
  // only null members drop nothing, so they pass; in the typo case name is kept, so nmae costs
  // only a warning.
  const Case cases[] = {
      {"a bare JSON Schema",
       R"({"type": "object", "properties": {"total": {"type": "number"}}})",
       {},
       kDropped + "properties, type" + kHelp},
      // --name added the only member the request keeps: the file gave nothing.
      {"a bare schema beside --name", R"({"type": "object", "name": "Q3"})", {"name"}, kDropped + "type" + kHelp},
      {"the body the command takes", R"({"name": "Q3", "config": {"schema": {"type": "object"}}})", {"name"}, ""},
      {"a name from the file and a typo", R"({"name": "Q3", "nmae": "x"})", {}, ""},
      {"an empty body drops nothing", "{}", {}, ""},
      {"only null members", R"({"unknown": null})", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream warnings;
    // The last argument has the form of mergeBody's AddedByFlags: members named there do not count
    // as kept from the file.
    auto request = decodeBody<korvel::ExtractorsUpdateRequest>(c.body, "decode body", warnings, c.added_by_flags);
    if (c.error.empty()) {
      EXPECT_TRUE(request) << request.error().Message();
    } else {
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error().Message(), c.error);
      // The error already lists the dropped members, so a refused body must not produce a warning
      // as well.
      EXPECT_EQ(warnings.str(), "");
    }
  }
}

}  // namespace
}  // namespace cli
