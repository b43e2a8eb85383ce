#pragma once
// The input document of a run: a local path, a stored file's ID or a URL,
// and its conversion into the file union of each request.

#include <string>

#include "internal/korvelx/files.hpp"
#include "sdk/error.hpp"
#include "sdk/file_refs.hpp"

// The file unions of the requests, declared in their topics' headers, which a
// caller of a converter includes: most files that resolve an input build the
// request of one kind only.
namespace korvel {
struct ExtractRunsCreateRequestFile;
struct ParseRunsCreateRequestFile;
struct ClassifyRunsCreateRequestFile;
struct SplitRunsCreateRequestFile;
struct EditRunsCreateRequestFile;
struct EditSchemasGenerateRequestFile;
struct WorkflowRunsCreateRequestFile;
struct ExtractRunsCreateBatchRequestInputsItemFile;
struct ClassifyRunsCreateBatchRequestInputsItemFile;
struct SplitRunsCreateBatchRequestInputsItemFile;
struct ParseRunsCreateBatchRequestInputsItemFile;
struct WorkflowRunsCreateBatchRequestInputsItemFile;
}  // namespace korvel

namespace korvelx {

struct ResolvedInput {
  FileRef Ref;
  // A local path (or "-" for standard input); the ref is then empty.
  std::string LocalPath;
};

// "-" and existing paths are local; "file_..." is a stored file (even when a
// local file of that name exists); "http://" and "https://" are URLs (case
// counts). Anything else must exist on disk.
korvel::Result<ResolvedInput> ResolveInput(const std::string& input);

// At most one member set, tested in the order URL, ID, text.
struct FileMembers {
  std::optional<korvel::FileFromURL> URL;
  std::optional<korvel::FileFromID> ID;
  std::optional<korvel::FileFromText> Text;
};
korvel::Result<FileMembers> fileFromRef(const FileRef& ref);

korvel::Result<korvel::ExtractRunsCreateRequestFile> BuildExtractFile(const FileRef& ref);
korvel::Result<korvel::ParseRunsCreateRequestFile> BuildParseFile(const FileRef& ref);
korvel::Result<korvel::ClassifyRunsCreateRequestFile> BuildClassifyFile(const FileRef& ref);
korvel::Result<korvel::SplitRunsCreateRequestFile> BuildSplitFile(const FileRef& ref);
korvel::Result<korvel::EditRunsCreateRequestFile> BuildEditFile(const FileRef& ref);
korvel::Result<korvel::EditSchemasGenerateRequestFile> BuildEditSchemaFile(const FileRef& ref);
korvel::Result<korvel::WorkflowRunsCreateRequestFile> BuildWorkflowFile(const FileRef& ref);
korvel::Result<korvel::ExtractRunsCreateBatchRequestInputsItemFile> BuildExtractBatchFile(const FileRef& ref);
korvel::Result<korvel::ClassifyRunsCreateBatchRequestInputsItemFile> BuildClassifyBatchFile(const FileRef& ref);
korvel::Result<korvel::SplitRunsCreateBatchRequestInputsItemFile> BuildSplitBatchFile(const FileRef& ref);
korvel::Result<korvel::ParseRunsCreateBatchRequestInputsItemFile> BuildParseBatchFile(const FileRef& ref);
korvel::Result<korvel::WorkflowRunsCreateBatchRequestInputsItemFile> BuildWorkflowBatchFile(const FileRef& ref);

}  // namespace korvelx
