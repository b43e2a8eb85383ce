// The request path over the wire against the local service: its scripted
// answers and its log of what arrived.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include <fmt/format.h>

#include "sdk/core/http.hpp"
#include "sdk/internal/caller.hpp"
#include "sdk/internal/multipart.hpp"
#include "sdk/internal/request.hpp"
#include "sdk/option/option.hpp"
#include "tests/support/local_service.hpp"

namespace korvel::core {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Waits {
  std::vector<std::chrono::nanoseconds> seen;
  internal::RetryEnvironment Environment() {
    auto env = internal::SystemRetryEnvironment();
    env.sleep = [this](const Context&, std::chrono::nanoseconds wait) {
      seen.push_back(wait);
      return true;
    };
    return env;
  }
};

class LocalServiceWire : public ::testing::Test {
 protected:
  testsupport::LocalService service;
  Waits waits;
  internal::Caller caller{NewHTTPClient({.timeout = 10s}), internal::Retrier(2, waits.Environment())};

  internal::CallParams Params(std::string method, std::string path) {
    internal::CallParams params;
    params.Method = std::move(method);
    params.URL = service.BaseUrl() + path;
    params.Headers = internal::CallHeaders(NewRequestOptions({option::WithToken(service.ApiKey())}), {});
    return params;
  }
  json Log() { return json::parse(service.RequestLog())["requests"]; }
};

std::string Sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (unsigned char b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

TEST_F(LocalServiceWire, ExactHeadersAndRawPath) {
  HeaderMap client_headers;
  client_headers.Set("X-Korvel-Workspace-Id", "ws_1");
  client_headers.Set("User-Agent", "korvel-cli/dev");
  client_headers.Set("x-korvel-api-version", "2025-06-01");
  auto client = NewRequestOptions({option::WithToken(service.ApiKey()), option::WithHTTPHeader(client_headers)});
  auto url = internal::EncodeURL(service.BaseUrl() + "/files/%v", "a/b c");
  ASSERT_TRUE(url.has_value());
  internal::CallParams params;
  params.Method = "GET";
  params.URL = *url;
  params.Headers = internal::CallHeaders(client, NewRequestOptions({}));
  auto got = caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());  // no such file
  ASSERT_NE(got.error().As<APIError>(), nullptr) << got.error().Message();
  EXPECT_EQ(got.error().As<APIError>()->StatusCode, 404);

  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], "/files/a%2Fb%20c");
  std::map<std::string, std::vector<std::string>> headers;
  for (const auto& pair : log[0]["headers"]) {
    std::string name = pair[0];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[name].push_back(pair[1]);
  }
  std::map<std::string, std::vector<std::string>> want = {
      {"authorization", {"Bearer " + service.ApiKey()}},
      {"content-type", {"application/json"}},
      {"user-agent", {"korvel-cli/dev"}},
      {"x-korvel-api-version", {"2025-06-01"}},
      {"x-korvel-sdk-language", {"C++"}},
      {"x-korvel-sdk-name", {"korvel-cpp"}},
      {"x-korvel-sdk-version", {"v0.1.0"}},
      {"x-korvel-workspace-id", {"ws_1"}},
      {"host", {"127.0.0.1:" + std::to_string(service.Port())}},
      {"accept-encoding", {"gzip"}},
  };
  EXPECT_EQ(headers, want);
}

TEST_F(LocalServiceWire, DotSegmentsReachTheServiceAsSent) {
  HTTPRequest request;
  request.method = "GET";
  request.url = service.BaseUrl() + "/files/./x/../y";
  auto got = NewHTTPClient()->Do(request);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(Log().at(0)["target"], "/files/./x/../y");
}

TEST_F(LocalServiceWire, A503ThenSuccess) {
  service.Script("GET", "/files", R"([{"status": 503}])");
  auto params = Params("GET", "/files");
  params.QueryParameters["maxPageSize"] = {"5"};
  std::string decoded;
  params.Response.decode = [&](std::string_view body) -> Result<void> {
    decoded = body;
    return {};
  };
  auto got = caller.Call(Context::Background(), params);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(json::parse(decoded)["object"], "list");
  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["status"], 503);
  EXPECT_EQ(log[1]["status"], 200);
  EXPECT_EQ(log[1]["target"], "/files?maxPageSize=5");
  ASSERT_EQ(waits.seen.size(), 1u);
  EXPECT_GE(waits.seen[0], 1s);
  EXPECT_LT(waits.seen[0], 1100ms);
}

