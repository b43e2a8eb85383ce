#pragma once
// The bodies of the synchronous document calls POST /parse, /extract,
// /classify and /split, each with its own file union and, for extract,
// classify and split, a reference to a saved processor (the body of POST
// /edit is with the edit runs, sdk/edit_runs.hpp). A body may carry a
// processor reference, a configuration, both or neither: the service decides.

#include <optional>
#include <string>

#include "sdk/classify_split_config.hpp"
#include "sdk/extract_config.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/internal/record.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/request_fields.hpp"

// A records topic of KORVEL_RECORD_TOPICS (sdk/CMakeLists.txt): its field tables are compiled once.
#define KORVEL_TOPIC request_bodies

namespace korvel {

// The service's response types; the library names none.
KORVEL_ENUM(ParseRequestResponseType);

KORVEL_UNION(ParseRequestFile, KORVEL_FILE_FROM_URL_OR_ID);
KORVEL_UNION(ExtractRequestFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);
KORVEL_UNION(ClassifyRequestFile, KORVEL_FILE_FROM_URL_ID_OR_TEXT);
KORVEL_UNION(SplitRequestFile, KORVEL_FILE_FROM_URL_OR_ID);

// A saved processor by ID; the version is "latest", "draft" or a number such
// as "1.0", and the override is merged onto the saved configuration.
KORVEL_RECORD(ExtractRequestExtractor, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>),
              (OverrideConfig, "overrideConfig", optional, std::optional<ExtractOverrideConfigJSON>));
KORVEL_RECORD(ClassifyRequestClassifier, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>),
              (OverrideConfig, "overrideConfig", optional, std::optional<ClassifyOverrideConfig>));
KORVEL_RECORD(SplitRequestSplitter, (none), (ID, "id", required, std::string),
              (Version, "version", optional, std::optional<std::string>),
              (OverrideConfig, "overrideConfig", optional, std::optional<SplitOverrideConfig>));

KORVEL_REQUEST(ParseRequest, KORVEL_WORKSPACE_ID_FIELD,
               (ResponseType, query("responseType"), optional, std::optional<ParseRequestResponseType>),
               (File, "file", required, std::optional<ParseRequestFile>),
               (Config, "config", optional, std::optional<ParseConfig>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

KORVEL_REQUEST(ExtractRequest, (Extractor, "extractor", optional, std::optional<ExtractRequestExtractor>),
               (Config, "config", optional, std::optional<ExtractConfigJSON>),
               (File, "file", required, std::optional<ExtractRequestFile>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

KORVEL_REQUEST(ClassifyRequest, (Classifier, "classifier", optional, std::optional<ClassifyRequestClassifier>),
               (Config, "config", optional, std::optional<ClassifyConfig>),
               (File, "file", required, std::optional<ClassifyRequestFile>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

KORVEL_REQUEST(SplitRequest, (Splitter, "splitter", optional, std::optional<SplitRequestSplitter>),
               (Config, "config", optional, std::optional<SplitConfig>),
               (File, "file", required, std::optional<SplitRequestFile>),
               (Metadata, "metadata", optional_keep_empty, std::optional<ValueMap>));

}  // namespace korvel

#undef KORVEL_TOPIC
