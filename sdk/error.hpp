#pragma once
// Errors are values: a chain of messages whose causes stay reachable, with
// kinds for cancellation and deadlines and typed details that callers look for.

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "sdk/internal/cxx23.hpp"
#include "sdk/internal/layout.hpp"

namespace korvel {

// A typed cause carried inside an error chain (the error of an HTTP status,
// a failed request). Callers find it with Error::As<T>().
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

enum class ErrorKind { Plain, Canceled, DeadlineExceeded };

class Error {
 public:
  // A plain error with the given text.
  explicit Error(std::string message);

  // The error of a cancelled context: "context canceled".
  static Error Canceled();
  // The error of a context whose deadline passed: "context deadline exceeded".
  static Error DeadlineExceeded();
  // An error with its own text that wraps a cause; the text usually holds the
  // cause's text, as in Wrap(fmt::format("create run: {}", e.Message()), e).
  static Error Wrap(std::string message, Error cause);
  // "prefix: cause".
  static Error Prefix(std::string_view prefix, Error cause);
  // An error that carries a typed detail, optionally wrapping a cause.
  static Error WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail);
  static Error WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail, Error cause);

  const std::string& Message() const { return node_->message; }
  ErrorKind Kind() const { return node_->kind; }
  // The wrapped cause, or null at the end of the chain. The chain lives in
  // the error, so a temporary's cause (`call().error().Unwrap()`) is not
  // handed out: keep the error first.
  const Error* Unwrap() const& { return node_->cause.get(); }
  const Error* Unwrap() const&& = delete;
  // Whether this error or any cause is of the kind.
  bool Is(ErrorKind kind) const;

  // The first detail of type T along the chain, or null; of a kept error
  // only, as Unwrap (AsShared holds the detail of a temporary one).
  template <class T>
  const T* As() const& {
    for (const Error* e = this; e != nullptr; e = e->Unwrap()) {
      if (auto* detail = dynamic_cast<const T*>(e->node_->detail.get())) return detail;
    }
    return nullptr;
  }
  template <class T>
  const T* As() const&& = delete;
  // The detail as a shared pointer, for callers that keep it.
  template <class T>
  std::shared_ptr<const T> AsShared() const {
    for (const Error* e = this; e != nullptr; e = e->Unwrap()) {
      if (auto detail = std::dynamic_pointer_cast<const T>(e->node_->detail)) return detail;
    }
    return nullptr;
  }

 private:
  struct Node {
    std::string message;
    ErrorKind kind = ErrorKind::Plain;
    std::shared_ptr<const ErrorDetail> detail;
    std::shared_ptr<const Error> cause;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// An error on its way into a Result: what Fail returns, which any Result
// takes as its error.
class Failure {
 public:
  explicit Failure(Error error) : error_(std::move(error)) {}
  const Error& error() const& noexcept { return error_; }
  Error&& error() && noexcept { return std::move(error_); }

 private:
  Error error_;
};

// Thrown by Result::value() of a Result that holds an error; its what() is
// the error's message.
class BadResultAccess : public std::exception {
 public:
  explicit BadResultAccess(Error error) : error_(std::move(error)) {}
  const char* what() const noexcept override { return error_.Message().c_str(); }
  const Error& error() const noexcept { return error_; }

 private:
  Error error_;
};

// A value of T or the Error that kept it from being made. It is the SDK's own
// type on a plain union and a flag, so that it has one layout whichever
// compiler builds the program against the library's standard library; its
// members are those of std::expected<T, Error> that callers use.
template <class T>
class Result {
  static_assert(std::is_object_v<T> && !std::is_array_v<T>, "Result holds an object type");
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Failure>,
                "a Result's error is given by Fail, not held as its value");

  template <class U>
  static constexpr bool kFromValue =
      !std::is_same_v<std::remove_cvref_t<U>, Result> && !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
      !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> && std::is_constructible_v<T, U>;

 public:
  using value_type = T;
  using error_type = Error;

  Result() requires std::is_default_constructible_v<T> : has_value_(true) { MakeValue(); }
  template <class U = std::remove_cv_t<T>>
    requires kFromValue<U>
  explicit(!std::is_convertible_v<U, T>) Result(U&& value) : has_value_(true) { MakeValue(std::forward<U>(value)); }
  template <class... Args>
    requires std::is_constructible_v<T, Args...>
  explicit Result(std::in_place_t, Args&&... args) : has_value_(true) { MakeValue(std::forward<Args>(args)...); }
  Result(const Failure& failure) : error_(failure.error()), has_value_(false) {}
  Result(Failure&& failure) : error_(std::move(failure).error()), has_value_(false) {}

  Result(const Result& other) requires std::is_copy_constructible_v<T> : has_value_(other.has_value_) {
    if (other.has_value_) MakeValue(other.value_);
    else std::construct_at(&error_, other.error_);
  }
  // The error is copied, not moved: a count, on the failed path only, where
  // GCC 12 warns after inlining a moved one that it may be read unset.
  Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>) requires std::is_move_constructible_v<T>
      : has_value_(other.has_value_) {
    if (other.has_value_) MakeValue(std::move(other.value_));
    else std::construct_at(&error_, std::as_const(other.error_));
  }
  ~Result() { Destroy(); }

  Result& operator=(const Result& other) requires std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T> {
    if (this == &other) return *this;
    if (has_value_ && other.has_value_) value_ = other.value_;
    else if (!has_value_ && !other.has_value_) error_ = other.error_;
    else if (other.has_value_) SetValue(other.value_);
    else SetError(other.error_);
    return *this;
  }
  Result& operator=(Result&& other) noexcept(
      std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_assignable_v<T>) requires
      std::is_move_constructible_v<T> && std::is_move_assignable_v<T> {
    if (this == &other) return *this;
    if (has_value_ && other.has_value_) value_ = std::move(other.value_);
    else if (!has_value_ && !other.has_value_) error_ = std::move(other.error_);
    else if (other.has_value_) SetValue(std::move(other.value_));
    else SetError(std::move(other.error_));
    return *this;
  }
  template <class U = std::remove_cv_t<T>>
  requires kFromValue<U> && std::is_assignable_v<T&, U> Result& operator=(U&& value) {
    if (has_value_) value_ = std::forward<U>(value);
    else SetValue(std::forward<U>(value));
    return *this;
  }
  Result& operator=(const Failure& failure) {
    SetError(failure.error());
    return *this;
  }
  Result& operator=(Failure&& failure) {
    SetError(std::move(failure).error());
    return *this;
  }

  template <class... Args>
  requires std::is_constructible_v<T, Args...> T& emplace(Args&&... args) {
    SetValue(std::forward<Args>(args)...);
    return value_;
  }

  bool has_value() const noexcept { return has_value_; }
  explicit operator bool() const noexcept { return has_value_; }

  // The value; only of a Result that holds one. A temporary Result gives the
  // value itself rather than a reference into it, so that what a statement
  // binds to it (a range-for over `*Call()`, a `const auto&`) holds it.
  T& operator*() & noexcept { return value_; }
  const T& operator*() const& noexcept { return value_; }
  std::remove_cv_t<T> operator*() && { return std::move(value_); }
  std::remove_cv_t<T> operator*() const&& { return value_; }
  T* operator->() noexcept { return &value_; }
  const T* operator->() const noexcept { return &value_; }

  // The value, or BadResultAccess thrown when there is none; of a temporary
  // Result, the value itself, as with `*`.
  T& value() & {
    Check();
    return value_;
  }
  const T& value() const& {
    Check();
    return value_;
  }
  std::remove_cv_t<T> value() && {
    Check();
    return std::move(value_);
  }
  std::remove_cv_t<T> value() const&& {
    Check();
    return value_;
  }
  template <class U>
  std::remove_cv_t<T> value_or(U&& fallback) const& {
    return has_value_ ? value_ : static_cast<std::remove_cv_t<T>>(std::forward<U>(fallback));
  }
  template <class U>
  std::remove_cv_t<T> value_or(U&& fallback) && {
    return has_value_ ? std::move(value_) : static_cast<std::remove_cv_t<T>>(std::forward<U>(fallback));
  }

  // The error; only of a Result that holds one.
  Error& error() & noexcept { return error_; }
  const Error& error() const& noexcept { return error_; }
  Error&& error() && noexcept { return std::move(error_); }
  const Error&& error() const&& noexcept { return std::move(error_); }

 private:
  void Check() const {
    if (!has_value_) throw BadResultAccess(error_);
  }
  void Destroy() noexcept {
    if (has_value_) std::destroy_at(&value_);
    else std::destroy_at(&error_);
  }
  // A value smaller than an error leaves bytes of the error's storage unset,
  // which GCC 12 then takes, after inlining, for an error that may be
  // destroyed unset; they are cleared first (a store or two).
  template <class... Args>
  void MakeValue(Args&&... args) {
    if constexpr (sizeof(T) < sizeof(Error)) std::memset(static_cast<void*>(&error_), 0, sizeof(Error));
    std::construct_at(&value_, std::forward<Args>(args)...);
  }
  // Makes the value first, so that a constructor that throws leaves the
  // Result as it was.
  template <class... Args>
  void SetValue(Args&&... args) {
    T made(std::forward<Args>(args)...);
    Destroy();
    MakeValue(std::move(made));
    has_value_ = true;
  }
  template <class E>
  void SetError(E&& error) {
    Error made(std::forward<E>(error));
    Destroy();
    std::construct_at(&error_, std::move(made));
    has_value_ = false;
  }

  union {
    T value_;
    Error error_;
  };
  bool has_value_;
};

