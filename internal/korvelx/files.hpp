#pragma once
// Uploads of local files and downloads of stored files through their
// short-lived links.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/file_param.hpp"

namespace korvelx {

struct FileSettings {
  std::string Password;
};

// One input document: exactly one of URL, ID and Text is set.
struct FileRef {
  std::string URL;
  std::string ID;
  std::string Text;
  std::string Name;
  std::optional<FileSettings> Settings;

  static FileRef FromURL(std::string url) {
    FileRef ref;
    ref.URL = std::move(url);
    return ref;
  }
  static FileRef FromID(std::string id) {
    FileRef ref;
    ref.ID = std::move(id);
    return ref;
  }
  static FileRef FromText(std::string text, std::string name) {
    FileRef ref;
    ref.Text = std::move(text);
    ref.Name = std::move(name);
    return ref;
  }
};

// The per-call option of an upload: a fresh HTTP client without a time limit
// and outside the debug log; the client-level headers still apply.
korvel::core::RequestOption UploadOption();

korvel::Result<korvel::File> UploadFile(const korvel::Context& context, const korvel::client::Client& client,
                                        const std::string& path);
// Uploads the file under its base name with the content type its suffix
// suggests. Only a regular file is accepted: a pipe or a device would be read
// without end.
korvel::Result<korvel::File> UploadFileWithOptions(const korvel::Context& context,
                                                   const korvel::client::Client& client, const std::string& path,
                                                   bool convert_to_pdf, const std::string& password);
korvel::Result<korvel::File> UploadStreamWithOptions(const korvel::Context& context,
                                                     const korvel::client::Client& client, korvel::UploadData reader,
                                                     const std::string& filename, const std::string& content_type,
                                                     bool convert_to_pdf, const std::string& password);

// The content type for the path's suffix (case ignored), or "".
std::string GuessContentType(std::string_view path);

// Receives the bytes of a download as they arrive.
using Writer = std::function<korvel::Result<void>(std::string_view chunk)>;

// Fetches the file's record for its link, then the link itself without the
// API key, streaming the body to the writer. Returns the number of bytes
// written. Only http and https links are followed.
korvel::Result<std::int64_t> DownloadFile(const korvel::Context& context, const korvel::client::Client& client,
                                          const std::string& file_id, const Writer& writer);

// "404 Not Found": the code and its standard reason phrase.
std::string statusLine(int code);

}  // namespace korvelx
