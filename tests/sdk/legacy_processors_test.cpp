/*
 * Checks how processor records, their versions, list pages and requests are read from JSON and
 * written back. Strictness differs: a plain processor takes any object and type, whereas a list
 * row and a list page insist on fixed constants and refuse other text. Most cases are rows for the
 * shared round-trip helper. The direct checks cover what a row cannot show: accessors, unknown
 * keys and what a read does to values set before it. One row text serves the row case, the page
 * case and the accessor test, so a change to it affects all three.
 */
#include "sdk/legacy_processors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

// The two dates name the same second in different forms: createdAt is text with a fraction,
// updatedAt a number of seconds since 1970. Both are therefore written as 2026-02-01T09:00:00Z,
// the quarter second being dropped. The object key stands first here but is written last.
constexpr std::string_view kRow =
    R"({"object":"document_processor","id":"proc_1","name":"Invoices","type":"EXTRACT","versions":[{"id":"pv_1","version":"1.0.0"}],"createdAt":"2026-02-01T09:00:00.250Z","updatedAt":1769936400})";

// Absent keys fall into two groups. Plain strings come back as "", dates as 0001-01-01T00:00:00Z
// and draftVersion as null, while a version's processorName and description are left out. A
// closing true marks a row that must be refused; where its expected text is not empty, that text
// is the error message.
TEST(LegacyProcessors, RoundTrip) {
  // The list page input is a view of a string built in place, which lives until this whole call
  // ends; moved into a table declared beforehand, the view would outlive its text. An absent
  // success counts as false, so both pages without a true one give the same message, though
  // ProcessorCreateResponse accepts false. A bad row fails its page with the row's own message. A
  // null configuration is kept, but an object without a type is refused, since type decides which
  // kind it is.
  RunRoundTrips({
      {"a processor with its draft", Through<LegacyProcessor>,
       R"({"object":"processor","id":"proc_1","name":"Invoices","type":"EXTRACT","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"object":"processor_version","id":"pv_d","processorId":"proc_1","processorType":"EXTRACT","version":"draft","config":{"type":"EXTRACT","fields":[]},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"}})",
       R"({"object":"processor","id":"proc_1","name":"Invoices","type":"EXTRACT","createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-02T09:00:00Z","draftVersion":{"object":"processor_version","id":"pv_d","processorId":"proc_1","processorType":"EXTRACT","version":"draft","config":{"type":"EXTRACT"},"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z"}})"},
      {"a processor of any object and kind, without its draft", Through<LegacyProcessor>,
       R"({"object":"anything","type":"OCR"})",
       R"({"object":"anything","id":"","name":"","type":"OCR","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","draftVersion":null})"},
      {"a version with a null configuration", Through<LegacyProcessorVersion>,
       R"({"id":"pv_1","config":null,"description":"First","processorName":"Invoices"})",
       R"({"object":"","id":"pv_1","processorId":"","processorName":"Invoices","processorType":"","description":"First","version":"","config":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"})"},
      {"a version whose configuration names no kind", Through<LegacyProcessorVersion>, R"({"config":{"fields":[]}})",
       "*korvel.LegacyProcessorVersionConfig did not include discriminant type", true},
      {"a version with an unreadable date", Through<LegacyProcessorVersion>, R"({"createdAt":"yesterday"})", "", true},
      {"a list row: dates as RFC 3339 without fractions", Through<LegacyListProcessorsProcessor>, kRow,
       R"({"id":"proc_1","name":"Invoices","type":"EXTRACT","versions":[{"id":"pv_1","version":"1.0.0"}],"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"document_processor"})"},
      {"a list row without its object", Through<LegacyListProcessorsProcessor>, R"({"id":"proc_1"})",
       "unexpected value for literal on type *korvel.LegacyListProcessorsProcessor; expected document_processor got ",
       true},
      {"a list row whose object differs in case", Through<LegacyListProcessorsProcessor>,
       R"({"object":"Document_Processor"})",
       "unexpected value for literal on type *korvel.LegacyListProcessorsProcessor; expected document_processor got "
       "Document_Processor",
       true},
      {"a list page", Through<LegacyListProcessorsResponse>,
       std::string_view(R"({"success":true,"warning":"slow","nextPageToken":"n2","processors":[)" + std::string(kRow) +
                        "]}"),
       R"({"warning":"slow","processors":[{"id":"proc_1","name":"Invoices","type":"EXTRACT","versions":[{"id":"pv_1","version":"1.0.0"}],"createdAt":"2026-02-01T09:00:00Z","updatedAt":"2026-02-01T09:00:00Z","object":"document_processor"}],"nextPageToken":"n2","success":true})"},
      {"a list page without success", Through<LegacyListProcessorsResponse>, R"({"processors":[]})",
       "unexpected value for literal on type *korvel.LegacyListProcessorsResponse; expected true got false", true},
      {"a list page with success false", Through<LegacyListProcessorsResponse>, R"({"success":false,"processors":[]})",
       "unexpected value for literal on type *korvel.LegacyListProcessorsResponse; expected true got false", true},
      {"a bad row fails the page", Through<LegacyListProcessorsResponse>,
       R"({"success":true,"processors":[{"object":"processor"}]})",
       "unexpected value for literal on type *korvel.LegacyListProcessorsProcessor; expected document_processor got "
       "processor",
       true},
      {"other answers keep success false", Through<ProcessorCreateResponse>, R"({"success":false})",
       R"({"success":false,"processor":null})"},
      {"a version list", Through<ProcessorVersionListResponse>, R"({"success":true,"versions":[]})",
       R"({"success":true,"versions":[]})"},
      {"a published version", Through<ProcessorVersionCreateResponse>,
       R"({"success":true,"processorVersion":{"id":"pv_2","version":"1.1.0","config":{"type":"SPLITTER","splitClassifications":[]}}})",
       R"({"success":true,"processorVersion":{"object":"","id":"pv_2","processorId":"","processorType":"","version":"1.1.0","config":{"splitClassifications":[],"type":"SPLITTER"},"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z"}})"},
      {"a fetched version", Through<ProcessorVersionGetResponse>, R"({"success":true})",
       R"({"success":true,"version":null})"},
  });
}