TEST_F(LocalServiceWire, A429WaitsForRetryAfter) {
  service.Script("GET", "/files", R"([{"status": 429, "headers": {"Retry-After": "3"}}, {"status": 429, "headers": {"Retry-After": "3"}}])");
  auto got = caller.Call(Context::Background(), Params("GET", "/files"));
  ASSERT_FALSE(got.has_value());
  ASSERT_NE(got.error().As<APIError>(), nullptr);
  EXPECT_EQ(got.error().As<APIError>()->StatusCode, 429);
  EXPECT_EQ(waits.seen, std::vector<std::chrono::nanoseconds>{3s});
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(LocalServiceWire, ClosedConnectionIsARequestErrorWithoutRetry) {
  service.Script("GET", "/files", R"([{"close": true}])");
  auto params = Params("GET", "/files");
  auto got = caller.Call(Context::Background(), params);
  ASSERT_FALSE(got.has_value());
  const auto* failure = got.error().As<RequestError>();
  ASSERT_NE(failure, nullptr) << got.error().Message();
  EXPECT_FALSE(failure->timed_out);
  EXPECT_EQ(failure->method, "GET");
  EXPECT_EQ(failure->url, params.URL);
  EXPECT_EQ(got.error().Message(), "Get \"" + params.URL + "\": Empty reply from server");
  EXPECT_EQ(failure->text, got.error().Message());
  EXPECT_EQ(got.error().As<APIError>(), nullptr);
  EXPECT_TRUE(waits.seen.empty());
}

TEST_F(LocalServiceWire, SlowAnswerRunsIntoTheClientTimeout) {
  service.Script("GET", "/files", R"([{"delayMs": 3000}])");
  internal::Caller impatient(NewHTTPClient({.timeout = 300ms}), internal::Retrier(2, waits.Environment()));
  auto got = impatient.Call(Context::Background(), Params("GET", "/files"));
  ASSERT_FALSE(got.has_value());
  const auto* failure = got.error().As<RequestError>();
  ASSERT_NE(failure, nullptr) << got.error().Message();
  EXPECT_TRUE(failure->timed_out);
  EXPECT_TRUE(got.error().Message().starts_with("Get \"" + service.BaseUrl() + "/files\": Operation timed out after "))
      << got.error().Message();
  EXPECT_TRUE(waits.seen.empty());
}

TEST_F(LocalServiceWire, CancellingAbortsADownloadInFlight) {
  auto file = json::parse(service.AddFile(R"({"name": "big.bin", "download": "slow", "size": 10000000, "presigned": true})"));
  std::string link = file["presignedUrl"];
  auto [context, cancel] = Context::WithCancel(Context::Background());
  std::mutex mutex;
  std::condition_variable arrived;
  size_t received = 0;
  HTTPRequest request;
  request.method = "GET";
  request.url = link;
  request.context = context;
  request.body_sink = [&](std::string_view chunk) -> Result<void> {
    {
      std::lock_guard lock(mutex);
      received += chunk.size();
    }
    arrived.notify_all();
    return {};
  };
  std::thread canceller([&, cancel = cancel] {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, 20s, [&] { return received > 0; });
    lock.unlock();
    cancel();
  });
  auto got = NewHTTPClient()->Do(request);
  canceller.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrorKind::Canceled)) << got.error().Message();
  EXPECT_GT(received, 0u);
  EXPECT_LT(received, 10000000u);
}

TEST_F(LocalServiceWire, FiftyMegabyteUploadArrivesByteExactAlsoOnRetry) {
  namespace fs = std::filesystem;
  auto dir = fs::temp_directory_path() / ("korvel-ls-upload-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto path = dir / "big.pdf";
  std::string contents(50u << 20, '\0');
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>((i * 131 + i / 4096) % 256);
  std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
  const std::string want_sha = Sha256(contents);
  contents.clear();
  contents.shrink_to_fit();

  auto writer = internal::NewMultipartWriter();
  ASSERT_TRUE(writer.has_value());
  ASSERT_TRUE(writer->WriteFile("file", NewFileParam(UploadData::FromPath(path), "big.pdf", "application/pdf")).has_value());
  ASSERT_TRUE(writer->Close().has_value());
  service.Script("POST", "/files/upload", R"([{"status": 502}])");
  auto params = Params("POST", "/files/upload");
  params.Headers.Set("Content-Type", writer->ContentType());
  params.Request.raw = writer->Buffer();
  std::string decoded;
  params.Response.decode = [&](std::string_view body) -> Result<void> {
    decoded = body;
    return {};
  };
  auto got = caller.Call(Context::Background(), params);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(json::parse(decoded)["name"], "big.pdf") << decoded;

  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& entry : log) {
    EXPECT_EQ(entry["bodySize"], writer->Buffer()->Size());
    ASSERT_EQ(entry["parts"].size(), 1u) << entry.dump();
    EXPECT_EQ(entry["parts"][0]["name"], "file");
    EXPECT_EQ(entry["parts"][0]["filename"], "big.pdf");
    EXPECT_EQ(entry["parts"][0]["size"], 50u << 20);
    EXPECT_EQ(entry["parts"][0]["sha256"], want_sha);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvel::core
