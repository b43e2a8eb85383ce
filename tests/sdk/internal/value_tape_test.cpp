// A body's tape across the edges of its chunks of slots and its store blocks:
// what was appended or stored reads back whole, wherever it landed.

#include "sdk/internal/value_tape.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace korvel::internal {
namespace {

TEST(ValueTape, SlotsReadBackAcrossChunks) {
  ValueTape tape;
  // Two runs that end past the first chunk of 65536 slots, the second
  // straddling its edge.
  std::vector<std::uint32_t> first(65530), second(20);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::uint32_t>(1000000 + i);
  ASSERT_TRUE(tape.Append(first.data(), first.size()));
  ASSERT_TRUE(tape.Append(second.data(), second.size()));
  ASSERT_EQ(tape.size(), first.size() + second.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(tape.Slot(static_cast<std::uint32_t>(i)), first[i]) << i;
  for (std::size_t i = 0; i < second.size(); ++i) {
    ASSERT_EQ(tape.Slot(static_cast<std::uint32_t>(first.size() + i)), second[i]) << i;
  }
  // Truncating drops the tail only; what is appended next takes its place.
  tape.Truncate(first.size() + 2);
  EXPECT_EQ(tape.size(), first.size() + 2);
  tape.Truncate(first.size() + 10);
  EXPECT_EQ(tape.size(), first.size() + 2);
  const std::uint32_t next = 7;
  ASSERT_TRUE(tape.Append(&next, 1));
  EXPECT_EQ(tape.Slot(static_cast<std::uint32_t>(first.size() + 2)), 7u);
  EXPECT_EQ(tape.Slot(static_cast<std::uint32_t>(first.size() + 1)), second[1]);
}

TEST(ValueTape, StoredEntriesReadBackAcrossBlocks) {
  struct Entry {
    ValueTape::Stored kind;
    std::string bytes;
    std::uint32_t slot = 0;
  };
  // Entries that fill the first store block of 1 MiB and spill into the next,
  // an entry larger than a block (a block of its own), an empty one, and
  // small ones after it.
  std::vector<Entry> entries;
  for (int i = 0; i < 3000; ++i) {
    entries.push_back({ValueTape::Stored::String, std::string(500 + i % 7, static_cast<char>('a' + i % 26))});
  }
  entries.push_back({ValueTape::Stored::Token, std::string(3 << 20, '7')});
  entries.push_back({ValueTape::Stored::String, ""});
  entries.push_back({ValueTape::Stored::Int, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)});
  entries.push_back({ValueTape::Stored::Double, std::string(8, '\0')});
  ValueTape tape;
  for (Entry& entry : entries) ASSERT_TRUE(tape.Store(entry.kind, entry.bytes, entry.slot));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].slot & ValueTape::kKindBits, ValueTape::kStored);
    EXPECT_EQ(tape.StoredKind(entries[i].slot), entries[i].kind);
    ASSERT_EQ(tape.StoredBytes(entries[i].slot), entries[i].bytes);
  }
}

}  // namespace
}  // namespace korvel::internal
