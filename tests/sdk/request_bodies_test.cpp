/*
 * Checks the JSON bodies of the parse, extract, classify and split requests from two directions. A
 * table of round trips passes JSON text through a named type and compares what comes back with the
 * expected text, or with an error message when the row ends in true. A second test starts from
 * setters instead and compares the result of MarshalJSON, which reaches states that depend on
 * which setters were called. Both compare exact strings, so member order and the choice between
 * null and omission are part of what is tested.
 */
#include "sdk/request_bodies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

TEST(RequestBodies, RoundTrip) {
  // Output follows the type's member order, not the input's, and metadata keys come out sorted:
  // {"b":2,"a":[1]} returns as {"a":[1],"b":2}. Absence is handled per member. A missing file is
  // written as null, and so is splitClassifications inside an empty split configuration, while
  // metadata read as null is left out and metadata read as {} stays. Adding or reordering a member
  // therefore changes the expected strings here.
  RunRoundTrips({
      {"parse by stored file", Through<ParseRequest>, R"({"file":{"id":"file_1"}})", R"({"file":{"id":"file_1"}})"},
      {"parse drops its header, query and undeclared members", Through<ParseRequest>,
       R"({"responseType":"url","x-korvel-workspace-id":"ws","korvelWorkspaceId":"ws","file":{"url":"https://x"},"extra":1})",
       R"({"file":{"url":"https://x"}})"},
      {"parse with configuration and metadata", Through<ParseRequest>,
       R"({"metadata":{"b":2,"a":[1]},"config":{"target":"markdown"},"file":{"id":"file_1"}})",
       R"({"file":{"id":"file_1"},"config":{"target":"markdown"},"metadata":{"a":[1],"b":2}})"},
      {"extract with neither extractor nor configuration", Through<ExtractRequest>, R"({"file":{"text":"Invoice 12"}})",
       R"({"file":{"text":"Invoice 12"}})"},
      {"extract with empty metadata", Through<ExtractRequest>, R"({"metadata":{},"file":{"id":"file_1"}})",
       R"({"file":{"id":"file_1"},"metadata":{}})"},
      {"extract without file", Through<ExtractRequest>, R"({"metadata":null})", R"({"file":null})"},
      {"extract members in order", Through<ExtractRequest>,
       R"({"file":{"id":"file_1"},"config":{"schema":{}},"extractor":{"version":"draft","id":"ex_1","overrideConfig":{"schema":{}}}})",
       R"({"extractor":{"id":"ex_1","version":"draft","overrideConfig":{"schema":{}}},"config":{"schema":{}},"file":{"id":"file_1"}})"},
      {"classify with a classifier and an empty override", Through<ClassifyRequest>,
       R"({"classifier":{"id":"cl_1","overrideConfig":{"classifications":[]}},"file":{"id":"file_1"}})",
       R"({"classifier":{"id":"cl_1","overrideConfig":{"classifications":[]}},"file":{"id":"file_1"}})"},
      {"classify with configuration", Through<ClassifyRequest>,
       R"({"config":{"classifications":[]},"file":{"text":"t","name":"n"}})",
       R"({"config":{"classifications":[]},"file":{"text":"t","name":"n"}})"},
      {"split with a splitter", Through<SplitRequest>,
       R"({"splitter":{"id":"spl_1","version":"latest"},"file":{"url":"https://x","name":"a.pdf"},"metadata":{"k":"v"}})",
       R"({"splitter":{"id":"spl_1","version":"latest"},"file":{"url":"https://x","name":"a.pdf"},"metadata":{"k":"v"}})"},
      {"split with configuration", Through<SplitRequest>, R"({"config":{},"file":{"id":"file_1"}})",
       R"({"config":{"splitClassifications":null},"file":{"id":"file_1"}})"},
      {"extractor reference with only its ID", Through<ExtractRequestExtractor>, R"({"id":"ex_1"})",
       R"({"id":"ex_1"})"},
      {"extractor reference with a version", Through<ExtractRequestExtractor>, R"({"id":"ex_1","version":"draft"})",
       R"({"id":"ex_1","version":"draft"})"},
      {"splitter reference with an override", Through<SplitRequestSplitter>,
       R"({"overrideConfig":{"splitClassifications":[]},"id":"spl_1"})",
       R"({"id":"spl_1","overrideConfig":{"splitClassifications":[]}})"},

      {"a file that is no object", Through<ParseRequest>, R"({"file":"file_1"})",
       R"("file_1" cannot be deserialized as a *korvel.ParseRequestFile)", true},
  });
}

TEST(RequestBodies, BuiltInCode) {
  FileFromID stored;
  stored.SetID("file_1");

  // The header and the query field never reach the body.
  ParseRequest parse;
  parse.SetKorvelWorkspaceID("ws_1");
  parse.SetResponseType(ParseRequestResponseType("url"));
  ParseRequestFile parse_file;
  // The file is a union with one member per way of naming it; filling FileFromID selects the
  // stored-file form, so the body holds just the id.
  parse_file.FileFromID = stored;
  parse.SetFile(parse_file);
  EXPECT_EQ(parse.MarshalJSON().value(), R"({"file":{"id":"file_1"}})");

  ExtractRequest extract;
  // A file that is present but has no union member filled is not the same as no file: it has no
  // JSON form, so writing the whole request fails with the union's own message instead of
  // producing null.
  extract.SetFile(ExtractRequestFile());
  auto written = extract.MarshalJSON();
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().Message(), "type korvel.ExtractRequestFile does not include a non-empty union type");

  // A field marked by its setter is written even when absent.
  ExtractRequest marked;
  marked.SetFile(std::nullopt);
  marked.SetMetadata(std::nullopt);
  marked.SetExtractor(std::nullopt);
  // The result keeps the type's order, extractor before file before metadata, although the setters
  // ran in another order. No config appears because its setter was not called.
  EXPECT_EQ(marked.MarshalJSON().value(), R"({"extractor":null,"file":null,"metadata":null})");

  // With two members set, the earlier one is written.
  ClassifyRequestFile two;
  two.FileFromText = FileFromText();
  two.FileFromText->SetText("t");
  // The ID is assigned after the text, yet it is the one written: precedence comes from the
  // position in the union, not from the order of assignment.
  two.FileFromID = stored;
  ClassifyRequest classify;
  classify.SetFile(two);
  EXPECT_EQ(classify.MarshalJSON().value(), R"({"file":{"id":"file_1"}})");
}

}  // namespace
}  // namespace korvel
