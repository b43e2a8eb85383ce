#pragma once
// Errors are values: a chain of messages whose causes stay reachable, with
// kinds for cancellation and deadlines and typed details that callers look for.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/internal/cxx23.hpp"

#if !defined(__cpp_lib_expected)
#include "sdk/internal/expected_compat.hpp"
#endif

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

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning an error from a function that returns a Result.
inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }
inline std::unexpected<Error> Fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

}  // namespace korvel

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