// A Result of no value: success, or the Error.
template <>
class Result<void> {
 public:
  using value_type = void;
  using error_type = Error;

  Result() noexcept : none_(), has_value_(true) {}
  Result(const Failure& failure) : error_(failure.error()), has_value_(false) {}
  Result(Failure&& failure) : error_(std::move(failure).error()), has_value_(false) {}
  Result(const Result& other) : none_(), has_value_(other.has_value_) {
    if (!other.has_value_) std::construct_at(&error_, other.error_);
  }
  // The error is copied, not moved, as in Result<T>.
  Result(Result&& other) noexcept : none_(), has_value_(other.has_value_) {
    if (!other.has_value_) std::construct_at(&error_, std::as_const(other.error_));
  }
  ~Result() { Destroy(); }

  Result& operator=(const Result& other) {
    if (other.has_value_) emplace();
    else SetError(other.error_);
    return *this;
  }
  Result& operator=(Result&& other) noexcept {
    if (other.has_value_) emplace();
    else SetError(std::move(other.error_));
    return *this;
  }
  Result& operator=(const Failure& failure) {
    SetError(failure.error());
    return *this;
  }
  Result& operator=(Failure&& failure) {
    SetError(std::move(failure).error());
    return *this;
  }

  // Success again, dropping an error.
  void emplace() noexcept {
    Destroy();
    has_value_ = true;
  }

