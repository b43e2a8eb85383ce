#pragma once
// What the service "finds" in a document: deterministic outputs derived from
// the stored bytes. A text document is read by pages (split at form feeds) and
// paragraphs (split at blank lines); any other document is one block that
// describes the file.

#include <string>
#include <string_view>
#include <vector>

#include "localservice/wire.hpp"

namespace localservice {

struct Document {
  std::string name;
  std::string_view bytes;
  std::string content_type;
};

bool IsText(const Document& doc);
// The pages of the document's text; a non-text document is one page holding
// its description.
std::vector<std::string> DocumentPages(const Document& doc);
std::string DocumentText(const Document& doc);

// `output` of a parse run under the parse configuration (only
// chunkingStrategy.type "document" changes the shape: one chunk for all pages).
// With the markdown target, a markdown document's pages are its chunks as
// written and a PDF's visible text becomes markdown: a page annotation, a
// title, paragraphs and a table of its "Key: value" lines (HTML with
// blockOptions.tables.targetFormat "html"; the annotation bracketed with
// advancedOptions.enrichmentFormat "bracket", which also annotates markdown
// documents).
json ParseOutput(const Document& doc, const json& config);
// `contents` of a file record for the retrieve flags.
json FileContents(const Document& doc, bool raw_text, bool markdown, bool html);
// `output` of an extract run: each property of the JSON schema filled from a
// matching "key: value" line; without a schema, every such line.
json ExtractOutput(const Document& doc, const json& schema);
// `output` of a classify run over the configuration's classifications.
json ClassifyOutput(const Document& doc, const json& classifications);

// One segment of a split: consecutive pages given the same split
// classification. `blank` segments hold no text and get no stored file.
struct SplitSegment {
  json item;  // the SplitOutputSplitsItem without fileId
  std::string text;
  bool blank = false;
};
std::vector<SplitSegment> SplitDocument(const Document& doc, const json& split_classifications);

// The "key: value" lines of a text, in order.
std::vector<std::pair<std::string, std::string>> KeyValueLines(std::string_view text);
// Keys compared without case, blanks, underscores or punctuation.
std::string NormalizeKey(std::string_view key);
// The generated edit schema of a form document (one text field per "Label:" line).
json EditSchemaFor(const Document& doc);
// The "key: value", "key = value" and "key is value" pieces of an edit's
// instructions, split at line ends and semicolons.
std::vector<std::pair<std::string, std::string>> InstructionPairs(std::string_view instructions);
// Values an edit fills. With a schema: each property's korvel_edit:value, else
// a matching pair of the instructions or a "key: value" line of the document.
// Without one the fields are those the document's "Label:" lines and the
// instructions name, filled from the instructions alone.
json FilledValues(const Document& doc, const json& edit_config);
// A small one-page PDF that lists the filled values under a title.
std::string FilledPdf(std::string_view title, const json& values);

}  // namespace localservice
