/*
 * Runs the file calls against the test service. List, retrieve and delete follow a table that
 * fixes the request sent and the answer given back, while uploads are handled by the service
 * itself, so the returned file shows what it understood. After an upload the tests read the logged
 * requests, turn the multipart body into parts with PartsOf and compare names, headers and
 * content. Those checks expect a single logged request, so the upload loop clears the log before
 * each case.
 */
#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "sdk/file_param.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/runs.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::files {
namespace {

using namespace testsupport;

using FilesTest = EndpointTest;

std::string ShowFile(const File& file) {
  return fmt::format("{} {} link={}", file.ID, file.Name, file.PresignedURL.value_or("-"));
}

TEST_F(FilesTest, Operations) {
  const std::vector<std::string> none;
  RunRows({
      {"list with no field set",
       [](const client::Client& api) {
         // at(0) needs at least one row, which this prepared answer has. The row with an empty
         // list below prints the size alone.
         return Show(api.Files.List(Ctx(), {}), [](const FilesListResponse& page) {
           return fmt::format("{} {} next={}", Rows(page).size(), Rows(page).at(0).ID,
                              page.NextPageToken.value_or("-"));
         });
       },
       "GET",
       "/files",
       "",
       {{"x-korvel-workspace-id", none}},
       ListAnswer({R"({"object":"file","id":"file_1","name":"a.pdf","metadata":{},)"
                   R"("createdAt":"2026-02-09T10:00:00Z","updatedAt":"2026-02-09T10:00:00Z"})"},
                  "tok_2"),
       "1 file_1 next=tok_2"},
      {"list: a blank in the name filter is a plus",
       [](const client::Client& api) {
         FilesListRequest request;
         request.SetNameContains("q1 report");
         request.SetSortDir(SortDir("desc"));
         request.SetMaxPageSize(5);
         request.SetNextPageToken("tok_2");
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.Files.List(Ctx(), request),
                     [](const FilesListResponse& page) { return std::to_string(Rows(page).size()); });
       },
       "GET",
       "/files?maxPageSize=5&nameContains=q1+report&nextPageToken=tok_2&sortDir=desc",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       ListAnswer({}, std::nullopt),
       "0"},
      {"retrieve with no flag sends no query",
       [](const client::Client& api) { return Show(api.Files.Retrieve(Ctx(), "file_1", {}), ShowFile); },
       "GET",
       "/files/file_1",
       "",
       {{"x-korvel-workspace-id", none}},
       FileAnswer("file_1", "a.pdf"),
       "file_1 a.pdf link=https://storage.korvel.example/file_1"},
      {"retrieve with the three flags: keys in sorted order",
       [](const client::Client& api) {
         // The flags are set in the reverse of the expected order, so the sorted query cannot be a
         // result of call order.
         FilesRetrieveRequest request;
         request.SetRawText(true);
         request.SetMarkdown(true);
         request.SetHTML(true);
         return Show(api.Files.Retrieve(Ctx(), "file_1", request), ShowFile);
       },
       "GET",
       "/files/file_1?html=true&markdown=true&rawText=true",
       "",
       {},
       FileAnswer("file_1", "a.pdf"),
       "file_1 a.pdf link=https://storage.korvel.example/file_1"},
      {"retrieve: a flag set to false is sent",
       [](const client::Client& api) {
         // The flag has three states: unset sends nothing, while true and false are both written
         // out. Dropping false as if it were the default would make this request look like the one
         // with no flag.
         FilesRetrieveRequest request;
         request.SetRawText(false);
         return Show(api.Files.Retrieve(Ctx(), "file_1", request), ShowFile);
       },
       "GET",
       "/files/file_1?rawText=false",
       "",
       {},
       FileAnswer("file_1", "a.pdf"),
       "file_1 a.pdf link=https://storage.korvel.example/file_1"},
      {"delete keeps the answer's other members among the extra properties",
       [](const client::Client& api) {
         FilesDeleteRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         return Show(api.Files.Delete(Ctx(), "file_1", request), [](const FilesDeleteResponse& r) {
           // The answer has three members and id is a declared one, so deleted and object remain,
           // giving extra=2. A null pointer counts as no extras.
           const auto* extra = r.GetExtraProperties();
           return fmt::format("{} extra={}", r.ID, extra ? extra->size() : 0);
         });
       },
       "DELETE",
       "/files/file_1",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"id":"file_1","deleted":true,"object":"file"})",
       "file_1 extra=2"},
  });
}

