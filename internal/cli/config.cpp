// `korvel config`: the effective settings and where each came from. The
// output is for people and ignores --output.

#include "internal/cli/config.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <ostream>

#include <fmt/format.h>

#include "internal/cli/palette.hpp"
#include "internal/cli/settings.hpp"
#include "internal/config/config.hpp"
#include "internal/korvelx/regions.hpp"
#include "sdk/core/http.hpp"

namespace cli {
namespace {

// One output line, collected first and printed later, because the padding depends on the longest
// label. An empty note prints no parentheses.
struct Row {
  std::string label;
  std::string value;
  std::string note;
};

// Empty because the command has no flags of its own; the settings it reports come from the App.
struct ConfigOptions {};

// Shows problems as rows, not as errors: a missing key or an unreadable configuration file still
// ends in success, so the command can be used to diagnose them.
korvel::Result<void> runConfig(const korvel::Context&, App& app, const ConfigOptions&) {
  Getenv getenv = [&app](const std::string& name) { return app.Getenv(name); };
  // Uses the same resolver and loader as clientOptionsFromApp, so the rows show what a client
  // would be built from. Change both calls together.
  resolvedSettings settings =
      resolveSettings(app.Env, app.Region, app.Workspace, getenv, [&app] { return config::Load(app.LookupEnv); });
  auto [debug_on, debug_label] = resolveDebug(app.Debug, getenv);
  HTTPTimeoutSetting timeout = resolveHTTPTimeout(app.HTTPTimeout, app.Getenv("KORVEL_HTTP_TIMEOUT"));

  std::vector<Row> rows;
  rows.push_back({"Auth method", settings.APIKey.empty() ? "(none)" : "API key", ""});
  rows.push_back({"API key", maskKey(settings.APIKey), settings.APIKeySource});
  // The "us" fallback is written out here and again for the base URL below; both must name the
  // same region.
  rows.push_back({"Region", settings.Region.empty() ? "us" : settings.Region,
                  settings.RegionSource.empty() ? "default" : settings.RegionSource});
  if (!settings.BaseURL.empty()) {
    // A base URL can carry credentials, hence the redaction.
    rows.push_back({"Base URL", korvel::core::RedactedURL(settings.BaseURL), settings.BaseURLSource});
  } else {
    // A region without a known base URL gives an empty value and no note, not an error.
    auto url = korvelx::RegionBaseURL(settings.Region.empty() ? "us" : settings.Region);
    rows.push_back({"Base URL", url.value_or(""), url ? "derived from region" : ""});
  }
  rows.push_back(
      {"Workspace", settings.Workspace.empty() ? "(not set)" : settings.Workspace, settings.WorkspaceSource});
  rows.push_back(
      {"API version", settings.APIVersion.empty() ? "(default)" : settings.APIVersion, settings.APIVersionSource});
  rows.push_back({"Debug", debug_on ? "on" : "off", debug_label});
  // A set zero means no limit, which clientOptionsFromApp passes on as -1.
  if (timeout.set) {
    rows.push_back({"HTTP timeout",
                    timeout.value == cmdtree::Duration::zero() ? "disabled" : cmdtree::FormatDuration(timeout.value),
                    timeout.label});
  } else {
    rows.push_back({"HTTP timeout", "default", ""});
  }
  if (auto path = config::Path(app.LookupEnv)) {
    std::string note;
    // The struct keyword is required: the function stat hides the type of the same name.
    struct stat info {};
    // The load error comes first, because a file that exists but failed to load would pass the
    // stat check and read as loaded.
    if (settings.ConfigErr) {
      note = "found, but could not be read: " + settings.ConfigErr->Message();
    } else if (stat(path->c_str(), &info) != 0) {
      note = "not created yet";
    } else {
      note = "loaded";
    }
    rows.push_back({"Config file", *path, note});
  }

  // The longest label, "HTTP timeout", has 12 bytes, so "Region" is padded with 6 spaces and the
  // values start after 14 columns.
  std::size_t width = 0;
  for (const Row& row : rows) width = std::max(width, row.label.size());
  palette colors = paletteFor(app.IO);
  std::ostream& out = *app.IO.Out;
  for (const Row& row : rows) {
    // Values and notes may come from the file or the environment.
    std::string value = app.IO.IsStdoutTTY() ? iostreams::SanitizeForTerminal(row.value) : row.value;
    // The inner braces take width, the argument after the label, as the field width.
    std::string line = fmt::format("{:<{}}  {}", row.label, width, value);
    if (!row.note.empty()) {
      // Cleaned before Dim adds its styling, since cleaning afterwards could strip that styling
      // too.
      std::string note = app.IO.IsStdoutTTY() ? iostreams::SanitizeForTerminal(row.note) : row.note;
      line += "  " + colors.Dim("(" + note + ")");
    }
    out << line << "\n";
  }
  return {};
}

}  // namespace

// The nine bytes "abcdefghi" give "abcd…", while eight bytes give eight dots, because four visible
// bytes would be half of such a key. Lengths count bytes, not characters.
std::string maskKey(const std::string& key) {
  if (key.empty()) return "(not set)";
  if (key.size() > 8) return key.substr(0, 4) + "\u2026";
  std::string dots;
  for (std::size_t i = 0; i < key.size(); ++i) dots += "\u2022";
  return dots;
}

CommandDoc newConfigDoc(App& app) {
  auto options = std::make_shared<ConfigOptions>();
  CommandDoc doc;
  doc.Use = "config";
  doc.Summary = "Show the effective configuration and where each value came from";
  doc.Triggers = {"show the resolved korvel cli configuration", "check which api key region or workspace is in effect",
                  "see where my korvel credentials are loaded from", "debug why the cli uses the wrong key or region"};
  doc.WhenToUse = dedent(R"(
      Use to see the configuration the CLI will actually use and the source of
      each value (command flag, environment variable, config file, or default).
      Helpful when a command authenticates as the wrong account or talks to the
      wrong region: it reveals when an environment variable is shadowing what
      'korvel setup' saved. This command only reports configuration; run
      'korvel setup' to create or change it.
  )");
  doc.Details = dedent(R"(
      Prints the effective auth method, API key (masked), region, base URL,
      and workspace, each annotated with where it was resolved from. Precedence
      is flag > environment variable > config file > default, so a value shown
      as coming from an environment variable overrides what 'korvel setup'
      saved to the config file.

      The output is plain text meant for humans; it is deliberately not
      machine-readable and ignores -o/--output. The API key is always masked —
      there is no flag to reveal it in full.
  )");
  doc.Examples = {{"Show effective configuration", "korvel config", ""},
                  {"Inspect a labeled environment", "korvel config --env staging", ""}};
  doc.Gotchas = {
      "This reads configuration only; it never writes. Use 'korvel setup' to change saved values.",
      "A value sourced from an environment variable overrides the config file even after 'korvel setup'; this "
      "command shows when that happens.",
      "The API key is always masked and -o/--output is ignored \u2014 the output is for humans, not scripts."};
  doc.SeeAlso = {"setup", "auth"};
  doc.Output = {"pretty", "pretty"};
  doc.Prints = printsStream();
  doc.Args = cmdtree::NoArgs();
  // The command runs after this function has returned: options is captured as a shared pointer and
  // lives on, while app is held by reference and must outlive the command.
  doc.RunE = [&app, options](cmdtree::Command& command, const cmdtree::Args&) {
    return runConfig(command.Context(), app, *options);
  };
  return doc;
}

}  // namespace cli
