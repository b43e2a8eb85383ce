#pragma once
// Stored files with their contents and metadata, and the short forms of the
// processors (extractors, classifiers, splitters), of workflows and of their
// versions that runs and lists carry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/internal/record.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC files

namespace korvel {

// The service's kinds of file; the client fixes none.
KORVEL_ENUM(FileType);

// The segment of a split output from which a file was cut.
KORVEL_RECORD(ParentSplit, (none), (ID, "id", required, std::string), (Type, "type", required, std::string),
              (Identifier, "identifier", required, std::string), (StartPage, "startPage", required, std::int64_t),
              (EndPage, "endPage", required, std::int64_t));

KORVEL_RECORD(FileMetadata, (none), (PageCount, "pageCount", optional, std::optional<double>),
              (ParentSplit, "parentSplit", optional, std::optional<korvel::ParentSplit>));

KORVEL_RECORD(FileContentsPagesItem, (none), (PageNumber, "pageNumber", required, std::int64_t),
              (PageHeight, "pageHeight", optional, std::optional<double>),
              (PageWidth, "pageWidth", optional, std::optional<double>),
              (Markdown, "markdown", optional, std::optional<std::string>),
              (HTML, "html", optional, std::optional<std::string>));

KORVEL_RECORD(FileContentsSectionsItem, (none), (StartPageNumber, "startPageNumber", required, std::int64_t),
              (EndPageNumber, "endPageNumber", required, std::int64_t), (Markdown, "markdown", required, std::string));

KORVEL_RECORD(FileContentsSheetsItem, (none), (SheetName, "sheetName", required, std::string),
              (RawText, "rawText", optional, std::optional<std::string>));

// Filled only as far as the retrieve request asked for raw text, markdown or HTML.
KORVEL_RECORD(FileContents, (none), (RawText, "rawText", optional, std::optional<std::string>),
              (Pages, "pages", optional, std::vector<FileContentsPagesItem>),
              (Sections, "sections", optional, std::vector<FileContentsSectionsItem>),
              (Sheets, "sheets", optional, std::vector<FileContentsSheetsItem>));

// Stored-file IDs begin with "file_".
KORVEL_RECORD(File, (object, "file"), (ID, "id", required, std::string), (Name, "name", required, std::string),
              (Type, "type", optional, std::optional<FileType>),
              (PresignedURL, "presignedUrl", optional, std::optional<std::string>),
              (ParentFileID, "parentFileId", optional, std::optional<std::string>),
              (Contents, "contents", optional, std::optional<FileContents>),
              (Metadata, "metadata", required_nullable, std::optional<FileMetadata>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

KORVEL_RECORD(FileSummary, (object, "file"), (ID, "id", required, std::string), (Name, "name", required, std::string),
              (Type, "type", optional, std::optional<FileType>),
              (ParentFileID, "parentFileId", optional, std::optional<std::string>),
              (Metadata, "metadata", required_nullable, std::optional<FileMetadata>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

// Processor summaries; the ID prefixes "ex_", "cl_" and "spl_" tell the kinds apart.
KORVEL_RECORD(ExtractorSummary, (object, "extractor"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));
KORVEL_RECORD(ClassifierSummary, (object, "classifier"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));
KORVEL_RECORD(SplitterSummary, (object, "splitter"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));

// Workflow IDs begin with "workflow_".
KORVEL_RECORD(WorkflowSummary, (object, "workflow"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (CreatedAt, "createdAt", required, Time),
              (UpdatedAt, "updatedAt", required, Time));

KORVEL_RECORD(WorkflowVersionSummary, (object, "workflow_version"), (ID, "id", required, std::string),
              (Version, "version", required, std::string), (Name, "name", optional, std::optional<std::string>),
              (CreatedAt, "createdAt", required, Time));

// Version summaries: a published version carries a number such as "1.0", the
// editable working copy is "draft".
KORVEL_RECORD(ExtractorVersionSummary, (object, "extractor_version"), (ID, "id", required, std::string),
              (Description, "description", optional, std::optional<std::string>),
              (Version, "version", required, std::string), (ExtractorID, "extractorId", required, std::string),
              (CreatedAt, "createdAt", required, Time));
KORVEL_RECORD(ClassifierVersionSummary, (object, "classifier_version"), (ID, "id", required, std::string),
              (Description, "description", optional, std::optional<std::string>),
              (Version, "version", required, std::string), (ClassifierID, "classifierId", required, std::string),
              (CreatedAt, "createdAt", required, Time));
KORVEL_RECORD(SplitterVersionSummary, (object, "splitter_version"), (ID, "id", required, std::string),
              (Description, "description", optional, std::optional<std::string>),
              (Version, "version", required, std::string), (SplitterID, "splitterId", required, std::string),
              (CreatedAt, "createdAt", required, Time));

}  // namespace korvel

#undef KORVEL_TOPIC