// One part of a logged multipart body.
struct Part {
  std::string name;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
  std::string disposition;  // the raw Content-Disposition value
  std::string content;
};

std::vector<Part> PartsOf(const Wire& wire) {
  std::vector<Part> parts;
  for (const json& p : wire.parts) {
    Part part;
    part.name = p.at("name");
    // The log holds null for a part without a file name or type. Keeping that as an absent value
    // lets a test tell it from an empty string.
    if (!p.at("filename").is_null()) part.filename = p.at("filename").get<std::string>();
    if (!p.at("contentType").is_null()) part.content_type = p.at("contentType").get<std::string>();
    for (const json& h : p.at("headers")) {
      if (h.at(0) == "Content-Disposition") part.disposition = h.at(1);
    }
    part.content = p.value("content", "");
    parts.push_back(std::move(part));
  }
  return parts;
}

// The upload goes to the service unscripted: its own multipart reader must
// accept the form and store the file.
TEST_F(FilesTest, UploadSendsTheForm) {
  // A case's password serves both as input and as the expected content of the second part. The
  // stored name can differ from the one in the header: a.docx is stored as a.pdf after conversion,
  // and the escaped a\"b\\c.txt is stored as a"b\c.txt.
  struct Case {
    std::string name;
    FileParam file;
    std::optional<bool> convert;
    std::optional<std::string> password;
    std::string want_target;
    std::string want_disposition;
    std::optional<std::string> want_content_type;
    std::string want_stored_name;
  } cases[] = {
      {"a stream without name or type is named after its field", NewFileParam(UploadData::FromBytes("plain"), "", ""),
       std::nullopt, std::nullopt, "/files/upload", R"(form-data; name="file"; filename="file")", std::nullopt, "file"},
      {"a named and typed stream", NewFileParam(UploadData::FromBytes("%PDF-1.7"), "invoice.pdf", "application/pdf"),
       std::nullopt, std::nullopt, "/files/upload", R"(form-data; name="file"; filename="invoice.pdf")",
       "application/pdf", "invoice.pdf"},
      {"a quote and a backslash in the name are escaped once",
       NewFileParam(UploadData::FromBytes("x"), R"(a"b\c.txt)", "text/plain"), std::nullopt, std::nullopt,
       "/files/upload", R"(form-data; name="file"; filename="a\"b\\c.txt")", "text/plain", R"(a"b\c.txt)"},
      {"convertToPdf set to true", NewFileParam(UploadData::FromBytes("x"), "a.docx", "application/msword"), true,
       std::nullopt, "/files/upload?convertToPdf=true", R"(form-data; name="file"; filename="a.docx")",
       "application/msword", "a.pdf"},
      {"convertToPdf set to false is still sent", NewFileParam(UploadData::FromBytes("x"), "a.txt", "text/plain"),
       false, std::nullopt, "/files/upload?convertToPdf=false", R"(form-data; name="file"; filename="a.txt")",
       "text/plain", "a.txt"},
      {"an empty password still sends its part", NewFileParam(UploadData::FromBytes("%PDF"), "l.pdf", ""), std::nullopt,
       "", "/files/upload", R"(form-data; name="file"; filename="l.pdf")", std::nullopt, "l.pdf"},
      {"a password", NewFileParam(UploadData::FromBytes("%PDF"), "l.pdf", "application/pdf"), std::nullopt, "s3cret",
       "/files/upload", R"(form-data; name="file"; filename="l.pdf")", "application/pdf", "l.pdf"},
  };
  // A client-level Content-Type never reaches the upload.
  core::HeaderMap header;
  header.Set("Content-Type", "text/plain");
  const auto api = Api({option::WithHTTPHeader(header)});
  std::set<std::string> boundaries;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the log would still hold the earlier uploads, and the check for exactly one
    // request would fail from the second case on.
    Service().ClearRequestLog();
    FilesUploadRequest request;
    // Skipped when the case has no value, since setting false would put convertToPdf=false in the
    // target.
    if (c.convert) request.SetConvertToPdf(*c.convert);
    request.Password = c.password;

    auto file = api.Files.Upload(Ctx(), c.file, request);
    ASSERT_TRUE(file.has_value()) << file.error().Message();
    EXPECT_EQ(file->Name, c.want_stored_name);
    // rfind with position 0 tests for a prefix. The rest of the ID comes from the service, so the
    // test expects no full value.
    EXPECT_EQ(file->ID.rfind("file_", 0), 0u) << file->ID;

    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Wire& wire = requests[0];
    EXPECT_EQ(wire.method, "POST");
    EXPECT_EQ(wire.target, c.want_target);
    auto content_type = wire.Header("Content-Type");
    // A second value here would mean that the client's text/plain was sent beside the form's own
    // type.
    ASSERT_EQ(content_type.size(), 1u);
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(content_type[0].substr(0, prefix.size()), prefix);
    boundaries.insert(content_type[0].substr(prefix.size()));

    auto parts = PartsOf(wire);
    // The condition asks whether a password is present, not whether it has characters: "" still
    // means two parts. The file comes first, so the password is at index 1.
    ASSERT_EQ(parts.size(), c.password ? 2u : 1u);
    EXPECT_EQ(parts[0].name, "file");
    EXPECT_EQ(parts[0].disposition, c.want_disposition);
    EXPECT_EQ(parts[0].content_type, c.want_content_type);
    if (c.password) {
      EXPECT_EQ(parts[1].disposition, R"(form-data; name="password")");
      EXPECT_EQ(parts[1].content_type, std::nullopt);
      EXPECT_EQ(parts[1].content, *c.password);
    }
  }
  // A set drops duplicates, so if any two of the seven uploads shared a boundary, six or fewer
  // would remain.
  EXPECT_EQ(boundaries.size(), std::size(cases)) << "every upload draws a fresh boundary";
}

