// The four kinds of the resource family: their words, their request-body
// help and the adapters between the family and each kind's endpoint clients.
// The four differ only in names, so they stand side by side here, filled by
// one template.

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/cli/body_checks.hpp"
#include "internal/cli/config_fields.hpp"
#include "internal/cli/render.hpp"
#include "internal/cli/resources/family.hpp"
#include "internal/output/list.hpp"
#include "sdk/classifiers.hpp"
#include "sdk/client/client.hpp"
#include "sdk/extractors.hpp"
#include "sdk/splitters.hpp"
#include "sdk/workflows.hpp"

namespace cli {
namespace {

using korvel::client::Client;

// The raw string keeps the source indentation, which dedent then receives, so new lines should be
// indented like their neighbours. Quotes and backslashes need no escaping inside the BODY
// delimiters. The doubled braces, as in "{{metadata.*}}", are literal text: using this string as a
// fmt format string would collapse them to single ones. It is initialised at run time, so
// workflowAccessor must not be called from another file's static initialiser, which could run
// before this one.
const std::string kWorkflowBodyDoc = dedent(R"BODY(
      The request body is a JSON object:

          { "name": "<name>", "steps": [ <step>, ... ] }

          steps (array) — the workflow's processing graph. Omit on create to make
          a named draft, then update the draft with steps before deploying.

          Lifecycle:
            1. Create a workflow draft:
                 korvel workflows create --from-file body.json
            2. Update the draft's graph:
                 korvel workflows update workflow_xxx --from-file steps.json
            3. Deploy the draft as an immutable version:
                 korvel workflows versions create workflow_xxx --name initial
            4. Run it (asynchronous; add --wait to block until it finishes):
                 korvel run invoice.pdf --using workflow_xxx [--wait]

          Step envelope:
            { "name": "extract", "type": "EXTRACT", "config": { ... }, "next": [ { "step": "webhook" } ] }
            Every step has a name unique within the workflow, a type, an optional
            config and optional next routes. A runnable workflow starts with a
            TRIGGER step followed by a PARSE step. WEBHOOK_RESPONSE is terminal:
            it must not have next routes.

          Minimal linear extraction graph:
            [
              { "name": "trigger", "type": "TRIGGER", "next": [ { "step": "parse" } ] },
              { "name": "parse", "type": "PARSE", "next": [ { "step": "extract" } ] },
              { "name": "extract", "type": "EXTRACT",
                "config": { "extractor": { "id": "ex_abc123", "version": "latest" } },
                "next": [ { "step": "webhook" } ] },
              { "name": "webhook", "type": "WEBHOOK_RESPONSE" }
            ]

          Routing rules:
            Simple steps route with next entries that name the target step.
            CLASSIFY and SPLIT route with classificationId values; these must match
            the classification IDs in the classifier's or splitter's config, not
            its type labels.
            CONDITIONAL routes with conditionId values matching the IDs of the
            conditions in its config.
            RULE_VALIDATION routes on its result, with the values "pass" and "fail".
            Conditional and formula fields can reference earlier processor outputs
            as "{{stepName.output.*}}", run metadata as "{{metadata.*}}" and the
            responses of outside validation steps as
            "{{externalDataValidationStep.output.response.data.*}}".

          Routing snippets:
            By classification:  "next": [ { "step": "invoice_extract", "classificationId": "cls_invoice" },
                                          { "step": "receipt_extract", "classificationId": "cls_receipt" } ]
            By condition:       "next": [ { "step": "review", "conditionId": "high_value" },
                                          { "step": "webhook", "conditionId": "default_path" } ]
            By result:          "next": [ { "step": "webhook", "result": "pass" },
                                          { "step": "review", "result": "fail" } ]

          Processor references and versions:
            EXTRACT, CLASSIFY and SPLIT configs reference an extractor, classifier
            or splitter by ID and version. Every processor reference needs an
            explicit version: "latest", "draft" or a semantic version such as "1.2".
            CLASSIFY and SPLIT cannot use "latest": classification IDs are specific
            to a version, so pin a semantic version or use "draft". EXTRACT and
            CONDITIONAL_EXTRACT accept all three.

          Step types:
            TRIGGER — the single entry point of a workflow; routes to exactly one
              PARSE step.
            PARSE — OCR and text extraction, right after TRIGGER. Parser settings
              are inferred from the downstream extract, classify and split
              processors, unless the step's parseConfig (target, chunkingStrategy,
              blockOptions, advancedOptions and the like) is set; it then takes
              precedence for every downstream processor.
            EXTRACT — runs an extractor. Its config is required before deploy, and
              next cannot be set until the config is present.
            CLASSIFY — runs a classifier and routes by classificationId.
            SPLIT — splits a multi-document file and routes each sub-document by
              classificationId.
            MERGE_EXTRACT — combines several upstream extract outputs; mergeOrder in
              its config decides which output wins where fields overlap.
            CONDITIONAL — routes by IF/ELSE conditions over upstream output values,
              for example the left operand "{{ extract.output.value.total }}" with
              the operation GTE. Operations: EQUALS, GTE, LTE, IS_NULL, CONTAINS and
              NO_OP (a branch without a comparison). Routes by conditionId.
              Conditions can reference extraction confidence
              ("{{ extract.avgConfidence }}", "{{ extract.minConfidence }}", and
              per-field ocrConfidence paths), run metadata and the responses of
              outside validation steps.
            CONDITIONAL_EXTRACT — chooses an extractor by formula rules over earlier
              step outputs, outside validation outputs and run metadata; each rule
              points to an extractor reference. End with a rule whose formula is
              "TRUE" as the fallback, so that documents no rule matches do not fail
              at run time.
            RULE_VALIDATION — checks boolean formulas against the extracted data
              (each rule has a name, an optional description and a formula that may
              reference any earlier step output) and routes on the result, pass or
              fail. A common topology sends pass to WEBHOOK_RESPONSE and fail to
              HUMAN_REVIEW.
            EXTERNAL_DATA_VALIDATION — posts extraction data to an outside HTTP
              endpoint. requestOptions in its config set url, method, headers and
              contentType; failureBehavior decides what a failed call does. The
              service signs these requests with the `korvel-signature` header, with
              a secret in the same style as webhooks. Conditionals can use the
              response.
            HUMAN_REVIEW — pauses the run for review in the dashboard before it
              continues.
            COLLECT — joins several upstream branches before continuing, commonly
              after CLASSIFY or SPLIT branches.
            FILE_CONVERSION — converts the file format before downstream
              processing; its config can set failureBehavior.
            WEBHOOK_RESPONSE — the terminal step that delivers the workflow's
              results; it has no next.

