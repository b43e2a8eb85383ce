// Completion: the entry the scripts call, and the scripts loaded in real shells.

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/run_korvel.hpp"
#include "tests/support/tmux_session.hpp"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;

// Runs the korvel binary as a child process and compares its completions with exact text. The
// `__complete` entry is first called directly with lists of words; then the scripts printed by
// `korvel completion` are loaded into bash, zsh and fish to check what those shells make of its
// answers. The direct calls and most shell tests go through Run, and Shell is Run with a different
// program. The tests that look at zsh's drawn list need a terminal, so they start a tmux session
// and build its environment themselves.
class CompletionTest : public ::testing::Test {
 protected:
  // The directory of the binary under test comes first in PATH, because the loaded scripts call
  // `korvel` by name and would otherwise find an installed copy or none. This replaces a PATH the
  // caller put in options.env.
  RunResult Run(RunOptions options) {
    options.env["PATH"] = std::filesystem::path(testsupport::KorvelPath()).parent_path().string() + ":/usr/bin:/bin";
    return testsupport::Run(options, home_.path());
  }
  // The shell is started by its full path, so it must be installed in /usr/bin.
  RunResult Shell(const std::string& shell, std::vector<std::string> args) {
    return Run({.args = std::move(args), .program = "/usr/bin/" + shell});
  }
  // GoogleTest builds a new fixture for each test, so a configuration or init file written here by
  // one test is not seen by the next.
  TempDir home_;
};

