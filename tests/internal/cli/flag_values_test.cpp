// The --metadata and --tag flags and comma lists.

#include "internal/cli/flag_values.hpp"

#include <gtest/gtest.h>

namespace cli {
namespace {

// Tags split at commas, lose surrounding blanks and drop empty pieces, so `"x, y"`, `" "` and
// `"z,"` give x, y, z. Metadata values keep their commas, and the later `a` replaces the earlier
// one.
TEST(MetadataTest, PairsAndTagsFormTheMap) {
  cli::metaFlags flags;
  flags.metadata = {"a=b=c", "k=", "a=again,with comma"};
  flags.tags = {"x, y", " ", "z,"};
  auto map = flags.build();
  ASSERT_TRUE(map) << map.error().Message();
  ASSERT_TRUE(map->has_value());
  korvel::ValueMap expected = {{"a", korvel::Value("again,with comma")},
                               {"k", korvel::Value("")},
                               {"korvel:usage_tags", korvel::Value(korvel::ValueList{"x", "y", "z"})}};
  EXPECT_EQ(**map, expected);

  // Blank tags alone count as no metadata: the build succeeds but holds no map.
  cli::metaFlags only_blank_tags;
  only_blank_tags.tags = {" , "};
  EXPECT_FALSE(only_blank_tags.build()->has_value());
  // Both an empty key and a missing `=` are refused, whereas `k=` above is a valid empty value.
  for (std::string bad : {"=x", "x"}) {
    cli::metaFlags bad_pair;
    bad_pair.metadata = {bad};
    auto refused = bad_pair.build();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "invalid --metadata \"" + bad + "\" (want key=value)");
  }
  EXPECT_EQ(cli::splitCSV({"a, b", "", "c"}), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace cli
