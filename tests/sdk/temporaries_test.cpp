// Calls that would hand out a pointer, a view or an iterator into a temporary
// do not compile. Each case compiles a small program against the SDK twice:
// with the misuse, which must fail with a diagnostic that names the deleted
// function (so that no other error passes for it), and with the sound form
// beside it, which must compile (so that the program around the misuse is
// right).

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/compile_snippet.hpp"

namespace {

// One misuse with its sound counterpart. Both are put after the same prelude, so the statements
// are the sole difference between the two programs.
struct Case {
  // Names the test and is printed on failure. It must be unique among the cases even after its
  // spaces are turned into underscores.
  std::string name;
  // The headers, and declarations at namespace scope.
  std::string prelude;
  // Statements of a function body, given `ctx` and `api` where the prelude
  // includes the client.
  std::string misuse;
  // May hold further statements that must go on compiling, such as a loop over a temporary, so
  // that deleting a function does not forbid too much.
  std::string sound;
  // The deleted function the diagnostic names.
  std::string deleted;
};

// The includes for a case that uses ctx and api. Program looks for the path of the client's header
// in this text, so a case with its own prelude gets the two parameters if it has that include.
const std::string kClient = R"(#include "sdk/client/client.hpp"
#include "sdk/file_requests.hpp"
#include "sdk/files.hpp"
#include "sdk/paging.hpp"
)";

const std::vector<Case>& Cases() {
  // A range-based for over a temporary stays sound, and is among the sound forms, because the loop
  // binds the temporary to a reference for its whole run and calls begin on that named object. The
  // same goes for TrimSpace of a literal, whose characters live as long as the program, and for
  // comparing a temporary enumeration value, which is over before the temporary dies.
  static const std::vector<Case> cases = {
      {"an iterator of a temporary pager", kClient,
       "auto row = korvel::Paginate(ctx, api.Files, korvel::FilesListRequest{}).begin();",
       R"(auto pager = korvel::Paginate(ctx, api.Files, korvel::FilesListRequest{});
auto row = pager.begin();
for (auto& file : korvel::Paginate(ctx, api.Files, korvel::FilesListRequest{})) (void)file;)",
       "begin"},
      {"a typed cause of a temporary error", "#include \"sdk/core/api_error.hpp\"\nkorvel::Error Failure();\n",
       "const auto* api_error = Failure().As<korvel::core::APIError>();",
       R"(const korvel::Error failure = Failure();
const auto* api_error = failure.As<korvel::core::APIError>();
auto shared = Failure().AsShared<korvel::core::APIError>();)",
       "As"},
      {"a typed cause of the error of a temporary result",
       "#include \"sdk/core/api_error.hpp\"\nkorvel::Result<int> Call();\n",
       "const auto* api_error = Call().error().As<korvel::core::APIError>();",
       R"(const korvel::Result<int> call = Call();
const auto* api_error = call.error().As<korvel::core::APIError>();)",
       "As"},
      {"the cause of a temporary error", "#include \"sdk/error.hpp\"\nkorvel::Error Failure();\n",
       "const korvel::Error* cause = Failure().Unwrap();",
       R"(const korvel::Error failure = Failure();
const korvel::Error* cause = failure.Unwrap();)",
       "Unwrap"},
      {"the path of temporary upload data", "#include \"sdk/file_param.hpp\"\n",
       R"(const auto* path = korvel::UploadData::FromPath("invoice.pdf").path();)",
       R"(const auto data = korvel::UploadData::FromPath("invoice.pdf");
const auto* path = data.path();)",
       "path"},
      {"the bytes of temporary upload data", "#include \"sdk/file_param.hpp\"\n",
       R"(const auto* bytes = korvel::UploadData::FromBytes("text").bytes();)",
       R"(const auto data = korvel::UploadData::FromBytes("text");
const auto* bytes = data.bytes();)",
       "bytes"},
      {"the values of a temporary header map", "#include \"sdk/core/header.hpp\"\nkorvel::core::HeaderMap Headers();\n",
       R"(const auto* values = Headers().Values("X-Trace");)",
       R"(const korvel::core::HeaderMap headers = Headers();
const auto* values = headers.Values("X-Trace");)",
       "Values"},
      {"the first entry of a temporary header map",
       "#include \"sdk/core/header.hpp\"\nkorvel::core::HeaderMap Headers();\n", "auto first = Headers().begin();",
       R"(const korvel::core::HeaderMap headers = Headers();
auto first = headers.begin();
for (const auto& entry : Headers()) (void)entry;)",
       "begin"},
      {"the end of a temporary header map", "#include \"sdk/core/header.hpp\"\nkorvel::core::HeaderMap Headers();\n",
       "auto last = Headers().end();",
       R"(const korvel::core::HeaderMap headers = Headers();
auto last = headers.end();)",
       "end"},
      {"a temporary string trimmed", "#include <string>\n#include \"sdk/text.hpp\"\nstd::string Line();\n",
       "std::string_view trimmed = korvel::TrimSpace(Line());",
       R"(const std::string line = Line();
std::string_view trimmed = korvel::TrimSpace(line);
std::string_view literal = korvel::TrimSpace(" a ");)",
       "TrimSpace"},
      {"the extra properties of a temporary record", "#include \"sdk/files.hpp\"\nkorvel::File Stored();\n",
       "const korvel::ValueMap* extra = Stored().GetExtraProperties();",
       R"(const korvel::File stored = Stored();
const korvel::ValueMap* extra = stored.GetExtraProperties();)",
       "GetExtraProperties"},
      {"the text of a temporary enumeration value", "#include <string_view>\n#include \"sdk/enums.hpp\"\n",
       R"(std::string_view status = korvel::ProcessorRunStatus("FAILED");)",
       R"(const korvel::ProcessorRunStatus failed("FAILED");
std::string_view status = failed;
bool same = korvel::ProcessorRunStatus("FAILED") == "FAILED";)",
       "operator std::string_view"},
      {"the type of a temporary record whose type is any value",
       "#include \"sdk/output_notes.hpp\"\nkorvel::Insight Noted();\n", "std::string_view type = Noted().Type();",
       R"(const korvel::Insight noted = Noted();
std::string_view type = noted.Type();)",
       "Type"},
  };
  return cases;
}

