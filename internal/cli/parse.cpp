// `korvel parse`: one document through a parse run, printed as markdown.
//
// Every flag, --output and --jq are checked before the input is uploaded, so
// a bad value never leaves an upload or a run behind.

#include "internal/cli/parse.hpp"

#include <memory>
#include <string>

#include <fmt/format.h>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/inputs.hpp"
#include "internal/cli/parse_options.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/cli/wait.hpp"
#include "internal/iostreams/spinner.hpp"
#include "internal/korvelx/inputs.hpp"
#include "internal/korvelx/parse_run_kind.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/parse_config.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/runs.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

// Runs the steps in order of cost to the user: build the configuration, create the client, resolve
// or upload the input, create the run, wait, print. Each KORVEL_TRY returns on the first error, so
// a later step can rely on the values of the earlier ones.
Result<void> runParse(const korvel::Context& context, App& app, const parseOptions& options) {
  // The input stream is passed along so that an option source of '-' can be read from standard
  // input.
  KORVEL_TRY(korvel::ParseConfig config, buildParseConfig(context, options, app.IO.In));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvelx::FileRef ref, uploadOrResolveWith(context, app, client, options.Input, options.Password));
  KORVEL_TRY(korvel::ParseRunsCreateRequestFile file, korvelx::BuildParseFile(ref));
  korvel::ParseRunsCreateRequest request;
  request.SetFile(std::move(file));
  request.SetConfig(std::move(config));
  // Metadata stays out of the request unless the handler's build step produced a map.
  if (options.Metadata) request.SetMetadata(*options.Metadata);
  auto created = client.ParseRuns.Create(context, request);
  if (!created) return korvel::Fail(createFailed("create run", "a run", runsListLook("parse"), created.error()));
  const std::string id = created->GetID();
  // Without waiting there is no result to render yet, so the run as created is printed, with json
  // as the default format instead of markdown. This path returns before the FAILED check below, so
  // its exit reflects only the creation and the printing.
  if (!options.Wait) {
    return printCreated(app, createdRun(id), [&] { return renderWithDefault(app, *created, "json", context); });
  }

  // Asked once and reused, so the first spinner label and each later update prepare their text for
  // the same kind of output.
  const bool err_terminal = app.IO.IsStderrTTY();
  // PENDING is a fixed first label, shown until the wait reports a run and the callback replaces
  // it with the status received.
  auto spinner = app.IO.StartSpinner(fmt::format("Run {}: PENDING", shownOn(err_terminal, id)));
  auto [interval, max_interval] = korvelx::WaitProfileOptions("short");
  // The callback captures the spinner, the id and the terminal flag by reference. They are locals
  // of this function and outlive the call, which would no longer hold if the wait were made to
  // continue after returning.
  auto finished = korvelx::WaitForRun<korvelx::ParseRunKind>(
      context, client, id, interval, max_interval, options.Timeout, [&](const korvel::ParseRun& run) {
        spinner->Update(
            fmt::format("Run {}: {}", shownOn(err_terminal, id), shownOn(err_terminal, run.GetStatus().String())));
      });
  // Stopped before the result is examined, so that neither the error return nor the rendering
  // below happens with the spinner still running.
  spinner->Stop();
  // The run already exists on the service at this point, so its id goes into the error; nothing
  // has been printed that would tell the user which run to look up.
  if (!finished) return korvel::Fail(*formatActionWaitError(finished.error(), id));
  // Printing comes before the status check, so a failed run is still rendered and its details are
  // not lost. If the printing itself fails, that error is returned and the run's own failure is
  // not reported.
  KORVEL_TRY(
      printCreated(app, createdRun(id), [&] { return renderParseResult(app, *finished, options.Target, context); }));
  // A finished wait only means that the run ended, not that it succeeded. FAILED is turned into an
  // error here so that the command fails too; any other final status counts as success. The string
  // has to agree with doc.Failures in newParseDoc.
  if (finished->GetStatus().String() == "FAILED") {
    return korvel::Fail(runFailureError(id, finished->GetFailureReason(), finished->GetFailureMessage()));
  }
  return {};
}

}  // namespace

