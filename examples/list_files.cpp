// Prints the ID and name of each stored file of the first page.
//
// The API key comes from KORVEL_API_KEY; KORVEL_BASE_URL, when set, names
// another address of the service (the local service, for one).

#include <cstdlib>
#include <iostream>
#include <optional>

#include "sdk/korvel.hpp"

int main() {
  const char* key = std::getenv("KORVEL_API_KEY");
  const char* base_url = std::getenv("KORVEL_BASE_URL");
  if (key == nullptr) {
    std::cerr << "list_files: set KORVEL_API_KEY\n";
    return 2;
  }
  const korvel::client::Client api = korvel::client::NewClient({
      korvel::option::WithToken(key),
      korvel::option::WithBaseURL(base_url != nullptr ? base_url : ""),  // "": the default region's
  });

  korvel::Result<korvel::FilesListResponse> page = api.Files.List(korvel::Context::Background(), {});
  if (!page) {
    std::cerr << "list files: " << page.error().Message() << '\n';
    return 1;
  }
  if (!page->Data) return 0;  // the service may leave the rows out, or send a row as null
  for (const std::optional<korvel::FileSummary>& file : *page->Data) {
    if (file) std::cout << file->ID << '\t' << file->Name << '\n';
  }
  return 0;
}
