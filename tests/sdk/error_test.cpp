/*
 * Exercises the SDK's error type and the Result that carries either a value or such an error. The
 * error tests build chains of prefixes and look for details and kinds through them. The Result
 * tests then cover construction, assignment between the two states, access to a missing value,
 * move-only values and the lifetime of values taken from temporaries. Helper types that count or
 * flag their own lifetime make a lost or doubled destruction visible.
 */
#include "sdk/error.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// A typed detail to attach to an error; As finds it by this type, so the status stays readable
// after the message has been prefixed.
struct StatusDetail : ErrorDetail {
  explicit StatusDetail(int s) : status(s) {}
  int status;
};

TEST(Error, PrefixKeepsCauseReachable) {
  auto cause = Error::WithDetail("404 Not Found", std::make_shared<StatusDetail>(404));
  auto wrapped = Error::Prefix("create run", Error::Prefix("decode body", cause));
  // Each Prefix puts its text and ": " in front, so the outermost call reads first and the cause
  // last.
  EXPECT_EQ(wrapped.Message(), "create run: decode body: 404 Not Found");
  ASSERT_NE(wrapped.As<StatusDetail>(), nullptr);
  EXPECT_EQ(wrapped.As<StatusDetail>()->status, 404);
  EXPECT_FALSE(wrapped.Is(ErrorKind::Canceled));
  // Unwrap takes off one layer only: "create run" goes, "decode body" stays.
  ASSERT_NE(wrapped.Unwrap(), nullptr);
  EXPECT_EQ(wrapped.Unwrap()->Message(), "decode body: 404 Not Found");
}

// Is looks past prefixes at the wrapped cause, and it tells the two kinds of context error apart,
// so a caller can test for cancellation without reading messages.
TEST(Error, KindsAreFoundThroughTheChain) {
  auto canceled = Error::Prefix("list files", Error::Canceled());
  EXPECT_TRUE(canceled.Is(ErrorKind::Canceled));
  EXPECT_FALSE(canceled.Is(ErrorKind::DeadlineExceeded));
  EXPECT_EQ(canceled.Message(), "list files: context canceled");
  EXPECT_TRUE(Error::DeadlineExceeded().Is(ErrorKind::DeadlineExceeded));
  const Error plain("x");
  // An error made from text alone has no detail, and As answers null instead of failing.
  EXPECT_EQ(plain.As<StatusDetail>(), nullptr);
}

TEST(Error, ResultCarriesValueOrError) {
  auto parse = [](int v) -> Result<int> {
    if (v < 0) return Fail("negative");
    return v * 2;
  };
  EXPECT_EQ(*parse(2), 4);
  ASSERT_FALSE(parse(-1).has_value());
  EXPECT_EQ(parse(-1).error().Message(), "negative");
}

// A value that counts the live copies of itself, so that a Result that
// leaks or destroys its value twice shows in the count.
struct Counted {
  static inline int live = 0;
  std::string text;
  explicit Counted(std::string t) : text(std::move(t)) { ++live; }
  Counted(const Counted& other) : text(other.text) { ++live; }
  // A moved-from object still counts as live until its destructor runs, so moves raise the count
  // just as copies do.
  Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++live; }
  // Assignment replaces the text of an object that already exists, so it must leave the count
  // alone.
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { --live; }
};

// "value:TEXT" or "error:MESSAGE".
template <class T>
std::string Held(const Result<T>& result) {
  if (!result) return "error:" + result.error().Message();
  // The branch is chosen at compile time because a void Result has no text to read.
  if constexpr (std::is_void_v<T>) return "value";
  else return "value:" + result->text;
}

