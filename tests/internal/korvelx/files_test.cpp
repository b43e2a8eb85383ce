// Content types of uploads, the names downloads are written under, and the
// file artifacts of workflow runs.

#include "internal/korvelx/files.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/runs.hpp"
#include "sdk/workflow_runs.hpp"
#include "tests/support/round_trip.hpp"

namespace korvelx {
namespace {

// An empty result means that no type is known. The suffix is taken from the last path component,
// so the dot in dir.pdf/README does not count, and only the last one is looked up: a.tar.gz is
// tried as gz, not as tar.
TEST(GuessContentTypeTest, LooksUpTheLastSuffixIgnoringCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/Invoice.PDF", "application/pdf"},
      {"x.jpeg", "image/jpeg"},
      {"x.TIF", "image/tiff"},
      {"notes.md", "text/plain"},
      {"c:\\dir\\x.csv", "text/csv"},
      {"d.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"a.tar.gz", ""},
      {"README", ""},
      {"dir.pdf/README", ""},
      {"", ""},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(GuessContentType(path), type) << path;
}

TEST(StoredNamesTest, ReduceToOnePlainNameAndStayUnique) {
  // An empty result means that no usable name is left, as for dot names, bare separators and names
  // with control characters. Both slash directions and a drive prefix are cut on any platform. A
  // bidirectional control is replaced rather than refused, one underscore for each three-byte
  // character; the row starting with keep holds code points just outside the two replaced ranges,
  // U+202A to U+202E and U+2066 to U+2069, and must come back unchanged.
  const std::pair<std::string, std::string> names[] = {
      {"../../x.pdf", "x.pdf"},
      {"a\\b\\c.pdf", "c.pdf"},
      {"C:\\x.pdf", "x.pdf"},
      {"D:y", "y"},
      {"dir//", "dir"},
      {"..", ""},
      {".", ""},
      {"/", ""},
      {"", ""},
      {"a\x01.pdf", ""},
      {"tab\there", ""},
      {"ok name.pdf", "ok name.pdf"},
      // Bidirectional controls would show the name reordered.
      {"a\u202etxt.exe", "a_txt.exe"},
      {"\u202a\u202b\u202c\u202d.pdf", "____.pdf"},
      {"x\u2066y\u2067z\u2068w\u2069.txt", "x_y_z_w_.txt"},
      {"keep\u2029\u2065\u206a\u2029", "keep\u2029\u2065\u206a\u2029"},
      {"dir/\u202eevil", "_evil"},
  };
  for (const auto& [stored, safe] : names) EXPECT_EQ(SafeFileName(stored), safe) << stored;

  // uniqueName only reads the set; the caller has to insert the chosen name before asking for the
  // next one, or the same name is handed out twice.
  std::set<std::string> used;
  std::vector<std::string> chosen;
  for (std::string name :
       {"invoice.pdf", "invoice.pdf", "invoice.pdf", "report", "report", "a.b/c", ".bashrc", ".bashrc", ".a.tar"}) {
    // The third invoice.pdf finds both the plain name and invoice-2.pdf taken and so gets 3. The
    // number goes before the extension, but a leading dot starts no extension: .bashrc becomes
    // .bashrc-2, while .a.tar becomes .a-2.tar.
    chosen.push_back(uniqueName(name, used));
    used.insert(chosen.back());
  }
  chosen.push_back(uniqueName(".a.tar", used));
  EXPECT_EQ(chosen, (std::vector<std::string>{"invoice.pdf", "invoice-2.pdf", "invoice-3.pdf", "report", "report-2",
                                              "a.b/c", ".bashrc", ".bashrc-2", ".a.tar", ".a-2.tar"}));
  // The loop has already put this name in, so the insert changes nothing and just makes the
  // precondition visible. The dot belongs to the directory, so the number must go at the end and
  // not into the directory's name.
  used.insert("a.b/c");
  EXPECT_EQ(uniqueName("a.b/c", used), "a.b/c-2");
}

TEST(StoredNamesTest, ANameTooLongForTheFileSystemKeepsItsExtension) {
  const std::string e_acute = "\u00e9";  // two bytes
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += e_acute;
  std::string accents_cut;
  for (int i = 0; i < 125; ++i) accents_cut += e_acute;
  // The limit is 255 bytes, not characters. A four-byte extension leaves 251 for the stem;
  // two-byte accents fill 250 of them, 125 characters, and the odd byte stays unused, for a name
  // of 254 bytes. With .tar.gz only .gz is kept as the extension, so the stem gets 252 bytes and
  // .tar is lost in the cut.
  const std::pair<std::string, std::string> names[] = {
      {std::string(300, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
      {std::string(251, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
      {std::string(300, 'b'), std::string(255, 'b')},
      // Cut between characters, never inside one.
      {accents + ".pdf", accents_cut + ".pdf"},
      // An "extension" that leaves no room for a stem is no extension.
      {"x." + std::string(300, 'e'), "x." + std::string(253, 'e')},
      {"dir/" + std::string(300, 'c') + ".tar.gz", std::string(252, 'c') + ".gz"},
  };
  for (const auto& [stored, safe] : names) {
    // Only the start of the name goes into the trace, as several of these run to 300 bytes and
    // more.
    SCOPED_TRACE(stored.substr(0, 20));
    EXPECT_EQ(SafeFileName(stored), safe);
    EXPECT_LE(SafeFileName(stored).size(), kMaxFileNameBytes);
  }
  // The number of a second download of a name at the limit shortens its stem.
  const std::string at_limit = std::string(251, 'a') + ".pdf";
  // The number takes two bytes, so the stem shrinks from 251 to 249: 249 + 2 + 4 = 255. Appending
  // it without shortening would give 257 bytes.
  EXPECT_EQ(uniqueName(at_limit, {at_limit}), std::string(249, 'a') + "-2.pdf");
  // The limit holds for the last component alone, so the directory in front does not shorten the
  // stem any further.
  EXPECT_EQ(uniqueName("dir/" + at_limit, {"dir/" + at_limit}), "dir/" + std::string(249, 'a') + "-2.pdf");
}

TEST(WorkflowFilesTest, EachStepRunsFilesOnceInFirstSeenOrder) {
  // Every known kind gives its member's files; an unknown kind, a null entry
  // and a step run without files give none; empty IDs and repeats drop out.
  auto run = testsupport::Read<korvel::WorkflowRun>(R"({"object":"workflow_run","stepRuns":[
      {"object":"workflow_step_run","stepType":"PARSE","files":[{"object":"file","id":"file_a","name":"a.pdf"}]},
      null,
      {"object":"workflow_step_run","stepType":"SPLIT","files":[{"object":"file","id":"file_b","name":"b.pdf"},
                                                                {"object":"file","id":"","name":"blank"},
                                                                {"object":"file","id":"file_a","name":"a.pdf"}]},
      {"object":"workflow_step_run","stepType":"NEW_KIND","files":[{"object":"file","id":"file_new","name":"n.pdf"}]},
      {"object":"workflow_step_run","stepType":"EXTERNAL_DATA_VALIDATION",
       "files":[{"object":"file","id":"file_c","name":"c.pdf"}]},
      {"object":"workflow_step_run","stepType":"EXTRACT"}]})");
  // The blank ID and the second file_a of the split step drop out, and file_new is missing because
  // its step kind is unknown.
  EXPECT_EQ(collectWorkflowFiles(run), (std::vector<std::string>{"file_a", "file_b", "file_c"}));
  ASSERT_TRUE(run.GetStepRuns().has_value());
  const auto& steps = *run.GetStepRuns();
  // The null entry keeps its place in the list, so the indexes below match the order of the JSON
  // above. Code that walks the steps must check for null before dereferencing.
  ASSERT_EQ(steps.size(), 6u);
  // Three files, the blank and the repeated one included: stepRunFiles returns the list as it is,
  // and dropping them is left to collectWorkflowFiles.
  EXPECT_EQ(stepRunFiles(*steps[2]).size(), 3u);
  EXPECT_TRUE(stepRunFiles(*steps[3]).empty());
  EXPECT_TRUE(stepRunFiles(*steps[5]).empty());
}

TEST(StepRunInfoTest, ReadsNameTypeAndStatusOfEveryKind) {
  auto run = testsupport::Read<korvel::WorkflowRun>(R"({"object":"workflow_run","stepRuns":[
      {"object":"workflow_step_run","stepType":"EXTRACT","status":"PROCESSED",
       "step":{"object":"workflow_step","id":"s1","name":"fields","type":"EXTRACT"}},
      {"object":"workflow_step_run","stepType":"RULE_VALIDATION","status":"FAILED",
       "step":{"object":"workflow_step","id":"s2","name":"rules"}},
      {"object":"workflow_step_run","stepType":"SPLIT","status":"PROCESSING",
       "step":{"object":"workflow_step","id":"s3","name":"cut","type":""}},
      {"object":"workflow_step_run","stepType":"MERGE_EXTRACT","status":"PENDING"},
      {"object":"workflow_step_run","stepType":"COLLECT","status":"PROCESSED",
       "step":{"object":"workflow_step","id":"s5","name":"gather","type":"COLLECT"}},
      null,
      {"object":"workflow_step_run","stepType":"CONDITIONAL_EXTRACT","status":"PROCESSED",
       "step":{"object":"workflow_step","id":"s7","name":"pick","type":"custom-label"}}]})");
  // The rows are matched to the step runs by position, so a step added to the JSON needs its row
  // at the same index.
  struct Expected {
    std::string name;
    std::string type;
    std::string status;
  };
  // A non-empty type on the step wins over the discriminant, as custom-label shows. The COLLECT
  // entry does carry a name and a status in the JSON, but both are expected empty.
  const Expected expected[] = {
      {"fields", "EXTRACT", "PROCESSED"},
      // No type on the step, an empty one, or no step: the discriminant stands in.
      {"rules", "RULE_VALIDATION", "FAILED"},
      {"cut", "SPLIT", "PROCESSING"},
      {"", "MERGE_EXTRACT", "PENDING"},
      // A kind without a member: only its discriminant is known.
      {"", "COLLECT", ""},
      {"", "", ""},
      {"pick", "custom-label", "PROCESSED"},
  };
  ASSERT_TRUE(run.GetStepRuns().has_value());
  const auto& steps = *run.GetStepRuns();
  // This must stop the test on a mismatch, since the loop indexes the expected rows by the number
  // of steps.
  ASSERT_EQ(steps.size(), std::size(expected));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    // The entry is passed without dereferencing, unlike in the stepRunFiles calls, so the null one
    // is a valid argument and gives three empty strings.
    StepRunInfo info = stepRunInfo(steps[i]);
    EXPECT_EQ(info.Name, expected[i].name);
    EXPECT_EQ(info.Type, expected[i].type);
    EXPECT_EQ(info.Status, expected[i].status);
  }
}

TEST(FileArtifactsTest, WhatEachKindOfRunLeavesBehind) {
  // The calls run while the table is built; the loop only inspects their results. When error is
  // set, ids is not looked at.
  struct Case {
    std::string label;
    korvel::Result<std::vector<std::string>> got;
    std::vector<std::string> ids;
    std::string error;  // empty: the ids
  };
  // A missing output is an error that names the run and its status, whereas an output with an
  // empty list of splits succeeds with no IDs. A split with a blank fileId is skipped without
  // failing the run.
  const Case cases[] = {
      {"filled PDF",
       FileArtifacts(testsupport::Read<korvel::EditRun>(
           R"({"object":"edit_run","id":"edr_1","status":"PROCESSED","output":{"editedFile":{"id":"file_f"}}})")),
       {"file_f"},
       ""},
      {"no filled PDF",
       FileArtifacts(testsupport::Read<korvel::EditRun>(R"({"object":"edit_run","id":"edr_2","status":"FAILED"})")),
       {},
       "edit run edr_2 has no editedFile output (status: FAILED)"},
      {"segments",
       FileArtifacts(testsupport::Read<korvel::SplitRun>(
           R"({"object":"split_run","id":"splr_1","status":"PROCESSED","output":{"splits":[
               {"fileId":"file_a","startPage":1,"endPage":1},{"fileId":"","startPage":2,"endPage":2},
               {"fileId":"file_b","startPage":3,"endPage":4}]}})")),
       {"file_a", "file_b"},
       ""},
      {"no segments",
       FileArtifacts(testsupport::Read<korvel::SplitRun>(
           R"({"object":"split_run","id":"splr_2","status":"PROCESSED","output":{"splits":[]}})")),
       {},
       ""},
      {"no output",
       FileArtifacts(testsupport::Read<korvel::SplitRun>(R"({"object":"split_run","id":"splr_3","status":"PENDING"})")),
       {},
       "split run splr_3 has no output (status: PENDING)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.error.empty()) {
      // Result has to be tested before error() or the value is read, so both branches assert first
      // and stop there on the wrong outcome.
      ASSERT_FALSE(c.got);
      EXPECT_EQ(c.got.error().Message(), c.error);
    } else {
      ASSERT_TRUE(c.got) << c.got.error().Message();
      EXPECT_EQ(*c.got, c.ids);
    }
  }
}

}  // namespace
}  // namespace korvelx
