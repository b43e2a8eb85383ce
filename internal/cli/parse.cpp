// `korvel parse`: one document through a parse run, printed as markdown.
//
// Every flag, --output and --jq are checked before the input is uploaded, so
// a bad value never leaves an upload or a run behind.

#include "internal/cli/parse.hpp"

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/bodies.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/wait.hpp"
#include "internal/iostreams/iostreams.hpp"
#include "internal/korvelx/inputs.hpp"
#include "internal/korvelx/runs.hpp"
#include "internal/markdown/markdown.hpp"
#include "internal/output/output.hpp"
#include "sdk/text.hpp"

namespace cli {
namespace {

using korvel::Result;
using korvel::client::Client;

bool isMarkdownMode(const App& app) {
  auto format = output::ParseFormat(app.Format);
  return !app.Format.empty() && format && *format == output::Format::Markdown;
}

// What renderParseResult (or, without waiting, the record output) would
// refuse once the run has finished.
Result<void> checkParseOutput(const App& app, const parseOptions& options) {
  if (!options.Wait) return checkRecordOutput(app);
  bool markdown_mode = app.Format.empty() || isMarkdownMode(app);
  if (!app.JQ.empty() && isMarkdownMode(app)) return korvel::Fail("--jq cannot be combined with -o markdown");
  if (app.JQ.empty() && markdown_mode && options.Target == "markdown") return {};
  return checkRecordOutput(app);
}

}  // namespace

Result<void> validateParseChunkStrategy(const std::string& value) {
  if (value.empty() || value == "page" || value == "document" || value == "section") return {};
  return korvel::Fail(
      fmt::format("unknown --chunk-strategy {} (want page|document|section|none)", korvel::Quote(value)));
}

Result<korvel::ParseConfig> buildParseConfig(const parseOptions& options, std::istream* in) {
  korvel::ParseConfig config;
  if (!options.Target.empty()) {
    auto target = korvel::NewParseConfigTargetFromString(options.Target);
    if (!target) return korvel::Fail(korvel::Error::Prefix("--target", target.error()));
    config.SetTarget(*target);
  }
  if (!options.Engine.empty()) {
    auto engine = korvel::NewParseConfigEngineFromString(options.Engine);
    if (!engine) return korvel::Fail(korvel::Error::Prefix("--engine", engine.error()));
    config.SetEngine(*engine);
  }
  if (!options.EngineVersion.empty()) config.SetEngineVersion(options.EngineVersion);

  std::string strategy = options.ChunkStrategy;
  bool sized = options.ChunkMinChars > 0 || options.ChunkMaxChars > 0;
  if (strategy == "none") {
    if (sized) return korvel::Fail("--chunk-min-chars/--chunk-max-chars cannot be used with --chunk-strategy none");
    strategy.clear();
  }
  KORVEL_TRY(validateParseChunkStrategy(strategy));
  if (strategy == "section" && options.Target == "spatial") {
    return korvel::Fail("--chunk-strategy section is not supported with --target spatial");
  }
  if (!strategy.empty() || sized) {
    korvel::ParseConfigChunkingStrategy chunking;
    if (!strategy.empty()) {
      auto type = korvel::NewParseConfigChunkingStrategyTypeFromString(strategy);
      if (!type) return korvel::Fail(korvel::Error::Prefix("--chunk-strategy", type.error()));
      chunking.SetType(*type);
    }
    if (sized) {
      korvel::ParseConfigChunkingStrategyOptions sizes;
      if (options.ChunkMinChars > 0) sizes.SetMinCharacters(options.ChunkMinChars);
      if (options.ChunkMaxChars > 0) sizes.SetMaxCharacters(options.ChunkMaxChars);
      chunking.SetOptions(sizes);
    }
    config.SetChunkingStrategy(chunking);
  }
  if (!options.BlockOptions.empty()) {
    korvel::ParseConfigBlockOptions block_options;
    KORVEL_TRY(readJSONInto(options.BlockOptions, "--block-options", block_options, in));
    config.SetBlockOptions(block_options);
  }
  if (!options.AdvancedOptions.empty()) {
    korvel::ParseConfigAdvancedOptions advanced_options;
    KORVEL_TRY(readJSONInto(options.AdvancedOptions, "--advanced-options", advanced_options, in));
    config.SetAdvancedOptions(advanced_options);
  }
  return config;
}

Result<korvel::ParseRun> waitForParseRun(const korvel::Context& context, const Client& client,
                                         const std::string& run_id, std::chrono::nanoseconds interval,
                                         std::chrono::nanoseconds max_interval, std::chrono::nanoseconds timeout,
                                         const std::function<void(const korvel::ParseRun&)>& on_update) {
  return korvelx::PollRetrievedRun<korvel::ParseRun, korvel::ParseRunsRetrieveRequest>(
      context, client.ParseRuns, run_id, interval, max_interval, timeout, on_update);
}

std::string concatChunks(const korvel::ParseRun& run) {
  static constexpr std::string_view kSeparator = "\n\n---\n\n";
  const auto& output = run.GetOutput();
  if (!output || !output->GetChunks()) return {};
  const auto& chunks = *output->GetChunks();
  std::size_t size = 0;
  for (const korvel::Chunk& chunk : chunks) size += chunk.GetContent().size() + kSeparator.size();
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) text += kSeparator;
    text += chunks[i].GetContent();
  }
  return text;
}

