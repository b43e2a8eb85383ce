#pragma once
// The whole public SDK in one include: the aggregate client with every
// endpoint client, the options, contexts, every record and request, paging,
// uploads, the errors and the JSON form of records.
//
//   #include "sdk/korvel.hpp"
//
//   auto api = korvel::client::NewClient({korvel::option::WithToken(key)});
//   auto page = api.Files.List(korvel::Context::Background(), {});
//
// A file pays to compile every record it parses. A program that calls only a
// few endpoints may include, instead of this, sdk/client/client.hpp,
// sdk/option/option.hpp and the record headers those calls take, which each
// endpoint client's header names in its opening comment (sdk/files.hpp and
// sdk/file_requests.hpp for api.Files).

#include "sdk/internal/cxx23.hpp"

#include "sdk/box.hpp"
#include "sdk/client/client.hpp"
#include "sdk/context.hpp"
#include "sdk/core/api_error.hpp"
#include "sdk/core/environment.hpp"
#include "sdk/core/header.hpp"
#include "sdk/core/http.hpp"
#include "sdk/core/request_options.hpp"
#include "sdk/error.hpp"
#include "sdk/file_param.hpp"
#include "sdk/json.hpp"
#include "sdk/json_value.hpp"
#include "sdk/option/option.hpp"
#include "sdk/option/page_rows.hpp"
#include "sdk/paging.hpp"
#include "sdk/text.hpp"
#include "sdk/time.hpp"
#include "sdk/value.hpp"

// Every records topic (KORVEL_RECORD_TOPICS in sdk/CMakeLists.txt, which
// checks that none is missing here).
#include "sdk/batch_runs.hpp"
#include "sdk/classifiers.hpp"
#include "sdk/classify_runs.hpp"
#include "sdk/classify_split_config.hpp"
#include "sdk/edit_config.hpp"
#include "sdk/edit_runs.hpp"
#include "sdk/enums.hpp"
#include "sdk/evaluation_set_runs.hpp"
#include "sdk/evaluation_sets.hpp"
#include "sdk/extract_config.hpp"
#include "sdk/extract_parts.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/extractors.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/legacy_batch_runs.hpp"
#include "sdk/legacy_config.hpp"
#include "sdk/legacy_outputs.hpp"
#include "sdk/legacy_processors.hpp"
#include "sdk/legacy_runs.hpp"
#include "sdk/output_notes.hpp"
#include "sdk/outputs.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/parse_output.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/provided_outputs.hpp"
#include "sdk/request_bodies.hpp"
#include "sdk/runs.hpp"
#include "sdk/split_runs.hpp"
#include "sdk/splitters.hpp"
#include "sdk/status_errors.hpp"
#include "sdk/step_runs.hpp"
#include "sdk/usage.hpp"
#include "sdk/webhook_endpoints.hpp"
#include "sdk/webhook_subscriptions.hpp"
#include "sdk/workflow_runs.hpp"
#include "sdk/workflow_steps.hpp"
#include "sdk/workflows.hpp"

// The layout of every type above as the library was built with it
// (sdk/internal/layout.hpp).
KORVEL_CHECK_LAYOUT_();
