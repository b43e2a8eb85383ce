// `korvel run batch`: the inputs sent through one workflow. The service keeps
// no record of such a batch; its runs are what can be followed.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/cli/batch/batch.hpp"
#include "internal/cli/batch/submit.hpp"
#include "internal/cli/flag_values.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/views.hpp"
#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/workflow_run_kind.hpp"
#include "sdk/workflow_runs.hpp"
#include "sdk/workflows.hpp"

namespace cli {
namespace {

using korvel::Result;

// Filled through the flags bound in newWorkflowBatchDoc and read when the command runs. Secrets
// keeps the raw key=value entries, which parseSecrets splits only at submission.
struct WorkflowBatchOptions {
  batchFlags Flags;
  std::vector<std::string> Secrets;
};

// What can be refused from the flags alone is refused before prepBatchSubmit, because that call
// uploads local files and a later refusal would leave them behind. The request is then built from
// the returned references, one item per input in input order.
Result<void> runWorkflowBatch(const korvel::Context& context, App& app, const std::vector<std::string>& args,
                              const WorkflowBatchOptions& options) {
  const batchFlags& flags = options.Flags;
  if (flags.Priority != 0) {
    return korvel::Fail("workflow batch does not accept --priority (server schema does not include it)");
  }
  // The map is built only to learn whether any metadata or tag was given; a malformed pair fails
  // here with its own error first. Past this check the metadata is empty, so the loop below has
  // nothing to take from prep.Metadata.
  KORVEL_TRY(std::optional<korvel::ValueMap> metadata, flags.Meta.build());
  if (metadata) {
    return korvel::Fail(
        "workflow batch does not accept top-level --metadata/--tag (server schema only allows per-input metadata)");
  }
  // Without --secret this is nullopt and the items carry no secrets. The call also adds each value
  // to app.SecretsInUse, so the values are registered there before prepBatchSubmit starts any
  // upload.
  KORVEL_TRY(std::optional<korvel::ValueMap> secrets, parseSecrets(app, options.Secrets));
  KORVEL_TRY(batchSubmitPrep prep, prepBatchSubmit(context, app, args, flags));
  using Kind = korvelx::WorkflowRunKind;
  std::vector<Kind::BatchItem> items;
  items.reserve(prep.Refs.size());
  for (const korvelx::FileRef& ref : prep.Refs) {
    Kind::BatchItem item;
    KORVEL_TRY(item.File, Kind::BuildBatchFile(ref));
    // Copied, not moved: each item needs the same secrets, and a move would take them away from
    // the items that follow.
    item.Secrets = secrets;
    items.push_back(std::move(item));
  }
  korvel::WorkflowReference workflow;
  workflow.ID = flags.Using;
  workflow.Version = versionPtr(flags.Version);
  Kind::BatchRequest request;
  request.Workflow = std::move(workflow);
  request.Inputs = std::move(items);
  auto batch = korvelx::EndpointOf<Kind>(prep.Client).CreateBatch(context, request);
  if (!batch) return submitError(batch.error(), Kind::Kind, flags.Using);
  // The service keeps no record of a workflow batch: its runs are what can be fetched.
  const std::string id = batch->GetBatchID();
  // The count comes from prep.Refs because items was moved into the request above; both have one
  // entry per input.
  return printCreated(app, {"batch " + id, "korvel runs list --type workflow --batch " + id, ""},
                      [&] { return renderWorkflowBatchSubmitted(app, *batch, prep.Refs.size(), context); });
}

}  // namespace

// Both lambdas hold the same options object, so what Configure binds to flags is what RunE reads,
// and the shared pointer keeps it alive after this function returns. app is held by reference and
// must outlive the returned document.
CommandDoc newWorkflowBatchDoc(App& app) {
  auto options = std::make_shared<WorkflowBatchOptions>();
  CommandDoc doc = batchDocBase("Run a workflow on up to 1,000 files in one batch");
  doc.Prints = printsBatch().IdentifiedBy(".batchId");
  doc.Triggers = {"start a workflow run on many documents", "bulk submit a workflow batch",
                  "run a korvel workflow on a folder of files", "trigger up to 1000 workflow runs at once"};
  doc.WhenToUse = dedent(R"(
      Use when you have many inputs to feed through the same workflow and want
      to fan them out as a single batch. Prefer single-input 'run' for one-off
      runs.
  )");
  doc.Details = dedent(R"(
      Workflow batches return only a batch_id; unlike processor batches there
      is no GET /batch_runs/{id} endpoint for workflow batches and
      'korvel batches watch' will not work on them. Track progress with:

          korvel runs list --type workflow --batch <batch-id>
  )") + kStructuredNote;
  doc.Examples = {{"From positional args", "korvel run batch doc1.pdf doc2.pdf --using workflow_abc", ""},
                  {"From a list file", "korvel run batch --files-from inputs.txt --using workflow_abc", ""}};
  doc.Gotchas = {"Workflow batch does not accept --priority (server schema omits it).",
                 "Workflow batch does not accept top-level --metadata/--tag (only per-input metadata is allowed; the "
                 "CLI rejects top-level use).",
                 "'korvel batches watch' does not work on workflow batches; use 'korvel runs list --type workflow "
                 "--batch <id>' to follow progress."};
  doc.SeeAlso = {"run", "runs list"};
  doc.Configure = [options](cmdtree::Command& command) {
    // The false leaves out --patch, which applies to processor batches only.
    options->Flags.attach(command, "using", false);
    command.Flags().StringArray(&options->Secrets, "secret", 0, {},
                                "key=value secret available to step actions, applied to every input (repeatable)");
  };
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args& args) {
    return runWorkflowBatch(command.Context(), app, args, *options);
  };
  return doc;
}

}  // namespace cli