Result<void> renderMarkdown(const App& app, const korvel::ParseRun& run) {
  std::string text = concatChunks(run);
  if (text.empty()) return {};
  std::ostream& out = *app.IO.Out;
  if (app.IO.IsStdoutTTY() && app.IO.ColorEnabled()) {
    markdown::Options style{.Width = app.IO.stdoutColumns,
                            .Style = markdown::BackgroundFromColorFGBG(app.LookupEnv("COLORFGBG"))};
    auto rendered = markdown::Render(text, style);
    if (!rendered) return korvel::Fail(korvel::Error::Prefix("render markdown", rendered.error()));
    out << *rendered;
  } else if (app.IO.IsStdoutTTY()) {
    // Without colour a terminal still gets no control of the document.
    std::string clean = iostreams::SanitizeForTerminal(text);
    out << clean;
    if (!clean.ends_with('\n')) out << '\n';
  } else {
    // The document's own bytes: a pipe gets exactly what the service sent.
    out << text;
    if (!text.ends_with('\n')) out << '\n';
  }
  return output::checkStream(out);
}

Result<void> renderParseResult(const App& app, const korvel::ParseRun& run, const std::string& target,
                               const korvel::Context& context) {
  if (!app.JQ.empty()) {
    if (isMarkdownMode(app)) return korvel::Fail("--jq cannot be combined with -o markdown");
    return renderWithDefault(app, run, "json", context);
  }
  if ((app.Format.empty() || isMarkdownMode(app)) && target == "markdown") return renderMarkdown(app, run);
  return renderWithDefault(app, run, "json", context);
}

