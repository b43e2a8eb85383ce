/*
 * Pins down how records turn into JSON and back, down to the exact text and error messages. Most
 * tests read a literal with Read or ReadError, or build a record in code, and then compare what
 * Written or String gives. Two pieces of state decide many results: the set of fields marked by
 * setters, which makes absent or empty values appear in the output, and the received text, which a
 * record keeps for String and for its extra properties. The last tests compare values built
 * straight from a record with those obtained by writing and reading back.
 */
#include "sdk/internal/codec.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "tests/sdk/internal/records_fixture.hpp"
#include "tests/support/round_trip.hpp"
#include "tests/support/values.hpp"

namespace korvel::internal {
namespace {

using namespace fixtures;
using testsupport::Read;

using internal::MarshalJSON;

// Returns an empty string after recording a failure when writing fails, so the caller's comparison
// still runs and reports the case.
template <class T>
std::string Written(const T& value) {
  auto text = value.MarshalJSON();
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().Message());
  return text ? *text : "";
}

// Reads into a fresh record and returns the message of the failure. A reading that succeeds is
// itself recorded as a test failure.
template <class T>
std::string ReadError(std::string_view json) {
  T value;
  auto r = value.UnmarshalJSON(json);
  EXPECT_FALSE(r.has_value()) << json;
  return r ? "" : r.error().Message();
}

// This concept and the three after it ask whether a call would compile. That turns the absence of
// a member into something a static_assert can check, where an ordinary call would merely break the
// build.
template <class T>
concept HasGetType = requires(T t) {
  t.GetType();
};
template <class T>
concept HasGetID = requires(T t) {
  t.GetID();
};
template <class T>
concept HasSetPassword = requires(T t) {
  t.SetPassword(std::nullopt);
};
template <class T>
concept HasMarshalJSON = requires(T t) {
  t.MarshalJSON();
};

// Unwraps the result without checking, so it is meant for seconds known to be in range.
Time At(std::int64_t unix_seconds) { return Time::FromUnix(unix_seconds).value(); }

// The text of a record with nothing set: these fields are written regardless, as zero, null or the
// year 1, while the optional ones are left out.
constexpr std::string_view kUnset =
    R"({"str":"","num":0,"flt":0,"flag":false,"nested":null,"list":null,"map":null,"any":null,"nullableStr":null,)"
    R"("when":"0001-01-01T00:00:00Z"})";

TEST(Codec, PresenceClasses) {
  struct Case {
    std::string name;
    std::function<void(Presences&)> build;
    std::string want;
  };
  const Case cases[] = {
      {"unset", [](Presences&) {}, std::string(kUnset)},
      {"set",
       [](Presences& p) {
         p.Str = "s";
         p.Num = -3;
         p.Flt = 2.5;
         p.Flag = true;
         // Assigned before most others yet written near the end: the output follows the record's
         // own field order, not the order of assignment. 1714557600 seconds is
         // 2024-05-01T10:00:00Z.
         p.When = At(1714557600);
         p.Nested = FileFromID{};
         p.Nested->ID = "f";
         p.List = std::vector<std::string>{"a"};
         p.Map = ValueMap{{"k", 1}};
         p.Any = Value(ValueList{1, "x"});
         p.NullableStr = "n";
         p.OptStr = "o";
         p.OptWhen = At(0);
         p.OptList = std::vector<std::string>{"b"};
         p.BareList = {"c"};
         p.OptMap = ValueMap{{"m", true}};
         p.Metadata = ValueMap{{"z", nullptr}};
         p.OptAny = Value(false);
         p.Status = BatchRunStatus("NEW");
       },
       R"({"str":"s","num":-3,"flt":2.5,"flag":true,"nested":{"id":"f"},"list":["a"],"map":{"k":1},"any":[1,"x"],)"
       R"("nullableStr":"n","optStr":"o","optList":["b"],"bareList":["c"],"optMap":{"m":true},"metadata":{"z":null},)"
       R"("optAny":false,"status":"NEW","when":"2024-05-01T10:00:00Z","optWhen":"1970-01-01T00:00:00Z"})"},
      {"present but empty",
       [](Presences& p) {
         // Emptiness is judged per field. List and Map are written as [] and {}, and so is
         // Metadata, while the equally empty OptList and OptMap drop out. OptStr and Status are
         // kept as "" because they are present, whereas OptAny holding null is dropped.
         p.List = std::vector<std::string>{};
         p.Map = ValueMap{};
         p.OptStr = "";
         p.OptList = std::vector<std::string>{};
         p.OptMap = ValueMap{};
         p.Metadata = ValueMap{};
         p.OptAny = Value();
         p.Status = BatchRunStatus("");
       },
       R"({"str":"","num":0,"flt":0,"flag":false,"nested":null,"list":[],"map":{},"any":null,"nullableStr":null,)"
       R"("optStr":"","metadata":{},"status":"","when":"0001-01-01T00:00:00Z"})"},
      {"marked by setters while absent or empty",
       [](Presences& p) {
         // A setter marks its field as explicit, and a marked field is written whatever it holds:
         // null for an absent value, [] for an empty list. For Nested the mark changes nothing, as
         // null is written for it anyway.
         p.SetOptStr(std::nullopt);
         p.SetOptWhen(std::nullopt);
         p.SetOptList(std::vector<std::string>{});
         p.SetBareList({});
         p.SetOptMap(std::nullopt);
         p.SetMetadata(std::nullopt);
         p.SetOptAny(Value());
         p.SetNested(std::nullopt);
       },
       R"({"str":"","num":0,"flt":0,"flag":false,"nested":null,"list":null,"map":null,"any":null,"nullableStr":null,)"
       R"("optStr":null,"optList":[],"bareList":[],"optMap":null,"metadata":null,"optAny":null,)"
       R"("when":"0001-01-01T00:00:00Z","optWhen":null})"},
  };
  for (const auto& c : cases) {
    // A new record per case, because marks made by setters would otherwise carry over.
    Presences p;
    c.build(p);
    EXPECT_EQ(Written(p), c.want) << c.name;
  }
}

TEST(Codec, PresenceRoundTripsWhatWasRead) {
  // null and absent read as holding nothing; [] and {} as empty values.
  Presences p = Read<Presences>(
      R"({"list":[],"map":null,"optList":[],"bareList":[],"metadata":{},"optAny":null,"optMap":{},"nullableStr":null,)"
      R"("optWhen":"0001-01-01T00:00:00Z"})");
  // Reading marks nothing as explicit, so the empty optList, bareList and optMap and the null
  // optAny vanish again, whereas list and metadata come back as empty values.
  EXPECT_EQ(
      Written(p),
      R"({"str":"","num":0,"flt":0,"flag":false,"nested":null,"list":[],"map":null,"any":null,"nullableStr":null,)"
      R"("metadata":{},"when":"0001-01-01T00:00:00Z"})");
  // The zero time in an optional field counts as absent.
  EXPECT_FALSE(p.OptWhen.has_value());
}

TEST(Codec, BatchRunEdgeCases) {
  BatchRun built;
  built.ID = "b1";
  // The constant "object" is written although the record was built in code and nothing assigned
  // it.
  EXPECT_EQ(Written(built),
            R"({"id":"b1","status":"","runCount":0,"createdAt":"0001-01-01T00:00:00Z","object":"batch_run"})");
  // The accessor reports what was read, not what would be written, so it is empty for a record
  // built in code.
  EXPECT_EQ(built.Object(), "");
  EXPECT_EQ(ReadError<BatchRun>(R"({"object":"list"})"),
            "unexpected value for literal on type *korvel.BatchRun; expected batch_run got list");
  // A missing constant is checked as an empty string, hence the message that ends in "got ".
  EXPECT_EQ(ReadError<BatchRun>(R"({"id":"b1"})"),
            "unexpected value for literal on type *korvel.BatchRun; expected batch_run got ");
  // Null gives the zero time and -0 counts as plain 0, as the text written below shows.
  BatchRun read = Read<BatchRun>(R"({"object":"batch_run","id":"b2","createdAt":null,"runCount":-0})");
  EXPECT_EQ(read.Object(), "batch_run");
  EXPECT_TRUE(read.CreatedAt.IsZero());
  EXPECT_EQ(Written(read),
            R"({"id":"b2","status":"","runCount":0,"createdAt":"0001-01-01T00:00:00Z","object":"batch_run"})");
}

TEST(Codec, IntegerFieldsAreStrict) {
  // 2.0 and 1e2 are whole numbers but are refused for their notation. The two long literals lie
  // one beyond either end of the 64-bit range, and a quoted number is not converted.
  const std::string cases[] = {"2.5", "2.0", "1e2", "9223372036854775808", "-9223372036854775809", "\"2\""};
  for (const auto& literal : cases) {
    auto error = ReadError<BatchRun>(R"({"object":"batch_run","runCount":)" + literal + "}");
    EXPECT_TRUE(error.starts_with("json: member runCount: ")) << error;
  }
  EXPECT_EQ(ReadError<BatchRun>(R"({"object":"batch_run","runCount":2.5})"),
            "json: member runCount: expected an integer, got 2.5");
  // The largest 64-bit value is read exactly, which a detour through double would not manage.
  EXPECT_EQ(Read<BatchRun>(R"({"object":"batch_run","runCount":9223372036854775807})").RunCount, INT64_MAX);
}

TEST(Codec, KeysMatchExactlyThenIgnoringCase) {
  FileFromText t = Read<FileFromText>(R"({"text":"hello","Name":"a","extra":1})");
  EXPECT_EQ(t.Text, "hello");
  EXPECT_EQ(t.Name, "a");
  ASSERT_NE(t.GetExtraProperties(), nullptr);
  // "Name" filled the field by matching without regard to case, yet it is listed here too: a
  // member counts as extra unless its spelling is exact.
  EXPECT_EQ(*t.GetExtraProperties(), (ValueMap{{"Name", "a"}, {"extra", 1.0}}));
  // Writing uses the declared spelling and leaves the extras out; String below shows the received
  // members instead.
  EXPECT_EQ(Written(t), R"({"text":"hello","name":"a"})");
  EXPECT_EQ(t.String(), "{\n  \"text\": \"hello\",\n  \"Name\": \"a\",\n  \"extra\": 1\n}");
  // A later duplicate wins, whichever way it matched; the Kelvin sign folds to k.
  EXPECT_EQ(Read<FileFromText>(R"({"name":"b","NAME":"c"})").Name, "c");
  EXPECT_EQ(Read<FileFromText>(R"({"NAME":"c","name":"b"})").Name, "b");
  EXPECT_EQ(Read<ExtractorSummary>("{\"object\":\"extractor\",\"\\u0069D\":\"x\"}").ID, "x");
  EXPECT_EQ(Read<BatchRun>("{\"OBJECT\":\"batch_run\",\"id\":\"\",\"\xE2\x84\xAA\":1}").Object(), "batch_run");
}

TEST(Codec, ExtraPropertiesStayWithTheBodyAndCopiesOfThemOutliveIt) {
  Value kept;
  {
    FileFromText t =
        Read<FileFromText>(R"({"text":"t","z":[1,{"a":"a text longer than fits in place"}],"y":1,"y":{"k":true}})");
    // Asked for from several threads at once, the members are made once.
    std::vector<const ValueMap*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&t, &seen, i] { seen[i] = t.GetExtraProperties(); });
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (const ValueMap* members : seen) EXPECT_EQ(members, seen[0]);
    // Of the two members named y the later one wins, and the number 1 is gone.
    EXPECT_EQ(*seen[0], (ValueMap{{"y", ValueMap{{"k", true}}},
                                  {"z", ValueList{1, ValueMap{{"a", "a text longer than fits in place"}}}}}));
    // A copy of the record shares them.
    FileFromText copy = t;
    EXPECT_EQ(copy.GetExtraProperties(), seen[0]);
    // Copied out of the shared map before both records end at the closing brace. The value must
    // keep its own hold on the nested list and text, or the check after the block would read
    // released memory.
    kept = seen[0]->at("z");
  }
  EXPECT_EQ(*internal::MarshalJSON(kept), R"([1,{"a":"a text longer than fits in place"}])");
}

