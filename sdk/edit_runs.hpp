#pragma once
// The request and response records of edit runs, the synchronous edit call
// (POST /edit), edit-schema generation and edit templates.

#include <optional>
#include <string>
#include <vector>

#include "sdk/edit_config.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/request_fields.hpp"
#include "sdk/time.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC edit_runs

namespace korvel {

KORVEL_UNION(EditRunsCreateRequestFile, KORVEL_FILE_FROM_URL_OR_ID);

KORVEL_REQUEST(EditRunsCreateRequest, (File, "file", required, std::optional<EditRunsCreateRequestFile>),
               (Config, "config", optional, std::optional<EditConfig>));

// The body of the synchronous call, which answers with the finished run.
KORVEL_UNION(EditRequestFile, KORVEL_FILE_FROM_URL_OR_ID);
KORVEL_REQUEST(EditRequest, (File, "file", required, std::optional<EditRequestFile>),
               (Config, "config", optional, std::optional<EditConfig>));

KORVEL_REQUEST(EditRunsRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);
KORVEL_REQUEST(EditRunsDeleteRequest, KORVEL_WORKSPACE_ID_FIELD);

KORVEL_RECORD(EditRunsDeleteResponse, (none), (ID, "id", required, std::string));

KORVEL_UNION(EditSchemasGenerateRequestFile, KORVEL_FILE_FROM_URL_OR_ID);

KORVEL_REQUEST(EditSchemasGenerateRequest, (File, "file", required, std::optional<EditSchemasGenerateRequestFile>),
               (Config, "config", optional, std::optional<EditSchemaGenerationConfig>));

KORVEL_RECORD(EditSchemaGenerationMappingMatch, (none), (InputPath, "inputPath", required, std::string),
              (FormFieldKey, "formFieldKey", required, std::string));

// Written as null when a list was never set: none of them is optional.
KORVEL_RECORD(EditSchemaGenerationMappingResult, (none),
              (Matches, "matches", required, std::optional<std::vector<EditSchemaGenerationMappingMatch>>),
              (UnmatchedInputPaths, "unmatchedInputPaths", required, std::optional<std::vector<std::string>>),
              (UnusedFormFieldKeys, "unusedFormFieldKeys", required, std::optional<std::vector<std::string>>));

KORVEL_RECORD(EditSchemaGenerationResponse, (none),
              // The schema to pass to an edit run's configuration.
              (Schema, "schema", required, std::optional<EditRootJSON>),
              // The detected schema before any mapping, with the fields' locations.
              (AnnotatedSchema, "annotatedSchema", optional, std::optional<EditRootJSON>),
              // Present when the configuration carried an input schema.
              (MappingResult, "mappingResult", optional, std::optional<EditSchemaGenerationMappingResult>));

KORVEL_REQUEST(EditTemplatesRetrieveRequest, KORVEL_WORKSPACE_ID_FIELD);

KORVEL_RECORD(EditTemplate, (object, "edit_template"), (ID, "id", required, std::string),
              (Name, "name", required, std::string), (Description, "description", optional, std::optional<std::string>),
              (File, "file", required, std::optional<FileSummary>),
              (Config, "config", required, std::optional<EditConfig>),
              (SchemaConfig, "schemaConfig", optional, std::optional<EditSchemaGenerationConfig>),
              (CreatedAt, "createdAt", required, Time), (UpdatedAt, "updatedAt", required, Time));

}  // namespace korvel

#undef KORVEL_TOPIC
