/*
 * Sorts a command's input string into a local path or a remote reference, and turns a reference
 * into the file union that each kind of run request takes. ResolveInput fills either the ref or
 * LocalPath; a local result carries an empty ref, which the Build functions refuse, so the caller
 * needs a ref with content before calling them. Each Build function only picks the union type and
 * the refusal text for buildFile, which gets the chosen member from fileFromRef and moves it into
 * the union. No state is kept between calls.
 */
#include "internal/korvelx/inputs.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "sdk/classify_runs.hpp"
#include "sdk/edit_runs.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/file_refs.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/split_runs.hpp"
#include "sdk/text.hpp"
#include "sdk/workflow_runs.hpp"

namespace korvelx {
namespace {

// The union with the ref's one member; `refusal` non-empty when the union
// takes no inline text.
template <class Union>
korvel::Result<Union> buildFile(const FileRef& ref, const char* refusal = nullptr) {
  KORVEL_TRY(FileMembers members, fileFromRef(ref));
  Union file;
  if (members.URL) {
    file.FileFromURL = *std::move(members.URL);
  } else if (members.ID) {
    // Whether the union has a FileFromText member is settled at compile time, so one template
    // serves both sorts of union. The dereference in that branch relies on fileFromRef having
    // failed already for a ref with nothing set: with no URL and no ID, Text must be present.
    file.FileFromID = *std::move(members.ID);
  } else if constexpr (requires { file.FileFromText; }) {
    file.FileFromText = *std::move(members.Text);
  } else {
    return korvel::Fail(refusal);
  }
  return file;
}

// Shared by the single and the batch converter, so both refuse inline text in the same words.
constexpr const char* kSplitRefusal = "split runs only accept URL or file-ID inputs";

}  // namespace

korvel::Result<ResolvedInput> ResolveInput(const std::string& input) {
  if (input == "-") return ResolvedInput{{}, "-"};
  // The prefix tests come before the disk is looked at, so "file_a.pdf" is taken as an ID, while
  // "./file_a.pdf" falls through to stat and stays a local path.
  if (input.starts_with("file_")) return ResolvedInput{FileRef::FromID(input), ""};
  if (input.starts_with("http://") || input.starts_with("https://")) return ResolvedInput{FileRef::FromURL(input), ""};
  struct stat info {};
  // Only existence is tested here: a folder passes too, and stat follows symbolic links.
  if (stat(input.c_str(), &info) != 0) {
    return korvel::Fail(fmt::format(
        "input {} is not a local file, file_id, or URL: stat {}: {} (valid forms: a local path, a file_xxx ID, or an "
        "https:// URL)",
        korvel::Quote(input), input, std::strerror(errno)));
  }
  return ResolvedInput{{}, input};
}

// The first non-empty field wins, so a ref with both URL and ID set yields the URL alone and the
// ID is dropped without an error.
korvel::Result<FileMembers> fileFromRef(const FileRef& ref) {
  FileMembers members;
  if (!ref.URL.empty()) {
    korvel::FileFromURL url;
    url.URL = ref.URL;
    if (!ref.Name.empty()) url.Name = ref.Name;
    // An empty password counts as none, and Settings then stays unset instead of carrying an empty
    // string.
    if (ref.Settings && !ref.Settings->Password.empty()) {
      korvel::FileFromURLSettings settings;
      settings.Password = ref.Settings->Password;
      url.Settings = settings;
    }
    members.URL = std::move(url);
  } else if (!ref.ID.empty()) {
    // Only the ID is carried over; a Name or Settings on such a ref is ignored.
    korvel::FileFromID id;
    id.ID = ref.ID;
    members.ID = std::move(id);
  } else if (!ref.Text.empty()) {
    korvel::FileFromText text;
    text.Text = ref.Text;
    if (!ref.Name.empty()) text.Name = ref.Name;
    members.Text = std::move(text);
  } else {
    return korvel::Fail("file reference has no URL, ID, or Text");
  }
  return members;
}

korvel::Result<korvel::ExtractRunsCreateRequestFile> BuildExtractFile(const FileRef& ref) {
  return buildFile<korvel::ExtractRunsCreateRequestFile>(ref);
}
korvel::Result<korvel::ParseRunsCreateRequestFile> BuildParseFile(const FileRef& ref) {
  return buildFile<korvel::ParseRunsCreateRequestFile>(ref, "parse runs only accept URL or file-ID inputs");
}
korvel::Result<korvel::ClassifyRunsCreateRequestFile> BuildClassifyFile(const FileRef& ref) {
  return buildFile<korvel::ClassifyRunsCreateRequestFile>(ref);
}
korvel::Result<korvel::SplitRunsCreateRequestFile> BuildSplitFile(const FileRef& ref) {
  return buildFile<korvel::SplitRunsCreateRequestFile>(ref, kSplitRefusal);
}
korvel::Result<korvel::EditRunsCreateRequestFile> BuildEditFile(const FileRef& ref) {
  return buildFile<korvel::EditRunsCreateRequestFile>(ref, "edit runs only accept URL or file-ID inputs");
}
korvel::Result<korvel::EditSchemasGenerateRequestFile> BuildEditSchemaFile(const FileRef& ref) {
  return buildFile<korvel::EditSchemasGenerateRequestFile>(ref,
                                                           "edit schema generation only accepts URL or file-ID inputs");
}
korvel::Result<korvel::WorkflowRunsCreateRequestFile> BuildWorkflowFile(const FileRef& ref) {
  return buildFile<korvel::WorkflowRunsCreateRequestFile>(ref);
}
korvel::Result<korvel::ExtractRunsCreateBatchRequestInputsItemFile> BuildExtractBatchFile(const FileRef& ref) {
  return buildFile<korvel::ExtractRunsCreateBatchRequestInputsItemFile>(ref);
}
korvel::Result<korvel::ClassifyRunsCreateBatchRequestInputsItemFile> BuildClassifyBatchFile(const FileRef& ref) {
  return buildFile<korvel::ClassifyRunsCreateBatchRequestInputsItemFile>(ref);
}
korvel::Result<korvel::SplitRunsCreateBatchRequestInputsItemFile> BuildSplitBatchFile(const FileRef& ref) {
  return buildFile<korvel::SplitRunsCreateBatchRequestInputsItemFile>(ref, kSplitRefusal);
}
korvel::Result<korvel::ParseRunsCreateBatchRequestInputsItemFile> BuildParseBatchFile(const FileRef& ref) {
  return buildFile<korvel::ParseRunsCreateBatchRequestInputsItemFile>(ref);
}
korvel::Result<korvel::WorkflowRunsCreateBatchRequestInputsItemFile> BuildWorkflowBatchFile(const FileRef& ref) {
  return buildFile<korvel::WorkflowRunsCreateBatchRequestInputsItemFile>(ref);
}

}  // namespace korvelx
