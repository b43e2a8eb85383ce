#pragma once
// Records read from JSON in tests, and round-trip tables of the document
// records: decode a fixture into a fresh record, write it again, and compare
// with the expected text.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/error.hpp"

namespace testsupport {

// A value read from its JSON text (a request record as the command line fills
// them from a body, a record of a test's table); a failure fails the test.
template <class T>
T Read(std::string_view json) {
  T value;
  auto read = value.UnmarshalJSON(json);
  EXPECT_TRUE(read.has_value()) << json << ": " << (read ? "" : read.error().Message());
  return value;
}

// Decodes the text into a fresh T and writes it again.
template <class T>
korvel::Result<std::string> Through(std::string_view json) {
  T value;
  KORVEL_TRY(value.UnmarshalJSON(json));
  return value.MarshalJSON();
}

struct RoundTripCase {
  std::string_view name;
  korvel::Result<std::string> (*through)(std::string_view);
  std::string_view input;
  // The written text, or the error text when `fails`. An empty error text
  // asks only for a failure: the JSON reader's own wording is not ours to pin.
  std::string_view want;
  bool fails = false;
};

inline void RunRoundTrips(std::initializer_list<RoundTripCase> cases) {
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.through(c.input);
    if (c.fails) {
      ASSERT_FALSE(got.has_value()) << *got;
      if (!c.want.empty()) {
        EXPECT_EQ(got.error().Message(), c.want);
      }
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

// A value written in code: the written text, or the error text when `fails`.
struct WriteCase {
  std::string_view name;
  korvel::Result<std::string> got;
  std::string_view want;
  bool fails = false;
};

inline void CheckWrites(const std::vector<WriteCase>& cases) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fails) {
      ASSERT_FALSE(c.got.has_value()) << *c.got;
      EXPECT_EQ(c.got.error().Message(), c.want);
    } else {
      ASSERT_TRUE(c.got.has_value()) << c.got.error().Message();
      EXPECT_EQ(*c.got, c.want);
    }
  }
}

// An enumeration parser over texts: each with the error it gives, or with
// no error when the text is one of the values.
struct ParseCase {
  std::string_view text;
  std::string_view error;
};

template <class E>
void RunParses(korvel::Result<E> (*parse)(std::string_view), std::initializer_list<ParseCase> cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parse(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(got->String(), c.text);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
}

// A file of tests/sdk/fixtures, as bytes.
inline std::string ReadFixture(std::string_view name) {
  const auto path = std::filesystem::path(KORVEL_SOURCE_DIR) / "tests/sdk/fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Copies of the record made by copy construction, copy assignment and move
// construction, which outlive the original: it is destroyed on return.
template <class T>
std::array<T, 3> CopiesOutliving(std::unique_ptr<T> original) {
  T assigned;
  assigned = *original;
  return {T(*original), std::move(assigned), T(std::move(*original))};
}

}  // namespace testsupport
