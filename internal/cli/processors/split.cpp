// `korvel split`: the segments of a multi-document file through a saved
// splitter or an inline configuration.

#include <memory>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/config_fields.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/processors/processor_run.hpp"
#include "internal/cli/processors/processors.hpp"
#include "internal/korvelx/split_run_kind.hpp"

namespace cli {
namespace {

using korvel::Result;

// Binds the shared run flow to SplitRunKind, which the compiler could not deduce from
// splitOptions. Since that struct has no Text member, processorInput takes its other branch and
// resolves the input through uploadOrResolveWith.
Result<void> runSplit(const korvel::Context& context, App& app, const splitOptions& options) {
  return runProcessorCommand<korvelx::SplitRunKind>(context, app, options);
}

// Lists no --text form, in line with splitOptions, which has no field for it. The closing blank
// line separates this text from the configuration fields appended to it, so it should be kept when
// the wording changes.
const char* const kSplitIntro = R"(Run a splitter against a multi-document PDF and return the segments
(page ranges + classification per segment).

<input> can be:
  - a local file path (auto-uploaded)
  - a file_xxx ID (use a previously uploaded file)
  - an https:// URL (Korvel fetches the document)

The splitter comes from one of two forms. Exactly one of --using or
--config is required:

  # A saved splitter (optionally tweaked for this run with --patch)
  korvel split <input> --using spl_xxx

  # A one-off config, no saved splitter
  korvel split <input> --config inline-config.json

--patch is a per-run partial merge onto the --using splitter's saved
config: it requires --using and is NOT interchangeable with --config. Both
take inline JSON, a path, a file:// URI, or '-' for stdin.

)";

}  // namespace

// As with the other processor commands, `app` is captured by reference in the handler and must
// outlive the doc.
CommandDoc newSplitDoc(App& app) {
  // One options object per doc, owned jointly by the Configure and RunE closures: parsing fills it
  // through the pointers given to the flags, and the run reads it later. Making it a local value
  // would leave those pointers dangling.
  auto options = std::make_shared<splitOptions>();
  auto meta = std::make_shared<metaFlags>();
  CommandDoc doc;
  doc.Use = "split <input>";
  doc.Summary = "Split a multi-document PDF into segments";
  doc.Group = "Actions";
  doc.Triggers = {"split a multi-document pdf into segments", "separate concatenated pdfs into individual documents",
                  "detect document boundaries in a bundle", "break a combined pdf into per-document pieces",
                  "run a splitter on a pdf"};
  doc.WhenToUse = dedent(R"(
      Use when you have a single PDF that contains multiple distinct documents
      and need to identify the page ranges and types of each. Prefer 'classify'
      when the input is a single document and you only need its category.
  )");
  // Nothing follows the configuration fields here, so no separator is added after them.
  doc.Details = kSplitIntro + actionConfigDoc(splitConfigFields);
  doc.Examples = {
      {"Basic", "korvel split combined.pdf --using spl_abc", ""},
      {"JSON output", "korvel split combined.pdf --using spl_abc -o json", ""},
      {"Patch a saved splitter for this run", "korvel split combined.pdf --using spl_abc --patch tweaks.json", ""},
      {"Inline patch", R"(korvel split combined.pdf --using spl_abc --patch '{"foo":"bar"}')", ""},
      {"One-off config with no saved splitter", "korvel split combined.pdf --config inline-config.json", ""},
      {"Count segments via jq", "korvel split combined.pdf --using spl_abc --jq '.output.splits | length' -o raw", ""},
  };
  doc.Gotchas = {"Exactly one of --using or --config is required (server schema rejects both or neither).",
                 "--patch requires --using; for a standalone config use --config instead."};
  doc.SeeAlso = {"parse", "split batch", "runs watch", "runs get"};
  // Agrees with renderSplitResult, which draws a table when neither an output format nor a jq
  // filter is set.
  doc.Output = {"table", "table"};
  // Without waiting there are no segments to show yet, so the created run is printed as a record,
  // by default as JSON, rather than through the table view.
  doc.Prints = printsRunView("split").When("wait", "false", Printed::Record);
  doc.Wait = WaitSpec{"short", true};
  // Must match the statuses finalStatusError reports as errors. The run is printed before that
  // check, so a failing command can still have written output.
  doc.Failures = {"FAILED", "CANCELLED"};
  // Exactly one, because there is no inline text that could replace the file; a missing input is
  // thus an argument error and never reaches the handler as an empty string.
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options, meta](cmdtree::Command& command) {
    // The texts go by position into ProcessorFlagHelp. The last one, for --text, is never read:
    // addProcessorFlags registers --text and --name only for option types that have both a Text
    // and a Name member.
    addProcessorFlags(command, *options, *meta,
                      {"Saved splitter ID (mutually exclusive with --config)",
                       "Splitter version: latest, draft, or specific (e.g. 1.0)",
                       "Per-run patch merged onto the --using splitter's saved config. Requires --using. Source: "
                       "inline JSON, path, file:// URI, or '-' for stdin.",
                       "Complete one-off split config used INSTEAD of a saved splitter. Mutually exclusive with "
                       "--using. Source: inline JSON, path, file:// URI, or '-' for stdin.",
                       ""});
  };
  // "splitter" is worked into the error for a missing or doubled --using and --config; as a
  // literal it outlives the string_view the handler stores.
  doc.RunE = processorHandler(app, options, meta, "splitter", runSplit);
  doc.Subcommands = {newSplitBatchDoc(app)};
  return doc;
}

}  // namespace cli
