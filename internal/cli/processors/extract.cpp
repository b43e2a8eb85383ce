// `korvel extract`: structured fields from a document through a saved
// extractor or an inline configuration.

#include <memory>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/config_fields.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/processors/processor_run.hpp"
#include "internal/cli/processors/processors.hpp"
#include "internal/korvelx/extract_run_kind.hpp"

namespace cli {
namespace {

using korvel::Result;

// Kind cannot be deduced from the arguments of runProcessorCommand, so this wrapper fixes it to
// ExtractRunKind and gives processorHandler a plain function to store. By the time it is called
// the handler has checked the flags, built the metadata and filled in options.Input.
Result<void> runExtract(const korvel::Context& context, App& app, const extractOptions& options) {
  return runProcessorCommand<korvelx::ExtractRunKind>(context, app, options);
}

// Placed first in the details. It ends in a blank line, so the configuration fields that follow
// start a new paragraph without a separator. The rule on --using and --config is the one
// checkProcessorFlags enforces, so the two have to change together. Inside this raw string a
// closing parenthesis directly followed by a double quote would end the literal.
const char* const kExtractIntro = R"(<input> can be:
  - a local file path (auto-uploaded)
  - a file_xxx ID (use a previously uploaded file)
  - an https:// URL (Korvel fetches the document)
  - omitted, with --text "<inline text>" to extract from raw text directly

The extraction config comes from one of these three forms. Exactly one
of --using or --config is required:

  # A saved extractor, as-is
  korvel extract <input> --using ex_xxx

  # A saved extractor with per-run tweaks
  korvel extract <input> --using ex_xxx --patch patch.json

  # A one-off config, no saved extractor
  korvel extract <input> --config inline-config.json

Both values may be inline JSON, a path, a file:// URI, or '-' for stdin.
They are NOT interchangeable: --patch is a partial merge onto the --using
extractor's saved config; --config is a complete standalone config.

)";

// The doubled braces are meant to be shown to the user as they stand. The text is joined with +,
// which leaves them alone; passing it through fmt::format would turn each {{ into a single brace.
const char* const kExtractOutputNotes = R"(Extract output:
  - output.value: the extracted data, shaped like the schema.
  - output.metadata: per-field details keyed by path notation
    (invoice_number, line_items[0], line_items[0].description):
      ocrConfidence: 0 to 1.
      logprobsConfidence: being phased out; never returned by
        extraction_light, null from extraction_performance 4.6.0 on.
      reviewAgentScore: 1-5, with advancedOptions.reviewAgent.
      citations: page, polygon and referenceText; coordinates are in the
        page's point space, origin top-left, page.number 1-based.
      insights: notes on the value (reasoning, review findings).

Confidence and review routing:
  - High confidence is no guarantee that a value is right; route fields
    that matter to review.
  - Workflow conditions can use {{extractStep.avgConfidence}},
    {{extractStep.minConfidence}} and per-field paths such as
    {{extractStep.output.metadata.invoice_number.ocrConfidence}}.
  - Array and nested confidence paths are not available as workflow
    conditional references.)";

}  // namespace

