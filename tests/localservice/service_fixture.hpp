#pragma once
// A local service shared by the tests of one suite, reset before each test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/local_service.hpp"

namespace localservice {

using json = nlohmann::json;
using testsupport::HttpResponse;
using testsupport::LocalService;

class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<LocalService>(); }
  static void TearDownTestSuite() {
    // A clean exit also means no leak or sanitizer report in the service.
    EXPECT_EQ(service_->Stop(), 0);
    service_.reset();
  }
  void SetUp() override { service_->Reset(); }

  static LocalService& Service() { return *service_; }

  // An API call whose answer must be a JSON body; the status is checked by the caller.
  static json Body(const HttpResponse& r) {
    json body = json::parse(r.body, nullptr, false);
    EXPECT_FALSE(body.is_discarded()) << "not JSON: " << r.body;
    return body;
  }
  static json Api(std::string_view method, std::string_view target, const json& body = nullptr, int want_status = 200) {
    HttpResponse r = Service().Api(method, target, body.is_null() ? std::string() : body.dump());
    EXPECT_EQ(r.status, want_status) << method << " " << target << ": " << r.body;
    return Body(r);
  }
  // A multipart body as a client writes it.
  static std::string Form(const std::string& boundary, const std::string& disposition, const std::string& content_type,
                          const std::string& content, const std::string* password = nullptr) {
    std::string body = "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n";
    if (!content_type.empty()) body += "Content-Type: " + content_type + "\r\n";
    body += "\r\n" + content + "\r\n";
    if (password) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n" + *password + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
  }
  static HttpResponse UploadRaw(const std::string& form, const std::string& boundary, const std::string& query = "") {
    return Service().Request("POST", "/files/upload" + query, form,
                             {{"Authorization", "Bearer " + Service().ApiKey()},
                              {"Content-Type", "multipart/form-data; boundary=" + boundary}});
  }
  // Uploads a file and returns its record.
  static json Upload(const std::string& name, const std::string& content,
                     const std::string& content_type = "text/plain") {
    const std::string boundary = "b0undary7f3a";
    HttpResponse r = UploadRaw(
        Form(boundary, "form-data; name=\"file\"; filename=\"" + name + "\"", content_type, content), boundary);
    EXPECT_EQ(r.status, 200) << r.body;
    return Body(r);
  }

  static inline std::unique_ptr<LocalService> service_;
};

}  // namespace localservice