// GoogleTest finds this function by its name and the type of its argument. Without it a failing
// case would be printed as the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// A program of the case's prelude and a function of the given statements.
std::string Program(const Case& c, const std::string& statements) {
  // The parameters name Context and Client, which are not declared in a program without the
  // client's header. Adding them to such a program would break the sound form too.
  const bool with_client = c.prelude.find("sdk/client/client.hpp") != std::string::npos;
  // The result has the prelude, then void Use(...) with the statements as its body. The functions
  // that preludes declare, such as Failure(), get no definition, so the program is fit for
  // compiling but not for linking.
  return c.prelude + "\nvoid Use(" +
         (with_client ? "const korvel::Context& ctx, const korvel::client::Client& api" : std::string()) + ") {\n" +
         statements + "\n}\n";
}

// Holds no state; it gives the tests below their parameter, one Case at a time.
class Temporaries : public testing::TestWithParam<Case> {};

TEST_P(Temporaries, MisuseDoesNotCompileAndTheSoundFormDoes) {
  const Case& c = GetParam();
  // Compiled first: if this one fails, the prelude or the SDK is at fault, and the failure of the
  // misuse says little. The check does not end the test, so the misuse is still tried.
  const testsupport::Compiled sound = testsupport::CompileWithSDK(Program(c, c.sound), "sound.cpp");
  EXPECT_EQ(sound.status, 0) << sound.diagnostics;
  const testsupport::Compiled misuse = testsupport::CompileWithSDK(Program(c, c.misuse), "misuse.cpp");
  // Failing to compile is not enough by itself, since a misspelt name would do that too; the next
  // check asks for the reason.
  EXPECT_NE(misuse.status, 0) << "the misuse compiled: " << c.misuse;
  EXPECT_TRUE(testsupport::NamesDeletedFunction(misuse.diagnostics, c.deleted))
      << "no diagnostic names the deleted " << c.deleted << ":\n"
      << misuse.diagnostics;
}

// The last argument makes the test's name from the case's: "an iterator of a temporary pager"
// becomes an_iterator_of_a_temporary_pager. GoogleTest does not accept spaces in such names, nor
// the same name twice.
INSTANTIATE_TEST_SUITE_P(SDK, Temporaries, testing::ValuesIn(Cases()), [](const testing::TestParamInfo<Case>& info) {
  std::string name;
  // The cast is needed because std::isalnum is undefined for a negative char.
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// The check of the diagnostic: a deleted function of that very name.
TEST(Temporaries, DiagnosticsNameTheDeletedFunction) {
  // A diagnostic, the function looked for, and whether the diagnostic counts as naming it as
  // deleted. The first two rows are the wordings of two compilers for the same misuse.
  struct Row {
    std::string diagnostics;
    std::string function;
    bool names;
  } rows[] = {
      {"a.cpp:3:1: error: use of deleted function 'Iterator korvel::Pager<R, S>::begin() &&'", "begin", true},
      {"a.cpp:3:1: error: call to deleted member function 'begin'", "begin", true},
      {"a.cpp:3:1: error: use of deleted function 'X::X(const X&)'\nnote: begin", "begin", false},
      {"a.cpp:3:1: error: use of deleted function 'void f() beginning'", "begin", false},
      {"a.cpp:3:1: error: no member named 'begin' in 'X'", "begin", false},
      {"a.cpp:3:1: error: use of deleted function 'S<D>::operator std::string_view() const &&'",
       "operator std::string_view", true},
      {"a.cpp:3:1: error: conversion function from 'E' to 'std::string_view' (aka 'basic_string_view<char>') "
       "invokes a deleted function",
       "operator std::string_view", true},
      {"a.cpp:3:1: error: conversion function from 'E' to 'std::string' invokes a deleted function",
       "operator std::string_view", false},
  };
  // The rows that expect false guard against a plain search for the name: begin may stand in a
  // note about another deleted function, be a part of "beginning", or be missing and not deleted.
  // A conversion may be reported by its target type instead of its operator, so the type must
  // match exactly: std::string does not pass for std::string_view.
  for (const Row& row : rows) {
    EXPECT_EQ(testsupport::NamesDeletedFunction(row.diagnostics, row.function), row.names) << row.diagnostics;
  }
}

}  // namespace