TEST(Codec, NullLeavesScalarsUnchanged) {
  // Null after a value leaves the plain string alone but clears the optional name.
  FileFromText t = Read<FileFromText>(R"({"text":"hello","text":null,"name":"a","name":null})");
  EXPECT_EQ(t.Text, "hello");
  EXPECT_FALSE(t.Name.has_value());
  BatchRun r = Read<BatchRun>(
      R"({"object":"batch_run","runCount":4,"runCount":null,"createdAt":"2024-05-01","createdAt":null})");
  // The integer keeps its 4, whereas the time goes back to zero: null resets times but not
  // numbers.
  EXPECT_EQ(r.RunCount, 4);
  EXPECT_TRUE(r.CreatedAt.IsZero());
}

TEST(Codec, FileReferenceWriting) {
  FileFromText t;
  t.Text = "hello";
  EXPECT_EQ(Written(t), R"({"text":"hello"})");
  // Takes the optional name through its three states: absent and left out, present and empty, and
  // marked by its setter while absent, which is written as null.
  t.Name = "";
  EXPECT_EQ(Written(t), R"({"text":"hello","name":""})");
  t.SetName(std::nullopt);
  EXPECT_EQ(Written(t), R"({"text":"hello","name":null})");
  FileFromURL u;
  u.URL = "https://x/a.pdf";
  // Present settings without any content are written as {}, since presence and not content decides
  // here.
  u.Settings = FileFromURLSettings{};
  EXPECT_EQ(Written(u), R"({"url":"https://x/a.pdf","settings":{}})");
  FileFromID id = Read<FileFromID>(R"({"id":"file_1","name":"a"})");
  // This record has no name field, so a member that FileFromText would take lands among the
  // extras.
  EXPECT_EQ(*id.GetExtraProperties(), (ValueMap{{"name", "a"}}));
}

TEST(Codec, ListsKeepNullElements) {
  // Null elements keep their position as empty optionals, so indexes still agree with the received
  // array and the nulls are written back.
  LegacyListResponse l = Read<LegacyListResponse>(R"({"success":true,"data":[null,{"id":"a"},null]})");
  ASSERT_TRUE(l.Data.has_value());
  ASSERT_EQ(l.Data->size(), 3u);
  EXPECT_FALSE((*l.Data)[0].has_value());
  EXPECT_EQ((*l.Data)[1]->ID, "a");
  EXPECT_EQ(Written(l), R"({"data":[null,{"id":"a"},null],"success":true})");
  EXPECT_TRUE(l.Success());
  EXPECT_EQ(ReadError<LegacyListResponse>(R"({"success":false})"),
            "unexpected value for literal on type *korvel.LegacyListResponse; expected true got false");
  // A missing boolean constant is reported as false, in the same words as one that really is
  // false.
  EXPECT_EQ(ReadError<LegacyListResponse>(R"({})"),
            "unexpected value for literal on type *korvel.LegacyListResponse; expected true got false");
}

TEST(Codec, ConstantThatAcceptsAnyValue) {
  // Here the constant is a default: "reasoning" is written when nothing was read, but any value
  // that was read passes and is written back, even an object where a string is expected.
  Insight built;
  built.Content = "c";
  EXPECT_EQ(Written(built), R"({"content":"c","type":"reasoning"})");
  EXPECT_EQ(built.Type(), "");
  Insight read = Read<Insight>(R"({"type":"review","content":"r"})");
  EXPECT_EQ(read.Type(), "review");
  EXPECT_EQ(Written(read), R"({"content":"r","type":"review"})");
  const Insight untyped = Read<Insight>(R"({"content":"r"})");
  EXPECT_EQ(untyped.Type(), "");
  EXPECT_EQ(Written(Read<Insight>(R"({"content":"r","type":{"k":1}})")), R"({"content":"r","type":{"k":1}})");
}

TEST(Codec, RecordWithoutFieldsAndFieldWithoutGetter) {
  Empty e = Read<Empty>(R"({"a":1})");
  EXPECT_EQ(Written(e), "{}");
  EXPECT_EQ(e.GetExtraProperties()->size(), 1u);
  StepDescriptor d;
  // The type can be set and is written, though no getter exists; the assertions below hold that
  // asymmetry at compile time.
  d.SetType("PARSE");
  EXPECT_EQ(Written(d), R"({"id":"","type":"PARSE","object":"step"})");
  static_assert(!HasGetType<StepDescriptor>);
  static_assert(HasGetID<StepDescriptor>);
  static_assert(!HasSetPassword<FilesUploadRequest>);
  static_assert(!HasMarshalJSON<FilesDeleteRequest>);
}

TEST(Codec, BlockTreeRawSpans) {
  const std::string json =
      R"({"object":"block","id":"1","extra":true,"children":[ {"object":"block", "id":"2","parentBlockId":"1"} ]})";
  Block b = Read<Block>(json);
  ASSERT_TRUE(b.Children.has_value());
  // A child refers to its own part of the body. That span starts at its brace and ends at its
  // closing brace, without the blanks the array has around it.
  const Block& child = (*b.Children)[0];
  EXPECT_EQ(internal::RecordAccess::State(b).raw.view(), json);
  EXPECT_EQ(internal::RecordAccess::State(child).raw.view(), R"({"object":"block", "id":"2","parentBlockId":"1"})");
  // Rendered from the received text, so "details" does not appear here, while the written form
  // below adds it as null and drops the unknown "extra".
  EXPECT_EQ(child.String(), "{\n  \"object\": \"block\",\n  \"id\": \"2\",\n  \"parentBlockId\": \"1\"\n}");
  EXPECT_EQ(
      Written(b),
      R"({"id":"1","details":null,"children":[{"id":"2","parentBlockId":"1","details":null,"object":"block"}],"object":"block"})");
  // An empty list of children is left out, so a leaf is written alike whether it came with [] or
  // with nothing.
  Block leaf = Read<Block>(R"({"object":"block","id":"3","children":[]})");
  EXPECT_EQ(Written(leaf), R"({"id":"3","details":null,"object":"block"})");
}

TEST(Codec, StringOfRecords) {
  BatchRun built;
  built.ID = "b1";
  // With no received text to show, a record built in code renders its written form with
  // indentation.
  EXPECT_EQ(
      built.String(),
      "{\n  \"id\": \"b1\",\n  \"status\": \"\",\n  \"runCount\": 0,\n  \"createdAt\": \"0001-01-01T00:00:00Z\",\n"
      "  \"object\": \"batch_run\"\n}");
  // A record that cannot be written renders its fields.
  Block broken;
  broken.ID = "x";
  // A union with none of its alternatives set cannot be written, and that is what forces the
  // fallback. The dump uses the type and field names of the code.
  broken.Details = BlockDetails{};
  EXPECT_EQ(broken.String(),
            "korvel.Block{ID:\"x\", ParentBlockID:<nil>, Details:korvel.BlockDetails{TableDetails:<nil>, "
            "KeyValueDetails:<nil>, EmptyBlockDetails:<nil>}, Children:<nil>}");
}

TEST(Codec, MalformedInput) {
  struct Case {
    std::string json, error;
  };
  // A syntax error names its place and what was expected there, and never
  // quotes the text; it comes before what the record would make of the rest.
  const Case cases[] = {
      {R"({"object":"batch_run","zz":tru})", "json: syntax error at line 1, column 28: expected true, false or null"},
      {R"({"object":"batch_run","zz":[1,{"a":nul}]})",
       "json: syntax error at line 1, column 36: expected true, false or null"},
      {R"({"object":"batch_run","id":"b")",
       "json: syntax error at line 1, column 31: expected ',' or '}', found the end of the text"},
      {R"({"object":"batch_run","id":"b"} x)",
       "json: syntax error at line 1, column 33: expected the end of the text after the value"},
      {R"({"object":"batch_run","zz":"a)"
       "\x01"
       R"("})",
       "json: syntax error at line 1, column 30: control character in a string (write it as an escape)"},
      {R"({"object":"batch_run","zz":"\x"})", "json: syntax error at line 1, column 29: invalid escape in a string"},
      {"", "json: syntax error at line 1, column 1: expected a value, found the end of the text"},
      {"[1]", "json: expected an object, got an array"},
      {R"("text")", "json: expected an object, got a string"},
      // Malformed bodies whose first reading step would have failed otherwise.
      {"[1 true]", "json: syntax error at line 1, column 4: expected ',' or ']'"},
      {R"({"id":0,})", "json: syntax error at line 1, column 9: expected a member name"},
      {"{\n  \"id\": \"b\",\n  \"runCount\": -Infinity\n}",
       "json: syntax error at line 3, column 16: expected a digit"},
  };
  // Columns count from 1 and point at the start of what is wrong: in the first case 27 characters
  // precede "tru", hence column 28. In the last, the minus of -Infinity is at column 16 minus one,
  // and the error names the character after it.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadError<BatchRun>(c.json), c.error) << c.json;
  }
}

