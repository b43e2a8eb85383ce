/*
 * Builds multipart bodies with MultipartWriter and checks their exact bytes, their errors and
 * whether they can be read more than once. The usual path is WriteFile or WriteField, then Close,
 * then Buffer, whose body is read by offset through ReadAt. ReadAll turns that body into one
 * string, and Parse cuts the string back into header and content pairs. TempDir supplies real
 * files, a pipe and a directory for the tests that upload from a path.
 */
#include "sdk/internal/multipart.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace korvel::internal {
namespace {

namespace fs = std::filesystem;

// Reads a body back in small uneven pieces, crossing segment borders.
std::string ReadAll(const core::RequestBody& body, size_t piece = 7) {
  // Sized for the whole body up front, because ReadAt writes straight into this buffer. Bytes that
  // never arrive stay zero, so a short read also shows up in the caller's comparison.
  std::string out(body.Size(), '\0');
  std::uint64_t offset = 0;
  while (offset < body.Size()) {
    size_t n = std::min<std::uint64_t>(piece, body.Size() - offset);
    auto got = body.ReadAt(offset, std::span<char>(out.data() + offset, n));
    EXPECT_TRUE(got.has_value());
    // An error has no count to add, and a count of zero would leave the offset unchanged and the
    // loop running forever. Either one ends the read.
    if (!got || *got == 0) break;
    offset += *got;
    // Starting from 7 the sizes run 7, 10, 13, 3, 6, 9, 12, 15, 5, 8, 11, 14, 4 and then repeat. A
    // larger starting size counts for the first read alone: 4096 is followed by 4, and 333 by 11.
    piece = piece % 13 + 3;
  }
  return out;
}

// One parsed part. The headers exclude the blank line that ends them, and the content excludes the
// line break before the next boundary.
struct Part {
  std::string headers;
  std::string content;
};

// The parts of a multipart body, as a server reads them.
std::vector<Part> Parse(const std::string& body, const std::string& boundary) {
  std::vector<Part> parts;
  const std::string first = "--" + boundary + "\r\n";
  // The line break before a boundary belongs to the delimiter, not to the content. The opening
  // boundary has none before it, which is why it is matched separately.
  const std::string next = "\r\n--" + boundary;
  EXPECT_TRUE(body.starts_with(first));
  size_t pos = first.size();
  for (;;) {
    auto end = body.find(next, pos);
    // Without a closing delimiter the unfinished part is dropped, so the callers' checks on the
    // number of parts or on `at(0)` notice it.
    if (end == std::string::npos) break;
    auto blank = body.find("\r\n\r\n", pos);
    parts.push_back({body.substr(pos, blank - pos), body.substr(blank + 4, end - blank - 4)});
    pos = end + next.size();
    // Two dashes after the boundary mark the end of the body, and nothing may follow their line
    // break. Any other delimiter must be followed directly by a line break and the next part's
    // headers.
    if (body.compare(pos, 4, "--\r\n") == 0) {
      EXPECT_EQ(pos + 4, body.size());
      break;
    }
    EXPECT_EQ(body.compare(pos, 2, "\r\n"), 0);
    pos += 2;
  }
  return parts;
}

// A directory named after the process id, removed with its contents on destruction. Two instances
// alive at once in one process would share the path, and the first to be destroyed would delete
// the other's files.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("korvel-multipart-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
  fs::path Write(const std::string& name, const std::string& contents) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a reader.
    std::ofstream(path / name, std::ios::binary) << contents;
    return path / name;
  }
};

