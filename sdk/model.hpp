#pragma once
// Every record of the document data model: runs, files, configurations,
// outputs, file references and the synchronous request bodies.

#include "sdk/classify_split_config.hpp"
#include "sdk/edit_config.hpp"
#include "sdk/extract_config.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/files.hpp"
#include "sdk/outputs.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/parse_output.hpp"
#include "sdk/request_bodies.hpp"
#include "sdk/runs.hpp"
