/*
 * Checks the parsers that turn text into the sort enums: a table feeds each parser exact,
 * miscased, padded and empty text, and each case expects either the same text back or the full
 * error message.
 */
#include "sdk/enums.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvel {
namespace {

// The text of what a parser read, so that one table holds every parser's cases.
template <class Enum, Result<Enum> (*Parse)(std::string_view)>
Result<std::string> Parsed(std::string_view text) {
  // A parser's error leaves here unchanged, so the table can compare its message.
  KORVEL_TRY(Enum got, Parse(text));
  return std::string(got.String());
}

TEST(Enums, SortParsers) {
  struct Case {
    Result<std::string> (*parse)(std::string_view);
    std::string_view text;
    std::string_view error;  // empty: accepted
  };
  // Both instantiations share one function pointer type, which lets parsers of different enums sit
  // in the same Case field.
  constexpr auto sort_by = Parsed<SortBy, NewSortByFromString>;
  constexpr auto sort_dir = Parsed<SortDir, NewSortDirFromString>;
  for (const Case& c : {
           Case{sort_by, "createdAt", ""},
           Case{sort_by, "updatedAt", ""},
           Case{sort_by, "CreatedAt", "CreatedAt is not a valid korvel.SortBy"},
           Case{sort_by, " updatedAt", " updatedAt is not a valid korvel.SortBy"},
           Case{sort_by, "", " is not a valid korvel.SortBy"},
           Case{sort_dir, "asc", ""},
           Case{sort_dir, "desc", ""},
           Case{sort_dir, "Asc", "Asc is not a valid korvel.SortDir"},
           Case{sort_dir, "", " is not a valid korvel.SortDir"},
       }) {
    SCOPED_TRACE(c.text);
    auto got = c.parse(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value());
      // An accepted text must come back letter for letter from String().
      EXPECT_EQ(*got, c.text);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace korvel
