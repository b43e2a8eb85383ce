/*
 * Builds the short and long version texts from values fixed at compile time. The forms without an
 * argument pass resolved() to those with one, which work on whatever values they are given.
 * Platform and toolchain appear only in the long text and come from the compiler's own macros.
 */
#include "internal/version/version.hpp"

#include <fmt/format.h>

// KORVEL_BUILD_COMMIT, KORVEL_BUILD_MODIFIED and KORVEL_BUILD_DATE, read at
// every build (cmake/BuildCommit.cmake).
#include "internal/version/build_commit.hpp"

#ifndef KORVEL_BUILD_VERSION
#define KORVEL_BUILD_VERSION ""
#endif

namespace version {
namespace {

constexpr const char* kPlatform =
#if defined(__linux__)
    "linux"
#elif defined(__APPLE__)
    "darwin"
#else
    "unknown"
#endif
    "/"
#if defined(__x86_64__)
    "amd64"
#elif defined(__aarch64__)
    "arm64"
#else
    "unknown"
#endif
    ;

// Clang is tested first because it defines __GNUC__ as well.
constexpr const char* kToolchain =
#if defined(__clang__)
    "clang " __clang_version__
#elif defined(__GNUC__)
    "gcc " __VERSION__
#else
    "unknown compiler"
#endif
    ;

}  // namespace

Values resolved() {
  // The order here must follow the order of the fields in Values.
  Values values{KORVEL_BUILD_VERSION, KORVEL_BUILD_COMMIT, KORVEL_BUILD_DATE, KORVEL_BUILD_MODIFIED != 0};
  if (values.version.empty()) values.version = "dev";
  return values;
}

std::string Short() { return Short(resolved()); }

std::string Short(const Values& values) {
  // A commit of 6 characters or fewer is left out, and the "-dirty" mark with it.
  if (values.commit.size() > 6) {
    return fmt::format("{} ({}{})", values.version, values.commit.substr(0, 7), values.modified ? "-dirty" : "");
  }
  return values.version;
}

std::string String() { return String(resolved()); }

std::string String(const Values& values) {
  std::string text = fmt::format("korvel {}", values.version);
  // The mark depends on a commit too; a date alone still gets its parentheses.
  if (!values.commit.empty()) {
    text += " (" + values.commit.substr(0, 12);
    if (values.modified) text += "-dirty";
    if (!values.date.empty()) text += ", " + values.date;
    text += ")";
  } else if (!values.date.empty()) {
    text += " (" + values.date + ")";
  }
  return text + fmt::format("\n  {} {}", kPlatform, kToolchain);
}

}  // namespace version