// The handler stored in RunE captures `app` by reference, so the App has to outlive the returned
// doc and whatever command is made from it.
CommandDoc newExtractDoc(App& app) {
  // Configure and RunE share these two objects: the flags write through raw pointers into them
  // when the command line is parsed, and the handler reads them afterwards. Each closure holds its
  // own shared_ptr, so the pointers stay valid after this function has returned.
  auto options = std::make_shared<extractOptions>();
  auto meta = std::make_shared<metaFlags>();
  CommandDoc doc;
  doc.Use = "extract <input>";
  doc.Summary = "Run extraction on a document";
  doc.Group = "Actions";
  doc.Triggers = {"extract structured data from a document", "pull fields from an invoice or receipt",
                  "schema-driven document extraction", "ocr a contract with a defined schema",
                  "run an extractor against a pdf"};
  doc.WhenToUse = dedent(R"(
      Use when you have a configured extractor (or inline JSON config) and need
      typed structured fields back. Prefer 'parse' for raw text or markdown,
      'classify' for a single category label, and 'edit' for filling form fields.
  )");
  // Both neighbours are const char*, which cannot be added to each other; the result of
  // actionConfigDoc between them makes each + a string concatenation. The explicit "\n\n" is
  // needed only before the output notes, because the intro brings its own blank line.
  doc.Details = kExtractIntro + actionConfigDoc(extractConfigFields) + "\n\n" + kExtractOutputNotes;
  doc.Examples = {
      {"Basic", "korvel extract invoice.pdf --using ex_abc", ""},
      {"URL input", "korvel extract https://example.com/samples/invoice.pdf --using ex_abc", ""},
      {"Async", "korvel extract file_xK9mLPq --using ex_abc --wait=false",
       "Returns the run ID immediately; poll with `korvel runs watch`."},
      {"Patch a saved extractor for this run", "korvel extract invoice.pdf --using ex_abc --patch tweaks.json", ""},
      {"Inline patch", R"(korvel extract invoice.pdf --using ex_abc --patch '{"foo":"bar"}')", ""},
      {"One-off run with no saved extractor", "korvel extract invoice.pdf --config inline-config.json", ""},
      {"Filter output with jq", "korvel extract invoice.pdf --using ex_abc --jq '.output.value.invoice_id' -o raw", ""},
  };
  // The rules on --using, --config and --patch are also checked by checkProcessorFlags before a
  // client is created, so a user who breaks one sees an error without any upload or run.
  doc.Gotchas = {
      "--config and --patch are different: --config runs without a saved extractor; --patch merges onto a --using "
      "extractor.",
      "Exactly one of --using or --config is required (server schema rejects both or neither).",
      "--patch requires --using; for a standalone config use --config instead."};
  doc.SeeAlso = {"parse", "classify", "extract batch", "runs watch", "runs get"};
  doc.Output = {"json", "json"};
  // With --wait=false runProcessorCommand returns right after the create call and prints the
  // created run instead of the finished one, hence the separate entry for that flag value.
  doc.Prints = printsRunView("extract").When("wait", "false", Printed::Record);
  // Names the same "short" profile that runProcessorCommand passes to WaitProfileOptions; a change
  // there has to be repeated here.
  doc.Wait = WaitSpec{"short", true};
  // These are the two statuses finalStatusError turns into errors, and the list has to stay in
  // step with it.
  doc.Failures = {"FAILED", "CANCELLED"};
  // At most one, not exactly one, because --text can take the place of <input>. With no argument
  // the handler sets options.Input to an empty string and resolveInputOrText receives both values.
  doc.Args = cmdtree::MaximumNArgs(1);
  doc.Configure = [options, meta](cmdtree::Command& command) {
    // The help texts fill ProcessorFlagHelp by position: Using, Version, Patch, Config, Text. All
    // are strings, so two in the wrong order would still compile and describe the wrong flags.
    addProcessorFlags(command, *options, *meta,
                      {"Saved extractor ID (mutually exclusive with --config)",
                       "Extractor version: latest, draft, or specific (e.g. 1.0)",
                       "Per-run patch merged onto the --using extractor's saved config. Requires --using. Source: "
                       "inline JSON, path, file:// URI, or '-' for stdin.",
                       "Complete one-off extract config used INSTEAD of a saved extractor. Mutually exclusive with "
                       "--using. Source: inline JSON, path, file:// URI, or '-' for stdin.",
                       "Extract from this inline text instead of a file/URL/ID input (omit the positional <input>)"});
  };
  // The noun completes the "runs a saved ..." part of the flag error. The handler keeps it as a
  // string_view, so it has to be a literal or something else that lives as long as the handler.
  doc.RunE = processorHandler(app, options, meta, "extractor", runExtract);
  doc.Subcommands = {newExtractBatchDoc(app)};
  return doc;
}

}  // namespace cli
