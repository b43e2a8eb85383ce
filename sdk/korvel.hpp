#pragma once
// The SDK for a program in one include: the aggregate client with every
// endpoint client, the options, contexts, paging, the errors, uploads, the
// JSON form of records, and the records of the calls of the stored files,
// the extract runs and the extractors: every type that sdk/README.md names.
//
//   #include "sdk/korvel.hpp"
//
//   auto api = korvel::client::NewClient({korvel::option::WithToken(key)});
//   auto page = api.Files.List(korvel::Context::Background(), {});
//
// The records of the other calls stay out, since a file pays to compile
// every record it parses, and with them all this header would cost about
// two and a half times as much. Each endpoint client's header names in its
// opening comment the record headers its calls take, and a program that
// makes those calls includes them beside this one (sdk/workflows.hpp for
// api.Workflows).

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
#include "sdk/status_errors.hpp"
#include "sdk/text.hpp"
#include "sdk/time.hpp"
#include "sdk/value.hpp"

// The records of the calls of files, extract runs and extractors, with the
// topics they include (configurations, outputs, file references).
#include "sdk/batch_runs.hpp"
#include "sdk/enums.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/extractors.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
