// The guide's program of single headers: it calls only api.Files and includes
// of the SDK the four headers that sdk/README.md names for it and no other, so
// that this file compiles only while those four are enough. It is a program
// of its own, never in one unit with the tests that include more of the SDK.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/local_service.hpp"

// As sdk/README.md shows it.
#include "sdk/client/client.hpp"  // the client, with every endpoint client
#include "sdk/file_requests.hpp"  // the records of the calls of api.Files
#include "sdk/files.hpp"
#include "sdk/option/option.hpp"  // WithToken, WithBaseURL

// The names of the stored files of the first page.
korvel::Result<std::vector<std::string>> FileNames(const std::string& key, const std::string& base_url) {
  const korvel::client::Client api =
      korvel::client::NewClient({korvel::option::WithToken(key), korvel::option::WithBaseURL(base_url)});
  KORVEL_TRY(korvel::FilesListResponse page, api.Files.List(korvel::Context::Background(), {}));
  std::vector<std::string> names;
  if (!page.Data) return names;  // the service may leave the rows out
  for (const std::optional<korvel::FileSummary>& file : *page.Data) {
    if (file) names.push_back(file->Name);
  }
  return names;
}

namespace {

TEST(SingleHeaders, TheFilesOnlyProgramListsTheStoredFiles) {
  testsupport::LocalService service;
  service.AddFile(R"({"name": "invoice.pdf", "content": "%PDF-1.7"})");
  service.AddFile(R"({"name": "notes.txt", "content": "Total: 12"})");
  korvel::Result<std::vector<std::string>> names = FileNames(service.ApiKey(), service.BaseUrl());
  ASSERT_TRUE(names.has_value()) << names.error().Message();
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"invoice.pdf", "notes.txt"}));
}

TEST(SingleHeaders, TheFilesOnlyProgramPassesTheServicesRefusalOn) {
  testsupport::LocalService service;
  korvel::Result<std::vector<std::string>> names = FileNames("not-the-key", service.BaseUrl());
  ASSERT_FALSE(names.has_value());
  const auto* api_error = names.error().As<korvel::core::APIError>();
  ASSERT_NE(api_error, nullptr) << names.error().Message();
  EXPECT_EQ(api_error->StatusCode, 401);
}

}  // namespace
