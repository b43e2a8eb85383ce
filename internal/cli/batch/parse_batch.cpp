// `korvel parse batch`: the inputs parsed with one configuration, that of
// `korvel parse`'s flags.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/batch/submit.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/parse_options.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/korvelx/parse_run_kind.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "sdk/batch_runs.hpp"
#include "sdk/parse_config.hpp"

namespace cli {
namespace {

using korvel::Result;

// One set of options for the whole batch: the configuration, password, priority and metadata apply
// to every input alike. Unlike batchFlags there is no processor ID, version or patch, which is why
// this command calls prepBatchSubmitArgs with single values.
struct ParseBatchOptions {
  parseOptions Parse;
  std::string FilesFrom;
  std::string Password;
  std::int64_t Priority = 0;
  std::int64_t UploadConcurrency = kDefaultUploadWorkers;
  metaFlags Meta;
};

// Whatever can be refused from the command line goes first: the stdin check, then the
// configuration, then the inputs and metadata inside prepBatchSubmitArgs. Uploads start after
// these, so malformed --block-options leave no stored files behind.
Result<void> runParseBatch(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                           const ParseBatchOptions& options) {
  // These three flags can all name "-", and standard input can be read just once: buildParseConfig
  // would use it up before the list of --files-from is read. A new flag that accepts "-" belongs
  // in this list.
  KORVEL_TRY(checkOneStdinReader({{"--files-from", options.FilesFrom},
                                  {"--block-options", options.Parse.BlockOptions},
                                  {"--advanced-options", options.Parse.AdvancedOptions}}));
  KORVEL_TRY(korvel::ParseConfig config, buildParseConfig(context, options.Parse, app.IO.In));
  KORVEL_TRY(batchSubmitPrep prep, prepBatchSubmitArgs(context, app, args, options.FilesFrom, options.UploadConcurrency,
                                                       options.Password, options.Meta.metadata, options.Meta.tags));
  using Kind = korvelx::ParseRunKind;
  Kind::BatchRequest request;
  // Refs come back in the order of the inputs, and each one becomes an item carrying the same
  // metadata; the batch request has no metadata set at its top level.
  KORVEL_TRY(request.Inputs, buildItems<Kind::BatchItem>(prep.Refs, prep.Metadata, Kind::BuildBatchFile));
  request.Config = std::move(config);
  request.Priority = priorityPtr(options.Priority);
  // The request goes out through prep.Client, the client that did the uploads, so the file
  // references and the batch belong to the same settings.
  auto batch = korvelx::EndpointOf<Kind>(prep.Client).CreateBatch(context, request);
  // No processor ID is passed on, since a parse batch has none to narrow the look-up of its runs
  // by.
  if (!batch) return submitError(batch.error(), Kind::Kind);
  // The batch exists by now, so its ID goes to printCreated beside the rendering, which is passed
  // as a callback and can fail on its own.
  return printCreated(app, createdBatch(batch->GetID()), [&] { return renderBatchSubmitted(app, *batch, context); });
}

}  // namespace

CommandDoc newParseBatchDoc(App& app) {
  auto options = std::make_shared<ParseBatchOptions>();
  CommandDoc doc = batchDocBase("Parse up to 1,000 files in one batch");
  doc.Triggers = {"parse many documents at once", "bulk convert pdfs to markdown", "submit a parse batch run",
                  "parse up to 1000 files in one batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to parse and want a single batch run to
      track. Prefer single-document 'parse' for one-off requests.
  )");
  doc.Details = dedent(R"(
      Unlike processor batches (extract/classify/split), parse batches do not
      take a processor reference; the engine is selected via --engine and
      --engine-version. Per-input metadata is set via --metadata/--tag.

      The same parse tuning as single 'parse' applies to every input:
      --chunk-strategy/--chunk-min-chars/--chunk-max-chars, plus --block-options
      and --advanced-options (see 'korvel parse --help' for the JSON field
      catalogs). --password applies to URL inputs only.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type parse --batch <id>`.
  )") + kStructuredNote;
  // Neither the examples nor the flags mark anything as required: a command line without inputs is
  // refused by collectBatchInputs when it runs.
  doc.Examples = {
      {"From positional args", "korvel parse batch file_a file_b", ""},
      {"Specific engine", "korvel parse batch --engine parse_performance --engine-version 1.0.1 file_a file_b", ""},
      {"Spatial target from list", "korvel parse batch --target spatial --files-from list.txt", ""}};
  doc.Gotchas = {"Maximum 1,000 inputs per batch.",
                 "No processor reference is required; engine is selected via --engine/--engine-version.",
                 "Parse runs cannot be cancelled once submitted."};
  doc.SeeAlso = {"parse", "batches watch", "batches get", "runs list"};
  // The parser keeps addresses inside the options, also through the parse reference, which points
  // into the same shared struct. The captured pointer keeps that struct alive until RunE reads it.
  doc.Configure = [options](cmdtree::Command& command) {
    auto& flags = command.Flags();
    parseOptions& parse = options->Parse;
    flags.String(&options->FilesFrom, "files-from", 0, "", "Path to a file with one input per line (- for stdin)");
    addParseConfigFlags(flags, parse);
    flags.String(&options->Password, "password", 0, "",
                 "Password for password-protected PDFs (URL inputs only; all inputs must be URLs)");
    flags.Int64(&options->Priority, "priority", 0, 0, "Priority 0-100 (lower = higher priority); 0 = default");
    // Zero or a negative number is not an error: uploadLocalInputs falls back to the same default.
    flags.Int64(&options->UploadConcurrency, "upload-concurrency", 0, kDefaultUploadWorkers,
                "Concurrent uploads when local file paths are passed");
    options->Meta.attach(command);
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    return runParseBatch(command.Context(), app, args, *options);
  };
  return doc;
}

}  // namespace cli
