// `korvel classify`: the category of a document through a saved classifier
// or an inline configuration.

#include <memory>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/config_fields.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/processors/processor_run.hpp"
#include "internal/cli/processors/processors.hpp"
#include "internal/korvelx/classify_run_kind.hpp"

namespace cli {
namespace {

using korvel::Result;

// Gives the shared template a plain function signature, so that newClassifyDoc can pass it to
// processorHandler. The run kind is the only thing chosen here; the flow itself lives in
// runProcessorCommand.
Result<void> runClassify(const korvel::Context& context, App& app, const classifyOptions& options) {
  return runProcessorCommand<korvelx::ClassifyRunKind>(context, app, options);
}

// Written flush left because it is used without dedent. The blank line at its end separates it
// from the configuration text that newClassifyDoc appends.
const char* const kClassifyIntro = R"(Run a classifier against a document and return the predicted class
with a confidence score.

<input> can be:
  - a local file path (auto-uploaded)
  - a file_xxx ID (use a previously uploaded file)
  - an https:// URL (Korvel fetches the document)
  - omitted, with --text "<inline text>" to classify raw text directly

The classifier comes from one of two forms. Exactly one of --using or
--config is required:

  # A saved classifier (optionally tweaked for this run with --patch)
  korvel classify <input> --using cl_xxx

  # A one-off config, no saved classifier
  korvel classify <input> --config inline-config.json

--patch is a per-run partial merge onto the --using classifier's saved
config: it requires --using and is NOT interchangeable with --config. Both
take inline JSON, a path, a file:// URI, or '-' for stdin.

)";

}  // namespace

// Follows the same ownership scheme as newParseDoc: options and meta are shared between flag
// registration and the handler, so the flags fill the objects that the run later reads. The app is
// passed on by reference and has to outlive the doc.
CommandDoc newClassifyDoc(App& app) {
  auto options = std::make_shared<classifyOptions>();
  auto meta = std::make_shared<metaFlags>();
  CommandDoc doc;
  doc.Use = "classify <input>";
  doc.Summary = "Classify a document into a configured category";
  doc.Group = "Actions";
  doc.Triggers = {"classify a document into a category", "detect document type with a classifier",
                  "label an invoice or receipt automatically", "identify which kind of form a pdf is",
                  "run a classifier on a document"};
  doc.WhenToUse = dedent(R"(
      Use when you only need a category label (e.g. "invoice", "receipt",
      "contract") for a document. Prefer 'extract' when you need typed fields
      back; prefer 'parse' when you need raw text or markdown.
  )");
  // The second half is produced from classifyConfigFields, so the fields are described in that
  // table and not in the intro.
  doc.Details = kClassifyIntro + actionConfigDoc(classifyConfigFields);
  doc.Examples = {
      {"Basic", "korvel classify invoice.pdf --using cl_abc", ""},
      {"URL with JSON output", "korvel classify https://example.com/samples/invoice.pdf --using cl_abc -o json", ""},
      {"Patch a saved classifier for this run", "korvel classify invoice.pdf --using cl_abc --patch tweaks.json", ""},
      {"Inline patch", R"(korvel classify invoice.pdf --using cl_abc --patch '{"foo":"bar"}')", ""},
      {"One-off config with no saved classifier", "korvel classify invoice.pdf --config inline-config.json", ""},
      {"Filter via jq", "korvel classify invoice.pdf --using cl_abc --jq '.output.id' -o raw", ""},
  };
  doc.Gotchas = {"Exactly one of --using or --config is required (server schema rejects both or neither).",
                 "--patch requires --using; for a standalone config use --config instead."};
  doc.SeeAlso = {"extract", "parse", "classify batch", "runs watch", "runs get"};
  doc.Output = {"pretty", "pretty"};
  doc.Prints = printsRunView("classify").When("wait", "false", Printed::Record);
  doc.Wait = WaitSpec{"short", true};
  // CANCELLED counts as a failure here but is absent from the parse command, whose runs cannot be
  // cancelled once submitted.
  doc.Failures = {"FAILED", "CANCELLED"};
  // No argument at all is accepted, since --text can stand in for the input. This limit alone does
  // not ensure that one of the two was given.
  doc.Args = cmdtree::MaximumNArgs(1);
  doc.Configure = [options, meta](cmdtree::Command& command) {
    // The help texts are matched by position: saved processor, version, patch, config, text.
    // Swapping two of them still compiles but describes the wrong flags.
    addProcessorFlags(command, *options, *meta,
                      {"Saved classifier ID (mutually exclusive with --config)",
                       "Classifier version: latest, draft, or specific (e.g. 1.0)",
                       "Per-run patch merged onto the --using classifier's saved config. Requires --using. Source: "
                       "inline JSON, path, file:// URI, or '-' for stdin.",
                       "Complete one-off classify config used INSTEAD of a saved classifier. Mutually exclusive with "
                       "--using. Source: inline JSON, path, file:// URI, or '-' for stdin.",
                       "Classify this inline text instead of a file/URL/ID input (omit the positional <input>)"});
  };
  // The handler receives the same options and meta objects that Configure registers, and
  // runClassify as the function to run with them.
  doc.RunE = processorHandler(app, options, meta, "classifier", runClassify);
  doc.Subcommands = {newClassifyBatchDoc(app)};
  return doc;
}

}  // namespace cli
