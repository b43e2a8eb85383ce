#pragma once
// Walking generic values without copying them, and building them part by
// part, for .cpp files that take values apart or make them from another form
// (the command line's output modes, the jq filter).

#include <cstddef>
#include <string_view>
#include <vector>

#include "sdk/value.hpp"

namespace korvel {

// The i-th member of an object in ascending byte order of the keys (i below
// Size()): its key, which lives as long as the object does, and its value.
std::string_view MemberKey(const Value& object, std::size_t i);
Value MemberValue(const Value& object, std::size_t i);

// Builds one value from its parts in order, arrays and objects nested to any
// depth without recursion: Begin..., then the elements (for an object a Key
// before each member), then End. Keys may come in any order; of two members
// under one key the later stays.
class ValueBuilder {
 public:
  void BeginArray();
  void BeginObject();
  // The key of the next member of the innermost object.
  void Key(std::string_view key);
  // A complete value: the next element, member or the whole value.
  void Put(Value value);
  // Closes the innermost array or object.
  void End();
  // The value built (null before any part); the builder is empty afterwards.
  Value Take();
  // Arrays and objects begun and not yet ended.
  std::size_t Depth() const { return frames_.size(); }

 private:
  struct Frame {
    bool object = false;
    // Objects: key and member, in turn.
    std::vector<Value> items;
  };
  std::vector<Frame> frames_;
  Value root_;
};

}  // namespace korvel
