// The engine on a small tree of its own: syntax forms, kinds, errors, help.

#include "internal/cmdtree/command.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace cmdtree {
namespace {

// Builds a small command tree with nested commands, flags and recording handlers, then runs
// argument lists through it and checks parsed values, error messages and help text. Flags write
// through pointers into one options struct, while the handlers note their name and positional
// arguments in the tree. Tests adjust the tree after construction but before Execute, for example
// to add a group, a version or another handler. Parsed values and the record of the last run stay
// in the tree, so separate argument lists mostly get a tree of their own.
struct Options {
  std::string output;
  bool verbose = false;
  std::string name;
  bool all = false;
  bool force = false;
  std::int64_t limit = 0;
  Duration timeout{};
  std::vector<std::string> tags;
};

// A Tree must stay where it was built: the flags point into options, the root points to out, and
// the handlers capture this. Members are destroyed in reverse order, so root goes before the
// options and the stream it refers to.
struct Tree {
  Options options;
  std::ostringstream out;
  std::unique_ptr<Command> root = std::make_unique<Command>();
  std::string ran;
  Args ran_args;

  Tree() {
    root->Use = "tool";
    root->Short = "A tool for testing the engine";
    root->SetOut(&out);
    root->PersistentFlags().String(&options.output, "output", 'o', "", "Output format");
    root->PersistentFlags().Bool(&options.verbose, "verbose", 'V', false, "Say more");

    // This command gets no RunE, which makes it a group: running it, even with an unknown word
    // after it, prints its help and succeeds.
    auto runs = std::make_unique<Command>();
    runs->Use = "runs";
    runs->Short = "Work with runs";
    runs->Aliases = {"r"};
    runs->CheckArgs = NoArgs();
    auto get = std::make_unique<Command>();
    get->Use = "get <id>";
    get->Short = "Get one run";
    get->CheckArgs = ExactArgs(1);
    get->Flags().String(&options.name, "name", 'n', "", "A name");
    get->Flags().Bool(&options.all, "all", 'a', false, "Everything");
    get->Flags().Bool(&options.force, "force", 'f', false, "Do it");
    // The default of 20 is stored in the target at registration, replacing the struct's 0. That is
    // why the upload cases below expect a limit of 20 although upload has no such flag.
    get->Flags().Int64(&options.limit, "limit", 'l', 20, "Page size");
    get->Flags().Duration(&options.timeout, "timeout", 0, std::chrono::minutes(30), "Overall wait");
    get->Flags().StringArray(&options.tags, "tag", 't', {}, "A tag (repeatable)");
    get->RunE = Record("runs get");
    runs->AddCommand(std::move(get));
    auto list = std::make_unique<Command>();
    list->Use = "list";
    list->Short = "List runs";
    list->CheckArgs = MaximumNArgs(1);
    std::string* required = new std::string;  // owned by the tree below
    // Flags keep a raw pointer to their target, so this string must live as long as the commands.
    // The deleter casts back to the string type because a void pointer cannot be deleted
    // correctly.
    root->Retain(
        std::shared_ptr<const void>(required, [](const void* p) { delete static_cast<const std::string*>(p); }));
    list->Flags().String(required, "status", 0, "", "Status filter").MarkRequired();
    // Shares its target with the --name flag of get. That works because one execution runs only
    // one of the two commands.
    list->Flags().String(&options.name, "batch", 0, "", "Batch").MarkRequired();
    list->RunE = Record("runs list");
    runs->AddCommand(std::move(list));
    root->AddCommand(std::move(runs));

    auto upload = std::make_unique<Command>();
    // No CheckArgs is set here, so any number of positionals is accepted, and a word that is also
    // a command name, as in "upload runs", remains a positional.
    upload->Use = "upload <file>...";
    upload->Short = "Upload files";
    // The tree does not define this group itself; the help test adds it under the same id to get a
    // titled section.
    upload->GroupID = "actions";
    upload->Flags().StringArray(&options.tags, "tag", 't', {}, "A tag (repeatable)");
    upload->RunE = Record("upload");
    root->AddCommand(std::move(upload));
  }

  // The handler copies the name but holds the tree by pointer. It always succeeds, so an empty ran
  // after Execute means that no recording handler was reached.
  RunFunc Record(std::string name) {
    return [this, name](Command&, const Args& args) -> korvel::Result<void> {
      ran = name;
      ran_args = args;
      return {};
    };
  }