          Common patterns:
            Linear extraction: trigger -> parse -> extract -> webhook.
            Human-in-the-loop: trigger -> parse -> extract -> review -> webhook.
            Classify and route: trigger -> parse -> classify -> extractor branches -> review/webhook.
            Split and collect: trigger -> parse -> split -> extractor/review branches -> collect -> webhook.
            Conditional review: trigger -> parse -> extract -> conditional -> review or webhook.
            Validation gate: trigger -> parse -> extract -> rule validation -> pass webhook or fail review.
)BODY");

// The endpoint calls of one kind: its request records, its two clients and
// the two retrieve calls, which take request records for the processor kinds
// and none for workflows.
struct ExtractorCalls {
  using ListRequest = korvel::ExtractorsListRequest;
  using CreateRequest = korvel::ExtractorsCreateRequest;
  using UpdateRequest = korvel::ExtractorsUpdateRequest;
  using VersionListRequest = korvel::ExtractorVersionsListRequest;
  using VersionCreateRequest = korvel::ExtractorVersionsCreateRequest;
  // Returns a reference to the client's own member, so nothing is copied and the result is valid
  // only as long as the client is. List, Create and Update are called on it directly by
  // accessorOf, because those calls take the same arguments for all four kinds.
  static const auto& resources(const Client& client) { return client.Extractors; }
  static const auto& versions(const Client& client) { return client.ExtractorVersions; }
  // Wrapped in a function of its own because the argument lists differ between kinds: accessorOf
  // passes context, client and ID, and the kind adds whatever else its endpoint client takes.
  static auto retrieve(const korvel::Context& context, const Client& client, const std::string& id) {
    // The request record is left at its defaults; the ID travels as a separate argument.
    return client.Extractors.Retrieve(context, id, korvel::ExtractorsRetrieveRequest{});
  }
  // The ID and the version are both strings, so swapping them would compile. The ID comes first
  // here, in getVerFn and in the client's Retrieve.
  static auto retrieveVersion(const korvel::Context& context, const Client& client, const std::string& id,
                              const std::string& version) {
    return client.ExtractorVersions.Retrieve(context, id, version, korvel::ExtractorVersionsRetrieveRequest{});
  }
};

// Has the same member names as ExtractorCalls, which is all that accessorOf relies on: there is no
// base class, and a name that is missing or misspelt shows up as a compile error when
// classifierAccessor instantiates the template.
struct ClassifierCalls {
  using ListRequest = korvel::ClassifiersListRequest;
  using CreateRequest = korvel::ClassifiersCreateRequest;
  using UpdateRequest = korvel::ClassifiersUpdateRequest;
  using VersionListRequest = korvel::ClassifierVersionsListRequest;
  using VersionCreateRequest = korvel::ClassifierVersionsCreateRequest;
  static const auto& resources(const Client& client) { return client.Classifiers; }
  // Versions have a client of their own, separate from the one for classifiers, so the two
  // functions must not be exchanged: List on this one takes a parent ID as well.
  static const auto& versions(const Client& client) { return client.ClassifierVersions; }
  static auto retrieve(const korvel::Context& context, const Client& client, const std::string& id) {
    return client.Classifiers.Retrieve(context, id, korvel::ClassifiersRetrieveRequest{});
  }
  // The return type is deduced from the client's Retrieve, so a change of that type passes through
  // here and surfaces where getVerFn is assigned.
  static auto retrieveVersion(const korvel::Context& context, const Client& client, const std::string& id,
                              const std::string& version) {
    return client.ClassifierVersions.Retrieve(context, id, version, korvel::ClassifierVersionsRetrieveRequest{});
  }
};

// Binds the family's calls to the splitter clients. When a kind is copied to make another, each
// alias and each client member has to change together, since a request record of one kind does not
// belong to the endpoint of another.
struct SplitterCalls {
  using ListRequest = korvel::SplittersListRequest;
  using CreateRequest = korvel::SplittersCreateRequest;
  using UpdateRequest = korvel::SplittersUpdateRequest;
  using VersionListRequest = korvel::SplitterVersionsListRequest;
  using VersionCreateRequest = korvel::SplitterVersionsCreateRequest;
  static const auto& resources(const Client& client) { return client.Splitters; }
  static const auto& versions(const Client& client) { return client.SplitterVersions; }
  static auto retrieve(const korvel::Context& context, const Client& client, const std::string& id) {
    // An empty record is passed because the client expects one for processor kinds, even though
    // the family offers no options for it.
    return client.Splitters.Retrieve(context, id, korvel::SplittersRetrieveRequest{});
  }
  static auto retrieveVersion(const korvel::Context& context, const Client& client, const std::string& id,
                              const std::string& version) {
    return client.SplitterVersions.Retrieve(context, id, version, korvel::SplitterVersionsRetrieveRequest{});
  }
};

// Workflows fit the same template as the processors, though their two Retrieve calls take no
// request record. The difference ends in this struct, so accessorOf needs no special case for
// them.
struct WorkflowCalls {
  using ListRequest = korvel::WorkflowsListRequest;
  using CreateRequest = korvel::WorkflowsCreateRequest;
  using UpdateRequest = korvel::WorkflowsUpdateRequest;
  using VersionListRequest = korvel::WorkflowVersionsListRequest;
  using VersionCreateRequest = korvel::WorkflowVersionsCreateRequest;
  static const auto& resources(const Client& client) { return client.Workflows; }
  static const auto& versions(const Client& client) { return client.WorkflowVersions; }
  // Context and ID are the whole argument list here; the three processor kinds add a default
  // request record.
  static auto retrieve(const korvel::Context& context, const Client& client, const std::string& id) {
    return client.Workflows.Retrieve(context, id);
  }
  static auto retrieveVersion(const korvel::Context& context, const Client& client, const std::string& id,
                              const std::string& version) {
    return client.WorkflowVersions.Retrieve(context, id, version);
  }
};

// Filled by position from the braces in the four functions at the end of the file. For extractors
// that is "extractor", "extractors", "ex_abc", "extract" and then the body help. All members are
// strings, so the compiler does not notice a wrong order.
struct KindWords {
  std::string noun;
  std::string plural;
  std::string example_id;
  std::string run_verb;
  std::string body_doc;
};

// A filled accessor: the words, and the nine adapters over the kind's calls.
template <class Kind, class Calls>
Kind accessorOf(KindWords words) {
  using S = typename Kind::Summary;
  using VS = typename Kind::VersionSummary;
  Kind kind;
  // The words were taken by value, so their strings can be moved into the accessor. After these
  // five lines the members of words should not be read again.
  kind.noun = std::move(words.noun);
  kind.pluralNoun = std::move(words.plural);
  kind.exampleID = std::move(words.example_id);
  kind.runVerb = std::move(words.run_verb);
  kind.bodyDoc = std::move(words.body_doc);
  // Needs nothing from its surroundings, so copies of it stay usable after accessorOf has
  // returned. The three cells must keep the order of the Headers given in listFn, or values would
  // appear under the wrong column.
  auto row_fields = [](const S& summary) -> output::TableRow {
    return {summary.GetID(), summary.GetName(), output::relTime(summary.GetCreatedAt())};
  };
  // Has its own order, version, ID, then creation time, because a version's row leads with the
  // version and shows no name. The Headers in listVerFn follow the same order.
  auto version_row = [](const VS& summary) -> output::TableRow {
    return {summary.GetVersion(), summary.GetID(), output::relTime(summary.GetCreatedAt())};
  };
  // The same function formats the rows of listFn, so both give one summary the same cells.
  kind.rowFields = row_fields;
  // This lambda is stored in the accessor and runs later, so it captures copies. The plural is
  // read from kind, not from words, whose string was moved away above.
  kind.listFn = [row_fields, plural = kind.pluralNoun](const korvel::Context& context, App& app, const Client& client,
                                                       const ListOptions& list) -> korvel::Result<void> {
    const output::PagingFlags& paging = list.Paging;
    // Checks and translates the sort flags before anything is sent; an error returns from the
    // adapter at once. The limit and the page token are not handled here: they stay in
    // list.Paging, which runList passes on to output::PrintList.
    KORVEL_TRY(ProcessorListQuery query, processorListReqOpts({paging.SortBy, paging.Sort}));
    typename Calls::ListRequest request;
    // The query serves both list adapters, so its fields are copied one by one into the request
    // type of this kind.
    request.SortBy = query.SortBy;
    request.SortDir = query.SortDir;
    // The template arguments of ListCall are deduced from the request, the call and the row
    // function, so the kind's types need not be spelt out. For splitters the empty message reads
    // "No splitters."
    return runList(
        context, app, list,
        output::ListCall(request,
                         [&](const typename Calls::ListRequest& page, const korvel::CallOptions& call) {
                           // Sends page, the record handed in by the paging loop, and not the
                           // outer request, so that what the loop sets for a page reaches the
                           // service. The references captured here last until runList returns,
                           // which is as long as they are needed.
                           return Calls::resources(client).List(context, page, call);
                         },
                         row_fields,
                         {.Headers = {"id", "name", "created"}, .EmptyMessage = fmt::format("No {}.", plural)}));
  };
  // Without a written return type the lambda returns whatever the kind's retrieve does, so the
  // result of the endpoint client passes through unchanged, errors included.
  kind.getFn = [](const korvel::Context& context, const Client& client, const std::string& id) {
    return Calls::retrieve(context, client, id);
  };
  // Works like listFn, with the parent's ID as an extra argument. The empty message is fixed text,
  // so no noun has to be captured.
  kind.listVerFn = [version_row](const korvel::Context& context, App& app, const Client& client, const std::string& id,
                                 const ListOptions& list) -> korvel::Result<void> {
    const output::PagingFlags& paging = list.Paging;
    // Only the direction is passed, as versions are given no sort field; a --sort-by value would
    // have no effect on this request.
    KORVEL_TRY(ProcessorListQuery query, processorVersionListReqOpts({paging.Sort}));
    typename Calls::VersionListRequest request;
    request.SortDir = query.SortDir;
    return runList(
        context, app, list,
        output::ListCall(request,
                         [&](const typename Calls::VersionListRequest& page, const korvel::CallOptions& call) {
                           // The ID is captured by reference and repeated with each call, since it
                           // names the parent and is not part of the page record.
                           return Calls::versions(client).List(context, id, page, call);
                         },
                         version_row, {.Headers = {"version", "id", "created"}, .EmptyMessage = "No versions."}));
  };
  // Needs only the arguments it is given: the kind's retrieveVersion decides whether a request
  // record goes along.
  kind.getVerFn = [](const korvel::Context& context, const Client& client, const std::string& id,
                     const std::string& version) { return Calls::retrieveVersion(context, client, id, version); };
  kind.verRowFn = version_row;
  // The return type is written out because the body has two ways to return, the error from
  // decoding and the result of Create, and both must convert to one type.
  kind.createFn = [](const korvel::Context& context, const Client& client, std::string_view body,
                     std::ostream& warnings,
                     const std::vector<std::string>& added_by_flags) -> korvel::Result<typename Kind::Resource> {
    // Nothing has been sent when decoding fails, so an error labelled "decode body" means that
    // this call made nothing on the service. The warnings stream and the list of fields added by
    // flags serve decodeBody alone.
    KORVEL_TRY(auto request, decodeBody<typename Calls::CreateRequest>(body, "decode body", warnings, added_by_flags));
    return Calls::resources(client).Create(context, request);
  };
  // The ID comes from the command and is handed to Update beside the request; it is not read from
  // the body.
  kind.updateFn = [](const korvel::Context& context, const Client& client, const std::string& id, std::string_view body,
                     std::ostream& warnings,
                     const std::vector<std::string>& added_by_flags) -> korvel::Result<typename Kind::Resource> {
    // Decodes into UpdateRequest, not CreateRequest, so the fields a body may hold are decided
    // separately for each of the two calls.
    KORVEL_TRY(auto request, decodeBody<typename Calls::UpdateRequest>(body, "decode body", warnings, added_by_flags));
    return Calls::resources(client).Update(context, id, request);
  };
  // Yields a Kind::Version, where createFn and updateFn yield a Kind::Resource, so the three
  // adapters cannot share one result type.
  kind.createVerFn = [](const korvel::Context& context, const Client& client, const std::string& id,
                        std::string_view body, std::ostream& warnings,
                        const std::vector<std::string>& added_by_flags) -> korvel::Result<typename Kind::Version> {
    KORVEL_TRY(auto request,
               decodeBody<typename Calls::VersionCreateRequest>(body, "decode body", warnings, added_by_flags));
    // Goes to the versions client, with the ID of the resource that gets the new version.
    return Calls::versions(client).Create(context, id, request);
  };
  // The accessor owns its strings and its adapters' captures, and holds no reference to a client,
  // so it can be returned and kept by value.
  return kind;
}

}  // namespace

