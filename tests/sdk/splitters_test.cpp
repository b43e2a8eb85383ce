/*
 * Reads splitter records from JSON and writes them back, comparing the text. A row names a record
 * type through Through<T>, then gives the input and the expected output; a row that ends in true
 * expects reading to fail with that message instead. The rows cover splitters, pages of splitters
 * and of versions, and the requests to create and update.
 */
#include "sdk/splitters.hpp"

#include <gtest/gtest.h>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

// The two kinds of page differ. A splitter page takes any object or none and leaves empty data
// out, so {"object":"page","data":[]} comes back as {"object":"page"}. A version page insists on
// the object "list" and keeps its empty data.
TEST(Splitters, RoundTrip) {
  // A wrong object in one row fails the whole page, and a missing one is reported as an empty text
  // after "got". A name set to "" and a splitClassifications of null are kept, not dropped as
  // unset.
  RunRoundTrips({
      {"splitter with its draft", Through<Splitter>,
       R"({"object":"splitter","id":"spl_1","name":"Packets","draftVersion":{"object":"splitter_version","id":"splv_d","version":"draft",)"
       R"("config":{"splitClassifications":[{"id":"inv","type":"Invoice","description":"an invoice","identifierKey":"number"}]},"splitterId":"spl_1"}})",
       R"({"id":"spl_1","name":"Packets","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","draftVersion":{"id":"splv_d","version":"draft","config":{"splitClassifications":[{"id":"inv","type":"Invoice","description":"an invoice","identifierKey":"number"}]},"splitterId":"spl_1","createdAt":"0001-01-01T00:00:00Z","object":"splitter_version"},"object":"splitter"})"},
      // The splitter list's object is an ordinary member: any text, or none.
      {"list page", Through<SplittersListResponse>,
       R"({"object":"list","data":[{"object":"splitter","id":"spl_1","name":"a"}],"nextPageToken":"n2"})",
       R"({"object":"list","data":[{"id":"spl_1","name":"a","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","object":"splitter"}],"nextPageToken":"n2"})"},
      {"list page of any object", Through<SplittersListResponse>, R"({"object":"page","data":[]})",
       R"({"object":"page"})"},
      {"list page without object or data", Through<SplittersListResponse>, R"({})", "{}"},
      {"version page", Through<SplitterVersionsListResponse>, R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},

      {"a row of another object fails the page", Through<SplittersListResponse>,
       R"({"data":[{"object":"classifier"}]})",
       "unexpected value for literal on type *korvel.SplitterSummary; expected splitter got classifier", true},
      {"version page without object", Through<SplitterVersionsListResponse>, R"({"data":[]})",
       "unexpected value for literal on type *korvel.SplitterVersionsListResponse; expected list got ", true},

      {"create with only a name", Through<SplittersCreateRequest>, R"({"name":"Packets"})", R"({"name":"Packets"})"},
      {"update with a name", Through<SplittersUpdateRequest>, R"({"name":""})", R"({"name":""})"},
      {"a version with every member", Through<SplitterVersionsCreateRequest>,
       R"({"releaseType":"minor","description":"d","config":{"splitClassifications":null}})",
       R"({"releaseType":"minor","description":"d","config":{"splitClassifications":null}})"},
  });
}

}  // namespace
}  // namespace korvel
