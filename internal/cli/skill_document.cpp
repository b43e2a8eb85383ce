// The agent skill document: fixed guidance around the parts drawn from the
// command tree (the action table, the command catalog, the topic pointers),
// so it lists exactly the commands and summaries the tree holds; and its
// installation beside the coding agents' skills folders.

#include "internal/cli/skill_document.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/config/config.hpp"
#include "internal/korvelx/files.hpp"
#include "internal/korvelx/regions.hpp"
#include "internal/korvelx/skill_files.hpp"
#include "sdk/files.hpp"
#include "sdk/workflows.hpp"

namespace cli {
namespace {

// One reason to load the skill. The phrase is set into a sentence after "Use when", so it starts
// with an -ing form and carries no final period.
struct UseCase {
  std::string_view phrase;
  std::string_view command;  // where the phrase leads; documents the row
};

// Row order is the order in the rendered description. The text lands in an unquoted YAML value, so
// a phrase must not contain a colon followed by a space, or a space followed by a hash sign.
const UseCase kUseCases[] = {
    {"extracting structured data from PDFs or images", "extract"},
    {"parsing documents to text or markdown", "parse"},
    {"classifying or identifying the type of a document (e.g. telling MSA from SOW from NDA)", "classify"},
    {"splitting multi-document bundles into segments", "split"},
    {"filling PDF forms via a values schema", "edit"},
    {"running multi-step document AI workflows", "run"},
    {"inspecting, watching, or listing Korvel runs by ID (exr_, pr_, clr_, splr_, edr_, workflow_run_)", "runs"},
    {"uploading documents to a Korvel workspace and managing the resulting file_xxx IDs", "files"},
};

// Written without quotes because renderDescription adds them. The same YAML limits apply as for
// the phrases above.
const std::string_view kExampleRequests[] = {
    "pull line items from these invoices",
    "OCR these receipts",
    "categorize this contract",
    "fill out this PDF form",
    "split this combined PDF into individual statements",
};

// Names one kind of processor for the parametric part of the catalog, which describes the kinds
// together instead of listing their commands from the tree.
struct ProcessorFamily {
  std::string_view plural;
  std::string_view singular;
  // Prefix of the processor's own ID, not of its runs: "ex_" marks an extractor, while "exr_"
  // marks an extract run. The underscore is part of the value.
  std::string_view prefix;
  std::string_view runs_with;
};

// Names and prefixes are printed as two separate lists, and the reader matches them by position,
// so both must come from the same row order.
const ProcessorFamily kProcessorFamilies[] = {
    {"extractors", "extractor", "ex_", "extract"},
    {"classifiers", "classifier", "cl_", "classify"},
    {"splitters", "splitter", "spl_", "split"},
    {"workflows", "workflow", "workflow_", "run"},
};

// When an agent should load each help topic.
const std::pair<std::string_view, std::string_view> kTopicHints[] = {
    {"auth", "Use on auth errors, when working with org-scoped API keys, or when picking a region."},
    {"output", "Use when an output format is unexpected or when writing a non-trivial pagination loop."},
    {"lifecycle", "Use when reasoning about run states, polling profiles, or when `--exit-status` should fail."},
    {"errors", "Use when interpreting an error envelope, picking up a `request_id`, or filing a support ticket."},
};

// The commands a catalog section lists: runnable documents that are no topics.
bool isCatalogCommand(const CommandDoc& doc) { return doc.RunE && !doc.IsTopic(); }

// Lets the caller add exactly one period whether or not the summary has its own. It strips the
// whole run, so "Done..." becomes "Done", and text made up of periods becomes empty. The empty
// test must come first, since back() on an empty string is undefined.
std::string trimTrailingPeriods(std::string text) {
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The opening "---" has to be the very first text of the document, or readers will not take the
// block as front matter. The second "---" closes it before the Markdown title.
void writeSkillFrontmatter(std::string& out) {
  out += "---\n";
  out += fmt::format("name: {}\n", "korvel");
  // The value is written without quotes or escaping, so renderDescription must return a single
  // line that is valid as a plain YAML scalar.
  out += fmt::format("description: {}\n", renderDescription());
  out += "---\n\n# Korvel CLI\n\n";
}

// Pads the left part of the three export lines to 46 columns so that their trailing remarks line
// up. A longer left part would not be cut; it would push its own remark to the right.
void writeSkillAuth(std::string& out) {
  out += "## Authentication\n\n";
  // The inner call builds the whole export line first, so the padding counts the key prefix too,
  // whatever its length.
  out += fmt::format("{:<46}# required\n", fmt::format("    export KORVEL_API_KEY={}xxx", korvelx::SecretKeyPrefix));
  // This text is 30 characters long, so 16 spaces follow before the hash sign; the workspace line
  // below has 37 and gets 9.
  out += fmt::format("{:<46}# optional, default us\n", "    export KORVEL_REGION=us|eu");
  out += fmt::format("{:<46}# required only for org-scoped API keys\n", "    export KORVEL_WORKSPACE_ID=ws_xxx");
  out += "\n";
  out +=
      "Per-call equivalents: `--region eu`, `--workspace ws_xxx`. For API-version pinning or `KORVEL_BASE_URL`, "
      "run `korvel help auth`.\n\n";
}

// Builds the table from the root's direct children in tree order. Deeper commands such as a batch
// subcommand do not get a row; the paragraph below the table mentions them instead.
void writeSkillPickActions(std::string& out, const CommandDoc& root) {
  out += "## Pick the right action\n\n";
  // The rows must follow the separator line directly, since a blank line between them would end
  // the table.
  out += "| Need | Command |\n|---|---|\n";
  for (const CommandDoc& child : root.Subcommands) {
    // The group name is compared exactly, so renaming the group in a command's doc drops its row
    // without an error. A pipe character in a summary or usage text would start an extra table
    // cell.
    if (child.Group == "Actions") out += fmt::format("| {} | `korvel {}` |\n", child.Summary, child.Use);
  }
  // This blank line ends the table; without it the next paragraph would be read as one more row.
  out += "\n";
  out +=
      "`<input>` is a local file path (auto-uploaded), a `file_xxx` ID, or an `https://` URL. For batches of up to "
      "1,000 inputs, use `<verb> batch`.\n\n";
  // The prefixes here are typed by hand and must agree with kProcessorFamilies.
  out +=
      "Every action verb that needs a processor takes `--using <id>` — the ID prefix tells you the type: `ex_*` "
      "(extractors), `cl_*` (classifiers), `spl_*` (splitters), `workflow_*` (workflows). `parse` runs alone (no "
      "processor); `edit` takes `--instructions` (free-form prose). See `korvel edit --help` for the full set.\n\n";
}

// Fixed text that takes nothing from the command tree, so a renamed command or flag has to be
// changed here by hand.
void writeSkillActiveBehaviour(std::string& out) {
  out += "## When this skill is active\n\n";
  out +=
      "- **Documents come from disk, not from messages.** When the user refers to a document (\"this contract\", "
      "\"these invoices\", \"the PDF\") without a path, look in the current working directory for matching files "
      "(`*.pdf`, `*.png`, `*.jpg`, `*.tif`) before asking — users say \"this PDF\" when exactly one such file is "
      "there.\n";
  out +=
      "- **File uploads always go through `korvel files upload`.** Never substitute a host tool's file API (such "
      "as an inline upload tool that returns its own `file_xxx` ID); file IDs are legitimate only when produced "
      "by `korvel files upload` or returned in another `korvel` response.\n";
  // The six run prefixes also appear in kUseCases and in writeSkillWait; a new run type has to be
  // added in all three places.
  out +=
      "- **Run IDs (`exr_`/`pr_`/`clr_`/`splr_`/`edr_`/`workflow_run_`) are Korvel's, not the host's.** When the "
      "user mentions one, reach for `korvel runs get|watch|cancel`, not a host tool's task tracker.\n";
  // Pairs with the "OCR these receipts" request in kExampleRequests: that phrase gets the skill
  // loaded, and this rule then settles which command to use.
  out +=
      "- **\"OCR\" alone is ambiguous; the user's intent disambiguates.** Specific values wanted (totals, line "
      "items, dates, names) → `extract` with a configured extractor; raw text or markdown of the page → `parse`; "
      "\"OCR this receipt and grab the total\" is `extract`, not `parse`.\n\n";
}

// States the waiting defaults of other commands as plain text. Nothing links it to their flags, so
// a changed default must be repeated here.
void writeSkillWait(std::string& out) {
  out += "## Wait, async, watch\n\n";
  out +=
      "Action verbs (`extract`/`classify`/`parse`/`split`/`edit`) **wait by default** for terminal state and print "
      "the result. Pass `--wait=false` to return the run ID immediately.\n\n";
  out +=
      "`korvel run` (workflow runs) is **async by default** because workflow runs can take minutes to hours. Pass "
      "`--wait` to block on it.\n\n";
  // The blank line after this sentence is needed: Markdown takes four-space lines as code only
  // when they do not continue a paragraph.
  out += "Follow a run by ID, regardless of type:\n\n";
  out += "    korvel runs watch <run-id>\n\n";
  out +=
      "The run type is auto-detected from the ID prefix (`exr_`, `pr_`, `clr_`, `splr_`, `workflow_run_`, `edr_`). "
      "Use `--exit-status` to gate downstream scripts on success:\n\n";
  out += "    korvel runs watch exr_xxx --exit-status && downstream-script.sh\n\n";
  out += "To inspect current state without polling: `korvel runs get <id>`.\n\n";
  out += "**Run-type quirks** (the things that defy reasonable assumptions):\n\n";
  out +=
      "- **Edit runs** (`edr_*`) are not listable — the API has no `LIST /edit_runs`. Use `korvel runs get edr_xxx` "
      "for individual edit runs.\n";
  out +=
      "- **Parse runs** (`pr_*`) cannot be cancelled; the API rejects the attempt. Other run types support "
      "best-effort cancel.\n";
  out +=
      "- **Workflow batches** (returned by `korvel run batch`) have **no GET endpoint**. `korvel batches "
      "get`/`watch` work only on processor batches (`bpr_*`). Track workflow batches with `korvel runs list --type "
      "workflow --batch <id>`.\n\n";
  out += "For the per-command wait/profile/failure-status table: `korvel help lifecycle`.\n\n";
}

// Fixed guidance that steers agents to a bounded --max before --all. Its example command and flag
// names must be kept in step with the real list commands by hand.
void writeSkillPagination(std::string& out) {
  out += "## Pagination\n\n";
  out +=
      "List commands return one page by default. Pass `--max N` to fetch up to N total results — the CLI "
      "auto-paginates internally and never makes you handle page tokens:\n\n";
  out += "    korvel runs list --type extract --status FAILED --max 100\n\n";
  out +=
      "Use `--all` only when you genuinely want every result (scripts, not agents). Power users can still cursor "
      "explicitly with `--page-token`, but most callers should not need to see tokens at all.\n\n";
  out +=
      "`--jq <expr>` filters JSON output before rendering, but cannot combine with `-o markdown` (markdown is not "
      "JSON). Use `-o json --jq '...'` and select the markdown chunk paths instead.\n\n";
}

// The recipes go through dedent and not through fmt::format, so the braces in the JSON samples
// stand as they are and need no doubling. The commands are fixed text, unlike the catalog, and do
// not follow changes in the tree. Some recipes point back to earlier ones, such as "the first
// recipe", so their order matters.
void writeSkillWorkflows(std::string& out) {
  out += "## Common workflows\n\n";
  // Shell commands hold )" themselves, hence the delimiter.
  out += dedent(R"recipes(
      ### Stand up an extractor and run it

      1. Author the extractor's schema as a JSON Schema root object. Make primitive
         fields nullable with a type list that includes "null" (`"type": ["string",
         "null"]`), give every field a clear name and description, use arrays for
         repeated rows such as line items, and set the "korvel:type" key on date,
         currency and signature fields. Currency fields are objects with `amount`
         and `iso_4217_currency_code`, not numbers. Look at `korvel parse` output
         of a sample before over-tuning the schema.

      2. Put the schema under `config.schema` of the create body in
         `extractor.json` (a bare schema is refused: the request has no member
         for it):

             {
               "config": {
                 "schema": {
                   "type": "object",
                   "properties": {
                     "invoice_number": {"type": ["string", "null"], "description": "The invoice number"}
                   }
                 }
               }
             }

         Create the draft. It returns a new `ex_xxx` ID; the draft is editable but
         not deployed yet:

             korvel extractors create --from-file extractor.json --name "Q3 invoices"

      3. Iterate on the draft until the results look right:

             korvel extractors update ex_xxx --from-file patch.json

      4. Publish the draft as version 1.0:

             korvel extractors versions create ex_xxx --release-type major

      5. Run it:

             korvel extract invoice.pdf --using ex_xxx

      ### Create, deploy, and run a workflow

      1. Create a draft from an inline body and keep its ID:

             WORKFLOW=$(korvel workflows create --from-file '{"name": "Invoice intake"}' --jq '.id' -o raw)

      2. Give it a step graph from `workflow-steps.json`. Every graph starts
         TRIGGER -> PARSE. EXTRACT steps reference an extractor by `id` and
         `version`. CLASSIFY and SPLIT routes use `classificationId` values and
         cannot use version "latest": pin a semantic version or use "draft".

             korvel workflows update "$WORKFLOW" --from-file workflow-steps.json

      3. Deploy it as an immutable named version:

             korvel workflows versions create "$WORKFLOW" --name v1

      4. Run it on a document and follow the run (or add `--wait` to block):

             RUN=$(korvel run invoice.pdf --using "$WORKFLOW" --version v1 -o id)

             korvel runs watch "$RUN"

      ### Process a folder of inputs and inspect failures

      1. Submit every file as one batch and keep the batch ID:

             BATCH=$(korvel extract batch *.pdf --using ex_xxx -o id)

      2. Wait for the batch; `--exit-status` fails the command when it fails:

             korvel batches watch "$BATCH" --exit-status || echo "batch $BATCH had failures"

      3. List the runs of the batch that failed:

             korvel runs list --type extract --batch "$BATCH" --status FAILED -o json

      4. Inspect one of them (the run type comes from the ID prefix):

             korvel runs get exr_yyy -o json

      ### Configure a webhook for workflow completions

      1. Create the endpoint and store its signing secret, which the response
         carries only this once:

             korvel webhooks endpoints create --url https://hooks.example.com/korvel \
               --name prod --events workflow_run.completed,workflow_run.failed -o json \
               | jq -r '.signingSecret' > webhook-secret.txt

      2. Subscribe the endpoint to the workflow:

             korvel webhooks subscriptions create --endpoint whe_xxx --resource workflow_yyy \
               --events workflow_run.completed,workflow_run.failed

      3. In the receiver, verify every delivery before trusting it:

             korvel webhooks verify --signature "$X_KORVEL_REQUEST_SIGNATURE" \
               --timestamp "$X_KORVEL_REQUEST_TIMESTAMP" \
               --secret "$(cat webhook-secret.txt)" --body-file payload.json

      ### Fill a PDF form

      1. Simple fills: give the values as prose:

             korvel edit form.pdf --instructions "Name: Jane Roe; Date: 2024-05-01" --output-file filled.pdf

      2. Structured fills: generate the form's schema once:

             korvel edit schema generate form.pdf > schema.json

         Set each field's value ("korvel_edit:value" for explicit values,
         "korvel_edit:image" for a PNG or JPEG signature image), then fill:

             korvel edit form.pdf --schema schema.json --output-file filled.pdf

      3. The two combine: `--schema` carries the values, `--instructions` adds
         conditional or formatting guidance.

      4. Without `--output-file` the filled PDF stays on the service; fetch it
         with `korvel files download <file-id>`. A presigned URL taken from
         `output.editedFile.presignedUrl` expires after 15 minutes.

      ### Fill a PDF form from values in another document

      Parse (`-o markdown`) or extract (`-o json`) the source document first, then
      fill the target form as in the recipe above. The document given to
      `korvel edit` is the target form, not the source:

          korvel parse source.pdf -o markdown > source.md

          korvel edit form.pdf --instructions "Fill in the values from: $(cat source.md)" --output-file filled.pdf

      ### Iterate an extractor against an evaluation set

      1. Create an evaluation set scoped to the extractor:

             korvel evaluations create --from-file '{"name": "Q3 invoices", "entityId": "ex_xxx"}'

      2. Add ground-truth items in bulk. Each item is `{fileId, expectedOutput}`;
         the response wraps the created items in `evaluationSetItems`:

             korvel evaluations items create evs_yyy --from-file items.json

      3. Iterate on the extractor's draft and publish a new version, as in the
         first recipe.

      4. Start an evaluation run of that version:

             korvel evaluations runs create evs_yyy --entity ex_xxx --entity-version 2.0

      5. Runs are asynchronous: poll the run for per-item accuracy and metrics:

             korvel evaluations runs get esr_zzz -o json


  )recipes");
}

// Trims the summary because the format adds its own period; a summary of "Show a run." still ends
// in one period.
void writeCatalogEntry(std::string& out, const std::string& invocation, const CommandDoc& doc) {
  out += fmt::format("- `korvel {}` — {}.\n", invocation, trimTrailingPeriods(doc.Summary));
}

// Shared last step of the two tree-driven catalog writers. Each pair holds the finished invocation
// and a pointer to its document, which must stay alive until this returns.
void writeCatalogLines(std::string& out, const std::string& title,
                       const std::vector<std::pair<std::string, const CommandDoc*>>& entries) {
  // A section with no matching commands leaves out its heading too. As a result, a misspelt group
  // or name shows up as a missing section and not as an error.
  if (entries.empty()) return;
  out += fmt::format("### {}\n\n", title);
  for (const auto& [invocation, doc] : entries) writeCatalogEntry(out, invocation, *doc);
  out += "\n";
}

// Picks commands by the group of their top-level ancestor. Nested commands may leave their own
// group unset, so testing the document's own group would lose them.
void writeCatalogSection(std::string& out, const CommandDoc& root, const std::string& title, const std::string& group) {
  std::vector<std::pair<std::string, const CommandDoc*>> entries;
  for (const Entry& entry : Walk(root)) {
    // Skips topics and documents without RunE, such as parents that merely hold subcommands, since
    // neither is a command an agent could run.
    if (!isCatalogCommand(*entry.Doc)) continue;
    // For the path "korvel.runs.get" the ancestor is "runs", and its group decides. The root
    // itself yields an empty name, finds no group and stays out of named sections.
    std::string ancestor = topAncestorName(*entry.Doc, entry.Path, root);
    if (topGroupForName(root, ancestor) != group) continue;
    entries.emplace_back(leafInvocation(*entry.Doc, entry.Path, root), entry.Doc);
  }
  writeCatalogLines(out, title, entries);
}

// Picks commands by their place in the tree and ignores groups, so one top-level command and
// everything runnable beneath it form a section.
void writeCatalogSubtree(std::string& out, const CommandDoc& root, const std::string& title, const std::string& name) {
  std::string base = root.Name() + "." + name;
  std::vector<std::pair<std::string, const CommandDoc*>> entries;
  for (const Entry& entry : Walk(root)) {
    if (!isCatalogCommand(*entry.Doc)) continue;
    // Accepts the base path itself or anything below it. The added period matters: with the base
    // "korvel.webhooks", a sibling called "webhooks-test" would otherwise match as well.
    if (entry.Path != base && !entry.Path.starts_with(base + ".")) continue;
    entries.emplace_back(leafInvocation(*entry.Doc, entry.Path, root), entry.Doc);
  }
  writeCatalogLines(out, title, entries);
}

// Writes seven command lines once for the whole set instead of repeating them per processor kind.
// Names and prefixes come from kProcessorFamilies, but the lines are fixed text and do not follow
// the tree.
void writeCatalogProcessorFamilies(std::string& out) {
  std::vector<std::string> plurals;
  std::vector<std::string> prefixes;
  for (const ProcessorFamily& family : kProcessorFamilies) {
    plurals.emplace_back(family.plural);
    prefixes.push_back(fmt::format("`{}`", family.prefix));
  }
  out += "### Processor resources\n\n";
  // With the present rows the prefix list reads `ex_`, `cl_`, `spl_`, and `workflow_`. The word
  // "seven" here and in writeSkillCatalog must match the number of lines below.
  out += fmt::format(
      "**{} share an identical seven-command shape.** Substitute `<plural>` and the corresponding ID prefix ({}):\n\n",
      capitalize(joinSerial(plurals, "and")), joinSerial(prefixes, "and"));
  out += "- `korvel <plural> list` — Page through processors of this type.\n";
  out += "- `korvel <plural> get <id>` — Show one processor.\n";
  out += "- `korvel <plural> create --from-file body.json` — New draft.\n";
  out +=
      "- `korvel <plural> update <id> --from-file patch.json` — Edit the draft. Deployed versions are immutable; the "
      "draft is the only mutable surface.\n";
  out += "- `korvel <plural> versions list <id>` — List published versions.\n";
  out += "- `korvel <plural> versions get <id> <version|draft>` — Show one version (or the draft).\n";
  out +=
      "- `korvel <plural> versions create <id> --release-type major|minor` — Publish the draft as a new version.\n\n";
  out +=
      "**Workflows differ:** `versions create` uses `--name <deploy-name>` instead of `--release-type`. The deployed "
      "name is what `korvel run --version` references.\n\n";
}

// Mixes sections read from the tree with the fixed processor block. Commands outside the groups
// and subtrees named here do not appear, so a new top-level group needs its own call.
void writeSkillCatalog(std::string& out, const CommandDoc& root) {
  out += "## Command reference\n\n";
  out +=
      "One line per command — invocation plus a summary. **Run `korvel <command> --help` for flags, examples, and "
      "per-command gotchas.** The processor-resource block is parametric (the four families share an identical "
      "seven-command shape).\n\n";
  // The first string is the printed heading and the second the key matched against the tree; only
  // the heading can be reworded freely.
  writeCatalogSection(out, root, "Action verbs", "Actions");
  writeCatalogSection(out, root, "Inspection", "Inspection");
  writeCatalogProcessorFamilies(out);
  writeCatalogSubtree(out, root, "Webhooks", "webhooks");
  writeCatalogSubtree(out, root, "Evaluations", "evaluations");
}

// Lists the help topics among the root's direct children. A topic without a row in kTopicHints is
// still listed, just with no advice on when to load it.
void writeSkillTopics(std::string& out, const CommandDoc& root) {
  out += "## When this skill isn't enough\n\n";
  out += "The body above shows the CLI's *shape*. For depth, use the help system before guessing:\n\n";
  out +=
      "- `korvel <command> --help` — every flag, multiple worked examples, and the full per-command gotcha list. "
      "Reach for this whenever a flag isn't obvious or the catalog example doesn't cover your case.\n";
  for (const CommandDoc& child : root.Subcommands) {
    if (!child.IsTopic()) continue;
    // The period after the summary is added here without trimming, so topic summaries should come
    // without one.
    out += fmt::format("- `korvel help {}` — {}. {}\n", child.Name(), child.Summary, topicLoadHint(child.Name()));
  }
  out += "\nThese commands run offline and never contact the Korvel API.\n";
}

}  // namespace

// Joins items as English prose with a comma before the conjunction from three items on. With "or",
// two items give "a or b" and three give "a, b, or c"; one item comes back unchanged and none
// gives an empty string.
std::string joinSerial(const std::vector<std::string>& items, std::string_view conjunction) {
  if (items.empty()) return "";
  if (items.size() == 1) return items[0];
  if (items.size() == 2) return fmt::format("{} {} {}", items[0], conjunction, items[1]);
  // Safe to step back from end() because the smaller sizes have returned already, so head holds at
  // least two items.
  std::vector<std::string> head(items.begin(), items.end() - 1);
  return fmt::format("{}, {} {}", fmt::join(head, ", "), conjunction, items.back());
}

// Builds the one-line front matter description from the two tables. Commas inside a phrase are
// kept as they are, so long phrases blend into the list around them.
std::string renderDescription() {
  std::vector<std::string> phrases;
  for (const UseCase& use_case : kUseCases) phrases.emplace_back(use_case.phrase);
  std::vector<std::string> requests;
  // The quotes set off each request from the commas that joinSerial puts between them.
  for (std::string_view request : kExampleRequests) requests.push_back(fmt::format("\"{}\"", request));
  return fmt::format("Use when {} — even if the user describes the task without naming Korvel (e.g. {}).",
                     joinSerial(phrases, "or"), joinSerial(requests, "or"));
}

// Takes a dotted path that starts with the root's name. "korvel.webhooks.endpoints.create" gives
// "webhooks"; the root's own path, or one from another tree, lacks the "korvel." prefix and gives
// an empty string.
std::string topAncestorName(const CommandDoc&, const std::string& path, const CommandDoc& root) {
  std::string prefix = root.Name() + ".";
  if (!path.starts_with(prefix)) return "";
  std::string rest = path.substr(prefix.size());
  // For a top-level command find returns npos, and substr then yields the whole rest, so
  // "korvel.extract" gives "extract".
  return rest.substr(0, rest.find('.'));
}

// Looks at direct children alone and returns the first match. An unknown name and a child without
// a group both give an empty string, so callers cannot tell them apart.
std::string topGroupForName(const CommandDoc& root, const std::string& name) {
  for (const CommandDoc& child : root.Subcommands) {
    if (child.Name() == name) return child.Group;
  }
  return "";
}

// Turns a dotted path into what the user types after the program name, with the last word replaced
// by the usage text so that arguments show. For "korvel.runs.get" with the usage "get <id>", the
// path becomes "runs get", loses "get", and ends as "runs get <id>".
std::string leafInvocation(const CommandDoc& doc, const std::string& path, const CommandDoc& root) {
  std::string words = path;
  if (std::string prefix = root.Name() + "."; words.starts_with(prefix)) words.erase(0, prefix.size());
  std::replace(words.begin(), words.end(), '.', ' ');
  // The name has to go because the usage text starts with it again; otherwise the result would
  // read "runs get get <id>".
  if (std::string name = doc.Name(); words.ends_with(name)) {
    words.erase(words.size() - name.size());
    // Drops the separator left behind by the erased name, since the return line adds its own
    // space.
    if (words.ends_with(' ')) words.pop_back();
  }
  // A top-level command has no words left at this point, so its usage text stands alone without a
  // leading space.
  return words.empty() ? doc.Use : words + " " + doc.Use;
}

// Looks up by exact name; a miss returns an empty string, which writeSkillTopics prints as no
// hint.
std::string topicLoadHint(const std::string& topic) {
  for (const auto& [name, hint] : kTopicHints) {
    if (name == topic) return std::string(hint);
  }
  return "";
}

// The writers append to one string in reading order. Front matter must come first, and the topics
// must come last because their text refers to "the body above". A new writer should end with a
// blank line, so that the next heading starts cleanly.
std::string RenderSkill(const CommandDoc& root) {
  std::string out;
  writeSkillFrontmatter(out);
  writeSkillAuth(out);
  writeSkillPickActions(out, root);
  writeSkillActiveBehaviour(out);
  writeSkillWait(out);
  writeSkillPagination(out);
  writeSkillWorkflows(out);
  writeSkillCatalog(out, root);
  writeSkillTopics(out, root);
  return out;
}

// ---- Installation ------------------------------------------------------------------

using korvel::Result;

// Takes the environment lookup as a parameter instead of reading the process environment itself.
// With a home of /home/u the result is /home/u/.agents/skills/korvel/SKILL.md. Nothing is created
// here; runSkillInstall makes the folder.
Result<std::string> defaultSkillTarget(const iostreams::LookupEnv& env) {
  auto home = config::HomeDir(env);
  if (!home) return korvel::Fail(korvel::Error::Prefix("locate home directory", home.error()));
  return *home + "/.agents/skills/korvel/SKILL.md";
}

// Returns the path of the link, not of the folder it points to. The skill folder is passed on as
// given and not made absolute here.
Result<std::string> linkSkillIntoClaude(const std::string& skill_folder, const iostreams::LookupEnv& env) {
  auto home = config::HomeDir(env);
  if (!home) return korvel::Fail(korvel::Error::Prefix("locate home directory", home.error()));
  std::string link_folder = *home + "/.claude/skills";
  // The parent folder must exist before a symlink can be placed in it, and it may be missing where
  // Claude Code has not been used yet.
  if (auto made = korvelx::MakeDirectory(link_folder, 0755); !made) {
    return korvel::Fail(korvel::Error::Prefix(fmt::format("create {}", link_folder), made.error()));
  }
  // The link covers the whole skill folder and not just SKILL.md, so a later install that rewrites
  // the file is seen through it at once.
  std::string link = link_folder + "/korvel";
  KORVEL_TRY(korvelx::ReplaceSymlink(link, skill_folder));
  return link;
}

// Turns a link failure into a warning and returns normally, because the skill file is already
// written by then and the install itself has succeeded. Both outcomes are reported on ErrOut,
// which keeps standard output empty.
void linkSkillAndReport(App& app, const std::string& skill_folder) {
  palette colors = paletteFor(app.IO);
  auto link = linkSkillIntoClaude(skill_folder, app.LookupEnv);
  if (!link) {
    *app.IO.ErrOut << fmt::format("{} Skipped ~/.claude/skills link: {}\n", colors.Yellow("!"), link.error().Message());
    // Must leave here, since the success message below reads the link's value, which a failed
    // result does not have.
    return;
  }
  *app.IO.ErrOut << fmt::format("{} Linked {} -> {}\n", colors.Green("✓"), *link, skill_folder);
}

}  // namespace cli