// Builds the command's help and behaviour together. The options and metadata objects are shared
// pointers because they must outlive this function: Configure binds flags to their members, and
// RunE later reads what the flags stored. Both lambdas copy the pointers and so see the same
// objects, while app is held by reference and must outlive the returned doc.
CommandDoc newParseDoc(App& app) {
  auto options = std::make_shared<parseOptions>();
  auto meta = std::make_shared<metaFlags>();
  CommandDoc doc;
  doc.Use = "parse <input>";
  doc.Summary = "Parse a document into structured text";
  doc.Group = "Actions";
  doc.Triggers = {"convert a pdf to llm-ready markdown", "parse a document into structured text",
                  "extract raw text or layout from a document", "chunk a document for retrieval",
                  "render a pdf as markdown"};
  doc.WhenToUse = dedent(R"(
      Use when you need raw text, markdown, or spatial layout from a document
      without a predefined schema. Prefer 'extract' when you have a configured
      extractor and need typed fields back; prefer 'classify' when all you need
      is a category label.
  )");
  doc.Details = dedent(R"(
      Parse a document into markdown (the default target) or spatial layout.

      <input> can be:
        - a local file path (uploaded first)
        - a file_xxx ID of a previously uploaded file
        - an https:// URL

      By default, output is rendered as Markdown:
        - When stdout is a terminal, it is rendered with styling.
        - When piped, raw Markdown is emitted (composes with downstream tools).
      Pass -o json/yaml for the full run object, or -o markdown to force raw.

      Chunking is controlled by --chunk-strategy (page, document or section) with
      --chunk-min-chars/--chunk-max-chars. --block-options tunes finer-grained
      block detection (figures, tables, barcodes and so on) and --advanced-options
      the remaining tuning knobs; both take inline JSON, a plain file path, an
      absolute file:// URI, or '-' for standard input.

      The --block-options object tunes per-block detection (each key is a nested object):
        - figures (object) — enabled; figureImageClippingEnabled (clip each figure
          to an image); advancedChartExtractionEnabled (extract the underlying
          chart data)
        - tables (object) — enabled; targetFormat (markdown or html);
          tableHeaderContinuationEnabled (carry headers across page breaks);
          cellBlocksEnabled (emit a block per cell); agentic (object: enabled,
          customInstructions)
        - text (object) — signatureDetectionEnabled; agentic (object: enabled,
          customInstructions)
        - keyValue (object) — blankFieldFormattingEnabled (emit detected blank
          fields)
        - barcodes (object) — readingEnabled (decode barcode values);
          imageClippingEnabled
        - formulas (object) — enabled (detect formulas and include their LaTeX
          representation)

      The --advanced-options object tunes the parse itself:
        - pageRotationEnabled (bool) — auto-detect and correct rotated pages
        - pageRanges (array) — restrict parsing to page ranges; each entry has
          start and end
        - excelParsingMode (basic or advanced) — advanced enables layout block
          detection for complex spreadsheets; .xls files always use basic
        - excelSkipHiddenContent (bool) — drop hidden rows, columns and sheets
        - excelUseRawCellValues (bool) — raw calculated values instead of
          locale-formatted ones
        - excelSkipCalculation (bool) — skip formula recalculation (faster; not
          for volatile NOW()/TODAY())
        - verticalGroupingThreshold (number 0.1–5.0, default 1.0) — line-grouping
          sensitivity; --target spatial only
        - returnOcr (object) — words (bool): include word-level raw OCR data in
          the response
        - alwaysConvertToPdf (bool) — convert images/Office/HTML to PDF first
          (enables spatial bboxes)
        - enrichmentFormat (xml or bracket) — annotation style: an XML-like
          page_number element or a bracketed page_number entry
        - imageConversionQuality (high, medium or low) — quality when converting
          to PDF
        - formattingDetection (array) — change-tracking detection; each entry an
          object whose type is change_tracking; requires engine
          parse_performance 2.0.0 or later
  )");
  doc.Examples = {
      {"Basic", "korvel parse contract.pdf", ""},
      {"Save raw markdown", "korvel parse contract.pdf -o markdown > contract.md", ""},
      {"Count chunks via jq", "korvel parse contract.pdf -o json | jq '.output.chunks | length'", ""},
      {"Specific engine", "korvel parse contract.pdf --engine parse_performance --engine-version 1.0.1", ""},
      {"Section chunking", "korvel parse contract.pdf --chunk-strategy section --chunk-max-chars 4000", ""},
      {"Inline advanced options",
       R"(korvel parse contract.pdf --advanced-options '{"pageRanges":[{"start":1,"end":3}]}')", ""},
      {"Block options from file", "korvel parse contract.pdf --block-options block-opts.json", ""},
      {"Absolute file URI", "korvel parse contract.pdf --advanced-options file:///absolute/path/advanced.json", ""},
  };
  // The first entry describes a refusal made in buildParseConfig, so a change to that rule has to
  // be made in both places.
  doc.Gotchas = {"--target spatial does not support --chunk-strategy section.",
                 "--jq cannot be combined with -o markdown; use -o json --jq and select the markdown chunk paths.",
                 "Parse runs cannot be cancelled once submitted (unlike extract/classify/split)."};
  doc.SeeAlso = {"extract", "classify", "parse batch", "runs watch", "runs get"};
  doc.Output = {"markdown", "markdown"};
  // Declares what the command prints under which flags, and has to follow runParse: with
  // --wait=false the created run is rendered as a record, not as parsed text. A spatial target is
  // declared as a record as well.
  doc.Prints = printsRunView("parse").When("wait", "false", Printed::Record).When("target", "spatial", Printed::Record);
  // The profile name is the same "short" that runParse passes to WaitProfileOptions; change the
  // two together.
  doc.Wait = WaitSpec{"short", true};
  doc.Failures = {"FAILED"};
  // Exactly one argument is required, which is what lets RunE read args[0] without a check of its
  // own.
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options, meta](cmdtree::Command& command) {
    auto& flags = command.Flags();
    addParseConfigFlags(flags, *options);
    flags.String(&options->Password, "password", 0, "", "Password for a password-protected PDF (URL inputs only)");
    // The default repeats the initialiser of parseOptions::Wait, as the 30 minutes below repeat
    // that of Timeout. Keep each pair equal, so that options built without flags behave like the
    // command.
    flags.Bool(&options->Wait, "wait", 0, true,
               "Wait for the run to reach a terminal state (--wait=false returns the run ID immediately)");
    flags.Duration(&options->Timeout, "timeout", 0, std::chrono::minutes(30),
                   "Maximum total time to wait for the run to reach a terminal state (not a per-HTTP-request "
                   "timeout; see --http-timeout)");
    // Only registers the metadata flags; their values are assembled by meta->build() in RunE, once
    // the command line has been parsed.
    meta->attach(command);
  };
  // Metadata is built first, so a malformed value ends the command before runParse can upload the
  // input or create a run.
  doc.RunE = [&app, options, meta](cmdtree::Command& command, const cmdtree::Args& args) -> Result<void> {
    KORVEL_TRY(options->Metadata, meta->build());
    options->Input = args[0];
    return runParse(command.Context(), app, *options);
  };
  doc.Subcommands = {newParseBatchDoc(app)};
  return doc;
}

}  // namespace cli
