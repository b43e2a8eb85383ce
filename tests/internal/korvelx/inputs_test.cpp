// Input resolution and the file union of each request.

#include "internal/korvelx/inputs.hpp"

#include <gtest/gtest.h>

#include "sdk/edit_runs.hpp"
#include "sdk/extract_runs.hpp"
#include "sdk/parse_runs.hpp"
#include "sdk/split_runs.hpp"
#include "sdk/workflow_runs.hpp"
#include "tests/support/run_korvel.hpp"

namespace korvelx {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(ResolveInputTest, ClassifiesByPrefixThenByTheFileSystem) {
  TempDir dir;
  // The file bears a name that looks like an ID. With its directory in front the input no longer
  // starts with file_, so it resolves as a local path.
  WriteFile(dir.path() + "/file_abc", "x");
  struct Case {
    std::string input;
    std::string url, id, local;
  };
  const Case cases[] = {
      {"-", "", "", "-"},
      {"file_abc", "", "file_abc", ""},
      {"file_", "", "file_", ""},
      {"http://", "http://", "", ""},
      {"https://x", "https://x", "", ""},
      {dir.path() + "/file_abc", "", "", dir.path() + "/file_abc"},
      {dir.path(), "", "", dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto resolved = ResolveInput(c.input);
    ASSERT_TRUE(resolved) << resolved.error().Message();
    EXPECT_EQ(resolved->Ref.URL, c.url);
    EXPECT_EQ(resolved->Ref.ID, c.id);
    EXPECT_EQ(resolved->LocalPath, c.local);
  }
  // The scheme is case-sensitive and needs both slashes, and file lacks the underscore. These rows
  // rely on the working directory having no entry of the same name.
  for (std::string bad : {"HTTPS://example.com/a.pdf", "file", "https:/x", "no such \"file\""}) {
    SCOPED_TRACE(bad);
    auto resolved = ResolveInput(bad);
    ASSERT_FALSE(resolved);
    std::string message = resolved.error().Message();
    // The input is quoted with its own quotes escaped. The text between this start and the end
    // checked below is left open.
    EXPECT_TRUE(message.starts_with("input \"" + std::string(bad == "no such \"file\"" ? "no such \\\"file\\\"" : bad) +
                                    "\" is not a local file, file_id, or URL: "))
        << message;
    EXPECT_TRUE(message.ends_with("(valid forms: a local path, a file_xxx ID, or an https:// URL)")) << message;
  }
}

TEST(ConvertersTest, PutTheOneMemberIntoTheUnionOrRefuseText) {
  FileRef url = FileRef::FromURL("https://x/a.pdf");
  url.Name = "a.pdf";
  url.Settings = FileSettings{"pw"};
  auto extract = BuildExtractFile(url);
  ASSERT_TRUE(extract);
  EXPECT_EQ(*extract->MarshalJSON(), R"({"url":"https://x/a.pdf","name":"a.pdf","settings":{"password":"pw"}})");

  FileRef id = FileRef::FromID("file_1");
  // A reference by ID sends nothing but the ID, so the name set here must not reach the JSON.
  id.Name = "dropped";
  EXPECT_EQ(*BuildSplitFile(id)->MarshalJSON(), R"({"id":"file_1"})");

  // The empty name is left out of the JSON rather than sent as an empty string.
  FileRef text = FileRef::FromText("hello", "");
  EXPECT_EQ(*BuildWorkflowFile(text)->MarshalJSON(), R"({"text":"hello"})");
  EXPECT_EQ(*BuildParseBatchFile(text)->MarshalJSON(), R"({"text":"hello"})");
  // Success maps to an empty string, so a converter that wrongly accepts text fails the comparison
  // instead of reading a missing error.
  auto error_of = [](const auto& result) { return result ? std::string() : result.error().Message(); };
  // Text is refused for a single parse run although the parse batch above takes it; split runs
  // refuse it in both forms.
  const std::pair<std::string, std::string> refusals[] = {
      {error_of(BuildParseFile(text)), "parse runs only accept URL or file-ID inputs"},
      {error_of(BuildSplitFile(text)), "split runs only accept URL or file-ID inputs"},
      {error_of(BuildSplitBatchFile(text)), "split runs only accept URL or file-ID inputs"},
      {error_of(BuildEditFile(text)), "edit runs only accept URL or file-ID inputs"},
      {error_of(BuildEditSchemaFile(text)), "edit schema generation only accepts URL or file-ID inputs"},
      {error_of(BuildExtractFile(FileRef{})), "file reference has no URL, ID, or Text"},
  };
  for (const auto& [error, message] : refusals) EXPECT_EQ(error, message);
}

}  // namespace
}  // namespace korvelx