// The constants are reached through Success() and Object(), which report what was read and not
// what would be written.
TEST(LegacyProcessors, ConstantAccessors) {
  LegacyListProcessorsResponse page;
  ASSERT_TRUE(page.UnmarshalJSON(R"({"success":true,"processors":[)" + std::string(kRow) + R"(],"extra":1})"));
  EXPECT_TRUE(page.Success());
  // Must stop the test when the list is absent, because the next statement reaches through the
  // optional.
  ASSERT_TRUE(page.GetProcessors().has_value());
  const LegacyListProcessorsProcessor& row = page.GetProcessors()->at(0);
  EXPECT_EQ(row.Object(), "document_processor");
  // With no unknown keys the getter gives a null pointer, not an empty map, so a caller has to
  // test it before use. The unknown key "extra" stands beside the list and not in the row, so only
  // the page holds it.
  EXPECT_EQ(row.GetExtraProperties(), nullptr);
  EXPECT_EQ(*page.GetExtraProperties(), (ValueMap{{"extra", 1}}));

  LegacyListProcessorsProcessor with_extra;
  ASSERT_TRUE(with_extra.UnmarshalJSON(R"({"object":"document_processor","id":"p","region":"eu"})"));
  // Only region is collected; object and id are known keys and stay out of the map.
  EXPECT_EQ(*with_extra.GetExtraProperties(), (ValueMap{{"region", "eu"}}));

  // Built in code, the accessors answer empty while writing keeps the constants.
  LegacyListProcessorsResponse built;
  // The first emplace puts an empty list into the unset optional, and emplace_back then adds one
  // default row. Without the first step there would be no list to add to.
  built.Processors.emplace().emplace_back();
  EXPECT_FALSE(built.Success());
  EXPECT_EQ(built.Processors->at(0).Object(), "");
  // Unset page members such as warning and nextPageToken are left out, whereas the row writes all
  // of its keys, with null for versions and year 1 for the dates.
  EXPECT_EQ(
      built.MarshalJSON().value(),
      R"({"processors":[{"id":"","name":"","type":"","versions":null,"createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"document_processor"}],"success":true})");
}

TEST(LegacyProcessors, RequestsReadFromJSON) {
  ProcessorUpdateRequest update;
  // Both values are set before the read and neither is in the JSON, so a read that merged into the
  // record would leave them behind.
  update.SetKorvelWorkspaceID("ws_1");
  update.SetName("kept?");
  ASSERT_TRUE(update.UnmarshalJSON(R"({"config":{"type":"CLASSIFY","classifications":[]},"owner":"x"})"));
  // Reading replaces the whole record: the header field and the marks go too.
  EXPECT_FALSE(update.KorvelWorkspaceID.has_value());
  EXPECT_FALSE(update.Name.has_value());
  // The unknown owner key is gone as well: requests do not keep such keys, unlike the list records
  // above. The empty classifications list is kept.
  EXPECT_EQ(update.MarshalJSON().value(), R"({"config":{"classifications":[],"type":"CLASSIFY"}})");

  // Empty requests show which keys are written regardless: name and type for a create, releaseType
  // for a publish, none for an update. A description given as "" is still written, so empty and
  // absent remain distinct. A splitter configuration without its list gets null for it. In the
  // last row type is the discriminant of a configuration, and "OCR" has no matching field, which
  // is an error; the type of a LegacyProcessor is plain text and accepts the same word.
  RunRoundTrips({
      {"an empty create request", Through<ProcessorCreateRequest>, "{}", R"({"name":"","type":""})"},
      {"a create request keeps its members only", Through<ProcessorCreateRequest>,
       R"({"config":{"type":"EXTRACT","schema":{}},"cloneProcessorId":"proc_0","type":"EXTRACT","name":"n","x":1})",
       R"({"name":"n","type":"EXTRACT","cloneProcessorId":"proc_0","config":{"schema":{},"type":"EXTRACT"}})"},
      {"an empty update request", Through<ProcessorUpdateRequest>, "{}", "{}"},
      {"an empty publish request", Through<ProcessorVersionCreateRequest>, "{}", R"({"releaseType":""})"},
      {"a publish request", Through<ProcessorVersionCreateRequest>,
       R"({"description":"","releaseType":"minor","config":{"type":"SPLITTER"}})",
       R"({"releaseType":"minor","description":"","config":{"splitClassifications":null,"type":"SPLITTER"}})"},
      {"a configuration of an unknown kind cannot be sent", Through<ProcessorCreateRequest>,
       R"({"config":{"type":"OCR"}})",
       R"(type *korvel.ProcessorCreateRequestConfig defines a discriminant set to "OCR" but the field is not set)",
       true},
  });
}

}  // namespace
}  // namespace korvel
