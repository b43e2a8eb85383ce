// Writes the header that records the layout of the SDK's interface types as
// this compiler lays them out, built and run with the library's own compiler
// and flags; the package installs it as sdk/internal/recorded_layout.hpp.
//   layout_gen OUTPUT

#include <cstdio>
#include <string>

#include "sdk/internal/layout.hpp"
#include "sdk/korvel.hpp"

namespace {

#define KORVEL_STRING_(x) #x
#define KORVEL_STRING(x) KORVEL_STRING_(x)
#if defined(__clang__)
constexpr const char* kCompiler = "clang++ " KORVEL_STRING(__clang_major__) "." KORVEL_STRING(
    __clang_minor__) "." KORVEL_STRING(__clang_patchlevel__);
#else
constexpr const char* kCompiler = "g++ " __VERSION__;
#endif

std::string Line(const char* name, std::size_t size, std::size_t align) {
  return "#define KORVEL_RECORDED_LAYOUT_" + std::string(name) + " (::korvel::internal::TypeLayout{" +
         std::to_string(size) + ", " + std::to_string(align) + "})\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: layout_gen OUTPUT\n");
    return 2;
  }
  std::string text =
      "#pragma once\n"
      "// Written when libkorvel_sdk.a was built: the layout of the SDK's interface\n"
      "// types as the compiler that built it laid them out, which\n"
      "// sdk/internal/layout.hpp checks in every program that includes the SDK.\n\n"
      "#define KORVEL_LAYOUT_RECORDED 1\n"
      "#define KORVEL_LAYOUT_RECORDED_BY \"" +
      std::string(kCompiler) + ", libstdc++ " + std::to_string(_GLIBCXX_RELEASE) + "\"\n";
#define KORVEL_LAYOUT_LINE_(name, ...) text += Line(#name, sizeof(__VA_ARGS__), alignof(__VA_ARGS__));
  KORVEL_LAYOUT_BASE_TYPES_(KORVEL_LAYOUT_LINE_)
  KORVEL_LAYOUT_CALL_TYPES_(KORVEL_LAYOUT_LINE_)
  KORVEL_LAYOUT_TYPES_(KORVEL_LAYOUT_LINE_)
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
