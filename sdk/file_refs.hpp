#pragma once
// The three ways to name an input document: a URL the service fetches, a file
// already stored with the service, or inline text. Every request's file union
// is made of these, in the order URL, ID, text.

#include <optional>
#include <string>

#include "sdk/internal/record.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC file_refs

namespace korvel {

KORVEL_RECORD(FileFromURLSettings, (none),
              // Opens a password-protected PDF.
              (Password, "password", optional, std::optional<std::string>));

KORVEL_RECORD(FileFromURL, (none), (URL, "url", required, std::string),
              (Name, "name", optional, std::optional<std::string>),
              (Settings, "settings", optional, std::optional<FileFromURLSettings>));

// A stored file, by the ID ("file_...") that its upload returned.
KORVEL_RECORD(FileFromID, (none), (ID, "id", required, std::string));

KORVEL_RECORD(FileFromText, (none), (Text, "text", required, std::string),
              (Name, "name", optional, std::optional<std::string>));

}  // namespace korvel

// The members of the file unions of requests, for KORVEL_UNION: a link or a
// stored file, and the text itself where the endpoint reads text. The object
// sent picks the member by its keys.
#define KORVEL_FILE_FROM_URL_OR_ID (FileFromURL, keys("url"), FileFromURL), (FileFromID, keys("id"), FileFromID)
#define KORVEL_FILE_FROM_URL_ID_OR_TEXT KORVEL_FILE_FROM_URL_OR_ID, (FileFromText, keys("text"), FileFromText)

#undef KORVEL_TOPIC