TEST(Codec, ArraysOfRecordsAreSizedBeforeTheyAreRead) {
  // Counted first, so the storage holds the elements read and no more, at every level.
  Block tree = Read<Block>(
      R"({"object":"block","id":"a","details":null,"children":[{"object":"block","id":"b","details":null},)"
      R"({"object":"block","id":"c","details":null,"children":[{"object":"block","id":"d","details":null}]},)"
      R"({"object":"block","id":"e","details":null}]})");
  ASSERT_TRUE(tree.Children.has_value());
  ASSERT_EQ(tree.Children->size(), 3u);
  // Growth by push_back could leave spare capacity; an exact 3 shows that the count was known
  // before the first element was stored.
  EXPECT_EQ(tree.Children->capacity(), 3u);
  ASSERT_TRUE((*tree.Children)[1].Children.has_value());
  EXPECT_EQ((*tree.Children)[1].Children->capacity(), 1u);
  EXPECT_EQ((*tree.Children)[1].Children->at(0).ID, "d");
  EXPECT_EQ((*tree.Children)[2].ID, "e");

  // Counting reads only the array's structure: a bad element after good ones
  // is still reported as it was read, and a cut-off array as a syntax error.
  const std::string head =
      R"({"object":"block","id":"a","details":null,"children":[{"object":"block","id":"b","details":null},)";
  // The common head is 97 characters long and 47 more precede "tru", which puts the error at
  // column 145. The counting pass must not report its own position instead.
  EXPECT_EQ(ReadError<Block>(head + R"({"object":"block","id":"c","details":null,"zz":tru}]})"),
            "json: syntax error at line 1, column 145: expected true, false or null");
  // Elements are numbered from 0, so the second child is children[1], and the path names the
  // member within it.
  EXPECT_EQ(ReadError<Block>(head + R"({"object":"block","id":5,"details":null}]})"),
            "json: member children[1].id: expected a string, got a number");
  // rfind with position 0 is a test for a prefix; the rest of the message is left open.
  EXPECT_EQ(ReadError<Block>(head + R"({"object":"block","id":"c")").rfind("json: ", 0), 0u);
  EXPECT_EQ(ReadError<Block>(head + R"(])"), "json: syntax error at line 1, column 98: expected a value");
}

