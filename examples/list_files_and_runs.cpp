// Lists the stored files and the extract runs, every page of them, with the
// SDK's paging helper.
//
//   list_files_and_runs [LIMIT]   at most LIMIT rows of each (0, the default: all of them)
//
// The API key comes from KORVEL_API_KEY; KORVEL_BASE_URL, when set, names
// another address of the service (the local service, for one).

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/korvel.hpp"

namespace {

int Report(std::string_view step, const korvel::Error& error) {
  std::cerr << step << ": " << error.Message() << '\n';
  if (const auto* api = error.As<korvel::core::APIError>()) {
    std::cerr << "  status " << api->StatusCode << ", code " << api->Code << ", request " << api->RequestID << '\n';
  }
  return 1;
}

// A whole decimal number of at least 0.
bool ParseLimit(std::string_view text, std::int64_t& limit) {
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), limit);
  return failure == std::errc() && end == text.data() + text.size() && limit >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t limit = 0;
  if (argc > 2 || (argc == 2 && !ParseLimit(argv[1], limit))) {
    std::cerr << "usage: list_files_and_runs [LIMIT]\n";
    return 2;
  }
  const char* key = std::getenv("KORVEL_API_KEY");
  if (key == nullptr || *key == '\0') {
    std::cerr << "list_files_and_runs: set KORVEL_API_KEY\n";
    return 2;
  }
  std::vector<korvel::core::RequestOption> options = {korvel::option::WithToken(key)};
  if (const char* base_url = std::getenv("KORVEL_BASE_URL"); base_url != nullptr && *base_url != '\0') {
    options.push_back(korvel::option::WithBaseURL(base_url));
  }
  const korvel::client::Client api = korvel::client::NewClient(options);
  const korvel::Context context = korvel::Context::Background();

  // Row by row: each element is a Result, and a failed page ends the rows with its error.
  korvel::FilesListRequest files;
  files.MaxPageSize = 50;
  for (auto& file : korvel::Paginate(context, api.Files, files, {.Limit = limit})) {
    if (!file) return Report("list files", file.error());
    std::cout << file->ID << '\t' << file->Name << '\n';
  }

  // All rows at once, the oldest first.
  korvel::ExtractRunsListRequest runs;
  runs.SortBy = korvel::SortBy("createdAt");
  runs.SortDir = korvel::SortDir("asc");
  auto all = korvel::Paginate(context, api.ExtractRuns, runs, {.Limit = limit}).Collect();
  if (!all) return Report("list extract runs", all.error());
  for (const korvel::ExtractRunSummary& run : *all) std::cout << run.ID << '\t' << run.Status.String() << '\n';
  return 0;
}
