// Uploads a document, starts an extract run over it with an inline schema and
// waits until the run has finished; then prints the extracted fields as JSON.
//
//   upload_and_extract invoice.pdf
//
// The API key comes from KORVEL_API_KEY; KORVEL_BASE_URL, when set, names
// another address of the service (the local service, for one).

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/korvel.hpp"

namespace {

// The statuses after which a run changes no more.
bool Finished(std::string_view status) {
  return status == "PROCESSED" || status == "FAILED" || status == "CANCELLED" || status == "REJECTED" ||
         status == "NEEDS_REVIEW";
}

// The part's content type tells the service how to read the bytes; an empty
// one leaves the guess to it.
std::string ContentType(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".pdf" || extension == ".PDF") return "application/pdf";
  if (extension == ".txt" || extension == ".md") return "text/plain";
  return "";
}

// A failed call: the service's own code, message and request ID when it answered.
int Report(std::string_view step, const korvel::Error& error) {
  std::cerr << step << ": " << error.Message() << '\n';
  if (const auto* api = error.As<korvel::core::APIError>()) {
    std::cerr << "  status " << api->StatusCode << ", code " << api->Code << ", request " << api->RequestID << '\n';
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: upload_and_extract FILE\n";
    return 2;
  }
  const char* key = std::getenv("KORVEL_API_KEY");
  if (key == nullptr || *key == '\0') {
    std::cerr << "upload_and_extract: set KORVEL_API_KEY\n";
    return 2;
  }
  std::vector<korvel::core::RequestOption> options = {korvel::option::WithToken(key)};
  if (const char* base_url = std::getenv("KORVEL_BASE_URL"); base_url != nullptr && *base_url != '\0') {
    options.push_back(korvel::option::WithBaseURL(base_url));
  }
  const korvel::client::Client api = korvel::client::NewClient(options);
  // Every call takes a context; this one ends the calls after five minutes.
  auto [context, cancel] = korvel::Context::WithTimeout(korvel::Context::Background(), std::chrono::minutes(5));

  const std::filesystem::path path = argv[1];
  auto file = api.Files.Upload(
      context, korvel::NewFileParam(korvel::UploadData::FromPath(path), path.filename().string(), ContentType(path)));
  if (!file) return Report("upload", file.error());
  std::cerr << "uploaded " << path.string() << " as " << file->ID << '\n';

  korvel::ExtractRunsCreateRequest request;
  request.File.emplace().FileFromID.emplace().ID = file->ID;
  korvel::ExtractConfigJSON config;
  auto schema = korvel::FromJSON(R"({"schema": {"type": "object", "properties": {
                                      "date": {"type": ["string", "null"]},
                                      "total_due": {"type": ["string", "null"]}}}})",
                                 config);
  if (!schema) return Report("schema", schema.error());
  request.Config = std::move(config);
  auto run = api.ExtractRuns.Create(context, request);
  if (!run) return Report("create run", run.error());
  std::cerr << "started " << run->ID << '\n';

  // Fetch the run again until it has finished, a little longer apart each time.
  auto interval = std::chrono::milliseconds(500);
  while (!Finished(run->Status.String())) {
    if (!context.SleepFor(interval)) return Report("wait", *context.Err());
    interval = std::min(interval * 5 / 4, std::chrono::milliseconds(10000));
    run = api.ExtractRuns.Retrieve(context, run->ID);
    if (!run) return Report("retrieve run", run.error());
  }
  std::cerr << run->ID << " " << run->Status.String() << '\n';
  if (run->Status != "PROCESSED") {
    std::cerr << run->FailureMessage.value_or("") << '\n';
    return 1;
  }
  auto output = korvel::ToJSON(run->Output);
  if (!output) return Report("output", output.error());
  std::cout << *output << '\n';
  return 0;
}