  bool has_value() const noexcept { return has_value_; }
  explicit operator bool() const noexcept { return has_value_; }
  void operator*() const noexcept {}
  // Nothing, or BadResultAccess thrown when the Result holds an error.
  void value() const {
    if (!has_value_) throw BadResultAccess(error_);
  }

  Error& error() & noexcept { return error_; }
  const Error& error() const& noexcept { return error_; }
  Error&& error() && noexcept { return std::move(error_); }
  const Error&& error() const&& noexcept { return std::move(error_); }

 private:
  void Destroy() noexcept {
    if (!has_value_) std::destroy_at(&error_);
  }
  template <class E>
  void SetError(E&& error) {
    if (has_value_) {
      std::construct_at(&error_, std::forward<E>(error));
      has_value_ = false;
    } else {
      error_ = std::forward<E>(error);
    }
  }

  // Success clears the error's bytes, as a value smaller than an error does.
  union {
    unsigned char none_[sizeof(Error)];
    Error error_;
  };
  bool has_value_;
};

// Shorthand for returning an error from a function that returns a Result.
inline Failure Fail(Error error) { return Failure(std::move(error)); }
inline Failure Fail(std::string message) { return Failure(Error(std::move(message))); }

}  // namespace korvel

KORVEL_CHECK_BASE_LAYOUT_();

// The one way to pass a failed Result on unchanged, inside a function that
// returns a Result:
//
//   KORVEL_TRY(writer.Close());                            // a Result<void> or one whose value is not needed
//   KORVEL_TRY(auto file, client.Files.Retrieve(ctx, id, {}));  // binds the value: `file` is a File
//   KORVEL_TRY(request.SortDir, parseSortDir(text));       // assigns it
//
// A step that adds a prefix to the error spells it out, so that it stands out:
//
//   if (!file) return korvel::Fail(korvel::Error::Prefix("upload", file.error()));
//
// The binding form is several statements: give it braces as the body of an
// if. An expression with a comma outside parentheses (template arguments) goes
// in parentheses; a structured binding is not a declaration it takes.
#define KORVEL_TRY(...) KORVEL_TRY_PICK_(__VA_ARGS__, KORVEL_TRY_BIND_, KORVEL_TRY_CHECK_, ~)(__VA_ARGS__)
#define KORVEL_TRY_PICK_(first, second, chosen, ...) chosen
#define KORVEL_TRY_CHECK_(expression)                                    \
  do {                                                                   \
    if (auto&& korvel_try_result_ = (expression); !korvel_try_result_) { \
      return ::korvel::Fail(korvel_try_result_.error());                 \
    }                                                                    \
  } while (false)
#define KORVEL_TRY_BIND_(declaration, expression) \
  KORVEL_TRY_BIND_AS_(KORVEL_TRY_NAME_(korvel_try_result_, __COUNTER__), declaration, expression)
#define KORVEL_TRY_NAME_(prefix, counter) KORVEL_TRY_NAME_I_(prefix, counter)
#define KORVEL_TRY_NAME_I_(prefix, counter) prefix##counter
#define KORVEL_TRY_BIND_AS_(name, declaration, expression) \
  auto&& name = (expression);                              \
  if (!name) return ::korvel::Fail(name.error());          \
  declaration = *std::forward<decltype(name)>(name)
