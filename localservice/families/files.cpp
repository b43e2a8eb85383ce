// Stored files: list, retrieve (with their contents), delete and upload.

#include <fmt/format.h>

#include "localservice/api.hpp"

namespace localservice::files {
namespace {

// Serves the stored files kept in state.files, keyed by ID. Handlers work straight on that map and
// report errors through NotFound and BadRequest, which end the request. An upload picks its parts
// out of the multipart form and hands them to AddFile; retrieval and deletion then look the file
// up by its ID. The name filter of the list is case-sensitive.
Reply FilesList(State& state, const Call& call) {
  auto contains = QueryString(call.query, "nameContains");
  std::vector<Row> rows;
  for (const auto& [id, file] : state.files) {
    if (contains && file.name.find(*contains) == std::string::npos) continue;
    rows.push_back({file.seq, FileSummary(file)});
  }
  return {200, ListPage(std::move(rows), call.query, Ascending(call.query))};
}

// The returned reference points into state.files, so it must not be used once that entry is
// erased. NotFound does not return, which keeps the end iterator from being dereferenced.
StoredFile& FindFile(State& state, const std::string& id) {
  auto it = state.files.find(id);
  if (it == state.files.end()) NotFound(fmt::format("file {} not found", id));
  return it->second;
}

Reply FilesRetrieve(State& state, const Call& call) {
  StoredFile& file = FindFile(state, call.params[0]);
  bool raw = QueryBool(call.query, "rawText").value_or(false);
  bool markdown = QueryBool(call.query, "markdown").value_or(false);
  bool html = QueryBool(call.query, "html").value_or(false);
  json record = FileRecord(state, file, true);
  if (raw || markdown || html) {
    json with = json::object();
    // The record is rebuilt member by member so that contents is inserted just before metadata.
    for (auto& [key, value] : record.items()) {
      if (key == "metadata") with["contents"] = FileContents(DocumentOf(file), raw, markdown, html);
      with[key] = value;
    }
    record = std::move(with);
  }
  return {200, std::move(record)};
}

Reply FilesDelete(State& state, const Call& call) {
  // Called for its 404 alone: erase by itself would quietly accept an unknown ID.
  FindFile(state, call.params[0]);
  state.files.erase(call.params[0]);
  return {200, {{"id", call.params[0]}}};
}

Reply FilesUpload(State& state, const Call& call) {
  bool convert = QueryBool(call.query, "convertToPdf").value_or(false);
  const FormPart* file_part = nullptr;
  const FormPart* password_part = nullptr;
  for (const auto& part : call.parts) {
    // Points at the pointer to fill, so both fields share the unknown-name and duplicate checks
    // below.
    const FormPart** slot = part.name == "file" ? &file_part : part.name == "password" ? &password_part : nullptr;
    if (slot == nullptr) BadRequest(fmt::format("unknown form field \"{}\"", part.name));
    if (*slot != nullptr) BadRequest(fmt::format("form field \"{}\" is given more than once", part.name));
    *slot = &part;
  }
  if (file_part == nullptr) BadRequest("form field \"file\" is required");
  if (password_part != nullptr && password_part->filename) BadRequest("form field \"password\" must not be a file");
  std::string name = file_part->filename.value_or("");
  std::string content_type = file_part->content_type.value_or("");
  if (convert && content_type != "application/pdf") {
    // Conversion is simulated: the stored file is named and typed as a PDF.
    size_t dot = name.rfind('.');
    // scan.docx becomes scan.pdf and report becomes report.pdf; a name whose only dot comes first,
    // such as .env, becomes .env.pdf. The bytes stay as uploaded.
    name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".pdf";
    content_type = "application/pdf";
  }
  StoredFile& file = AddFile(state, std::move(name), std::move(content_type),
                             Bytes{call.raw_body, file_part->offset, file_part->size});
  return {200, FileRecord(state, file, true)};
}

}  // namespace

std::vector<Route> Routes() {
  return {
      {"GET", "/files", BodyKind::None, {"nameContains", "sortDir", "nextPageToken", "maxPageSize"}, FilesList},
      {"POST", "/files/upload", BodyKind::Multipart, {"convertToPdf"}, FilesUpload},
      {"GET", "/files/{id}", BodyKind::None, {"rawText", "markdown", "html"}, FilesRetrieve},
      {"DELETE", "/files/{id}", BodyKind::None, {}, FilesDelete},
  };
}

}  // namespace localservice::files
