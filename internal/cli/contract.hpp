#pragma once
// What a command prints on standard output, declared in its document, and the
// runner's check of --output and --jq against it before the handler runs: a
// mode the command has no view for is refused before anything is uploaded,
// created or waited for, since afterwards the answer could only be lost.

#include <string>
#include <string_view>
#include <vector>

#include "internal/cmdtree/command.hpp"
#include "sdk/error.hpp"

namespace cli {

struct App;

enum class Printed {
  // Not declared: groups and topics, which print their help.
  Unset,
  // One record (or other value): json, yaml, raw, id.
  Record,
  // List pages: every mode, a table by default; the table and markdown
  // modes print the rows and pass --jq by.
  List,
  // A run in the view of its kind: json, yaml, raw, id, and the table or
  // markdown view where the kind has one.
  RunView,
  // A submitted or finished batch: json, yaml, raw, id.
  Batch,
  // Bytes of the command's own (a stored file, a document, a report for
  // people) that neither --output nor --jq shapes: any mode is taken.
  Stream,
  // Nothing on standard output: any mode is taken and changes nothing.
  Nothing,
};

struct OutputContract {
  Printed What = Printed::Unset;
  // For a run view: the kind of run shown ("split"); empty: the kind of the
  // run ID that is the command's first argument.
  std::string RunKind;
  // A flag value under which the command prints something else: the first
  // row whose flag holds its value applies (extract --wait=false prints the
  // created run as a record).
  struct Instead {
    std::string Flag;
    std::string Value;  // as typed: "false", "spatial", "-"
    Printed What = Printed::Record;
  };
  std::vector<Instead> Otherwise;
  // For a record or batch answer that has no "id" member: the filter that
  // picks what identifies it, which --output id prints without --jq
  // (".batchId", ".evaluationSetItems[].id").
  std::string IDs;
  // The answer holds nothing that identifies it: --output id is refused
  // before any request unless --jq picks what to print.
  bool HasID = true;

  // The contract with one more row of Otherwise.
  OutputContract When(std::string flag, std::string value, Printed what) const;
  // The contract whose answer --output id shows by the filter.
  OutputContract IdentifiedBy(std::string filter) const;
  OutputContract WithoutID() const;
};

OutputContract printsRecord();
OutputContract printsList();
OutputContract printsRunView(std::string run_kind = "");
OutputContract printsBatch();
OutputContract printsStream();
OutputContract printsNothing();

// What the contract comes to for one invocation: what is printed, under which
// name the command is shown in a refusal ("split --wait=false"), and the
// kind's extra views.
struct ResolvedContract {
  Printed What = Printed::Unset;
  std::string Shown;
  bool TableView = false;
  bool MarkdownView = false;
};
ResolvedContract resolveContract(const cmdtree::Command& command, const cmdtree::Args& args,
                                 const OutputContract& contract);

// What the contract prints without --output or --jq, in the output modes of
// the command documents: "json" (a record), "table" (a list), the kind's view
// of a run ("pretty" for the kind of a run ID argument), "pretty" (a batch's
// lines), "none"; the same on a terminal and in a pipe. Empty for a stream,
// whose bytes the command's document names, and for an undeclared contract.
std::string_view printedMode(const OutputContract& contract);

// The refusal of --jq beside -o markdown, whose view is no JSON a filter could
// run on; a view that the runner's check did not guard refuses it alike.
std::string jqWithMarkdownRefusal();

// The runner's check, before the handler: the --output text names a mode
// ("unknown output format ..."), the command has a view in that mode ("extract
// has no table view; use --output json, yaml, raw or id"), --jq is not given
// beside a markdown view, and the expression compiles. The compiled filter is
// kept in the App for the printing; --output id without --jq on an answer
// identified by a filter of its own keeps that filter instead. A command that
// prints a stream or nothing takes any --output and --jq unread.
korvel::Result<void> checkOutput(App& app, const cmdtree::Command& command, const cmdtree::Args& args,
                                 const OutputContract& contract);

}  // namespace cli
