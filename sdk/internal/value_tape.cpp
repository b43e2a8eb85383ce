// The slots and the store of a body's tape.

#include "sdk/internal/value_tape.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace korvel::internal {

// Copies the slots chunk by chunk. The limit is checked before anything is written, so a refused
// call leaves the tape unchanged and every index fits below the two kind bits.
bool ValueTape::Append(const std::uint32_t* slots, std::size_t count) {
  if (size_ + count > kIndexBits) return false;
  while (count > 0) {
    const std::size_t at = size_ & kChunkMask;
    // Truncate lowers only the size and keeps the chunks, so a boundary may already have one to
    // reuse.
    if (at == 0 && (size_ >> kChunkBits) == chunks_.size()) {
      chunks_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t{1} << kChunkBits));
    }
    // With 65530 slots held and 10 to add, 6 fill the first chunk and 4 open the second.
    const std::size_t n = std::min<std::size_t>(count, (std::size_t{1} << kChunkBits) - at);
    std::memcpy(chunks_[size_ >> kChunkBits].get() + at, slots, n * sizeof(std::uint32_t));
    size_ += n;
    slots += n;
    count -= n;
  }
  return true;
}

bool ValueTape::Store(Stored kind, std::string_view bytes, std::uint32_t& slot) {
  // Kind, three bytes of padding, the length, the bytes; whole words.
  const std::size_t need = (8 + bytes.size() + 3) & ~std::size_t{3};
  if (bytes.size() > 0xFFFFFFFFu) return false;
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < need) {
    const std::size_t capacity = std::max(kBlockBytes, need);
    if (stored_words_ + capacity / 4 > kIndexBits) return false;
    blocks_.push_back(Block{stored_words_, 0, capacity, std::make_unique_for_overwrite<char[]>(capacity)});
    // Counts the whole capacity, not the bytes used, so block starts ascend as EntryAt's search
    // requires.
    stored_words_ += capacity / 4;
  }
  Block& block = blocks_.back();
  char* entry = block.bytes.get() + block.used;
  entry[0] = static_cast<char>(kind);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(entry + 4, &length, 4);
  if (!bytes.empty()) std::memcpy(entry + 8, bytes.data(), bytes.size());
  // In a second block starting at word 262144 with 16 bytes used, the entry's offset is 262148.
  slot = kStored | static_cast<std::uint32_t>(block.start + block.used / 4);
  block.used += need;
  return true;
}

const char* ValueTape::EntryAt(std::uint32_t slot) const {
  const std::size_t word = slot & kIndexBits;
  // Finds the first block starting beyond the word; the one before it holds the entry.
  auto it =
      std::upper_bound(blocks_.begin(), blocks_.end(), word, [](std::size_t w, const Block& b) { return w < b.start; });
  const Block& block = *(it - 1);
  return block.bytes.get() + (word - block.start) * 4;
}

}  // namespace korvel::internal