// Each call builds a new accessor, including its help text, and returns it by value. The help
// comes from the extract config fields, so the list of fields and the text stay in step.
ExtractorKind extractorAccessor() {
  return accessorOf<ExtractorKind, ExtractorCalls>(
      {"extractor", "extractors", "ex_abc", "extract", processorBodyDoc(extractConfigFields)});
}

// The kind, its calls and its config fields must all belong to classifiers; the words beside them
// are plain strings that no type check ties to the kind.
ClassifierKind classifierAccessor() {
  return accessorOf<ClassifierKind, ClassifierCalls>(
      {"classifier", "classifiers", "cl_abc", "classify", processorBodyDoc(classifyConfigFields)});
}

// The run verb "split" differs from the noun "splitter", which is why the two are given separately
// and not derived from each other.
SplitterKind splitterAccessor() {
  return accessorOf<SplitterKind, SplitterCalls>(
      {"splitter", "splitters", "spl_abc", "split", processorBodyDoc(splitConfigFields)});
}

// The only kind whose help is a fixed text instead of one built from config fields, and whose run
// verb is the general "run". The constant is copied into the words, so moving the copy into the
// accessor leaves the original intact for the next call.
WorkflowKind workflowAccessor() {
  return accessorOf<WorkflowKind, WorkflowCalls>({"workflow", "workflows", "workflow_abc", "run", kWorkflowBodyDoc});
}

}  // namespace cli
