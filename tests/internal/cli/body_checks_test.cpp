// A body decoded into a request record: the members it loses on the way are
// warned of, and a body the request would send as nulls or without any of
// its members is refused.

#include "internal/cli/body_checks.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "sdk/evaluation_sets.hpp"
#include "sdk/extractors.hpp"

namespace cli {
namespace {

// Checks the guard on a --from-file body at two levels. compareSentBody takes the JSON of the file
// and the JSON the request would send, and lists by path what was lost and what became null; the
// first test feeds it pairs of JSON text, so no request type is involved. decodeBody goes from
// text to a typed request and turns such findings into a warning on a stream or into an error. Its
// tests read the stream as well as the result, since a body refused for its members must leave no
// warning behind.
TEST(BodyChecksTest, ComparingTheSentBodyFindsDroppedAndNulledMembers) {
  struct Case {
    std::string body;
    std::string sent;
    // Paths that the body has and the sent JSON lacks, with dots between members and [n] for a
    // list position. A member the file holds as null is not counted.
    std::vector<std::string> dropped;
    // Paths that are null in the sent JSON and absent from the body. A null the user wrote is
    // theirs, so it is not listed.
    std::vector<std::string> nulled;
  };
  // In the items case both sides hold items[1].expectedOutput as an object, so the walk goes
  // inside and reports id and type one by one. items[0] has no such member in the body but null in
  // the sent JSON, which puts the whole path in the second list.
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
    BodyLosses losses = compareSentBody(body, sent);
    EXPECT_EQ(losses.Dropped, c.dropped);
    EXPECT_EQ(losses.Nulled, c.nulled);
  }
}

TEST(BodyChecksTest, DecodeBodyWarnsOfDroppedMembersAndRefusesNulledOnes) {
  std::ostringstream warnings;
  auto request = decodeBody<korvel::ExtractorsUpdateRequest>(R"({"name": "n", "nmae": "typo", "x": [1]})",
                                                             "decode body", warnings);
  ASSERT_TRUE(request) << request.error().Message();
  EXPECT_EQ(request->Name, "n");
  EXPECT_EQ(warnings.str(), "warning: --from-file: dropped what the request does not send: nmae, x\n");

  // The names are the body's own: none reaches standard error as a control.
  warnings.str("");
  auto hostile = decodeBody<korvel::ExtractorsUpdateRequest>(
      R"({"name": "n", "\u001b]0;pwned\u0007": 1, "a\u202etxt": 2, "c1\u009b2J\nx": 3})", "decode body", warnings);
  ASSERT_TRUE(hostile) << hostile.error().Message();
  EXPECT_EQ(warnings.str(),
            "warning: --from-file: dropped what the request does not send: "
            "\ufffd]0;pwned\ufffd, a\ufffdtxt, c1\ufffd2J\ufffdx\n");

  warnings.str("");
  // Leaving expectedOutput out is an error and not a warning because the null sent in its place
  // would replace stored data.
  auto nulled = decodeBody<korvel::EvaluationSetItemsUpdateRequest>("{}", "decode body", warnings);
  ASSERT_FALSE(nulled);
  EXPECT_EQ(nulled.error().Message(),
            "--from-file: the body leaves out expectedOutput, which the request would send as null, replacing any "
            "stored value; add it to the body (or write null there to clear it on purpose)");
  EXPECT_EQ(warnings.str(), "");

  // Only the prefix is compared here, as the rest of the message is the decoder's.
  auto wrong_type = decodeBody<korvel::ExtractorsUpdateRequest>(R"({"name": 5})", "decode body", warnings);
  ASSERT_FALSE(wrong_type);
  EXPECT_TRUE(wrong_type.error().Message().starts_with("decode body: ")) << wrong_type.error().Message();
}

TEST(BodyChecksTest, DecodeBodyRefusesABodyThatKeepsNoMember) {
  const std::string kDropped = "--from-file: the request takes none of the body's members (dropped: ";
  const std::string kHelp = "); see --help for the body this command takes";
  struct Case {
    std::string name;
    std::string body;
    // Members that flags put into the body. They do not count as something the file contributed.
    std::vector<std::string> added_by_flags;
    std::string error;  // empty: accepted
  };
  // The same kept member gives both results: name listed as added by a flag leaves the file with
  // nothing, while name from the file makes the typo beside it a mere warning. With nothing
  // dropped, as for {} or a lone null, the body is accepted. Dropped names are not listed in file
  // order: type precedes properties in the body and follows it in the message.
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
    auto request = decodeBody<korvel::ExtractorsUpdateRequest>(c.body, "decode body", warnings, c.added_by_flags);
    if (c.error.empty()) {
      EXPECT_TRUE(request) << request.error().Message();
    } else {
      ASSERT_FALSE(request);
      EXPECT_EQ(request.error().Message(), c.error);
      // The error already names the dropped members, so a warning would say it twice.
      EXPECT_EQ(warnings.str(), "");
    }
  }
}

TEST(BodyChecksTest, DecodeBodyRefusesABodyThatIsNoObject) {
  // null would read as an empty request: an update that clears what it sends
  // as null. Every other value that is no object fails in the decoder.
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"null", "decode body: expected a JSON object, got null"},
      {" null\n", "decode body: expected a JSON object, got null"},
      {"[{}]", "decode body: json: expected an object, got an array"},
      {R"("expectedOutput")", "decode body: json: expected an object, got a string"},
      {"true", "decode body: json: expected an object, got a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::ostringstream warnings;
    auto request = decodeBody<korvel::EvaluationSetItemsUpdateRequest>(c.body, "decode body", warnings);
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error().Message(), c.error);
    EXPECT_EQ(warnings.str(), "");
  }
}

}  // namespace
}  // namespace cli
