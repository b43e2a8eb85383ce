#pragma once
// Compiles C++ text as a program built on the SDK compiles: the compiler of
// this build, the SDK's include folders and its language standard. Only
// checked (-fsyntax-only): nothing is written or linked.

#include <string>

namespace testsupport {

struct Compiled {
  int status = -1;  // the compiler's exit status
  std::string diagnostics;
};

// Compiles `source` as the file `name` (which diagnostics name) in a temporary folder.
Compiled CompileWithSDK(const std::string& source, const std::string& name = "snippet.cpp");

// Whether a diagnostic line says that a deleted function named `function`
// was called, as g++ ("use of deleted function '... Name(...) ...'") and
// clang++ ("call to deleted member function 'Name'") put it; for a
// conversion ("operator T") clang++ names the type it converts to
// ("conversion function from 'X' to 'T' invokes a deleted function").
bool NamesDeletedFunction(const std::string& diagnostics, const std::string& function);

}  // namespace testsupport
