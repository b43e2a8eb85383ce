#pragma once
// The request and response records of the stored-file endpoints.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/enums.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC file_requests

namespace korvel {

KORVEL_REQUEST(FilesListRequest, KORVEL_WORKSPACE_ID_FIELD,
               (NameContains, query("nameContains"), optional, std::optional<std::string>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// The flags fill the matching parts of the returned file's contents.
KORVEL_REQUEST(FilesRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD,
               (RawText, query("rawText"), optional, std::optional<bool>),
               (Markdown, query("markdown"), optional, std::optional<bool>),
               (HTML, query("html"), optional, std::optional<bool>));

KORVEL_REQUEST(FilesDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);

// The file itself is an argument of Upload of its own.
KORVEL_REQUEST(FilesUploadRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ConvertToPdf, query("convertToPdf"), optional, std::optional<bool>),
               // Unlocks a password-protected PDF; assigned directly.
               (Password, form("password"), optional | no_setter, std::optional<std::string>));

// A null row stays null and an absent data stays absent, as the service sent them.
KORVEL_RECORD(FilesListResponse, (object, "list"),
              (Data, "data", required, std::optional<std::vector<std::optional<FileSummary>>>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(FilesDeleteResponse, (none), (ID, "id", required, std::string));

}  // namespace korvel

#undef KORVEL_TOPIC
