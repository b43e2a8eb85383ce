// Uploads as multipart forms, stored files made through the control API, and
// the rules of the short-lived download links.

#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tests/localservice/service_fixture.hpp"

namespace localservice {
namespace {

class FilesTest : public ServiceTest {
 protected:
  // Cuts the service's base URL off the download link, leaving the path that Request takes. The
  // file must have a presignedUrl that starts with that base URL; a record made with presigned set
  // to false has none.
  static std::string LinkPath(const json& file) {
    return file["presignedUrl"].get<std::string>().substr(Service().BaseUrl().size());
  }
};

TEST_F(FilesTest, UploadStoresTheFilePartAndLogsEveryPart) {
  const std::string boundary = "4f9c2e0d1b";
  const std::string password = "marble7";
  // A name with a quote reaches the wire escaped; the stored name is unquoted once.
  std::string form =
      Form(boundary, R"(form-data; name="file"; filename="a\\\"b.pdf")", "application/pdf", "%PDF-1.4", &password);
  HttpResponse r = UploadRaw(form, boundary, "?convertToPdf=true");
  ASSERT_EQ(r.status, 200) << r.body;
  json file = Body(r);
  EXPECT_EQ(file["object"], "file");
  EXPECT_TRUE(file["id"].get<std::string>().starts_with("file_"));
  // On the wire the name is a, three backslashes, a quote and b.pdf. Undoing the escapes once
  // turns the first two backslashes into one, and the third with its quote into a plain quote.
  EXPECT_EQ(file["name"], R"(a\"b.pdf)");
  EXPECT_EQ(file["type"], "PDF");
  EXPECT_TRUE(file.contains("presignedUrl"));

  json entry = json::parse(Service().RequestLog())["requests"][0];
  EXPECT_EQ(entry["query"], "convertToPdf=true");
  ASSERT_EQ(entry["parts"].size(), 2u);
  EXPECT_EQ(entry["parts"][0]["headers"][0],
            json::array({"Content-Disposition", R"(form-data; name="file"; filename="a\\\"b.pdf")"}));
  EXPECT_EQ(entry["parts"][0]["contentType"], "application/pdf");
  EXPECT_EQ(entry["parts"][0]["content"], "%PDF-1.4");
  EXPECT_EQ(entry["parts"][1]["name"], "password");
  // A null marks a part without a filename or content type, which sets it apart from one that
  // gives an empty string.
  EXPECT_TRUE(entry["parts"][1]["filename"].is_null());
  EXPECT_TRUE(entry["parts"][1]["contentType"].is_null());
  EXPECT_EQ(entry["parts"][1]["content"], "marble7");
}

TEST_F(FilesTest, MalformedUploadsAreRefused) {
  const std::string b = "bnd";
  struct Case {
    std::string form;
    std::string content_type;
    const char* message_part;
  };
  // The rows are, in order, a field name the upload does not know, a form without the file part, a
  // body cut off before its closing boundary, and a body that is not a multipart form at all.
  const std::vector<Case> cases = {
      {Form(b, R"(form-data; name="document"; filename="x")", "", "x"), "multipart/form-data; boundary=bnd",
       "unknown form field \"document\""},
      {"--bnd\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\npw\r\n--bnd--\r\n",
       "multipart/form-data; boundary=bnd", "form field \"file\" is required"},
      {"--bnd\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nno end", "multipart/form-data; boundary=bnd",
       "malformed multipart body"},
      {"plain", "text/plain", "multipart/form-data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    HttpResponse r =
        Service().Request("POST", "/files/upload", c.form,
                          {{"Authorization", "Bearer " + Service().ApiKey()}, {"Content-Type", c.content_type}});
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(Body(r).value("message", "").find(c.message_part), std::string::npos) << r.body;
  }
}

TEST_F(FilesTest, ALargeUploadArrivesByteExact) {
  std::string content(48u << 20, '\0');
  // Fills 48 MiB with bytes that differ from one to the next and include zeros: index 0 gives 0,
  // and index 1 gives 7919 >> 3 = 989, which the cast reduces to the byte 221.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 3);
  json file = Upload("big.bin", content, "application/octet-stream");
  json entry = json::parse(Service().WaitForRequests("POST", "/files/upload"))["requests"][0];
  EXPECT_EQ(entry["parts"][0]["size"], content.size());
  // A part this large is logged without its content, so the bytes are fetched apart, by the
  // entry's seq and the part's index.
  EXPECT_FALSE(entry["parts"][0].contains("content"));
  EXPECT_EQ(Service().RequestPart(entry["seq"], 0), content);
  HttpResponse download = Service().Request("GET", LinkPath(file));
  EXPECT_EQ(download.status, 200);
  EXPECT_TRUE(download.body == content);
}

TEST_F(FilesTest, RetrieveFillsContentsOnRequest) {
  json file = Upload("doc.txt", "Hello <world>\n\nBye\fTwo");
  std::string id = file["id"];
  EXPECT_FALSE(Api("GET", "/files/" + id).contains("contents"));
  json full = Api("GET", "/files/" + id + "?rawText=true&markdown=true&html=true");
  EXPECT_EQ(full["contents"]["rawText"], "Hello <world>\n\nBye\fTwo");
  // The form feed in the text starts a new page, which makes two. In the HTML the blank line parts
  // two paragraphs and the angle brackets are escaped.
  ASSERT_EQ(full["contents"]["pages"].size(), 2u);
  EXPECT_EQ(full["contents"]["pages"][0]["markdown"], "Hello <world>\n\nBye");
  EXPECT_EQ(full["contents"]["pages"][0]["html"], "<p>Hello &lt;world&gt;</p><p>Bye</p>");
  EXPECT_EQ(full["metadata"]["pageCount"], 2.0);
  EXPECT_EQ(Api("DELETE", "/files/" + id), json({{"id", id}}));
  EXPECT_EQ(Service().Api("GET", "/files/" + id).status, 404);
}

TEST_F(FilesTest, StoredNamesAreKeptAsGiven) {
  // Names are neither rewritten nor required to be unique: path parts and an empty name come back
  // unchanged, and the repeated invoice.pdf makes two records, which the filter below finds.
  for (const char* name : {"../../x.pdf", "", "invoice.pdf", "invoice.pdf"}) {
    json file = json::parse(Service().AddFile(json({{"name", name}, {"content", "x"}}).dump()));
    EXPECT_EQ(Api("GET", "/files/" + file["id"].get<std::string>())["name"], name);
  }
  EXPECT_EQ(Api("GET", "/files?nameContains=invoice")["data"].size(), 2u);
  json hidden = json::parse(Service().AddFile(R"({"name": "gone.pdf", "presigned": false})"));
  EXPECT_FALSE(Api("GET", "/files/" + hidden["id"].get<std::string>()).contains("presignedUrl"));
}

TEST_F(FilesTest, DownloadLinksRefuseCredentialsAndFollowTheirMode) {
  json file =
      json::parse(Service().AddFile(R"({"name": "a.pdf", "content": "bytes", "contentType": "application/pdf"})"));
  std::string id = file["id"];
  std::string link = LinkPath(file);
  EXPECT_TRUE(link.starts_with("/_local/storage/"));

  HttpResponse plain = Service().Request("GET", link);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, "bytes");
  EXPECT_EQ(plain.Header("Content-Type"), "application/pdf");
  // The same link that just worked is refused once an Authorization header comes with it, even
  // with the service's own key.
  EXPECT_EQ(Service().Request("GET", link, "", {{"Authorization", "Bearer " + Service().ApiKey()}}).status, 400);
  EXPECT_EQ(Service().Request("GET", "/_local/storage/nosuchtoken").status, 404);

  struct Case {
    const char* settings;
    int status;
  };
  for (const Case& c : {Case{R"({"download": "forbidden"})", 403}, Case{R"({"download": "not_found"})", 404},
                        Case{R"({"download": "ok"})", 200}}) {
    SCOPED_TRACE(c.settings);
    json record = json::parse(Service().SetFile(id, c.settings));
    EXPECT_EQ(Service().Request("GET", LinkPath(record)).status, c.status);
  }

  json large = json::parse(Service().SetFile(id, R"({"download": "large", "size": 3000000})"));
  HttpResponse big = Service().Request("GET", LinkPath(large));
  ASSERT_EQ(big.body.size(), 3000000u);
  // Byte i of a large file is i % 251, so 250 is followed by 0 at index 251, and index 2999999
  // gives 47. The cast to unsigned char is needed because values above 127 would be negative where
  // char is signed.
  for (size_t i : {size_t{0}, size_t{250}, size_t{251}, size_t{2999999}}) {
    EXPECT_EQ(static_cast<unsigned char>(big.body[i]), i % 251);
  }

  // A link of a deleted file, or an expired one, no longer serves it.
  Service().Settings(R"({"linkTtlSeconds": 0})");
  // The lifetime of 0 seconds applies to the link made here, which has expired by the time it is
  // requested and gets 403, while the link of the deleted file below gets 404.
  json expired = json::parse(Service().SetFile(id, R"({"download": "ok"})"));
  EXPECT_EQ(Service().Request("GET", LinkPath(expired)).status, 403);
  Api("DELETE", "/files/" + id);
  EXPECT_EQ(Service().Request("GET", link).status, 404);

  // The storage requests are logged too, so a test can see what a client sent.
  json log = json::parse(Service().WaitForRequests("GET", link, 2));
  // Requests to the first link are logged in order: entry 0 is the plain download and entry 1 the
  // one refused for its Authorization header.
  EXPECT_EQ(log["requests"][1]["status"], 400);
}

TEST_F(FilesTest, AnEmptyFilesLinkAnswersWithItsLength) {
  // Without a length a client could not tell the end of an empty answer.
  json file = json::parse(Service().AddFile(R"({"name": "empty.txt", "content": ""})"));
  HttpResponse empty = Service().Request("GET", LinkPath(file));
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.Header("Content-Length"), "0");
  EXPECT_EQ(empty.body, "");
}

TEST_F(FilesTest, ASlowLinkStreamsUntilTheClientGoesAway) {
  json file = json::parse(Service().AddFile(R"({"name": "slow.bin", "download": "slow", "size": 10000000})"));
  httplib::Client client("127.0.0.1", Service().Port());
  size_t received = 0;
  // Returning false from the receiver makes httplib cancel the download, and the call then yields
  // no result. The upper bound below shows that the stop came before all 10,000,000 bytes were
  // through.
  auto result = client.Get(LinkPath(file).c_str(), [&](const char*, size_t n) {
    received += n;
    return received < 40000;  // stop after a few chunks
  });
  EXPECT_FALSE(result);
  EXPECT_GE(received, 40000u);
  EXPECT_LT(received, 10000000u);
}

}  // namespace
}  // namespace localservice

namespace localservice {
namespace {

// Batch submission uploads from several workers at once.
TEST_F(FilesTest, ConcurrentUploadsAreAllStored) {
  std::vector<std::thread> workers;
  // Sized before the threads start, so each writes to its own element without a lock and nothing
  // is reallocated; the IDs are read after the joins. The index is captured by value because the
  // loop goes on changing it.
  std::vector<std::string> ids(8);
  for (size_t i = 0; i < ids.size(); ++i) {
    workers.emplace_back([&, i] {
      std::string content(1 << 20, static_cast<char>('a' + i));
      ids[i] = Upload("part" + std::to_string(i) + ".txt", content)["id"];
    });
  }
  for (auto& w : workers) w.join();
  // The page has to have room for at least 8 rows, or the count below would fall short.
  json list = Api("GET", "/files?maxPageSize=100");
  EXPECT_EQ(list["data"].size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    json file = Api("GET", "/files/" + ids[i]);
    EXPECT_EQ(file["name"], "part" + std::to_string(i) + ".txt");
    // Each upload is filled with its own letter, a to h, so content mixed up between uploads would
    // show.
    EXPECT_EQ(Service().Request("GET", LinkPath(file)).body, std::string(1 << 20, static_cast<char>('a' + i)));
  }
}

}  // namespace
}  // namespace localservice

namespace localservice {
namespace {

// The upload delay holds each upload open, so uploads sent at once are seen
// at once; the peak is what a client's pool had in flight.
TEST_F(FilesTest, UploadsInFlightAreCountedWhileDelayed) {
  EXPECT_EQ(json::parse(Service().Uploads()), json({{"delayMs", 0}, {"inFlight", 0}, {"peak", 0}}));
  EXPECT_EQ(json::parse(Service().Uploads(R"({"delayMs": 400})")),
            json({{"delayMs", 400}, {"inFlight", 0}, {"peak", 0}}));
  std::vector<std::thread> workers;
  // The peak reaches 4 only if the four uploads overlap, so the last has to start within the 400
  // milliseconds for which the first is held.
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([i] { Upload("d" + std::to_string(i) + ".txt", "x"); });
  }
  for (auto& w : workers) w.join();
  json seen = json::parse(Service().Uploads());
  EXPECT_EQ(seen["inFlight"], 0);
  EXPECT_EQ(seen["peak"], 4);
  // Other calls are not uploads and are not delayed.
  Api("GET", "/files");
  EXPECT_EQ(json::parse(Service().Uploads())["peak"], 4);
  // Setting the delay again starts the peak again; a reset clears both.
  EXPECT_EQ(json::parse(Service().Uploads(R"({"delayMs": 0})"))["peak"], 0);
  // Sets a delay other than 0, so that the reset below has something to clear.
  Service().Uploads(R"({"delayMs": 50})");
  Service().Reset();
  EXPECT_EQ(json::parse(Service().Uploads()), json({{"delayMs", 0}, {"inFlight", 0}, {"peak", 0}}));
}

}  // namespace
}  // namespace localservice
