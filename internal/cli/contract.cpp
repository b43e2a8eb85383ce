#include "internal/cli/contract.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "internal/cli/app.hpp"
#include "internal/korvelx/runs.hpp"
#include "internal/output/list.hpp"
#include "internal/output/output.hpp"

namespace cli {
namespace {

OutputContract contractOf(Printed what, std::string run_kind = "") {
  OutputContract contract;
  contract.What = what;
  contract.RunKind = std::move(run_kind);
  return contract;
}

// The flag's value as the command line would spell it: "false", "spatial".
std::string flagValueText(const cmdtree::Flag& flag) {
  return std::visit(
      [](auto* value) -> std::string {
        using T = std::remove_cvref_t<decltype(*value)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return *value;
        } else if constexpr (std::is_same_v<T, bool>) {
          return *value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(*value);
        } else {
          return "";
        }
      },
      flag.Value());
}

// "extractors versions get": the command's words below the root.
std::string commandWords(const cmdtree::Command& command) {
  std::string path = command.CommandPath();
  std::string root = command.Root().Name();
  if (path.starts_with(root + " ")) return path.substr(root.size() + 1);
  return path;
}

}  // namespace

OutputContract OutputContract::When(std::string flag, std::string value, Printed what) const {
  OutputContract contract = *this;
  contract.Otherwise.push_back({std::move(flag), std::move(value), what});
  return contract;
}

OutputContract OutputContract::IdentifiedBy(std::string filter) const {
  OutputContract contract = *this;
  contract.IDs = std::move(filter);
  return contract;
}

OutputContract OutputContract::WithoutID() const {
  OutputContract contract = *this;
  contract.HasID = false;
  return contract;
}

OutputContract printsRecord() { return contractOf(Printed::Record); }
OutputContract printsList() { return contractOf(Printed::List); }
OutputContract printsRunView(std::string run_kind) { return contractOf(Printed::RunView, std::move(run_kind)); }
OutputContract printsBatch() { return contractOf(Printed::Batch); }
OutputContract printsStream() { return contractOf(Printed::Stream); }
OutputContract printsNothing() { return contractOf(Printed::Nothing); }

ResolvedContract resolveContract(const cmdtree::Command& command, const cmdtree::Args& args,
                                 const OutputContract& contract) {
  ResolvedContract resolved{contract.What, commandWords(command)};
  for (const OutputContract::Instead& instead : contract.Otherwise) {
    const cmdtree::Flag* flag = command.LookupFlag(instead.Flag);
    if (flag == nullptr || flagValueText(*flag) != instead.Value) continue;
    resolved.What = instead.What;
    resolved.Shown += " " + output::formatFlagForShell(*flag);
    break;
  }
  if (resolved.What == Printed::RunView) {
    const korvelx::RunKindRow* row = nullptr;
    if (!contract.RunKind.empty()) {
      row = korvelx::FindRunKind(contract.RunKind);
    } else if (!args.empty()) {
      row = korvelx::RunKindOfID(args.front());
    }
    if (row != nullptr) {
      resolved.TableView = row->TableView;
      resolved.MarkdownView = row->MarkdownView;
    } else {
      // No kind, no view to check: the handler reports the ID it cannot place.
      resolved.What = Printed::Unset;
    }
  }
  return resolved;
}

std::string_view printedMode(const OutputContract& contract) {
  switch (contract.What) {
    case Printed::Record: return "json";
    case Printed::List: return "table";
    case Printed::RunView: {
      if (contract.RunKind.empty()) return "pretty";
      const korvelx::RunKindRow* row = korvelx::FindRunKind(contract.RunKind);
      return row != nullptr ? row->View : "";
    }
    case Printed::Batch: return "pretty";
    case Printed::Nothing: return "none";
    case Printed::Stream:
    case Printed::Unset: return "";
  }
  return "";
}

std::string jqWithMarkdownRefusal() { return "--jq cannot be combined with -o markdown"; }

korvel::Result<void> checkOutput(App& app, const cmdtree::Command& command, const cmdtree::Args& args,
                                 const OutputContract& contract) {
  app.CompiledJQ = nullptr;
  ResolvedContract resolved = resolveContract(command, args, contract);
  // What a stream or nothing prints neither --output nor --jq touches, so
  // neither is looked at: KORVEL_OUTPUT=bogus must not stop `korvel config`,
  // the command that shows where settings come from.
  if (resolved.What == Printed::Stream || resolved.What == Printed::Nothing) return {};
  // A refusal of the mode says where a mode the command line does not show came from.
  auto refuse = [&app](korvel::Error refusal) {
    if (!app.FormatFromEnv) return korvel::Fail(std::move(refusal));
    return korvel::Fail(korvel::Error::Prefix("KORVEL_OUTPUT=" + output::shellQuote(app.Format), refusal));
  };
  std::optional<output::Format> format;
  if (!app.Format.empty()) {
    auto parsed = output::ParseFormat(app.Format);
    if (!parsed) return refuse(parsed.error());
    format = *parsed;
  }
  bool shaped =
      resolved.What == Printed::Record || resolved.What == Printed::RunView || resolved.What == Printed::Batch;
  if (shaped && format && (*format == output::Format::Table || *format == output::Format::Markdown)) {
    bool has_view = *format == output::Format::Table ? resolved.TableView : resolved.MarkdownView;
    if (!has_view) {
      std::string also = resolved.TableView ? " (or table)" : resolved.MarkdownView ? " (or markdown)" : "";
      return refuse(korvel::Error(fmt::format("{} has no {} view; use --output json, yaml, raw or id{}", resolved.Shown,
                                              output::FormatName(*format), also)));
    }
  }
  if (app.JQ.empty()) {
    // An answer without an "id" member would fail --output id only after the
    // request made what it answers.
    if (format == output::Format::ID && (resolved.What == Printed::Record || resolved.What == Printed::Batch)) {
      if (!contract.HasID) {
        return refuse(korvel::Error(fmt::format(
            "{} prints no ID; use --output json, yaml or raw, or --jq to pick what to print", resolved.Shown)));
      }
      if (!contract.IDs.empty()) {
        KORVEL_TRY(app.CompiledJQ, output::JQFilter::Compile(contract.IDs));
      }
    }
    return {};
  }
  // A view in markdown is no JSON a filter could run on. A list prints its
  // table and markdown rows past the filter.
  if (shaped && format == output::Format::Markdown) {
    return refuse(korvel::Error(jqWithMarkdownRefusal()));
  }
  KORVEL_TRY(app.CompiledJQ, output::JQFilter::Compile(app.JQ));
  return {};
}

}  // namespace cli
