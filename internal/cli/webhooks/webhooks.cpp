// `korvel webhooks ...`: webhook endpoints (the receiving URLs), their
// subscriptions to the events of one resource, and the offline check of a
// delivery's signature, one file each beside this one, which holds the group
// and what its parts share.
//
// Each verb is an options record, a run function taking (context, App,
// options) and a document whose flags bind into the options; README.md has the
// checklist.

#include "internal/cli/webhooks/webhooks.hpp"

#include <string>

#include "internal/cli/prompts.hpp"
#include "internal/cli/webhooks/family.hpp"
#include "sdk/classifiers.hpp"
#include "sdk/extractors.hpp"
#include "sdk/splitters.hpp"
#include "sdk/workflows.hpp"

namespace cli {

using korvel::Result;
using korvel::client::Client;

const std::string kEventNames = dedent(R"(
    Valid --events values:

      Run completion:
        parse_run.processed, parse_run.failed,
        extract_run.processed, extract_run.failed,
        classify_run.processed, classify_run.failed,
        split_run.processed, split_run.failed,
        edit_run.processed, edit_run.failed
      Batch completion:
        batch_parse_run.processed, batch_parse_run.failed,
        batch_processor_run.processed, batch_processor_run.failed
      Workflow runs:
        workflow_run.completed, workflow_run.failed, workflow_run.needs_review,
        workflow_run.rejected, workflow_run.cancelled, workflow_run.step_run.processed
      Extractor lifecycle:
        extractor.created, extractor.updated, extractor.deleted,
        extractor.draft.updated, extractor.version.published
      Classifier lifecycle:
        classifier.created, classifier.updated, classifier.deleted,
        classifier.draft.updated, classifier.version.published
      Splitter lifecycle:
        splitter.created, splitter.updated, splitter.deleted,
        splitter.draft.updated, splitter.version.published
      Workflow lifecycle:
        workflow.created, workflow.deployed, workflow.deleted
)");

const std::string kEventsHelp = "Enabled events (comma-separated or repeated; required)";

Result<void> deleteWebhookResource(
    const korvel::Context& context, App& app, const std::string& noun, const std::string& id, bool yes,
    const std::function<Result<void>(const korvel::Context&, const Client&, const std::string&)>& remove) {
  return deleteWithConfirm(context, app, noun, id, yes,
                           [&app, &remove](const korvel::Context& ctx, const std::string& target) -> Result<void> {
                             KORVEL_TRY(Client client, app.NewClient());
                             return remove(ctx, client, target);
                           });
}

CommandDoc newWebhooksDoc(App& app) {
  CommandDoc doc;
  doc.Use = "webhooks";
  doc.Summary = "Manage webhook endpoints, subscriptions, and verify signatures";
  doc.Group = "Resources";
  doc.WhenToUse = dedent(R"(
      Use these commands to register receiving URLs (endpoints), bind them
      to specific resources via subscriptions, and verify HMAC signatures on
      incoming payloads. Webhooks are the push alternative to polling for
      long-running operations.
  )");
  doc.Details = dedent(R"(
      An endpoint is a destination URL that receives webhook events. A
      subscription binds an endpoint to a specific resource (extractor,
      classifier, splitter, workflow) and a set of event types. Use
      'korvel webhooks verify' to confirm an incoming payload's signature.
  )");
  doc.Subcommands = {newWebhookEndpointsDoc(app), newWebhookSubscriptionsDoc(app), newWebhooksVerifyDoc(app)};
  return doc;
}

}  // namespace cli
