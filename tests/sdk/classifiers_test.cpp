/*
 * Puts JSON texts through the classifier records and compares the text that comes back. A row
 * names the case, the record by its Through function, the input and the expected output; a closing
 * true turns the expected output into the error message of a failed decode. Response records are
 * checked for their object literal, request records for which unset members are written and which
 * are left out.
 */
#include "sdk/classifiers.hpp"

#include <gtest/gtest.h>

#include "tests/support/round_trip.hpp"

namespace korvel {
namespace {

using testsupport::RunRoundTrips;
using testsupport::Through;

TEST(Classifiers, RoundTrip) {
  // Output follows the record's own member order, not the input's, so object moves to the end of a
  // response record. A classifier or version read without createdAt writes it as
  // 0001-01-01T00:00:00Z, while a version read without config leaves config out. A create request
  // writes an unset name as an empty string, but an update with nothing set gives {}.
  RunRoundTrips({
      {"classifier with its draft", Through<Classifier>,
       R"({"object":"classifier","id":"cl_1","name":"Mail","draftVersion":{"object":"classifier_version","id":"clv_d","version":"draft",)"
       R"("config":{"classifications":[{"id":"other","type":"other","description":"anything"}]},"classifierId":"cl_1"}})",
       R"({"id":"cl_1","name":"Mail","createdAt":"0001-01-01T00:00:00Z","updatedAt":"0001-01-01T00:00:00Z","draftVersion":{"id":"clv_d","version":"draft","config":{"classifications":[{"id":"other","type":"other","description":"anything"}]},"classifierId":"cl_1","createdAt":"0001-01-01T00:00:00Z","object":"classifier_version"},"object":"classifier"})"},
      {"list page", Through<ClassifiersListResponse>, R"({"object":"list","data":[]})",
       R"({"data":[],"object":"list"})"},
      {"version page", Through<ClassifierVersionsListResponse>,
       R"({"object":"list","data":[{"object":"classifier_version","id":"clv_1","version":"1.0","classifierId":"cl_1"}]})",
       R"({"data":[{"id":"clv_1","version":"1.0","classifierId":"cl_1","createdAt":"0001-01-01T00:00:00Z","object":"classifier_version"}],"object":"list"})"},

      {"a classifier read from an extractor's answer", Through<Classifier>, R"({"object":"extractor","id":"ex_1"})",
       "unexpected value for literal on type *korvel.Classifier; expected classifier got extractor", true},
      {"version without object", Through<ClassifierVersion>, R"({"id":"clv_1"})",
       "unexpected value for literal on type *korvel.ClassifierVersion; expected classifier_version got ", true},

      {"create with only a name", Through<ClassifiersCreateRequest>, R"({"name":"Mail"})", R"({"name":"Mail"})"},
      {"create from another classifier", Through<ClassifiersCreateRequest>, R"({"cloneClassifierId":"cl_1"})",
       R"({"name":"","cloneClassifierId":"cl_1"})"},
      {"update with nothing set", Through<ClassifiersUpdateRequest>, "{}", "{}"},
      {"a version sends its release type and configuration", Through<ClassifierVersionsCreateRequest>,
       R"({"config":{"classifications":[]},"releaseType":"major"})",
       R"({"releaseType":"major","config":{"classifications":[]}})"},
  });
}

}  // namespace
}  // namespace korvel