  // Always uses the background context; a test that needs another one has to call Execute on the
  // root directly.
  korvel::Result<void> Execute(Args args) { return root->Execute(korvel::Context::Background(), args); }
};

TEST(CommandTest, SyntaxForms) {
  struct Case {
    Args args;
    std::string ran;
    Args positionals;
    std::string output;
    std::string name;
    bool all;
    bool force;
    std::int64_t limit;
    std::vector<std::string> tags;
  };
  // In a cluster of shorthands, a flag that takes a value ends it: -afnbob sets a and f and gives
  // n the rest, "bob", while -afl takes the next argument, 5. A value is taken as it stands, so -n
  // followed by --all stores "--all". Repeating a plain flag keeps the last value, 9 after 7. A
  // repeatable flag collects its values in order and does not split "b,c" at the comma. After "--"
  // everything is positional, and a lone "-" is one anywhere.
  const Case cases[] = {
      {{"runs", "get", "r1"}, "runs get", {"r1"}, "", "", false, false, 20, {}},
      {{"r", "get", "r1"}, "runs get", {"r1"}, "", "", false, false, 20, {}},
      {{"-o", "json", "runs", "get", "r1"}, "runs get", {"r1"}, "json", "", false, false, 20, {}},
      {{"--output=yaml", "runs", "get", "r1"}, "runs get", {"r1"}, "yaml", "", false, false, 20, {}},
      {{"runs", "get", "r1", "--output", "id"}, "runs get", {"r1"}, "id", "", false, false, 20, {}},
      {{"runs", "get", "-ojson", "r1"}, "runs get", {"r1"}, "json", "", false, false, 20, {}},
      {{"runs", "get", "-o=raw", "r1"}, "runs get", {"r1"}, "raw", "", false, false, 20, {}},
      {{"runs", "get", "--name", "x", "r1"}, "runs get", {"r1"}, "", "x", false, false, 20, {}},
      {{"runs", "get", "r1", "-n", "--all"}, "runs get", {"r1"}, "", "--all", false, false, 20, {}},
      {{"runs", "get", "-af", "r1"}, "runs get", {"r1"}, "", "", true, true, 20, {}},
      {{"runs", "get", "-afnbob", "r1"}, "runs get", {"r1"}, "", "bob", true, true, 20, {}},
      {{"runs", "get", "-afl", "5", "r1"}, "runs get", {"r1"}, "", "", true, true, 5, {}},
      {{"runs", "get", "--all=false", "-l=-3", "r1"}, "runs get", {"r1"}, "", "", false, false, -3, {}},
      {{"runs", "get", "--limit", "7", "--limit", "9", "r1"}, "runs get", {"r1"}, "", "", false, false, 9, {}},
      {{"runs", "get", "-t", "a", "r1", "--tag=b,c", "-td"},
       "runs get",
       {"r1"},
       "",
       "",
       false,
       false,
       20,
       {"a", "b,c", "d"}},
      // A repeatable flag takes one value and never the next positional.
      {{"upload", "--tag", "a", "x.pdf", "y.pdf"}, "upload", {"x.pdf", "y.pdf"}, "", "", false, false, 20, {"a"}},
      {{"upload", "-", "--", "-o", "--tag"}, "upload", {"-", "-o", "--tag"}, "", "", false, false, 20, {}},
      {{"upload", "runs"}, "upload", {"runs"}, "", "", false, false, 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A new tree for each case, since values, collected tags and the recorded run would otherwise
    // carry over into the next one.
    Tree tree;
    auto result = tree.Execute(c.args);
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(tree.ran, c.ran);
    EXPECT_EQ(tree.ran_args, c.positionals);
    EXPECT_EQ(tree.options.output, c.output);
    EXPECT_EQ(tree.options.name, c.name);
    EXPECT_EQ(tree.options.all, c.all);
    EXPECT_EQ(tree.options.force, c.force);
    EXPECT_EQ(tree.options.limit, c.limit);
    EXPECT_EQ(tree.options.tags, c.tags);
  }
}

TEST(CommandTest, KindsAndChangedState) {
  Tree tree;
  // Flags of the root are accepted after the subcommand and its positional, here -V. The duration
  // adds up its units: 60 and 30 minutes make 90.
  ASSERT_TRUE(tree.Execute({"runs", "get", "r1", "--timeout", "1h30m", "-V"}));
  EXPECT_EQ(tree.options.timeout, std::chrono::minutes(90));
  EXPECT_TRUE(tree.options.verbose);
  Command& get = *tree.root->FindChild("runs")->FindChild("get");
  // Changed tells a flag that was given from one that merely holds its default, so limit is
  // unchanged although its value is 20. For an inherited flag the state is recorded in the root's
  // own set, where it was declared.
  EXPECT_TRUE(get.Flags().Changed("timeout"));
  EXPECT_FALSE(get.Flags().Changed("limit"));
  EXPECT_TRUE(tree.root->PersistentFlags().Changed("verbose"));
  EXPECT_FALSE(tree.root->PersistentFlags().Changed("output"));

  Tree defaults;
  ASSERT_TRUE(defaults.Execute({"runs", "get", "r1"}));
  EXPECT_EQ(defaults.options.timeout, std::chrono::minutes(30));
}

TEST(CommandTest, Errors) {
  struct Case {
    Args args;
    std::string error;
  };
  // Messages are compared in full. Missing required flags are listed by name, not in order of
  // registration, so batch comes before status. A bad value is reported with both spellings of the
  // flag, whichever was typed. "ten" is a syntax error, while twenty nines form a valid number
  // beyond the int64 maximum of 9223372036854775807. "--limit=" supplies an empty value, which
  // differs from supplying none.
  const Case cases[] = {
      {{"runs", "get"}, "accepts 1 arg(s), received 0"},
      {{"runs", "get", "a", "b"}, "accepts 1 arg(s), received 2"},
      {{"runs", "list", "a", "b", "--status", "x", "--batch", "y"}, "accepts at most 1 arg(s), received 2"},
      {{"runs", "list"}, "required flag(s) \"batch\", \"status\" not set"},
      {{"runs", "list", "--batch", "b"}, "required flag(s) \"status\" not set"},
      {{"runs", "get", "r1", "--x"}, "unknown flag: --x"},
      {{"--x=1", "runs"}, "unknown flag: --x"},
      {{"runs", "get", "r1", "-z"}, "unknown shorthand flag: 'z' in -z"},
      {{"runs", "get", "r1", "-az"}, "unknown shorthand flag: 'z' in -az"},
      {{"runs", "get", "r1", "--name"}, "flag needs an argument: --name"},
      {{"runs", "get", "r1", "-n"}, "flag needs an argument: 'n' in -n"},
      {{"runs", "get", "r1", "--limit", "ten"}, "invalid argument \"ten\" for \"-l, --limit\" flag: invalid syntax"},
      {{"runs", "get", "r1", "--limit", "99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"-l, --limit\" flag: value out of range"},
      {{"runs", "get", "r1", "--limit="}, "invalid argument \"\" for \"-l, --limit\" flag: invalid syntax"},
      {{"runs", "get", "r1", "--timeout", "2"},
       "invalid argument \"2\" for \"--timeout\" flag: missing unit in duration \"2\""},
      {{"runs", "get", "r1", "--all=yes"}, "invalid argument \"yes\" for \"-a, --all\" flag: invalid syntax"},
      {{"runs", "get", "r1", "--=x"}, "bad flag syntax: --=x"},
      // Local flags of a command are not known to its parents or siblings.
      {{"runs", "--name", "x"}, "unknown flag: --name"},
      {{"upload", "--limit", "1"}, "unknown flag: --limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Tree tree;
    auto result = tree.Execute(c.args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Message(), c.error);
    // A failed parse or check must stop before the handler, and the engine returns the error
    // without printing it or any help to the output.
    EXPECT_EQ(tree.ran, "");
    EXPECT_EQ(tree.out.str(), "");
  }
}

TEST(CommandTest, GroupsAndTheRootPrintHelpForMissingOrUnknownWords) {
  for (Args args : std::vector<Args>{{"runs"}, {"runs", "nope"}, {"r", "nope", "--verbose"}, {"runs", "-h"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Tree tree;
    ASSERT_TRUE(tree.Execute(args));
    EXPECT_EQ(tree.ran, "");
    // Only the opening of the page is compared: 14 characters of the short description and two
    // newlines make 16. The root's description below has 29, so 31.
    EXPECT_EQ(tree.out.str().substr(0, 16), "Work with runs\n\n");
  }
  Tree tree;
  ASSERT_TRUE(tree.Execute({"nope"}));
  EXPECT_EQ(tree.out.str().substr(0, 31), "A tool for testing the engine\n\n");
}

TEST(CommandTest, HelpPageLayout) {
  Tree tree;
  // Once a group exists, commands without one move under "Additional Commands". The completion and
  // help entries and the -h flag come from the engine, as the tree does not register them.
  tree.root->AddGroup("actions", "Actions:");
  tree.root->SetHelpFooter([](const Command&) { return std::string("Footer text"); });
  ASSERT_TRUE(tree.Execute({"help"}));
  EXPECT_EQ(tree.out.str(),
            "A tool for testing the engine\n"
            "\n"
            "Usage:\n"
            "  tool [command]\n"
            "\n"
            "Actions:\n"
            "  upload      Upload files\n"
            "\n"
            "Additional Commands:\n"
            "  completion  Generate the autocompletion script for the specified shell\n"
            "  help        Help about any command\n"
            "  runs        Work with runs\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for tool\n"
            "  -o, --output string   Output format\n"
            "  -V, --verbose         Say more\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n"
            "\n"
            "\n"
            "Footer text\n");

  // On a command's own page Long takes the place of Short, and inherited flags get a section of
  // their own. Defaults appear only when they are not empty or false, so limit shows 20 and the 30
  // minutes print as 30m0s. A flag without a shorthand is indented to keep the long names aligned.
  Tree leaf;
  leaf.root->FindChild("runs")->FindChild("get")->Long = "Gets a run.\nIn detail.";
  leaf.root->FindChild("runs")->FindChild("get")->Example = "  tool runs get r1";
  ASSERT_TRUE(leaf.Execute({"help", "runs", "get"}));
  EXPECT_EQ(leaf.out.str(),
            "Gets a run.\n"
            "In detail.\n"
            "\n"
            "Usage:\n"
            "  tool runs get <id> [flags]\n"
            "\n"
            "Examples:\n"
            "  tool runs get r1\n"
            "\n"
            "Flags:\n"
            "  -a, --all                Everything\n"
            "  -f, --force              Do it\n"
            "  -h, --help               help for get\n"
            "  -l, --limit int          Page size (default 20)\n"
            "  -n, --name string        A name\n"
            "  -t, --tag stringArray    A tag (repeatable)\n"
            "      --timeout duration   Overall wait (default 30m0s)\n"
            "\n"
            "Global Flags:\n"
            "  -o, --output string   Output format\n"
            "  -V, --verbose         Say more\n");

  // With no group added the heading is "Available Commands", and the alias line starts with the
  // command's own name.
  Tree aliases;
  ASSERT_TRUE(aliases.Execute({"runs", "--help"}));
  EXPECT_NE(aliases.out.str().find("\n\nAliases:\n  runs, r\n\nAvailable Commands:\n  get         Get one run\n"
                                   "  list        List runs\n"),
            std::string::npos)
      << aliases.out.str();
}

TEST(CommandTest, VersionFlagOnlyOnTheRoot) {
  Tree tree;
  tree.root->Version = "1.2.3";
  ASSERT_TRUE(tree.Execute({"--version"}));
  EXPECT_EQ(tree.out.str(), "tool version 1.2.3\n");
  // Lower-case -v asks for the version, while upper-case -V is the tree's verbose flag, so the
  // case of the letter matters.
  Tree shorthand;
  shorthand.root->Version = "1.2.3";
  ASSERT_TRUE(shorthand.Execute({"-v"}));
  EXPECT_EQ(shorthand.out.str(), "tool version 1.2.3\n");
  Tree child;
  child.root->Version = "1.2.3";
  auto result = child.Execute({"runs", "get", "r1", "--version"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Message(), "unknown flag: --version");
}

TEST(CommandTest, PersistentPreRunRunsBeforeTheHandlerOnly) {
  Tree tree;
  std::vector<std::string> order;
  // The hook is set on the root but receives the command about to run, which is why the entry
  // reads "pre get" and not "pre tool".
  tree.root->PersistentPreRunE = [&order](Command& command, const Args&) -> korvel::Result<void> {
    order.push_back("pre " + command.Name());
    return {};
  };
  ASSERT_TRUE(tree.Execute({"runs", "get", "r1"}));
  EXPECT_EQ(order, std::vector<std::string>{"pre get"});
  // Emptied so that the second check sees only what the group adds. A group without a handler
  // prints help, and the hook must not run for that.
  order.clear();
  ASSERT_TRUE(tree.Execute({"runs"}));
  EXPECT_TRUE(order.empty());
}

TEST(CommandTest, HandlersSeeTheContext) {
  Tree tree;
  auto [context, cancel] = korvel::Context::WithCancel(korvel::Context::Background());
  // Cancelled before Execute, yet the handler still runs: the engine passes the context on and
  // leaves it to the handler to react to the cancellation.
  cancel();
  bool saw_cancelled = false;
  tree.root->FindChild("upload")->RunE = [&saw_cancelled](Command& command, const Args&) -> korvel::Result<void> {
    saw_cancelled = command.Context().Done();
    return {};
  };
  ASSERT_TRUE(tree.root->Execute(context, {"upload", "x"}));
  EXPECT_TRUE(saw_cancelled);
}

}  // namespace
}  // namespace cmdtree