// Each answer is one candidate per line, with a tab and a description where there is one, and then
// a closing line with a number. In these cases ":1" goes with answers that must not fall back to
// file names and ":0" with places where a file may be given.
TEST_F(CompletionTest, EntryOffersWordsFlagsAndFixedValues) {
  struct Case {
    // The arguments after `korvel`, the last being the word under completion. An empty last word
    // means the cursor follows a blank: {"--region", ""} gets both regions, while {"--output",
    // "t"} is narrowed to table.
    std::vector<std::string> words;
    std::string out;
  };
  // Order counts, since the whole text is compared: "PRO" gives PROCESSING before PROCESSED, which
  // is not alphabetical. A value joined to its flag comes back as the whole word, so "--output=y"
  // yields "--output=yaml", not "yaml".
  const Case cases[] = {
      {{"co"},
       "config\tShow the effective configuration and where each value came from\n"
       "completion\tGenerate the autocompletion script for the specified shell\n:1\n"},
      {{"l"}, "lifecycle\tRun lifecycle: sync vs async, polling, exit codes, watching\n:1\n"},
      {{"completion", ""},
       "bash\tGenerate the autocompletion script for bash\nzsh\tGenerate the autocompletion script for zsh\n"
       "fish\tGenerate the autocompletion script for fish\n:1\n"},
      {{"--reg"}, "--region\tRegion: us|eu (or KORVEL_REGION; ignored if KORVEL_BASE_URL is set)\n:1\n"},
      {{"config", "--h"},
       "--help\thelp for config\n--http-timeout\tPer-HTTP-request timeout, e.g. 60s or 2m (or KORVEL_HTTP_TIMEOUT). "
       "Distinct from per-command --timeout (overall wait). Defaults to 60s; 0 leaves the client default in place; "
       "uploads bypass this and use an untimed client.\n:1\n"},
      {{"config", "-o", ""}, "json\nyaml\nraw\nid\ntable\nmarkdown\n:1\n"},
      {{"--output", "t"}, "table\n:1\n"},
      {{"--output=y"}, "--output=yaml\n:1\n"},
      {{"--region", ""}, "us\neu\n:1\n"},
      {{"--workspace", ""}, ":0\n"},
      // Flags with fixed values offer them (and so no file names), as -o and --region do.
      {{"runs", "list", "--type", ""}, "extract\nparse\nclassify\nsplit\nworkflow\n:1\n"},
      {{"runs", "list", "--status", "PRO"}, "PROCESSING\nPROCESSED\n:1\n"},
      {{"runs", "list", "--status", ""},
       "PENDING\nPROCESSING\nCANCELLING\nPROCESSED\nFAILED\nCANCELLED\nREJECTED\nNEEDS_REVIEW\n:1\n"},
      {{"runs", "list", "--sort", ""}, "asc\ndesc\n:1\n"},
      {{"runs", "list", "--sort-by", ""}, "createdAt\nupdatedAt\n:1\n"},
      {{"files", "list", "--sort=d"}, "--sort=desc\n:1\n"},
      {{"extractors", "versions", "create", "ex_1", "--release-type", ""}, "major\nminor\n:1\n"},
      {{"splitters", "versions", "create", "--release-type", "mi"}, "minor\n:1\n"},
      {{"parse", "a.pdf", "--chunk-strategy", ""}, "page\ndocument\nsection\nnone\n:1\n"},
      {{"parse", "batch", "--target", ""}, "spatial\nmarkdown\n:1\n"},
      {{"parse", "--target", "m"}, "markdown\n:1\n"},
      {{"parse", "batch", "--engine", ""}, "parse_light\nparse_performance\n:1\n"},
      {{"parse", "batch", "--chunk-strategy", "s"}, "section\n:1\n"},
      {{"runs", "get", "pr_1", "--response-type", ""}, "json\nurl\n:1\n"},
      {{"webhooks", "endpoints", "list", "--status", ""}, "enabled\ndisabled\n:1\n"},
      {{"webhooks", "endpoints", "update", "we_1", "--payload-format", ""}, "json\nurl\n:1\n"},
      {{"webhooks", "subscriptions", "create", "--resource-type", ""},
       "extractor\nclassifier\nsplitter\nworkflow\n:1\n"},
      // A value none of them starts with is offered nothing, file names included.
      {{"runs", "list", "--type", "edit"}, ":1\n"},
      // A flag of free text may be given a file.
      {{"runs", "list", "--using", ""}, ":0\n"},
      {{"-o", "json", "con"}, "config\tShow the effective configuration and where each value came from\n:1\n"},
      {{"help", "o"}, "output\tOutput formats, --jq, color, pagination, per-command defaults\n:1\n"},
      {{"config", ""}, ":0\n"},
      {{"zzz"}, ":1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The words are passed as separate arguments with no shell between, so an empty last word
    // arrives as an empty argument.
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    RunResult result = Run({.args = args});
    // Having nothing to offer is no error: "zzz" must also end with status 0 and print nothing to
    // standard error.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CompletionTest, EntryNeverReadsSettings) {
  // A broken configuration file and settings variables change nothing.
  testsupport::WriteFile(home_.path() + "/.config/korvel/config.json", "{not json");
  RunResult result = Run({.args = {"__complete", "ver"}, .env = {{"KORVEL_OUTPUT", "yaml"}}});
  EXPECT_EQ(result.out, "version\tPrint the CLI version, commit, and build platform\n:1\n");
}

// Sets the COMP_ variables that bash would fill in on Tab and calls the completion function
// directly, so no terminal is needed.
TEST_F(CompletionTest, BashScriptLoadsAndCompletes) {
  // Exit status 3 means the script failed to load and 4 that it registered nothing for korvel.
  // `complete -p` also prints the registration, which is why each expected output starts with that
  // line.
  const std::string load = "source <(korvel completion bash) || exit 3; complete -p korvel || exit 4; ";
  // `line` is pasted between single quotes and so must not contain one. `words` is pasted bare
  // into the array, so '' in it makes an empty element. `cword` counts from 0, with korvel itself
  // at 0, and the cursor is put at the end of the line.
  auto complete = [&](const std::string& line, const std::string& words, int cword) {
    return Shell("bash", {"--norc", "--noprofile", "-c",
                          load + "COMP_LINE='" + line + "'; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(" + words +
                              "); COMP_CWORD=" + std::to_string(cword) +
                              "; _korvel_complete; printf '[%s]\\n' \"${COMPREPLY[@]}\""});
  };
  RunResult words = complete("korvel con", "korvel con", 1);
  EXPECT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(words.out, "complete -o default -F _korvel_complete korvel\n[config]\n");
  // Bash breaks words at "=", so `--output=ya` arrives as `--output`, `=` and `ya`, with `ya` at
  // index 4. Only that last piece is replaced, so the reply must be `yaml` without the flag.
  RunResult values = complete("korvel config --output=ya", "korvel config --output = ya", 4);
  EXPECT_EQ(values.out, "complete -o default -F _korvel_complete korvel\n[yaml]\n");
  // With the cursor right after "=", the current word is the "=" itself. The candidates have to
  // carry it, as in `=us`, or the replacement would drop it from the line.
  RunResult after_equals = complete("korvel --region=", "korvel --region =", 2);
  EXPECT_EQ(after_equals.out, "complete -o default -F _korvel_complete korvel\n[=us]\n[=eu]\n");
  RunResult flags = complete("korvel version --he", "korvel version --he", 2);
  EXPECT_EQ(flags.out, "complete -o default -F _korvel_complete korvel\n[--help]\n");
  RunResult next_word = complete("korvel completion ", "korvel completion ''", 2);
  EXPECT_EQ(next_word.out, "complete -o default -F _korvel_complete korvel\n[bash]\n[zsh]\n[fish]\n");
  // Flags with fixed values complete to them, not to the folder's files.
  RunResult kinds = complete("korvel runs list --type ", "korvel runs list --type ''", 4);
  EXPECT_EQ(kinds.out,
            "complete -o default -F _korvel_complete korvel\n[extract]\n[parse]\n[classify]\n[split]\n"
            "[workflow]\n");
  // The id `ex_1` takes index 4 and the flag index 5, so the value being completed is at 6.
  RunResult release = complete("korvel extractors versions create ex_1 --release-type m",
                               "korvel extractors versions create ex_1 --release-type m", 6);
  EXPECT_EQ(release.out, "complete -o default -F _korvel_complete korvel\n[major]\n[minor]\n");
  RunResult strategy = complete("korvel parse --chunk-strategy=s", "korvel parse --chunk-strategy = s", 4);
  EXPECT_EQ(strategy.out, "complete -o default -F _korvel_complete korvel\n[section]\n");
}

TEST_F(CompletionTest, ZshScriptLoadsAndRegistersItsFunction) {
  // compinit has to run before the script is sourced, as it sets up the `_comps` table that the
  // registration is read from. `-u` keeps it from asking about directory permissions and `-D` from
  // writing a dump file.
  RunResult result = Shell("zsh", {"-f", "-c",
                                   "autoload -U compinit && compinit -u -D && source <(korvel completion zsh) && "
                                   "print -r -- ${_comps[korvel]} && whence -w _korvel"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The first line shows that the command is mapped to `_korvel`, the second that a function of
  // that name is really defined.
  EXPECT_EQ(result.out, "_korvel\n_korvel: function\n");
  EXPECT_EQ(result.err, "");
}

// Values without a description are listed as they are: a ":" with nothing
// after it would make zsh show a stray "--" among them.
TEST_F(CompletionTest, ZshListsFlagValuesWithoutAStrayDashDash) {
  // The prompt is set last, so "ready>" on the screen means that compinit and the script have
  // already been run.
  testsupport::WriteFile(home_.path() + "/init.zsh",
                         "autoload -U compinit && compinit -u -D\nsource <(korvel completion zsh)\nPS1='ready> '\n");
  std::string path = std::filesystem::path(testsupport::KorvelPath()).parent_path().string() + ":/usr/bin:/bin";
  // `env -i` keeps the surrounding environment away from zsh; TERM is handed on because zsh needs
  // it to draw its list.
  testsupport::TmuxSession window("env -i PATH=" + testsupport::ShellQuote(path) +
                                      " HOME=" + testsupport::ShellQuote(home_.path()) + " TERM=\"$TERM\" zsh -f -i",
                                  100, 20);
  window.Type("source " + home_.path() + "/init.zsh");
  window.Keys({"Enter"});
  ASSERT_TRUE(window.WaitForText("ready>")) << window.Pane();
  window.Type("korvel -o ");
  window.Keys({"Tab"});
  // The list is drawn some time after Tab. "markdown" is not part of what was typed, so its
  // appearance shows that the list has arrived.
  std::string pane =
      window.WaitForPane([](const std::string& text) { return text.find("markdown") != std::string::npos; });
  ASSERT_NE(pane.find("markdown"), std::string::npos) << pane;
  std::string listed = pane.substr(pane.find("korvel -o"));
  for (const char* value : {"id", "json", "markdown", "raw", "table", "yaml"}) {
    EXPECT_NE(listed.find(value), std::string::npos) << value << "\n" << pane;
  }
  // The text searched starts at `korvel -o`, which has a single dash, so a "--" found here can
  // only come from the list.
  EXPECT_EQ(listed.find("--"), std::string::npos) << pane;
}

// Flags with fixed values list them where they used to list the folder's files.
TEST_F(CompletionTest, ZshListsTheFixedValuesOfAFlagInsteadOfFiles) {
  struct Case {
    // Must end in exactly one blank: it starts the empty word to complete, and one character is
    // cut off below to match the pane.
    std::string line;
    // Looked up one by one, so their order here need not be that of the list.
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"korvel runs list --type ", {"extract", "parse", "classify", "split", "workflow"}},
      {"korvel parse batch --target ", {"markdown", "spatial"}},
      {"korvel runs list --sort-by ", {"createdAt", "updatedAt"}},
  };
  TempDir folder;
  // A file for zsh to offer if it fell back to file names; the session starts in this folder.
  testsupport::WriteFile(folder.path() + "/zzfile.pdf", "%PDF");
  testsupport::WriteFile(home_.path() + "/init.zsh",
                         "autoload -U compinit && compinit -u -D\nsource <(korvel completion zsh)\nPS1='ready> '\n");
  std::string path = std::filesystem::path(testsupport::KorvelPath()).parent_path().string() + ":/usr/bin:/bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new session for each case, so that the list of the previous one is not on the screen.
    testsupport::TmuxSession window("cd " + testsupport::ShellQuote(folder.path()) +
                                        " && env -i PATH=" + testsupport::ShellQuote(path) +
                                        " HOME=" + testsupport::ShellQuote(home_.path()) + " TERM=\"$TERM\" zsh -f -i",
                                    120, 20);
    window.Type("source " + home_.path() + "/init.zsh");
    window.Keys({"Enter"});
    ASSERT_TRUE(window.WaitForText("ready>")) << window.Pane();
    window.Type(c.line);
    window.Keys({"Tab"});
    // The pane drops the line's trailing blank.
    const std::string typed = c.line.substr(0, c.line.size() - 1);
    // Searches only after the last place where the typed line appears, so earlier screen text does
    // not count. It stays false until every value is drawn, which lets it serve as the condition
    // to wait for.
    auto listed = [&](const std::string& pane) {
      std::size_t at = pane.rfind(typed);
      if (at == std::string::npos) return false;
      for (const std::string& value : c.values) {
        if (pane.find(value, at + typed.size()) == std::string::npos) return false;
      }
      return true;
    };
    std::string pane = window.WaitForPane(listed);
    ASSERT_TRUE(listed(pane)) << pane;
    // This means something only after the assertion above: on a pane without the list, the file
    // name would be missing too.
    EXPECT_EQ(pane.find("zzfile"), std::string::npos) << pane;
  }
}

// `complete -C` prints the candidates for a given command line, so fish needs no terminal. The
// "==" lines keep the answers apart.
TEST_F(CompletionTest, FishScriptLoadsAndCompletes) {
  RunResult result = Shell("fish", {"--no-config", "-c",
                                    "korvel completion fish | source; complete -C'korvel con'; echo ==; "
                                    "complete -C'korvel --output '; echo ==; complete -C'korvel help l'"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "config\tShow the effective configuration and where each value came from\n==\n"
            // fish sorts what it is given.
            "id\njson\nmarkdown\nraw\ntable\nyaml\n==\n"
            "lifecycle\tRun lifecycle: sync vs async, polling, exit codes, watching\n");
  // Flags with fixed values complete to them, in a folder that holds a file.
  TempDir folder;
  testsupport::WriteFile(folder.path() + "/zzfile.pdf", "%PDF");
  // Calls Run itself because Shell has no way to set the working directory.
  RunResult values = Run({.args = {"--no-config", "-c",
                                   "korvel completion fish | source; complete -C'korvel runs list --type '; echo ==; "
                                   "complete -C'korvel extractors versions create ex_1 --release-type '; echo ==; "
                                   "complete -C'korvel runs list --status P'"},
                          .program = "/usr/bin/fish",
                          .cwd = folder.path()});
  EXPECT_EQ(values.status, 0) << values.err;
  // The exact comparison also proves that zzfile.pdf is not offered. fish's sorting puts PROCESSED
  // before PROCESSING, the reverse of the entry's own order.
  EXPECT_EQ(values.out,
            "classify\nextract\nparse\nsplit\nworkflow\n==\nmajor\nminor\n==\nPENDING\nPROCESSED\nPROCESSING\n");
}

}  // namespace