TEST(Codec, FailedReadingKeepsThePreviousValue) {
  FileFromText t = Read<FileFromText>(R"({"text":"first","name":"n"})");
  t.SetText("marked");
  // The new text is valid up to "second" and fails at the number for name. The record is unchanged
  // as a whole, not left with half of the new members.
  EXPECT_FALSE(t.UnmarshalJSON(R"({"text":"second","name":5})").has_value());
  EXPECT_EQ(t.Text, "marked");
  EXPECT_EQ(t.Name, "n");
  // A record keeps its explicit-field set across readings.
  ASSERT_TRUE(t.UnmarshalJSON(R"({"text":""})").has_value());
  // A successful reading replaces the fields, so a name missing from the new text is gone. The
  // empty text is still written below because SetText marked it earlier.
  EXPECT_FALSE(t.Name.has_value());
  EXPECT_EQ(Written(t), R"({"text":""})");
  t.SetName(std::nullopt);
  ASSERT_TRUE(t.UnmarshalJSON(R"({"text":""})").has_value());
  // The mark made by SetName outlived the reading, so the absent name now appears as null.
  EXPECT_EQ(Written(t), R"({"text":"","name":null})");
}

TEST(Codec, InvalidUTF8ReadsAsReplacement) {
  const std::string json = "{\"text\":\"a\xff\xe2\x80z\",\"bad\xc0\":1,\"name\":\"\xed\xa0\x80\"}";
  FileFromText t = Read<FileFromText>(json);
  // Each bad byte becomes one U+FFFD: \xff gives one, and the cut-off \xe2\x80 gives two, not one
  // for the pair. The encoded surrogate in name likewise gives three.
  EXPECT_EQ(t.Text, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(*t.Name, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(*t.GetExtraProperties(), (ValueMap{{"bad\xEF\xBF\xBD", 1}}));
  // The raw bytes stay as received.
  EXPECT_EQ(internal::RecordAccess::State(t).raw.view(), json);
  Block b = Read<Block>("{\"object\":\"block\",\"id\":\"\xff\",\"children\":[{\"object\":\"block\",\"id\":\"\xfe\"}]}");
  EXPECT_EQ(internal::RecordAccess::State((*b.Children)[0]).raw.view(), "{\"object\":\"block\",\"id\":\"\xfe\"}");
  // Past many repairs (blocks of them, and valid text between) a span still
  // starts and ends where it did in the body as received.
  std::string many;
  // Mixes 2571 bad bytes with 429 runs of valid text. Each bad byte grows from one byte to three,
  // so one copy shifts later positions by 5142. Two copies precede the second child, and a span
  // taken from repaired text would be off by 10284 bytes.
  for (int i = 0; i < 3000; ++i) many += i % 7 == 0 ? "ok \xc3\xa9" : "\xff";
  const std::string child = "{\"object\":\"block\",\"id\":\"" + many + "\"}";
  Block far = Read<Block>("{\"object\":\"block\",\"id\":\"" + many + "\",\"children\":[" + child + "," + child + "]}");
  ASSERT_EQ(far.Children->size(), 2u);
  EXPECT_EQ(internal::RecordAccess::State((*far.Children)[1]).raw.view(), child);
  // Escaped lone surrogates read as U+FFFD too.
  EXPECT_EQ(Read<FileFromText>(R"({"text":"\ud800x\udc00"})").Text, "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

// Nested(3) is "[[[]]]": arrays within arrays, with nothing inside the innermost.
std::string Nested(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(Codec, DepthLimit) {
  // An unknown member is subject to the same limit as a field: 4000 levels pass, and 6000 fail
  // just as 200000 do, with a message instead of a deeper recursion.
  const FileFromText nested = Read<FileFromText>(R"({"x":)" + Nested(4000) + "}");
  EXPECT_TRUE(nested.GetExtraProperties());
  EXPECT_EQ(ReadError<FileFromText>(R"({"x":)" + Nested(6000) + "}"), "json: nesting depth exceeds 5000");
  EXPECT_EQ(ReadError<FileFromText>(R"({"x":)" + Nested(200000) + "}"), "json: nesting depth exceeds 5000");
  Value v;
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(100000, '}');
  EXPECT_EQ(internal::UnmarshalJSON(objects, v).error().Message(), "json: nesting depth exceeds 5000");
  // Depth is not reached here: the second brace stands where a member name belongs, so the syntax
  // error at column 2 comes first.
  EXPECT_EQ(internal::UnmarshalJSON(std::string(100000, '{'), v).error().Message(),
            "json: syntax error at line 1, column 2: expected a member name or '}'");

  // A deep block tree reads, writes and is destroyed; a hostile one fails
  // with an error instead of exhausting the stack.
  auto tree = [](int levels) {
    // Each step adds two levels of nesting, the block and its children array, so 300 steps nest
    // about 600 deep.
    std::string t;
    for (int i = 0; i < levels; ++i) t += R"({"object":"block","id":"b","children":[)";
    t += R"({"object":"block","id":"leaf"})";
    for (int i = 0; i < levels; ++i) t += "]}";
    return t;
  };
  const std::string deep = tree(300);
  Block b = Read<Block>(deep);
  auto text = b.MarshalJSON();
  ASSERT_TRUE(text.has_value());
  // The 300 blocks and the leaf each gain the 15 characters of ,"details":null on writing, 4515 in
  // all. The order of members changes too, but that does not alter the size.
  EXPECT_EQ(text->size(), deep.size() + 301 * std::string(R"(,"details":null)").size());
  for (int levels : {6000, 100000}) {
    std::string error = ReadError<Block>(tree(levels));
    EXPECT_EQ(error.rfind("json: nesting", 0), 0u) << error;
  }
}

TEST(Codec, FirstValueOfABody) {
  BatchRun r;
  // Stops after the first complete value, so even a broken remainder does no harm. The stricter
  // UnmarshalJSON at the end refuses a second value.
  ASSERT_TRUE(internal::DecodeFirstJSON(R"({"object":"batch_run","id":"a"} {"x")", r).has_value());
  EXPECT_EQ(r.ID, "a");
  ASSERT_TRUE(internal::DecodeFirstJSON("{\"object\":\"batch_run\",\"id\":\"b\"}\n\"", r).has_value());
  EXPECT_EQ(r.ID, "b");
  // The first value itself is cut off, which is an error, and the record keeps the "b" of the
  // reading before.
  EXPECT_FALSE(internal::DecodeFirstJSON(R"({"object":"batch_run","id":"c")", r).has_value());
  EXPECT_EQ(r.ID, "b");
  EXPECT_FALSE(r.UnmarshalJSON(R"({"object":"batch_run"} {})").has_value());
}

TEST(Codec, RequestRecords) {
  ParseRequest req;
  // Workspace id and response type do not belong to the body, so even a mark by their setters does
  // not bring them into the written JSON.
  req.SetKorvelWorkspaceID("ws");
  req.SetResponseType(BatchRunStatus("url"));
  req.File = ExtractRequestFile{};
  req.File->FileFromID = FileFromID{};
  req.File->FileFromID->ID = "file_1";
  EXPECT_EQ(Written(req), R"({"file":{"id":"file_1"}})");
  req.Metadata = ValueMap{};
  EXPECT_EQ(Written(req), R"({"file":{"id":"file_1"},"metadata":{}})");

  ParseRequest read;
  read.SetKorvelWorkspaceID("kept?");
  ASSERT_TRUE(
      read.UnmarshalJSON(R"({"file":{"url":"u"},"responseType":"json","korvelWorkspaceID":"x","z":1})").has_value());
  // A successful reading resets the fields that live outside the body, and it does not fill them
  // from body members of the same name.
  EXPECT_FALSE(read.KorvelWorkspaceID.has_value());
  EXPECT_FALSE(read.ResponseType.has_value());
  ASSERT_TRUE(read.File.has_value());
  EXPECT_EQ(read.File->GetFileFromURL()->URL, "u");
  EXPECT_EQ(Written(read), R"({"file":{"url":"u"}})");

  ParseRequest no_file;
  // An absent file is written as null, but a present union without an alternative is an error,
  // since there would be no shape to write it in.
  EXPECT_EQ(Written(no_file), R"({"file":null})");
  no_file.File = ExtractRequestFile{};
  EXPECT_EQ(no_file.MarshalJSON().error().Message(),
            "type korvel.ExtractRequestFile does not include a non-empty union type");

  FilesUploadRequest upload;
  upload.KorvelWorkspaceID = "w";
  upload.ConvertToPdf = false;
  upload.Password = "secret";
  // Of the three fields set here, the password alone is part of the JSON body.
  EXPECT_EQ(Written(upload), R"({"password":"secret"})");
}

TEST(Codec, QueryFieldsFromTheTable) {
  ParseRequest req;
  req.MaxPageSize = 0;
  req.ResponseType = BatchRunStatus("json");
  std::vector<std::pair<std::string, std::string>> query;
  // Walks the record's field table: fields placed elsewhere are skipped, then those that are empty
  // and may be omitted, and each remaining value gives one or more texts under its query name. The
  // result follows the table, so responseType comes first although MaxPageSize was assigned first.
  for (const auto& f : ParseRequest::KorvelRecordInfo().fields) {
    if (f.spec.placement.where != internal::Where::Query) continue;
    const void* value = f.Get(&req);
    if (f.spec.placement.omit_empty && f.ops->query_empty(value)) continue;
    std::vector<std::string> texts;
    f.ops->query_texts(value, f.spec.placement, texts);
    for (auto& t : texts) query.emplace_back(std::string(f.spec.placement.name), t);
  }
  // A present zero is not empty.
  EXPECT_EQ(query, (std::vector<std::pair<std::string, std::string>>{{"responseType", "json"}, {"maxPageSize", "0"}}));

  FilesUploadRequest upload;
  upload.CreatedAfter = Time::FromCivil(2024, 1, 2, 0, 0, 0).value();
  // Picked by position, like fields 0 and 3 below, so reordering the record's fields breaks these
  // checks.
  const auto& created = FilesUploadRequest::KorvelRecordInfo().fields[2];
  std::vector<std::string> texts;
  created.ops->query_texts(created.Get(&upload), created.spec.placement, texts);
  // The placement of this field asks for the date alone, and the time of day is dropped.
  EXPECT_EQ(texts, std::vector<std::string>{"2024-01-02"});
  EXPECT_EQ(FilesUploadRequest::KorvelRecordInfo().fields[0].spec.placement.name, "x-korvel-workspace-id");
  EXPECT_EQ(FilesUploadRequest::KorvelRecordInfo().fields[3].spec.placement.where, internal::Where::Form);
}

TEST(Codec, ExtraPropertyOperations) {
  Empty empty;
  EXPECT_EQ(*internal::MarshalJSONWithExtraProperty(empty, "type", "PARSE"), R"({"type":"PARSE"})");
  FileFromText named;
  named.Text = "a";
  EXPECT_EQ(*internal::MarshalJSONWithExtraProperty(named, "type", "PARSE"), R"({"text":"a","type":"PARSE"})");
  // The conflict is judged by the fields the type defines, not by what is written: name is unset
  // here and would not appear in the output.
  EXPECT_EQ(internal::MarshalJSONWithExtraProperty(named, "name", 1).error().Message(),
            R"(cannot add extra property "name" because it is already defined on the type)");
  ValueMap map{{"a", 1}};
  ValueMap extra{{"b", 2}};
  EXPECT_EQ(*internal::MarshalJSONWithExtraProperties(map, &extra), R"({"a":1,"b":2})");
  // A null pointer means no extras and gives the plain text of the record.
  EXPECT_EQ(*internal::MarshalJSONWithExtraProperties(named, nullptr), R"({"text":"a"})");

  // "text" is left out as a field of the type and "object" because the list excludes it. "Text"
  // stays, since spelling is compared exactly, and a null value is kept.
  auto extras = internal::ExtractExtraProperties(R"({"text":"t","Text":"u","object":1,"k":null})", &named, {"object"});
  ASSERT_TRUE(extras.has_value());
  EXPECT_EQ(**extras, (ValueMap{{"Text", "u"}, {"k", nullptr}}));
  // A JSON null is a success without a map, whereas a null record pointer, checked next, is an
  // error.
  EXPECT_FALSE(internal::ExtractExtraProperties("null", &named)->has_value());
  const FileFromText* none = nullptr;
  EXPECT_EQ(internal::ExtractExtraProperties("{}", none).error().Message(),
            "value must be non-nil to extract extra properties");
  EXPECT_EQ(*internal::StringifyJSON(named), "{\n  \"text\": \"a\"\n}");
}

TEST(Codec, EnumerationParser) {
  EXPECT_EQ(NewSortDirFromString("asc")->String(), "asc");
  EXPECT_EQ(NewSortDirFromString("desc")->String(), "desc");
  // The parser distinguishes case and rejects the empty string, quoting the input in front of the
  // message.
  EXPECT_EQ(NewSortDirFromString("Asc").error().Message(), "Asc is not a valid korvel.SortDir");
  EXPECT_EQ(NewSortDirFromString("").error().Message(), " is not a valid korvel.SortDir");
  SortDir d = "desc";
  std::optional<SortDir> p = d.Ptr();
  EXPECT_EQ(*p, "desc");
}

// The plain value of a record built from its fields, and a plain writer's
// text, against writing the record as JSON and reading that text back.
template <class T>
void ExpectPlainAsReadBack(const T& value, bool built) {
  // Makes the reference value the long way, through text. HTML escaping is off here and in the
  // plain writers below, so that the texts can be compared directly.
  auto text = MarshalJSON(value, WriteOptions{.escape_html = false});
  ASSERT_TRUE(text.has_value()) << text.error().Message();
  Value want;
  ASSERT_TRUE(internal::UnmarshalJSON(*text, want).has_value()) << *text;
  auto write = [&value](JSONWriter& w) { return Codec<T>::Encode(w, value); };
  auto got = PlainValueOf(write);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  // PlainValueOf has three outcomes: an error, a value, or success without a value, which means
  // that the text is needed after all. The parameter built tells the last two apart.
  ASSERT_EQ(got->has_value(), built) << *text;
  // The dump tells integers from doubles.
  if (built) {
    EXPECT_EQ(testsupport::KindDump(**got), testsupport::KindDump(want)) << *text;
  }
  // Runs with and without indentation. A plain writer must report the same verdict as
  // PlainValueOf, and its text must equal that of the value read back, not that of the record.
  for (int indent : {0, 2}) {
    JSONWriter plain(WriteOptions{.escape_html = false, .indent = indent, .plain = true});
    ASSERT_TRUE(write(plain));
    EXPECT_EQ(plain.NeedsRoundTrip(), !built);
    if (built) {
      EXPECT_EQ(plain.text(), *MarshalJSON(want, WriteOptions{.escape_html = false, .indent = indent}));
    }
  }
}

// Runs f on a thread with a stack of 256 MiB and waits for it.
void OnLargeStack(void (*f)()) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // A std::thread offers no way to choose its stack size, hence the pthread calls.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{256} << 20), 0);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create expects,
  // so f has to travel through the void pointer argument.
  auto run = [](void* body) -> void* {
    reinterpret_cast<void (*)()>(body)();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, reinterpret_cast<void*>(f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Codec, PlainValuesAsTheTextReadsBack) {
  struct Case {
    std::string name;
    std::function<void()> check;
  };
  Presences in_code;
  // Split in two because b is a hexadecimal digit: written together, the escape \xff would swallow
  // it.
  in_code.Str =
      "a\xff"
      "b\xe2\x80";
  in_code.Flt = 1e21;
  in_code.Num = -5;
  in_code.Any = Value(ValueMap{{"z", 1}, {"a", Value(std::vector<Value>{Value(1.5), Value(-0.0)})}});
  in_code.SetOptStr("\xed\xa0\x80<&>");
  Presences bad_key;
  // Once repaired, the first key equals the second, so the two entries would collide. Such a map
  // is left to the way through text.
  bad_key.Map = ValueMap{{"k\xff", 1}, {"k\xEF\xBF\xBD", 2}};
  const Case cases[] = {
      {"doubles that read back as integers, exponents and negative zero",
       [] {
         // Covers doubles whose written form looks like an integer, such as 1.0, next to the
         // extremes of the range. The integer beside them is one beyond 2^53 in size, which a
         // double cannot hold exactly.
         for (std::string_view flt :
              {"1.0", "1e21", "-0.0", "0.1", "1e300", "5e-324", "123456789012345680000", "-1e-7"}) {
           ExpectPlainAsReadBack(Read<Presences>(R"({"flt":)" + std::string(flt) + R"(,"num":-9007199254740993})"),
                                 true);
         }
       }},
      {"a record built in code with invalid UTF-8 in its values", [&] { ExpectPlainAsReadBack(in_code, true); }},
      {"a key that is no valid UTF-8 needs the text", [&] { ExpectPlainAsReadBack(bad_key, false); }},
      {"constants among the fields",
       [] {
         ExpectPlainAsReadBack(Read<BatchRun>(R"({"object":"batch_run","id":"b","runCount":3})"), true);
         ExpectPlainAsReadBack(Read<Insight>(R"({"any_type":{"b":1,"a":[true,null]},"content":"c"})"), true);
         ExpectPlainAsReadBack(Read<LegacyListResponse>(R"({"success":true,"data":[null,{"id":"x"}],"metadata":{}})"),
                               true);
       }},
      {"a tagged member writes its tag among its fields",
       [] {
         ExpectPlainAsReadBack(Read<StepDefinition>(R"({"type":"PARSE","id":"p","name":"n"})"), true);
         ExpectPlainAsReadBack(Read<EvaluationSetEntity>(R"({"object":"classifier","id":"c"})"), true);
         ExpectPlainAsReadBack(Read<StepRun>(R"({"stepType":"EXTRACT","id":"e"})"), true);
       }},
      {"an unknown kind kept as read",
       [] {
         // A step of unknown type keeps its members, and numbers such as 1.0 and 1e2 inside them
         // must come out with the same kind as after a reading.
         ExpectPlainAsReadBack(Read<StepDefinition>(R"({"type":"OCR","z":{"y":1.0,"x":[1e2]},"a":"\u00e9\u2028"})"),
                               true);
       }},
      {"untagged unions, maps and a tree",
       [] {
         ExpectPlainAsReadBack(Read<ExtractOutput>(R"({"b":{"id":"1","value":{"k":2}},"a":{"id":"2","value":null}})"),
                               true);
         ExpectPlainAsReadBack(
             Read<Block>(
                 R"({"object":"block","id":"r","details":{"type":"table_details","rowCount":1,"columnCount":2},"children":[{"object":"block","id":"c","details":{}}]})"),
             true);
       }},
      {"nesting beyond the reader's limit needs the text",
       [] {
         // As deep as the reader allows: a sanitizer build's frames need a larger stack than a test's own.
         OnLargeStack([] {
           std::string deep = R"({"object":"block","id":"b","details":null,"children":[)";
           std::string tree;
           // Each round nests a block and an array. With an even kMaxDepth the leaf ends up at
           // kMaxDepth - 1, for instance 4999 of 5000, so the reader still accepts the tree.
           for (int i = 0; i < kMaxDepth / 2 - 1; ++i) tree += deep;
           tree += R"({"object":"block","id":"leaf","details":null})";
           for (int i = 0; i < kMaxDepth / 2 - 1; ++i) tree += "]}";
           Block b = Read<Block>(tree);
           b.ID = "root";
           Block top;
           // Wrapping the tree adds two more levels, the block and its array, which takes it one
           // past the limit: 5001 in the example. Text of that depth could not be read back.
           top.Children = std::vector<Block>{std::move(b)};
           auto write = [&top](JSONWriter& w) { return Codec<Block>::Encode(w, top); };
           auto got = PlainValueOf(write);
           ASSERT_TRUE(got.has_value()) << got.error().Message();
           // The write succeeds, and the missing value signals that the text is needed; an error
           // would be the wrong answer here.
           EXPECT_FALSE(got->has_value());
         });
       }},
  };
  for (const auto& c : cases) {
    // Adds the name of the case to failures, which are reported from inside the shared helper.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// JSON has no notation for NaN. The writer's error must come back as an error and not as the empty
// success that asks for a round trip.
TEST(Codec, PlainValueOfAFailedWrite) {
  Presences p;
  p.Flt = std::nan("");
  auto got = PlainValueOf([&p](JSONWriter& w) { return Codec<Presences>::Encode(w, p); });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "json: unsupported value: NaN");
}

}  // namespace
}  // namespace korvel::internal