TEST(MultipartWriter, GoldenBodyWithFixedBoundary) {
  MultipartWriter writer("B0UNDARY");
  ASSERT_TRUE(writer.WriteFile("file", NewFileParam(UploadData::FromBytes("%PDF-1.7\n"), "doc.pdf", "application/pdf"))
                  .has_value());
  ASSERT_TRUE(writer.WriteField("password", "secret").has_value());
  ASSERT_TRUE(writer.Close().has_value());
  EXPECT_EQ(writer.ContentType(), "multipart/form-data; boundary=B0UNDARY");
  // The file part carries a Content-Type line and the plain field has none. The newline that ends
  // the PDF bytes is content and stays in front of the delimiter's own line break.
  EXPECT_EQ(ReadAll(*writer.Buffer()),
            "--B0UNDARY\r\n"
            "Content-Disposition: form-data; name=\"file\"; filename=\"doc.pdf\"\r\n"
            "Content-Type: application/pdf\r\n"
            "\r\n"
            "%PDF-1.7\n"
            "\r\n--B0UNDARY\r\n"
            "Content-Disposition: form-data; name=\"password\"\r\n"
            "\r\n"
            "secret"
            "\r\n--B0UNDARY--\r\n");
}

TEST(MultipartWriter, FileNames) {
  struct Case {
    std::string name;
    std::optional<FileParam> param;  // none: a plain stream
    std::string want_headers;
  } cases[] = {
      {"plain stream: named after the field", std::nullopt,
       "Content-Disposition: form-data; name=\"file\"; filename=\"file\""},
      {"empty file name: named after the field", NewFileParam(UploadData::FromBytes("x"), "", ""),
       "Content-Disposition: form-data; name=\"file\"; filename=\"file\""},
      {"a quote gets one backslash", NewFileParam(UploadData::FromBytes("x"), "a\"b.pdf", ""),
       "Content-Disposition: form-data; name=\"file\"; filename=\"a\\\"b.pdf\""},
      {"quote, backslash, CR and LF stay inside the header line",
       NewFileParam(UploadData::FromBytes("x"), "x\"\\\r\nContent-Type: text/evil.pdf", ""),
       "Content-Disposition: form-data; name=\"file\"; filename=\"x\\\"\\\\\\r\\nContent-Type: text/evil.pdf\""},
      {"non-ASCII letters unchanged",
       NewFileParam(UploadData::FromBytes("x"), "r\xc3\xa9sum\xc3\xa9.pdf", "text/plain"),
       "Content-Disposition: form-data; name=\"file\"; filename=\"r\xc3\xa9sum\xc3\xa9.pdf\"\r\nContent-Type: "
       "text/plain"},
  };
  // Finding one part with exactly these headers shows that the file name could not start a new
  // line. In the fourth case the real CR and LF come out as the visible characters `\r\n`, while
  // the quote and the backslash each gain one backslash.
  for (const auto& c : cases) {
    MultipartWriter writer("b");
    auto written = c.param ? writer.WriteFile("file", *c.param) : writer.WriteFile("file", UploadData::FromBytes("x"));
    ASSERT_TRUE(written.has_value()) << c.name;
    ASSERT_TRUE(writer.Close().has_value());
    auto parts = Parse(ReadAll(*writer.Buffer()), "b");
    ASSERT_EQ(parts.size(), 1u) << c.name;
    EXPECT_EQ(parts[0].headers, c.want_headers) << c.name;
    EXPECT_EQ(parts[0].content, "x") << c.name;
  }
}

TEST(MultipartWriter, RefusesAContentTypeThatWouldBreakTheHeader) {
  MultipartWriter writer("b");
  auto written = writer.WriteFile("file", NewFileParam(UploadData::FromBytes("x"), "a", "text/plain\r\nX: 1"));
  ASSERT_FALSE(written.has_value());
  // In this raw string `\r\n` is four visible characters: the message shows the line break
  // escaped, though the argument held a real one.
  EXPECT_EQ(written.error().Message(), R"(multipart: invalid content type "text/plain\r\nX: 1")");
}

TEST(MultipartWriter, BoundaryIsSixtyRandomHexDigits) {
  auto a = NewMultipartWriter();
  auto b = NewMultipartWriter();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Boundary().size(), 60u);
  EXPECT_EQ(a->Boundary().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a->Boundary(), b->Boundary());
}