Result<void> runParse(const korvel::Context& context, App& app, const parseOptions& options) {
  KORVEL_TRY(prepareOutput(app));
  KORVEL_TRY(checkParseOutput(app, options));
  KORVEL_TRY(korvel::ParseConfig config, buildParseConfig(options, app.IO.In));
  KORVEL_TRY(Client client, app.NewClient());
  KORVEL_TRY(korvelx::FileRef ref, uploadOrResolveWith(context, app, client, options.Input, options.Password));
  KORVEL_TRY(korvel::ParseRunsCreateRequestFile file, korvelx::BuildParseFile(ref));
  korvel::ParseRunsCreateRequest request;
  request.SetFile(std::move(file));
  request.SetConfig(std::move(config));
  if (options.Metadata) request.SetMetadata(*options.Metadata);
  auto created = client.ParseRuns.Create(context, request);
  if (!created) return korvel::Fail(korvel::Error::Prefix("create run", created.error()));
  if (!options.Wait) return renderWithDefault(app, *created, "json", context);

  const std::string id = created->GetID();
  // The ID and the statuses come from the service: cleaned for a terminal.
  const bool err_terminal = app.IO.IsStderrTTY();
  auto spinner = app.IO.StartSpinner(fmt::format("Run {}: PENDING", shownOn(err_terminal, id)));
  auto [interval, max_interval] = korvelx::WaitProfileOptions("short");
  auto finished = waitForParseRun(context, client, id, interval, max_interval, options.Timeout,
                                  [&](const korvel::ParseRun& run) {
                                    spinner->Update(fmt::format("Run {}: {}", shownOn(err_terminal, id),
                                                                shownOn(err_terminal, run.GetStatus().String())));
                                  });
  spinner->Stop();
  if (!finished) return korvel::Fail(*formatActionWaitError(finished.error(), id));
  KORVEL_TRY(renderParseResult(app, *finished, options.Target, context));
  if (finished->GetStatus().String() == "FAILED") {
    return korvel::Fail(runFailureError(id, finished->GetFailureReason(), finished->GetFailureMessage()));
  }
  return {};
}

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
      {"Inline advanced options", R"(korvel parse contract.pdf --advanced-options '{"pageRanges":[{"start":1,"end":3}]}')", ""},
      {"Block options from file", "korvel parse contract.pdf --block-options block-opts.json", ""},
      {"Absolute file URI", "korvel parse contract.pdf --advanced-options file:///absolute/path/advanced.json", ""},
  };
  doc.Gotchas = {"--target spatial does not support --chunk-strategy section.",
                 "--jq cannot be combined with -o markdown; use -o json --jq and select the markdown chunk paths.",
                 "Parse runs cannot be cancelled once submitted (unlike extract/classify/split)."};
  doc.SeeAlso = {"extract", "classify", "parse batch", "runs watch", "runs get"};
  doc.Output = {"markdown", "json"};
  doc.Wait = WaitSpec{"short", true};
  doc.Failures = {"FAILED"};
  doc.Args = cmdtree::ExactArgs(1);
  doc.Configure = [options, meta](cmdtree::Command& command) {
    auto& flags = command.Flags();
    flags.String(&options->Target, "target", 0, "markdown", "Parse target: markdown or spatial");
    flags.String(&options->Engine, "engine", 0, "", "Engine: parse_performance or parse_light (default: server default)");
    flags.String(&options->EngineVersion, "engine-version", 0, "", "Engine version (e.g. latest, 1.0.1, 2.0.0-beta)");
    flags.String(&options->ChunkStrategy, "chunk-strategy", 0, "",
                 "Chunking strategy: page|document|section (none omits chunkingStrategy)");
    flags.Int64(&options->ChunkMinChars, "chunk-min-chars", 0, 0, "Minimum characters per chunk (server default if 0)");
    flags.Int64(&options->ChunkMaxChars, "chunk-max-chars", 0, 0, "Maximum characters per chunk (server default if 0)");
    flags.String(&options->BlockOptions, "block-options", 0, "",
                 "blockOptions for fine-grained block detection (figures/tables/text/barcodes/keyValue/formulas). "
                 "Source: inline JSON, path, file:// URI, or '-' for stdin.");
    flags.String(&options->AdvancedOptions, "advanced-options", 0, "",
                 "advancedOptions for parse tuning (returnOcr, pageRanges, etc.). Source: inline JSON, path, "
                 "file:// URI, or '-' for stdin.");
    flags.String(&options->Password, "password", 0, "", "Password for a password-protected PDF (URL inputs only)");
    flags.Bool(&options->Wait, "wait", 0, true,
               "Wait for the run to reach a terminal state (--wait=false returns the run ID immediately)");
    flags.Duration(&options->Timeout, "timeout", 0, std::chrono::minutes(30),
                   "Maximum total time to wait for the run to reach a terminal state (not a per-HTTP-request "
                   "timeout; see --http-timeout)");
    meta->attach(command);
  };
  doc.RunE = [&app, options, meta](cmdtree::Command& command, const cmdtree::Args& args) -> Result<void> {
    KORVEL_TRY(options->Metadata, meta->build());
    options->Input = args[0];
    return runParse(command.Context(), app, *options);
  };
  doc.Subcommands = {newParseBatchDoc(app)};
  return doc;
}

}  // namespace cli
