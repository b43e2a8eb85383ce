#pragma once
// Small records of the shapes that the library's records take, for the codec tests.

#include "sdk/internal/record.hpp"

namespace korvel {

KORVEL_ENUM(BatchRunStatus);
KORVEL_ENUM(SortDir, "asc", "desc");

KORVEL_RECORD(BatchRun, (object, "batch_run"),
              (ID, "id", required, std::string),
              (Status, "status", required, BatchRunStatus),
              (RunCount, "runCount", required, std::int64_t),
              (CreatedAt, "createdAt", required, Time));

KORVEL_RECORD(FileFromURLSettings, (none),
              (Password, "password", optional, std::optional<std::string>));
KORVEL_RECORD(FileFromURL, (none),
              (URL, "url", required, std::string),
              (Name, "name", optional, std::optional<std::string>),
              (Settings, "settings", optional, std::optional<FileFromURLSettings>));
KORVEL_RECORD(FileFromID, (none),
              (ID, "id", required, std::string));
KORVEL_RECORD(FileFromText, (none),
              (Text, "text", required, std::string),
              (Name, "name", optional, std::optional<std::string>));

KORVEL_UNION(ExtractRequestFile,
             (FileFromURL, FileFromURL),
             (FileFromID, FileFromID),
             (FileFromText, FileFromText));

KORVEL_RECORD(KeyValueDetails, (type, "key_value_details"));
KORVEL_RECORD(TableDetails, (type, "table_details"),
              (RowCount, "rowCount", required, std::int64_t),
              (ColumnCount, "columnCount", required, std::int64_t));
KORVEL_UNION(BlockDetails,
             (TableDetails, TableDetails),
             (KeyValueDetails, KeyValueDetails),
             (EmptyBlockDetails, ValueMap));

// A tree: a block holds its children, which are blocks.
KORVEL_RECORD(Block, (object, "block"),
              (ID, "id", required, std::string),
              (ParentBlockID, "parentBlockId", optional, std::optional<std::string>),
              (Details, "details", required, std::optional<BlockDetails>),
              (Children, "children", optional, std::optional<std::vector<Block>>));

KORVEL_RECORD(Insight, (any_type, "reasoning"),
              (Content, "content", required, std::string));

KORVEL_RECORD(ParseStep, (none),
              (ID, "id", required, std::string),
              (Type, "type", required | no_getter, std::string));
KORVEL_RECORD(ExtractStep, (none),
              (ID, "id", required, std::string));
KORVEL_OPEN_TAGGED_UNION(StepDefinition, (Type, "type"),
                         (Parse, "PARSE", ParseStep),
                         (Extract, "EXTRACT", ExtractStep));

KORVEL_RECORD(LegacyListResponse, (success),
              (Data, "data", required, std::optional<std::vector<std::optional<ExtractStep>>>),
              (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>),
              (Extra, "extra", optional, Value));

KORVEL_REQUEST(FilesUploadRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>),
               (ConvertToPdf, query("convertToPdf"), optional, std::optional<bool>),
               (CreatedAfter, query("createdAfter", date_only), optional, std::optional<Time>),
               (Password, form("password"), optional | no_setter, std::optional<std::string>));
KORVEL_REQUEST(FilesDeleteRequest,
               (KorvelWorkspaceID, header("x-korvel-workspace-id"), optional, std::optional<std::string>));

}  // namespace korvel
