/*
 * Reads JSON into the fixture unions, checks which member was chosen, and writes it back to
 * compare the exact text. Untagged unions choose by the keys or constant an object carries, tagged
 * unions by the value of one discriminant key. The two visitor structs record which member Accept
 * hands over, and WriteError collects the message of a write that must fail. Error texts and the
 * order of written keys are compared literally, so a change to either in the codec or the fixtures
 * shows here.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "tests/sdk/internal/records_fixture.hpp"
#include "tests/support/round_trip.hpp"

namespace korvel::internal {
namespace {

using namespace fixtures;
using testsupport::Read;

// Returns the message of a MarshalJSON call that is expected to fail. An unexpected success is
// recorded as a test failure and yields an empty string, so the caller's comparison fails as well.
template <class T>
std::string WriteError(const T& value) {
  auto text = value.MarshalJSON();
  EXPECT_FALSE(text.has_value());
  return text ? "" : text.error().Message();
}

// Notes the visited member and its main field. Each override uses the comma operator: the
// assignment to `seen` runs first, then an empty successful Result becomes the return value.
struct FileNames : ExtractRequestFileVisitor {
  std::string seen;
  Result<void> VisitFileFromURL(const FileFromURL& v) override { return seen = "url " + v.URL, Result<void>(); }
  Result<void> VisitFileFromID(const FileFromID& v) override { return seen = "id " + v.ID, Result<void>(); }
  Result<void> VisitFileFromText(const FileFromText& v) override { return seen = "text " + v.Text, Result<void>(); }
};

TEST(UntaggedUnion, MemberChoice) {
  // An empty `member` marks input that must be refused, and `written` then holds the expected
  // error message instead of the JSON written back.
  struct Case {
    std::string json, member, written;
  };
  // The key `name` exists in both the URL and the text record, so it decides nothing; `text` or
  // `url` does. Key matching ignores case, as `URL` shows, but writing uses the declared spelling.
  const Case cases[] = {
      // The member whose own keys the object carries wins, not the first that reads.
      {R"({"id":"file_1"})", "id file_1", R"({"id":"file_1"})"},
      {R"({"text":"hi","name":"a"})", "text hi", R"({"text":"hi","name":"a"})"},
      {R"({"url":"u","name":"a"})", "url u", R"({"url":"u","name":"a"})"},
      {R"({"URL":"u"})", "url u", R"({"url":"u"})"},
      // An object that names no member, or names one that cannot read it, is
      // no file reference: no other member takes it as an empty value.
      {R"({})", "", R"({} cannot be deserialized as a *korvel.ExtractRequestFile)"},
      {R"({"other":1})", "", R"({"other":1} cannot be deserialized as a *korvel.ExtractRequestFile)"},
      {R"({"id":5,"name":"n"})", "", R"({"id":5,"name":"n"} cannot be deserialized as a *korvel.ExtractRequestFile)"},
  };
  for (const auto& c : cases) {
    if (c.member.empty()) {
      ExtractRequestFile refused;
      EXPECT_EQ(refused.UnmarshalJSON(c.json).error().Message(), c.written);
      continue;
    }
    ExtractRequestFile f = Read<ExtractRequestFile>(c.json);
    FileNames names;
    ASSERT_TRUE(f.Accept(names).has_value()) << c.json;
    // The visitor proves which member is held, while the JSON alone would not tell two members
    // with the same keys apart.
    EXPECT_EQ(names.seen, c.member) << c.json;
    EXPECT_EQ(*f.MarshalJSON(), c.written) << c.json;
  }
}

TEST(UntaggedUnion, ProvidedOutputsAreNotLost) {
  // ProvidedExtractOutput is listed first and its one field is optional, so it could read this
  // object and drop `id` and `type`. Choosing by keys gives the object to the classify member, and
  // both values survive the round trip.
  ProvidedProcessorOutput classify = Read<ProvidedProcessorOutput>(R"({"id":"c1","type":"invoice"})");
  ASSERT_NE(classify.GetProvidedClassifyOutput(), nullptr);
  EXPECT_EQ(*classify.MarshalJSON(), R"({"id":"c1","type":"invoice"})");
  ProvidedProcessorOutput split = Read<ProvidedProcessorOutput>(R"({"splits":[{"startPage":1}]})");
  EXPECT_EQ(*split.MarshalJSON(), R"({"splits":[{"startPage":1}]})");
  ProvidedProcessorOutput extract = Read<ProvidedProcessorOutput>(R"({"value":{}})");
  EXPECT_EQ(*extract.MarshalJSON(), R"({"value":{}})");
}

TEST(UntaggedUnion, MapMembers) {
  // A non-empty object that carries none of the record's keys goes to the map.
  ExtractOutput legacy = Read<ExtractOutput>(R"({"invoice_number":{"id":"f1","value":"A-1"}})");
  // `invoice_number` is not a key of the JSON form, and its value is an object with `id` and
  // `value`, which is what the map form asks of its entries.
  ASSERT_NE(legacy.GetExtractOutputLegacy(), nullptr);
  EXPECT_EQ(legacy.GetExtractOutputLegacy()->at("invoice_number").ID, "f1");
  EXPECT_EQ(*legacy.MarshalJSON(), R"({"invoice_number":{"id":"f1","value":"A-1"}})");
  // The top-level `value` key names the JSON form, so the map form is not used here.
  ExtractOutput current = Read<ExtractOutput>(R"({"value":{"a":1},"metadata":{}})");
  ASSERT_NE(current.GetExtractOutputJSON(), nullptr);
  // Neither form is named (a member is no field result): no form takes it.
  ExtractOutput odd;
  EXPECT_EQ(odd.UnmarshalJSON(R"({"n":1})").error().Message(),
            R"({"n":1} cannot be deserialized as a *korvel.ExtractOutput)");

  // There is no `type` key to match a constant, so the catch-all map takes the object and writes
  // it back in full.
  BlockDetails free = Read<BlockDetails>(R"({"foo":[1]})");
  ASSERT_NE(free.GetEmptyBlockDetails(), nullptr);
  EXPECT_EQ(*free.MarshalJSON(), R"({"foo":[1]})");
  // Members are read from the union's own span, at the reader's full depth.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  // With the enclosing object this makes 2001 nested levels.
  BlockDetails nested = Read<BlockDetails>(R"({"foo":)" + deep + "}");
  EXPECT_EQ(*nested.MarshalJSON(), R"({"foo":)" + deep + "}");
  BlockDetails kv = Read<BlockDetails>(R"({"type":"key_value_details","k":"v"})");
  ASSERT_NE(kv.GetKeyValueDetails(), nullptr);
  // The unknown key `k` can be read through the extra properties but is not written back. The
  // constant `type` is known to the record, so it is not listed among them.
  EXPECT_EQ(*kv.GetKeyValueDetails()->GetExtraProperties(), (ValueMap{{"k", "v"}}));
  EXPECT_EQ(*kv.MarshalJSON(), R"({"type":"key_value_details"})");
  // The blank after the closing brace belongs to neither the value nor its raw bytes. Writing
  // follows the declared field order and puts the constant last, so `type` moves from the front to
  // the end.
  BlockDetails table = Read<BlockDetails>(R"({"type":"table_details","rowCount":2,"columnCount":1} )");
  EXPECT_EQ(*table.MarshalJSON(), R"({"rowCount":2,"columnCount":1,"type":"table_details"})");
  // The member keeps the raw bytes of its own object.
  EXPECT_EQ(internal::RecordAccess::State(*table.GetTableDetails()).raw.view(),
            R"({"type":"table_details","rowCount":2,"columnCount":1})");
  // The same rule inside a record: the blank between the details object and the comma is left out
  // of the member's raw bytes.
  Block block =
      Read<Block>(R"({"object":"block","details":{"type":"table_details","rowCount":1,"columnCount":1} ,"id":"x"})");
  EXPECT_EQ(internal::RecordAccess::State(*block.Details->GetTableDetails()).raw.view(),
            R"({"type":"table_details","rowCount":1,"columnCount":1})");
}

TEST(UntaggedUnion, Errors) {
  const std::pair<std::string, std::string> cases[] = {
      {"[1]", "[1] cannot be deserialized as a *korvel.BlockDetails"},
      {R"("text")", R"("text" cannot be deserialized as a *korvel.BlockDetails)"},
      {" 12 ", "12 cannot be deserialized as a *korvel.BlockDetails"},
  };
  // The message quotes the value without the blanks around it, so ` 12 ` is reported as `12`.
  for (const auto& [json, error] : cases) {
    BlockDetails d;
    auto r = d.UnmarshalJSON(json);
    ASSERT_FALSE(r.has_value()) << json;
    EXPECT_EQ(r.error().Message(), error);
  }
  ExtractRequestFile file;
  // Only the outer blanks are trimmed. The one after the first comma stays, because the message
  // repeats the object's text as it was sent.
  EXPECT_EQ(file.UnmarshalJSON(R"( {"url":5, "id":5,"text":5} )").error().Message(),
            R"({"url":5, "id":5,"text":5} cannot be deserialized as a *korvel.ExtractRequestFile)");
  // The object names a member that cannot read it: a record that knows none of
  // its keys does not take it as an empty value instead.
  EXPECT_EQ(file.UnmarshalJSON(R"({"text":5})").error().Message(),
            R"({"text":5} cannot be deserialized as a *korvel.ExtractRequestFile)");
  // The catch-all map takes only what names no other member: details that
  // name a kind that cannot read them are an error.
  BlockDetails odd;
  EXPECT_EQ(odd.UnmarshalJSON(R"({"type":"table_details","rowCount":"x"})").error().Message(),
            R"({"type":"table_details","rowCount":"x"} cannot be deserialized as a *korvel.BlockDetails)");
  // The same bad `rowCount` is accepted here, since `other_details` is no member's constant and
  // the map does not interpret the value.
  ASSERT_TRUE(odd.UnmarshalJSON(R"({"type":"other_details","rowCount":"x"})").has_value());
  EXPECT_NE(odd.GetEmptyBlockDetails(), nullptr);
  // Malformed JSON inside reports itself.
  BlockDetails d;
  // Column 8 is where the literal begins: `{"foo":` fills the first seven columns. The syntax
  // error is reported in place of the general message that no member fits.
  EXPECT_EQ(d.UnmarshalJSON(R"({"foo":tru})").error().Message(),
            "json: syntax error at line 1, column 8: expected true, false or null");

  ExtractRequestFile none;
  // Writing names the type without an asterisk, and Accept below names it with one. The two texts
  // differ by that character alone.
  EXPECT_EQ(WriteError(none), "type korvel.ExtractRequestFile does not include a non-empty union type");
  FileNames names;
  EXPECT_EQ(none.Accept(names).error().Message(),
            "type *korvel.ExtractRequestFile does not include a non-empty union type");
}

TEST(UntaggedUnion, BuiltInCodeAndReadingClears) {
  // The text member is assigned first, yet the ID is written: FileFromID stands before
  // FileFromText in the union's declaration. Setting two members is no error here, unlike in a
  // tagged union.
  ExtractRequestFile two;
  two.FileFromText = FileFromText{};
  two.FileFromText->Text = "t";
  two.FileFromID = FileFromID{};
  two.FileFromID->ID = "f";
  EXPECT_EQ(*two.MarshalJSON(), R"({"id":"f"})");
  ASSERT_TRUE(two.UnmarshalJSON(R"({"url":"u"})").has_value());
  // A successful read empties the members set earlier. If they stayed, the next write could pick
  // one of them over the value just read.
  EXPECT_EQ(two.GetFileFromID(), nullptr);
  EXPECT_EQ(two.GetFileFromText(), nullptr);
  EXPECT_EQ(*two.MarshalJSON(), R"({"url":"u"})");
  // A failed reading keeps the union as it was.
  EXPECT_FALSE(two.UnmarshalJSON("[]").has_value());
  EXPECT_EQ(two.GetFileFromURL()->URL, "u");
}

// The step counterpart of FileNames, with the same comma form: `seen` is set before the successful
// Result is returned.
struct StepKinds : StepRunVisitor {
  std::string seen;
  Result<void> VisitParse(const ParseStep& s) override { return seen = "parse " + s.ID, Result<void>(); }
  Result<void> VisitExtract(const ExtractStep& s) override { return seen = "extract " + s.ID, Result<void>(); }
};

TEST(TaggedUnion, Reading) {
  StepRun parse = Read<StepRun>(R"({"stepType":"PARSE","id":"p1"})");
  EXPECT_EQ(parse.GetStepType(), "PARSE");
  ASSERT_NE(parse.GetParse(), nullptr);
  // The discriminant stays among the member's extra properties, and is written once.
  EXPECT_EQ(*parse.GetParse()->GetExtraProperties(), (ValueMap{{"stepType", "PARSE"}}));
  EXPECT_EQ(*parse.MarshalJSON(), R"({"id":"p1","stepType":"PARSE"})");

  // A missing, an empty and a null discriminant all count as not included, while a number is a
  // type error. Once the kind is known, the member's own error comes through unchanged, where an
  // untagged union would report that the whole object fits no member.
  const std::pair<std::string, std::string> errors[] = {
      {R"({"id":"p1"})", "*korvel.StepRun did not include discriminant stepType"},
      {R"({"stepType":""})", "*korvel.StepRun did not include discriminant stepType"},
      {R"({"stepType":null})", "*korvel.StepRun did not include discriminant stepType"},
      {R"({"stepType":3})", "json: member stepType: expected a string, got a number"},
      {R"([])", "json: expected an object, got an array"},
      {R"({"stepType":"EXTRACT","id":4})", "json: member id: expected a string, got a number"},
  };
  for (const auto& [json, error] : errors) {
    StepRun s;
    auto r = s.UnmarshalJSON(json);
    ASSERT_FALSE(r.has_value()) << json;
    EXPECT_EQ(r.error().Message(), error);
  }

  // Reading an unknown kind succeeds and keeps the discriminant, but there is no member to hold
  // the rest. Writing and Accept therefore both fail, each with its own message.
  StepRun unknown = Read<StepRun>(R"({"stepType":"NEW_KIND","id":"x"})");
  EXPECT_EQ(unknown.GetStepType(), "NEW_KIND");
  EXPECT_EQ(unknown.GetParse(), nullptr);
  EXPECT_EQ(WriteError(unknown),
            R"(type *korvel.StepRun defines a discriminant set to "NEW_KIND" but the field is not set)");
  StepKinds kinds;
  EXPECT_EQ(unknown.Accept(kinds).error().Message(), "type *korvel.StepRun does not define a non-empty union type");
  StepRun malformed;
  // The rest of the object is checked even though no member will hold it. Column 29 is the `f` of
  // `fals`, after 28 columns of keys, value and punctuation.
  EXPECT_EQ(malformed.UnmarshalJSON(R"({"stepType":"NEW_KIND","id":fals})").error().Message(),
            "json: syntax error at line 1, column 29: expected true, false or null");
}

TEST(TaggedUnion, AcceptHandsTheHeldMemberToOneCallable) {
  // What a generic lambda sees of each member: its type (by its kind) and its fields.
  auto describe = [](std::string& seen) {
    // The inner lambda keeps a reference to the caller's string, which must outlive the Accept
    // call. Its body is compiled for both members, so both need an `ID`.
    return [&seen](const auto& step) -> Result<void> {
      using Step = std::remove_cvref_t<decltype(step)>;
      // Inside the lambda `decltype(step)` is a const reference, so the comparison would be false
      // for both members if the const and the reference were not stripped first.
      seen = (std::is_same_v<Step, ParseStep> ? "parse " : "extract ") + step.ID;
      return {};
    };
  };
  const std::pair<std::string, std::string> cases[] = {
      {R"({"stepType":"PARSE","id":"p1"})", "parse p1"},
      {R"({"stepType":"EXTRACT","id":"e1"})", "extract e1"},
  };
  for (const auto& [json, want] : cases) {
    std::string seen;
    ASSERT_TRUE(Read<StepRun>(json).Accept(describe(seen)).has_value()) << json;
    EXPECT_EQ(seen, want);
  }
  // A kind the union does not know holds no member; the callable's own error comes back as it is.
  std::string seen;
  EXPECT_EQ(Read<StepRun>(R"({"stepType":"NEW_KIND","id":"x"})").Accept(describe(seen)).error().Message(),
            "type *korvel.StepRun does not define a non-empty union type");
  // Still empty, so the callable was not run for a union that holds no member.
  EXPECT_EQ(seen, "");
  auto refuse = [](const auto&) -> Result<void> { return Fail("stop"); };
  EXPECT_EQ(Read<StepRun>(R"({"stepType":"PARSE","id":"p1"})").Accept(refuse).error().Message(), "stop");
}

TEST(TaggedUnion, ValidateMessages) {
  StepRun empty;
  EXPECT_EQ(WriteError(empty), "type *korvel.StepRun is empty");
  StepRun both;
  both.Parse = ParseStep{};
  both.Extract = ExtractStep{};
  // The message lists the discriminant values of the members that are set, PARSE before EXTRACT as
  // in the declaration.
  EXPECT_EQ(WriteError(both), "type *korvel.StepRun defines values for [PARSE EXTRACT], but only one value is allowed");
  StepRun mismatch;
  // One member is set, which would be enough on its own, but the discriminant contradicts it. The
  // write fails rather than trusting either.
  mismatch.StepType = "PARSE";
  mismatch.Extract = ExtractStep{};
  EXPECT_EQ(
      WriteError(mismatch),
      R"(type *korvel.StepRun defines a discriminant set to "PARSE", but it does not match the *korvel.StepRun field; either remove or update the discriminant to match)");
  // With the discriminant left unset, both writing and Accept go by the member that is set, and
  // the written `stepType` is derived from it.
  StepRun only;
  only.Parse = ParseStep{};
  only.Parse->ID = "p";
  EXPECT_EQ(*only.MarshalJSON(), R"({"id":"p","stepType":"PARSE"})");
  StepKinds kinds;
  ASSERT_TRUE(only.Accept(kinds).has_value());
  EXPECT_EQ(kinds.seen, "parse p");
  StepRun bare;
  bare.Extract = ExtractStep{};
  bare.StepType = "EXTRACT";
  // A discriminant that agrees with its member is accepted. The required `id` is written even
  // while it is empty.
  EXPECT_EQ(*bare.MarshalJSON(), R"({"id":"","stepType":"EXTRACT"})");
}

TEST(TaggedUnion, DiscriminantWrittenOnceByAMemberConstant) {
  EvaluationSetEntity e;
  // The summary record has `object` as its own constant, and the union uses the same key as its
  // discriminant. The output must still hold that key once.
  e.Extractor = ExtractorSummary{};
  e.Extractor->ID = "ex_1";
  EXPECT_EQ(*e.MarshalJSON(), R"({"id":"ex_1","object":"extractor"})");
  EvaluationSetEntity read = Read<EvaluationSetEntity>(R"({"object":"classifier","id":"cl_1"})");
  ASSERT_NE(read.GetClassifier(), nullptr);
  EXPECT_EQ(read.GetClassifier()->Object(), "classifier");
  EXPECT_EQ(*read.MarshalJSON(), R"({"id":"cl_1","object":"classifier"})");
}

TEST(TaggedUnion, OpenUnionKeepsUnknownKinds) {
  // The whole object is kept: key order and the number text `1.50` survive, but blanks are removed
  // and `<` is escaped on writing.
  StepDefinition kept = Read<StepDefinition>(R"({ "type":"NEW_KIND", "b":[1, {"c":"<"}], "a":1.50 })");
  EXPECT_EQ(kept.GetType(), "NEW_KIND");
  EXPECT_EQ(*kept.MarshalJSON(), R"({"type":"NEW_KIND","b":[1,{"c":"\u003c"}],"a":1.50})");
  // Built in code, it keeps the errors of the scheme.
  StepDefinition built;
  // Setting the discriminant alone leaves no kept object to write, so the open union fails just as
  // StepRun does.
  built.Type = "NEW_KIND";
  EXPECT_EQ(WriteError(built),
            R"(type *korvel.StepDefinition defines a discriminant set to "NEW_KIND" but the field is not set)");
  StepDefinition known = Read<StepDefinition>(R"({"type":"PARSE","id":"p","name":"n"})");
  // A known kind goes through its record, so the discriminant is written after the fields wherever
  // it stood in the input.
  EXPECT_EQ(*known.MarshalJSON(), R"({"id":"p","name":"n","type":"PARSE"})");
  // Reading a known kind after an unknown one forgets the kept object.
  ASSERT_TRUE(kept.UnmarshalJSON(R"({"type":"EXTRACT","id":"e"})").has_value());
  EXPECT_EQ(*kept.MarshalJSON(), R"({"id":"e","type":"EXTRACT"})");
}

TEST(TaggedUnion, UnionFieldsInRecords) {
  // A null is accepted for the required `details` field and leaves the optional without a value.
  Block b = Read<Block>(R"({"object":"block","id":"1","details":null})");
  EXPECT_FALSE(b.Details.has_value());
  Block with =
      Read<Block>(R"({"object":"block","id":"1","details":{"type":"table_details","rowCount":1,"columnCount":2}})");
  ASSERT_TRUE(with.Details.has_value());
  EXPECT_EQ(with.Details->GetTableDetails()->ColumnCount, 2);
  Block bad;
  // The union's message reaches the caller without a `member details` prefix, unlike the field
  // type errors of plain records.
  EXPECT_EQ(bad.UnmarshalJSON(R"({"object":"block","details":"x"})").error().Message(),
            R"("x" cannot be deserialized as a *korvel.BlockDetails)");
}

}  // namespace
}  // namespace korvel::internal
