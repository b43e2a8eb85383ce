// The one table of run kinds: each row's prefix, kind and what the kind has,
// and the lookups that every command taking a run ID goes through.

#include "internal/korvelx/run_kinds.hpp"

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "internal/korvelx/run_calls.hpp"
#include "internal/korvelx/runs.hpp"
#include "sdk/runs.hpp"

namespace korvelx {
namespace {

TEST(RunKindTableTest, SixKindsInPrefixOrderWithWhatEachHas) {
  // A plain copy of a table row, with owned strings, so that the expected and actual rows can be
  // compared field by field.
  struct Row {
    std::string kind, prefix;
    bool cancellable, listable;
    std::string view;
    bool table, markdown, files;
  };
  const std::vector<Row> want = {
      {"extract", "exr_", true, true, "json", false, false, false},
      {"parse", "pr_", false, true, "markdown", false, true, false},
      {"classify", "clr_", true, true, "pretty", false, false, false},
      {"split", "splr_", true, true, "table", true, false, true},
      {"workflow", "workflow_run_", true, true, "pretty", false, false, true},
      {"edit", "edr_", false, false, "pretty", false, false, true},
  };
  std::vector<Row> got;
  for (const RunKindRow& row : RunKindRows()) {
    // Filled by position, so the order must match the fields of Row. Two swapped bools would still
    // compile.
    got.push_back({std::string(row.Kind), std::string(row.Prefix), row.Cancellable, row.Listable, std::string(row.View),
                   row.TableView, row.MarkdownView, row.FileArtifacts});
  }
  // Fatal on a mismatch, because the loop below indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].kind);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].prefix, want[i].prefix);
    EXPECT_EQ(got[i].cancellable, want[i].cancellable);
    EXPECT_EQ(got[i].listable, want[i].listable);
    EXPECT_EQ(got[i].view, want[i].view);
    EXPECT_EQ(got[i].table, want[i].table);
    EXPECT_EQ(got[i].markdown, want[i].markdown);
    EXPECT_EQ(got[i].files, want[i].files);
  }
}

TEST(RunKindTableTest, TheKindOfAnIDAndTheRowOfAKind) {
  struct Case {
    std::string id;
    std::string kind;  // empty: none
  };
  // The prefix alone is enough ("exr_"), but it must match exactly from the first character: upper
  // case, a leading space, "ex_" and "workflow_" without "run_" all find nothing.
  const Case cases[] = {
      {"exr_1", "extract"},  {"exr_", "extract"}, {"pr_", "parse"},
      {"clr_x", "classify"}, {"splr_9", "split"}, {"workflow_run_x", "workflow"},
      {"edr_1", "edit"},     {"EXR_1", ""},       {"workflow_x", ""},
      {"bpr_1", ""},         {"file_1", ""},      {"", ""},
      {"ex_1", ""},          {" exr_1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(RunKindFromID(c.id).value_or(""), c.kind);
    const RunKindRow* row = RunKindOfID(c.id);
    EXPECT_EQ(row == nullptr ? "" : std::string(row->Kind), c.kind);
    if (!c.kind.empty()) {
      ASSERT_NE(FindRunKind(c.kind), nullptr);
      // Compares pointers: the lookup by ID and the lookup by kind must lead to the same row of
      // the table, not to equal copies.
      EXPECT_EQ(FindRunKind(c.kind), row);
    }
  }
  EXPECT_EQ(FindRunKind("Extract"), nullptr);
  EXPECT_EQ(FindRunKind(""), nullptr);
}

TEST(RunKindTableTest, CancelRulesFollowFromTheRows) {
  // An empty second string means that cancelling is allowed. The refusals come in two forms: a
  // known kind whose row is not cancellable, and a prefix that belongs to no kind.
  const std::pair<std::string, std::string> cases[] = {
      {"exr_1", ""},
      {"clr_1", ""},
      {"splr_1", ""},
      {"workflow_run_1", ""},
      {"pr_1", "parse runs cannot be cancelled"},
      {"edr_1", "edit runs cannot be cancelled"},
      {"abc", "unknown run id prefix"},
      {"workflow_1", "unknown run id prefix"},
  };
  for (const auto& [id, refusal] : cases) {
    SCOPED_TRACE(id);
    auto checked = CanCancel(id);
    if (refusal.empty()) {
      EXPECT_TRUE(checked);
    } else {
      // Fatal, since the next line reads the error, which exists only on a refusal.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().Message(), refusal);
    }
  }
}

TEST(RunKindTableTest, AVisitReachesTheRowOfItsKindAndNoneForAnUnknownOne) {
  for (const RunKindRow& row : RunKindRows()) {
    std::string visited;
    // The visitor receives a value of the kind's own type, so the body can use its static members
    // and types at compile time although the kind was chosen by a run-time string.
    bool found = VisitRunKind(row.Kind, [&]<class Kind>(Kind) {
      visited = std::string(Kind::Prefix);
      // The typed row agrees with the plain one.
      EXPECT_EQ(Cancellable<Kind>, row.Cancellable);
      EXPECT_EQ(Listable<Kind>, row.Listable);
    });
    EXPECT_TRUE(found) << row.Kind;
    // Also catches a visitor that was never called, since visited would still be empty.
    EXPECT_EQ(visited, row.Prefix);
  }
  int visits = 0;
  // The generic lambda must compile for the kinds in the table, yet for an unknown name it is not
  // called and the visit returns false.
  EXPECT_FALSE(VisitRunKind("batch", [&](auto) { ++visits; }));
  EXPECT_EQ(visits, 0);
  // Each kind's records are its own.
  static_assert(std::is_same_v<ExtractRunKind::Run, korvel::ExtractRun>);
  // A void request type stands for an operation the kind lacks. This agrees with the table, where
  // edit is not listable and parse is not cancellable.
  static_assert(std::is_same_v<EditRunKind::ListRequest, void>);
  static_assert(std::is_same_v<ParseRunKind::CancelRequest, void>);
}

}  // namespace
}  // namespace korvelx