TEST(MultipartWriter, FileOnDiskIsReadAtSendTimeAndAgainFromTheStart) {
  TempDir dir;
  std::string contents;
  // Neighbouring bytes differ by 7 modulo 251, so a CR (13) is followed by 20 and never by LF.
  // Parse therefore cannot mistake file content for a delimiter. The pattern repeats after 251
  // bytes, which does not line up with power-of-two blocks, so a wrong offset changes the result.
  for (int i = 0; i < 100000; ++i) contents += static_cast<char>(i * 7 % 251);
  auto path = dir.Write("data.bin", contents);
  MultipartWriter writer("b");
  ASSERT_TRUE(writer.WriteFile("file", NewFileParam(UploadData::FromPath(path), "data.bin", "")).has_value());
  ASSERT_TRUE(writer.Close().has_value());
  auto body = writer.Buffer();
  auto first = ReadAll(*body, 4096);
  // The second pass begins again at offset 0 with different piece sizes, as sending the same body
  // again would.
  auto second = ReadAll(*body, 333);
  EXPECT_EQ(first, second);
  auto parts = Parse(first, "b");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].content, contents);
  EXPECT_EQ(body->Size(), first.size());
}

TEST(MultipartWriter, FileThatShrinksFailsInsteadOfSendingShortBody) {
  TempDir dir;
  auto path = dir.Write("shrinks.bin", std::string(1000, 'a'));
  MultipartWriter writer("b");
  ASSERT_TRUE(writer.WriteFile("file", UploadData::FromPath(path)).has_value());
  ASSERT_TRUE(writer.Close().has_value());
  // The file is cut from 1000 to 10 bytes after Close, when the part has already been written with
  // the longer length.
  fs::resize_file(path, 10);
  std::string out(writer.Buffer()->Size(), '\0');
  std::uint64_t offset = 0;
  // Starts as a success, so the assertion after the loop passes only if a ReadAt call really
  // failed.
  Result<size_t> got = 0;
  while (offset < out.size()) {
    got = writer.Buffer()->ReadAt(offset, std::span<char>(out.data() + offset, out.size() - offset));
    if (!got) break;
    offset += *got;
  }
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "read " + path.string() + ": the file got shorter while it was uploaded");
}

TEST(MultipartWriter, PipeIsReadIntoMemoryAndDevicesAreRefused) {
  TempDir dir;
  auto fifo = dir.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing blocks until a reader opens it, so this needs its own thread while
  // WriteFile acts as the reader below.
  std::thread writer_thread([&] { std::ofstream(fifo, std::ios::binary) << "piped bytes"; });
  MultipartWriter writer("b");
  auto written = writer.WriteFile("file", UploadData::FromPath(fifo));
  // Joined before the first assertion that can return from the test, because destroying a thread
  // that is still joinable terminates the program.
  writer_thread.join();
  ASSERT_TRUE(written.has_value());
  ASSERT_TRUE(writer.Close().has_value());
  auto body = writer.Buffer();
  // A pipe gives up its bytes once, so two equal reads are possible only if the writer kept them.
  EXPECT_EQ(ReadAll(*body), ReadAll(*body));
  EXPECT_EQ(Parse(ReadAll(*body), "b").at(0).content, "piped bytes");

  struct Case {
    fs::path path;
    std::string want;
  } refused[] = {
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir.path, dir.path.string() + ": not a regular file"},
      {dir.path / "missing.pdf", "open " + (dir.path / "missing.pdf").string() + ": No such file or directory"},
  };
  // The device and the directory exist but are refused for their kind, while the missing file
  // reports the system's own text. Each message names the path.
  for (const auto& c : refused) {
    MultipartWriter w("b");
    auto got = w.WriteFile("file", UploadData::FromPath(c.path));
    ASSERT_FALSE(got.has_value()) << c.path;
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

TEST(MultipartWriter, UploadWithoutPasswordHasOnePart) {
  MultipartWriter writer("b");
  ASSERT_TRUE(writer.WriteFile("file", UploadData::FromBytes("data")).has_value());
  ASSERT_TRUE(writer.Close().has_value());
  EXPECT_EQ(Parse(ReadAll(*writer.Buffer()), "b").size(), 1u);
  // Close ends the body, so a field that comes after it is refused.
  EXPECT_FALSE(writer.WriteField("password", "late").has_value());
}

}  // namespace
}  // namespace korvel::internal
