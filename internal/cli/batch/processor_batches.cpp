// The batches of the processor kinds (`korvel extract|classify|split batch`):
// the request records, the processor's member and the file conversion come
// from the kind's row of the run-kind table.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/batch/submit.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/processor_reference.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/korvelx/classify_run_kind.hpp"
#include "internal/korvelx/extract_run_kind.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/split_run_kind.hpp"
#include "sdk/batch_runs.hpp"

namespace cli {
namespace {

using korvel::Result;

// The body is the same for extract, classify and split; Kind supplies the request and item types,
// the member that holds the processor, the file conversion and the endpoint. The steps run from
// cheap to costly: stdin check, processor reference and patch, inputs and metadata, uploads, and
// last the one request that creates the batch.
template <class Kind>
Result<void> runProcessorBatch(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                               const batchFlags& flags) {
  // Everything that needs no request is checked before the first upload.
  KORVEL_TRY(checkOneStdinReader({{"--files-from", flags.FilesFrom}, {"--patch", flags.Patch}}));
  typename Kind::BatchRequest request;
  // BatchProcessor is a pointer to a member, so request.*Kind::BatchProcessor is the processor
  // field of this kind's own request, filled in place. This comes before prepBatchSubmit so that a
  // bad patch is refused while nothing has been uploaded.
  KORVEL_TRY(setProcessorReference<Kind>(context, app, flags.Using, flags.Version, flags.Patch,
                                         request.*Kind::BatchProcessor));
  KORVEL_TRY(batchSubmitPrep prep, prepBatchSubmit(context, app, args, flags));
  // The metadata is repeated on each item: three files with one --tag give three items that all
  // carry it. That is how a flag for the whole command reaches a request that takes metadata per
  // input.
  KORVEL_TRY(request.Inputs, buildItems<typename Kind::BatchItem>(prep.Refs, prep.Metadata, Kind::BuildBatchFile));
  request.Priority = priorityPtr(flags.Priority);
  auto batch = korvelx::EndpointOf<Kind>(prep.Client).CreateBatch(context, request);
  // The --using value goes along so that the advice on finding the runs can be narrowed to this
  // processor.
  if (!batch) return submitError(batch.error(), Kind::Kind, flags.Using);
  return printCreated(app, createdBatch(batch->GetID()), [&] { return renderBatchSubmitted(app, *batch, context); });
}

// Completes a doc whose texts the caller has already set: the note is appended to Details, so a
// caller assigning Details afterwards would drop it. Configure and RunE are also set here, which
// ties the flags to the handler of the right Kind.
template <class Kind>
CommandDoc processorBatchDoc(App& app, CommandDoc doc) {
  auto flags = std::make_shared<batchFlags>();
  doc.Details += kStructuredNote;
  // "using" becomes the name of the required reference flag, and true adds --patch, which
  // runProcessorBatch reads.
  doc.Configure = [flags](cmdtree::Command& command) { flags->attach(command, "using", true); };
  // The flags are shared with Configure: parsing fills the struct, then this handler reads it. app
  // is held by reference and has to outlive the doc.
  doc.RunE = [&app, flags](cmdtree::Command& command, const cmdtree::Args& args) {
    return runProcessorBatch<Kind>(command.Context(), app, args, *flags);
  };
  return doc;
}

// newExtractBatchDoc picks entries 1 and 2 by index and words the first one itself. Reordering or
// removing entries changes its help, or reads past the end.
const std::vector<std::string> kBatchGotchas = {
    "Maximum 1,000 inputs per batch.",
    "--metadata and --tag apply to every input identically; per-item metadata is not supported.",
    "Batch submission returns immediately; use 'korvel batches watch <id>' to follow progress."};

}  // namespace

// The builder holds texts only; the behaviour comes from the ExtractRunKind given to
// processorBatchDoc at the end. A mismatch there would compile and submit to another kind's
// endpoint.
CommandDoc newExtractBatchDoc(App& app) {
  CommandDoc doc = batchDocBase("Run extraction on up to 1,000 files in one batch");
  doc.Triggers = {"extract from many documents at once", "bulk extract a folder of pdfs", "submit an extract batch run",
                  "process up to 1000 files in one extract batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to extract against the same extractor and
      want a single batch run to track. Prefer single-document 'extract' for
      one-off requests; prefer 'run batch' if you need a multi-step workflow.
  )");
  doc.Details = dedent(R"(
      Per-input metadata may be attached via --metadata/--tag (applied to
      every input identically); the server schema does not accept top-level
      metadata for processor batches. After submission, the command prints the
      batch ID and a hint for following progress.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type extract --batch <id>`.
  )");
  // The third example works because "-" makes --files-from read standard input; the same command
  // with --patch - as well is refused by checkOneStdinReader.
  doc.Examples = {{"From positional args", "korvel extract batch invoice1.pdf invoice2.pdf --using ex_abc", ""},
                  {"From a list file", "korvel extract batch --files-from list.txt --using ex_abc", ""},
                  {"From stdin", "ls *.pdf | korvel extract batch --files-from - --using ex_abc", ""}};
  doc.Gotchas = {"Maximum 1,000 inputs per batch; submit multiple batches for larger sets.", kBatchGotchas[1],
                 kBatchGotchas[2]};
  doc.SeeAlso = {"extract", "batches watch", "batches get", "runs list"};
  return processorBatchDoc<korvelx::ExtractRunKind>(app, std::move(doc));
}

// Differs from the extract builder in its texts and in the Kind, and takes the shared gotchas
// whole.
CommandDoc newClassifyBatchDoc(App& app) {
  CommandDoc doc = batchDocBase("Run classification on up to 1,000 files in one batch");
  doc.Triggers = {"classify many documents at once", "bulk label a folder of pdfs", "submit a classify batch run",
                  "classify up to 1000 files in one batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to classify against the same classifier
      and want a single batch run to track. Prefer single-document 'classify'
      for one-off requests.
  )");
  doc.Details = dedent(R"(
      Per-input metadata is set via --metadata/--tag and applied to every input
      identically; the server schema does not accept top-level metadata for
      processor batches. After submission, the command prints the batch ID and a
      hint for following progress.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type classify --batch <id>`.
  )");
  doc.Examples = {{"From positional args", "korvel classify batch invoice1.pdf invoice2.pdf --using cl_abc", ""},
                  {"From a list file", "korvel classify batch --files-from list.txt --using cl_abc", ""},
                  {"From stdin", "ls *.pdf | korvel classify batch --files-from - --using cl_abc", ""}};
  doc.Gotchas = kBatchGotchas;
  doc.SeeAlso = {"classify", "batches watch", "batches get", "runs list"};
  // The doc is moved, so it must not be used after this call; what comes back is the completed
  // one.
  return processorBatchDoc<korvelx::ClassifyRunKind>(app, std::move(doc));
}

// A flag or handler change for all three processor kinds belongs in processorBatchDoc or
// batchFlags, not here, where only split's own texts are set.
CommandDoc newSplitBatchDoc(App& app) {
  CommandDoc doc = batchDocBase("Run splitting on up to 1,000 files in one batch");
  doc.Triggers = {"split many multi-document pdfs at once", "bulk split a folder of bundles",
                  "submit a split batch run", "split up to 1000 files in one batch"};
  doc.WhenToUse = dedent(R"(
      Use when you have many bundle PDFs to split against the same splitter and
      want a single batch run to track. Prefer single-document 'split' for
      one-off requests.
  )");
  doc.Details = dedent(R"(
      Per-input metadata is set via --metadata/--tag and applied to every input
      identically; the server schema does not accept top-level metadata for
      processor batches.

      Track progress with `korvel batches watch <id>` or list contained
      runs with `korvel runs list --type split --batch <id>`.
  )");
  doc.Examples = {{"From positional args", "korvel split batch bundle1.pdf bundle2.pdf --using spl_abc", ""},
                  {"From a list file", "korvel split batch --files-from list.txt --using spl_abc", ""}};
  doc.Gotchas = kBatchGotchas;
  doc.SeeAlso = {"split", "batches watch", "batches get", "runs list"};
  return processorBatchDoc<korvelx::SplitRunKind>(app, std::move(doc));
}

}  // namespace cli
