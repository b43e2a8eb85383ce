#include "sdk/option/page_rows.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/client/client.hpp"
#include "sdk/extractors.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/json.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel {
namespace {

std::string FileRow(std::string_view id) {
  return R"({"object":"file","id":")" + std::string(id) +
         R"(","name":"n","metadata":null,"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"})";
}

// A files client whose every call is answered with the body.
client::Client Answering(std::string body) {
  return client::NewClient({option::WithHTTPClient(std::make_shared<testsupport::RecordingClient>(std::move(body)))});
}

// The options of a call that reads its rows as `rows` says.
template <class Row>
CallOptions Reading(PageRows<Row> rows) {
  CallOptions options;
  options.push_back(option::WithRows(std::move(rows)));
  return options;
}

// The IDs of a page's rows, "null" for a null one.
std::vector<std::string> IDs(const FilesListResponse& page) {
  std::vector<std::string> ids;
  for (const auto& row : page.Data.value_or(std::vector<std::optional<FileSummary>>{})) {
    ids.push_back(row ? row->ID : "null");
  }
  return ids;
}

// A limit keeps the rows up to it (nulls before it too) and reads the page's
// other members; rows after it are not read, so a malformed one does no harm.
// The bodies hold what a scan of the text must step over (brackets and quotes
// inside strings, white space, nesting), and what it must leave to the reader
// (an escaped key, a key in other letter case, "data" twice): each gives what
// the whole page, cut to the limit, holds.
TEST(PageRows, ALimitKeepsTheFirstRows) {
  const std::string bad = R"({"object":"file","id":7})";
  struct Case {
    std::string name;
    std::string body;
    std::size_t limit;
    std::vector<std::string> ids;
    std::string token;
  };
  const Case cases[] = {
      {"two of four",
       R"({"object":"list","data":[)" + FileRow("f1") + "," + FileRow("f2") + "," + bad + "," + FileRow("f4") +
           R"(],"nextPageToken":"t"})",
       2,
       {"f1", "f2"},
       "t"},
      {"nulls before the limit stay, and do not count",
       R"({"object":"list","data":[null,)" + FileRow("f1") + ",null," + FileRow("f2") + "," + bad +
           R"(],"nextPageToken":"t"})",
       2,
       {"null", "f1", "null", "f2"},
       "t"},
      {"none", R"({"nextPageToken":"t","object":"list","data":[)" + FileRow("f1") + "," + bad + "]}", 0, {}, "t"},
      {"fewer rows than the limit",
       R"({"object":"list","data":[)" + FileRow("f1") + R"(],"nextPageToken":"t"})",
       5,
       {"f1"},
       "t"},
      {"white space and nesting",
       "  {\n \"object\" : \"list\" ,\n \"data\" : [\n  " + FileRow("f1") + " ,\n " +
           R"({"object":"file","id":"f2","name":"a]b}\"c[{","metadata":{"parentSplit":{"id":"s","type":"t","identifier":"i","startPage":1,"endPage":2}},"createdAt":"2024-05-01T10:00:00Z","updatedAt":"2024-05-01T10:00:00Z"})"
           " ,\n  " +
           bad + "\n ] ,\n \"nextPageToken\" : \"t\"\n}\n ",
       2,
       {"f1", "f2"},
       "t"},
      {"an escaped key",
       R"({"object":"list","d\u0061ta":[)" + FileRow("f1") + "," + bad + R"(],"nextPageToken":"t"})",
       1,
       {"f1"},
       "t"},
      {"a key in other letter case",
       R"({"object":"list","DATA":[)" + FileRow("f1") + "," + bad + R"(],"nextPageToken":"t"})",
       1,
       {"f1"},
       "t"},
      {"data twice: the last one",
       R"({"object":"list","data":[)" + FileRow("f0") + "," + FileRow("f0") + "," + bad + R"(],"data":[)" +
           FileRow("f1") + "," + FileRow("f2") + "," + bad + R"(],"nextPageToken":"t"})",
       2,
       {"f1", "f2"},
       "t"},
      {"data null", R"({"object":"list","data":null,"nextPageToken":"t"})", 1, {}, "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageRows<FileSummary> rows;
    rows.Limit = c.limit;
    auto page = Answering(c.body).Files.List(testsupport::Ctx(), {}, Reading(std::move(rows)));
    ASSERT_TRUE(page.has_value()) << page.error().Message();
    EXPECT_EQ(IDs(*page), c.ids);
    EXPECT_EQ(page->NextPageToken.value_or(""), c.token);
  }
}

// Rows handed over as they are read: in order, null as null, none kept in the
// page; once no further row is wanted the rest are not read.
TEST(PageRows, EachTakesTheRowsInOrder) {
  const std::string body = R"({"object":"list","data":[)" + FileRow("f1") + ",null," + FileRow("f2") + "," +
                           FileRow("f3") + R"(,{"object":"file","id":7}],"nextPageToken":"t"})";
  std::vector<std::string> seen;
  std::vector<std::size_t> begun;
  PageRows<FileSummary> rows;
  rows.Begin = [&](std::size_t bytes) { begun.push_back(bytes); };
  rows.Each = [&](const FileSummary* file) {
    seen.push_back(file != nullptr ? file->ID : "null");
    return seen.size() < 4;
  };
  auto page = Answering(body).Files.List(testsupport::Ctx(), {}, Reading(std::move(rows)));
  ASSERT_TRUE(page.has_value()) << page.error().Message();
  EXPECT_EQ(seen, (std::vector<std::string>{"f1", "null", "f2", "f3"}));
  EXPECT_EQ(begun, std::vector<std::size_t>{body.size()});
  EXPECT_EQ(IDs(*page), std::vector<std::string>{});
  EXPECT_TRUE(page->Data.has_value());
  EXPECT_EQ(page->NextPageToken.value_or(""), "t");
}

// A row that cannot be read fails the call as the whole page would; a reader
// of another row type fails it with its own error; a call that reads no page
// is not touched by the option.
TEST(PageRows, ErrorsAndCallsWithoutRows) {
  const std::string body = R"({"object":"list","data":[)" + FileRow("f1") + R"(,{"object":"file","id":7}]})";
  PageRows<FileSummary> files;
  files.Each = [](const FileSummary*) { return true; };
  auto whole = Answering(body).Files.List(testsupport::Ctx(), {});
  auto rows = Answering(body).Files.List(testsupport::Ctx(), {}, Reading(files));
  ASSERT_FALSE(whole.has_value());
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().Message(), whole.error().Message());

  PageRows<ExtractorSummary> extractors;
  extractors.Each = [](const ExtractorSummary*) { return true; };
  auto other = Answering(body).Files.List(testsupport::Ctx(), {}, Reading(extractors));
  ASSERT_FALSE(other.has_value());
  EXPECT_NE(
      other.error().Message().find("json: the rows of the page are not of the type that the call's row reader takes"),
      std::string::npos)
      << other.error().Message();

  auto file = Answering(FileRow("f1")).Files.Retrieve(testsupport::Ctx(), "f1", {}, Reading(files));
  ASSERT_TRUE(file.has_value()) << file.error().Message();
  EXPECT_EQ(file->ID, "f1");
}

}  // namespace
}  // namespace korvel