// Takes each pair of start and end state through every way of changing a Result: copy, move,
// construction, direct assignment and emplace. "old" is the starting content and "new" the
// replacement, so a leftover "old" shows an assignment that did not take.
TEST(Error, ResultChangesBetweenValueAndError) {
  struct Case {
    const char* name;
    bool from_value;
    bool to_value;
  };
  const std::vector<Case> cases = {
      {"value to value", true, true},
      {"value to error", true, false},
      {"error to value", false, true},
      {"error to error", false, false},
  };
  auto make = [](bool value, const char* text) -> Result<Counted> {
    if (value) return Counted(text);
    return Fail(text);
  };
  auto make_void = [](bool value, const char* text) -> Result<void> {
    if (value) return {};
    return Fail(text);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::string want = c.to_value ? "value:new" : "error:new";
      Result<Counted> copied = make(c.from_value, "old");
      const Result<Counted> source = make(c.to_value, "new");
      copied = source;
      // The source is checked as well, since a copy must not take its content away.
      EXPECT_EQ(Held(copied), want);
      EXPECT_EQ(Held(source), want);

      Result<Counted> moved = make(c.from_value, "old");
      moved = make(c.to_value, "new");
      EXPECT_EQ(Held(moved), want);

      Result<Counted> constructed(std::move(moved));
      EXPECT_EQ(Held(constructed), want);
      Result<Counted> copy_constructed(constructed);
      EXPECT_EQ(Held(copy_constructed), want);

      Result<Counted> assigned = make(c.from_value, "old");
      // Assigns a bare value or a bare Fail, not another Result, so the conversion has to switch
      // the state itself.
      if (c.to_value) assigned = Counted("new");
      else assigned = Fail("new");
      EXPECT_EQ(Held(assigned), want);

      Result<Counted> emplaced = make(c.from_value, "old");
      // emplace must give a value whatever was held before, also in the rows that end in an error.
      emplaced.emplace("emplaced");
      EXPECT_EQ(Held(emplaced), "value:emplaced");

      Result<Counted>& self = copied;
      // Source and target are one object here; an assignment that destroyed the old content before
      // reading the source would lose it.
      copied = self;
      EXPECT_EQ(Held(copied), want);
    }
    // The block above has closed, so its Results are gone. A leaked value leaves the count above
    // 0, a double destruction below it.
    EXPECT_EQ(Counted::live, 0);
    {
      const std::string want = c.to_value ? "value" : "error:new";
      Result<void> copied = make_void(c.from_value, "old");
      const Result<void> source = make_void(c.to_value, "new");
      copied = source;
      EXPECT_EQ(Held(copied), want);
      Result<void> moved = make_void(c.from_value, "old");
      moved = make_void(c.to_value, "new");
      EXPECT_EQ(Held(moved), want);
      Result<void> constructed(std::move(moved));
      EXPECT_EQ(Held(constructed), want);
      Result<void> assigned = make_void(c.from_value, "old");
      // There is no value to assign to a void Result, so emplace() without arguments is what turns
      // an error into success.
      if (c.to_value) assigned.emplace();
      else assigned = Fail("new");
      EXPECT_EQ(Held(assigned), want);
    }
  }
}

TEST(Error, ResultValueOfAnErrorThrowsIt) {
  Result<std::string> failed = Fail("no such file");
  EXPECT_EQ(failed.value_or("fallback"), "fallback");
  try {
    (void)failed.value();
    // Reached only if value() returned, which would otherwise let the test pass without the throw.
    ADD_FAILURE() << "value() of an error returned";
  } catch (const BadResultAccess& e) {
    EXPECT_STREQ(e.what(), "no such file");
    EXPECT_EQ(e.error().Message(), "no such file");
  }
  Result<void> failed_void = Fail("refused");
  // A void Result has nothing to give back, yet value() must still throw, or the error would pass
  // unnoticed.
  EXPECT_THROW(failed_void.value(), BadResultAccess);

  Result<std::string> held = std::string("text");
  EXPECT_EQ(held.value(), "text");
  // Last use of held, because the rvalue value_or may move the text out.
  EXPECT_EQ(std::move(held).value_or("fallback"), "text");
}

TEST(Error, ResultHoldsAValueThatOnlyMoves) {
  auto make = []() -> Result<std::unique_ptr<int>> { return std::make_unique<int>(7); };
  Result<std::unique_ptr<int>> made = make();
  Result<std::unique_ptr<int>> moved = std::move(made);
  ASSERT_TRUE(moved);
  EXPECT_EQ(**moved, 7);
  // Dereferencing the moved Result gives an rvalue, which is the only way to get a unique_ptr out,
  // as it cannot be copied.
  std::unique_ptr<int> taken = *std::move(moved);
  EXPECT_EQ(*taken, 7);
  // Copying must be ruled out at compile time, so that generic code asking this trait gets the
  // right answer.
  static_assert(!std::is_copy_constructible_v<Result<std::unique_ptr<int>>>);
}

// What a statement binds to the value of a temporary Result (a range-for
// over `*Call()`, a `const auto&`) holds the value to the end of its scope.
TEST(Error, ATemporaryResultGivesItsValueItself) {
  struct Tracked {
    bool* alive;
    explicit Tracked(bool* alive) : alive(alive) { *alive = true; }
    // The flag's pointer passes to the new object and the old one gets null, so destroying a
    // moved-from Tracked does not clear the flag early.
    Tracked(Tracked&& other) noexcept : alive(std::exchange(other.alive, nullptr)) {}
    ~Tracked() {
      if (alive) *alive = false;
    }
  };
  auto make = [](bool* alive) -> Result<Tracked> { return Tracked(alive); };
  bool by_star = false, by_value = false;
  {
    // If the dereference gave a reference into the temporary, that temporary would die at the
    // semicolon and by_star would already be false below. A value returned by itself has its life
    // extended by the const reference.
    const Tracked& starred = *make(&by_star);
    const Tracked& valued = make(&by_value).value();
    EXPECT_TRUE(by_star);
    EXPECT_TRUE(by_value);
    EXPECT_EQ(starred.alive, &by_star);
    EXPECT_EQ(valued.alive, &by_value);
  }
  EXPECT_FALSE(by_star);
  EXPECT_FALSE(by_value);

  auto names = []() -> Result<std::vector<std::string>> {
    // The first name is too long for the string's inline buffer, so its characters live on the
    // heap and go away with the vector.
    return std::vector<std::string>{"a name longer than a short string holds", "another"};
  };
  std::vector<std::string> seen;
  for (const std::string& name : *names()) seen.push_back(name);
  EXPECT_EQ(seen, (std::vector<std::string>{"a name longer than a short string holds", "another"}));
}

}  // namespace
}  // namespace korvel
