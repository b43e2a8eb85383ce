/*
 * Runs the List, Create and Get calls for processor versions through two tables. A row of the
 * first pairs a call with the method, escaped path, body and workspace header its request must
 * have, then the service's answer and the text the decoded result must give. A row of the second
 * pairs a call that must fail with its exact error text.
 */
#include "sdk/processorversion/client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/legacy_config.hpp"
#include "sdk/legacy_processors.hpp"
#include "sdk/runs.hpp"
#include "sdk/splitters.hpp"
#include "tests/support/endpoint_fixture.hpp"

namespace korvel::processorversion {
namespace {

using namespace testsupport;

using ProcessorVersionTest = EndpointTest;

// The version as the service answers it, with `type` ahead of `classifications` in the config.
const std::string kVersion =
    R"({"object":"document_processor_version","id":"pv_2","processorId":"proc_1","processorName":"Mailroom","processorType":"CLASSIFY","description":"More kinds","version":"1.1.0","config":{"type":"CLASSIFY","classifications":[{"id":"c","type":"other","description":""}]},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z"})";
// The same version after being read and written back: the config now puts `classifications` first
// and `type` last. The comparison is of text, so a change to one constant needs the same change in
// the other.
const std::string kVersionWritten =
    R"({"object":"document_processor_version","id":"pv_2","processorId":"proc_1","processorName":"Mailroom","processorType":"CLASSIFY","description":"More kinds","version":"1.1.0","config":{"classifications":[{"id":"c","type":"other","description":""}],"type":"CLASSIFY"},"createdAt":"2026-02-03T09:00:00Z","updatedAt":"2026-02-03T09:00:00Z"})";
// An empty list of values: the row expects the workspace header not to be sent.
const std::vector<std::string> kNoWorkspace;

TEST_F(ProcessorVersionTest, Operations) {
  RunRows({
      {"list the versions of a processor",
       [](const client::Client& api) { return Written(api.ProcessorVersion.List(Ctx(), "proc_1", {})); },
       "GET",
       "/processors/proc_1/versions",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"success":true,"versions":[)" + kVersion + "]}",
       R"({"success":true,"versions":[)" + kVersionWritten + "]}"},
      {"list with a workspace",
       [](const client::Client& api) {
         // The space in "proc 1" must reach the path as %20. An answer with `success` false still
         // reads as a result, not an error, and its empty `versions` stays [].
         ProcessorVersionListRequest request;
         // The workspace ID travels as a header only; the expected path has no query and the
         // expected body is empty.
         request.SetKorvelWorkspaceID("ws_1");
         return Written(api.ProcessorVersion.List(Ctx(), "proc 1", request));
       },
       "GET",
       "/processors/proc%201/versions",
       "",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"success":false,"versions":[]})",
       R"({"success":false,"versions":[]})"},
      {"publish with nothing set sends the empty release type",
       [](const client::Client& api) { return Written(api.ProcessorVersion.Create(Ctx(), "proc_1", {})); },
       "POST",
       "/processors/proc_1/publish",
       R"({"releaseType":""})",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"success":true,"processorVersion":)" + kVersion + "}",
       R"({"success":true,"processorVersion":)" + kVersionWritten + "}"},
      {"publish with a description and a configuration",
       [](const client::Client& api) {
         ProcessorVersionCreateRequest request;
         request.SetKorvelWorkspaceID("ws_1");
         request.ReleaseType = "minor";
         request.SetDescription("More kinds");
         // Sets just one kind. No type is assigned here, yet the expected body carries
         // "type":"CLASSIFY".
         request.Config.emplace().Classify = LegacyClassificationConfig{};
         // The classification is read without a description, and the request writes it as
         // "description":"".
         request.Config->Classify->SetClassifications(
             std::vector<LegacyClassification>{Read<LegacyClassification>(R"({"id":"c","type":"other"})")});
         return Written(api.ProcessorVersion.Create(Ctx(), "proc_1", request));
       },
       "POST",
       "/processors/proc_1/publish",
       R"({"releaseType":"minor","description":"More kinds","config":{"classifications":[{"id":"c","type":"other","description":""}],"type":"CLASSIFY"}})",
       {{"x-korvel-workspace-id", {"ws_1"}}},
       R"({"success":true,"processorVersion":)" + kVersion + "}",
       R"({"success":true,"processorVersion":)" + kVersionWritten + "}"},
      {"get escapes both path arguments",
       [](const client::Client& api) { return Written(api.ProcessorVersion.Get(Ctx(), "proc/1", "1.1.0 beta", {})); },
       "GET",
       "/processors/proc%2F1/versions/1.1.0%20beta",
       "",
       {{"x-korvel-workspace-id", kNoWorkspace}},
       R"({"success":true,"version":)" + kVersion + "}",
       R"({"success":true,"version":)" + kVersionWritten + "}"},
      {"a version of a configuration kind the library does not know reads as no member",
       [](const client::Client& api) {
         // Dereferences Version and Config unchecked, so the row's answer has to contain both.
         return Show(api.ProcessorVersion.Get(Ctx(), "proc_1", "1", {}), [](const ProcessorVersionGetResponse& r) {
           const auto& config = *r.Version->Config;
           // The unknown type's name is kept while all three getters give nothing, hence "OCR
           // none".
           return config.GetType() +
                  (config.GetExtract() || config.GetClassify() || config.GetSplitter() ? " set" : " none");
         });
       },
       "GET",
       "/processors/proc_1/versions/1",
       "",
       {},
       R"({"success":true,"version":{"config":{"type":"OCR"}}})",
       "OCR none"},
  });
}

// Neither row names a method, path or status, as no request is expected. Path parameters count
// from 1, so the empty version is number 2.
TEST_F(ProcessorVersionTest, Failures) {
  RunFailures({
      {"an empty version is refused",
       [](const client::Client& api) { return Written(api.ProcessorVersion.Get(Ctx(), "proc_1", "", {})); }, "", "", 0,
       "", R"(path parameter 2 of "/processors/%v/versions/%v" is empty)"},
      {"a version with two kinds set stops the call",
       [](const client::Client& api) {
         ProcessorVersionCreateRequest request;
         // Config starts out empty and must be created before its members are reached.
         request.Config.emplace();
         request.Config->Extract = LegacyExtractionConfig{};
         // Setting Splitter leaves Extract set. The conflict surfaces only when Create is called,
         // and the error lists both kinds.
         request.Config->Splitter = LegacySplitterConfig{};
         return Written(api.ProcessorVersion.Create(Ctx(), "proc_1", request));
       },
       "", "", 0, "",
       "type *korvel.ProcessorVersionCreateRequestConfig defines values for [EXTRACT SPLITTER], but only one value is "
       "allowed"},
  });
}

}  // namespace
}  // namespace korvel::processorversion
