#pragma once
// The request and response records of the stored-file endpoints.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/runs.hpp"

namespace korvel {

KORVEL_REQUEST(FilesListRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>),
               (NameContains, query("nameContains"), optional, std::optional<std::string>),
               (SortDir, query("sortDir"), optional, std::optional<korvel::SortDir>),
               (NextPageToken, query("nextPageToken"), optional, std::optional<std::string>),
               (MaxPageSize, query("maxPageSize"), optional, std::optional<std::int64_t>));

// The flags fill the matching parts of the returned file's contents.
KORVEL_REQUEST(FilesRetrieveRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>),
               (RawText, query("rawText"), optional, std::optional<bool>),
               (Markdown, query("markdown"), optional, std::optional<bool>),
               (HTML, query("html"), optional, std::optional<bool>));

KORVEL_REQUEST(FilesDeleteRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>));

// The file itself is an argument of Upload of its own.
KORVEL_REQUEST(FilesUploadRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>),
               (ConvertToPdf, query("convertToPdf"), optional, std::optional<bool>),
               // Unlocks a password-protected PDF; assigned directly.
               (Password, form("password"), optional | no_setter, std::optional<std::string>));

KORVEL_RECORD(FilesListResponse, (object, "list"),
              (Data, "data", required, std::vector<FileSummary>),
              (NextPageToken, "nextPageToken", optional, std::optional<std::string>));

KORVEL_RECORD(FilesDeleteResponse, (none),
              (ID, "id", required, std::string));

}  // namespace korvel