// A file on disk reaches the service byte for byte; the service's stored copy
// is fetched back through the file's download link.
TEST_F(FilesTest, UploadStreamsAFileFromDisk) {
  // The process ID keeps test processes that run at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / fmt::format("korvel-upload-{}", ::getpid());
  std::filesystem::create_directories(dir);
  auto path = dir / "big.bin";
  std::string content;
  // Builds 3 MiB, or 3145728 bytes, in a pattern that repeats after 251. As 251 is prime,
  // power-of-two blocks do not line up with it: the block at 65536 starts with 65536 % 251 = 25,
  // not 0, so swapping it with the first block changes the content.
  for (int i = 0; i < 3 * 1024 * 1024; ++i) content.push_back(static_cast<char>(i % 251));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the upload reads it.
  std::ofstream(path, std::ios::binary) << content;

  const auto api = Api();
  auto file =
      api.Files.Upload(Ctx(), NewFileParam(UploadData::FromPath(path), "big.bin", "application/octet-stream"), {});
  // Comes before the assertions, because a failed ASSERT leaves the test at once and the directory
  // would stay behind. The upload has already returned, so the file is no longer needed.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(file.has_value()) << file.error().Message();

  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].parts.size(), 1u);
  EXPECT_EQ(requests[0].parts[0].at("size"), content.size());
  // The link starts with the service's base URL, which is cut off to leave the target that Request
  // is given.
  auto stored = Service().Request("GET", file->PresignedURL.value().substr(Service().BaseUrl().size()));
  EXPECT_EQ(stored.status, 200);
  // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not 3 MiB of
  // bytes.
  EXPECT_TRUE(stored.body == content) << "the stored bytes differ from the file's";
}

// The failure comes back from Upload, not from wrapping the path. The error must name the path,
// and the log must stay empty, so the problem has to be found before a request goes out.
TEST_F(FilesTest, UploadOfAMissingFileSendsNothing) {
  const auto api = Api();
  auto file = api.Files.Upload(Ctx(), NewFileParam(UploadData::FromPath("/nonexistent/korvel/a.pdf"), "a.pdf", ""), {});
  ASSERT_FALSE(file.has_value());
  EXPECT_NE(file.error().Message().find("/nonexistent/korvel/a.pdf"), std::string::npos) << file.error().Message();
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace korvel::files
