// The members of an inline --config for each processor kind, as the help of
// the processor commands (and of the processor resources) prints them. The
// lists are written at the left margin because their two-space indentation is
// part of the text.

#include "internal/cli/config_fields.hpp"

#include <string>
#include <string_view>

namespace cli {

// The raw literal keeps quotes and newlines as typed, so JSON samples such as ["string", "null"]
// need no escapes. It ends at the first closing parenthesis followed directly by a double quote,
// so wording with that pair inside would cut the text short. The text starts right after the
// opening parenthesis, which gives the first bullet its two spaces, and it ends without a newline.
// A dotted name is a path through nested objects: advancedOptions.citationMode stands for
// {"advancedOptions": {"citationMode": "word"}}.
const std::string extractConfigFields = R"(  - schema (object, required) - JSON Schema of the data to extract. The root
    must be an object; allowed types are string, number, integer, boolean,
    object and array. Primitive fields must be nullable: their type is a list
    of the primitive type and null, e.g. ["string", "null"]. Primitive array
    items are not nullable. Enums hold only strings, plus null.
    Maximum nesting is 5 levels. Property keys may contain letters, numbers,
    underscores and hyphens. Not supported: anyOf/oneOf/allOf, schema
    definitions ($defs/$ref), recursive schemas, regex and type-specific
    validation keywords (pattern, minimum, ...), conditional validation
    (if/then/else) and const.
  - schema custom keys - "korvel:type" marks typed fields: "date" on a
    nullable string (ISO yyyy-mm-dd output). Currency fields are objects with
    "type":"object", "korvel:type":"currency" and the properties amount
    (nullable number) and iso_4217_currency_code (nullable string). Signature
    fields are objects with printed_name, signature_date, is_signed and
    title_or_role. "korvel:name" gives the model a more descriptive field
    name without changing the output key; "korvel:descriptions" describes
    enum options.
  - schema descriptions - use descriptive field names (invoice_number,
    provider_email) rather than bare ones (number, email). Say what the value
    means, where it is usually found and how it should be formatted. Use
    arrays for repeated rows like line_items and nested objects for grouped
    data.
  - baseProcessor (string) - "extraction_performance" (default) for the
    highest accuracy: complex layouts and tables, handwriting, multimodal
    content. "extraction_light" for faster, cheaper extraction on simple
    documents (no logprobsConfidence, no figure parsing or signature
    detection).
  - baseVersion (string) - pin a base-processor version such as "4.6.0";
    omit to use the latest stable version.
  - extractionRules (string) - natural-language guidance for the whole
    extraction: disambiguate fields, set formats, encode business logic,
    e.g. "total is the amount due after tax; write every date as ISO 8601".
  - advancedOptions.citationsEnabled (bool) - bounding-box citations and
    source text for extracted values; adds latency.
  - advancedOptions.citationMode ("line"|"word"|"block", default "line") -
    citation granularity; word is more precise, block has higher recall.
  - advancedOptions.arrayCitationStrategy ("item"|"property") - citation
    granularity for arrays; property requires extraction_performance >= 4.4.0.
  - advancedOptions.advancedMultimodalEnabled (bool) - vision-language
    understanding for scans, handwriting, checks, forms and poor images.
  - advancedOptions.modelReasoningInsightsEnabled (bool) - reasoning insights
    in output.metadata[].insights.
  - advancedOptions.reviewAgent.enabled (bool) - the Review Agent scores each
    value with reviewAgentScore 1-5 and adds issue/review_summary insights.
  - advancedOptions.currentDateEnabled (bool) - the current date as context
    for date-sensitive extraction.
  - advancedOptions.arrayStrategy.type - large-array handling:
    large_array_heuristics (lower latency), large_array_max_context (highest
    accuracy, higher cost), large_array_overlap_context (keeps page context
    around chunks).
  - advancedOptions.chunkingOptions - chunkingStrategy (standard|semantic),
    pageChunkSize, chunkSelectionStrategy
    (intelligent|confidence|take_first|take_last) and
    customSemanticChunkingRules; intelligent is the slowest.
  - advancedOptions.pageRanges (array) - 1-based inclusive page ranges, each
    an object with start and end, e.g. [{"start": 1, "end": 5}].
  - advancedOptions.excelSheetSelectionStrategy ("intelligent"|"all"|"first"|"last") -
    with advancedOptions.excelSheetRanges: choose workbook sheets and ranges.
  - parseConfig (object) - parsing options applied before extraction, see
    `korvel parse --help`. Use it for values that parsing misses or mangles
    (agentic OCR of text, table header continuation, signature detection):
    extraction can only return values that parsing can see.)";

// Wrapped lines start at four spaces, so that they line up under the text of their bullet; keep
// this when editing. The long dashes after the names are not ASCII and take three bytes each in
// UTF-8, so a width counted in bytes is larger than the columns shown. Members of advancedOptions
// are named together in one entry, without the dotted paths of extractConfigFields. No code in
// this file checks a configuration against the list, so a change in the accepted fields has to be
// entered by hand.
const std::string classifyConfigFields = R"(  - baseProcessor (string) — "classification_performance" (the default) or
    "classification_light".
  - baseVersion (string) — pin a base-processor version; defaults to the latest stable.
  - classifications (array, required) — the categories: at least one entry,
    and at least one entry of type "other". Each entry has an id, a type and
    a description.
  - classificationRules (string) — natural-language guidance for the classification.
  - advancedOptions (object) — advancedMultimodalEnabled, memoryEnabled,
    context, pageRanges.
  - parseConfig (object) — parsing options; see `korvel parse --help`.)";

// Goes one level deeper than the other two lists: the members of a splitClassifications entry
// start at six spaces and their wrapped lines at eight. The version bounds, such as those of
// identifierKey, are plain text that nothing here compares with baseVersion. Like the other lists,
// this string is built during program start, in an order relative to other source files that the
// language leaves open, so read it from functions and not from another file's static initialiser.
const std::string splitConfigFields = R"(  - baseProcessor (string) — "splitting_performance" (the default) or
    "splitting_light".
  - baseVersion (string) — pin a base-processor version; defaults to the latest stable.
  - splitClassifications (array, required) — the document types to split
    into: at least one entry, and at least one of type "other". Each entry:
      - id (string) — unique; lowercase_snake_case recommended.
      - type (string) — the segment type label echoed back in the output splits.
      - description (string) — what a section of this type looks like.
      - identifierKey (string, optional) — a natural-language rule for a
        per-subdocument identifier (e.g. the invoice number), so that
        related segments can be merged
        (splitting_light >= 1.3.0 / splitting_performance >= 1.5.0).
  - splitRules (string) — natural-language guidance on where to split and
    how to group pages.
  - advancedOptions (object) — splitExcelDocumentsBySheetEnabled,
    pageOverlapEnabled, pageRanges. The legacy splitIdentifierRules and
    splitMethod are accepted but ignored on current base versions.
  - parseConfig (object) — parsing options applied before splitting; see
    `korvel parse --help`.)";

// Copies the characters behind the view, so the list needs to live only for the call. An empty
// list gives the heading sentence and its blank line alone.
std::string actionConfigDoc(std::string_view list) {
  // The two newlines end the sentence and leave one empty line before the first bullet.
  std::string doc = "The --config object (a complete standalone config) accepts these fields:\n\n";
  // Appended, not used as a format pattern: fmt would read the braces in extractConfigFields, as
  // in [{"start": 1, "end": 5}], as replacement fields. No newline follows the list, so a caller
  // that adds more text must separate it.
  doc += list;
  return doc;
}

}  // namespace cli
