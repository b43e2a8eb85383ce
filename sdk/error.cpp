/*
 * Builds the nodes of error chains and searches them by kind. A node is const once made and copies
 * of an Error share it, so wrapping adds a node in front and leaves the cause as it was.
 */
#include "sdk/error.hpp"

namespace korvel {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), ErrorKind::Plain, nullptr, nullptr})) {}

Error Error::Canceled() {
  return Error(std::make_shared<const Node>(Node{"context canceled", ErrorKind::Canceled, nullptr, nullptr}));
}

Error Error::DeadlineExceeded() {
  return Error(
      std::make_shared<const Node>(Node{"context deadline exceeded", ErrorKind::DeadlineExceeded, nullptr, nullptr}));
}

// The new node is Plain even around a cancelled cause, so Kind() no longer shows the cancellation;
// Is() still finds it.
Error Error::Wrap(std::string message, Error cause) {
  return Error(std::make_shared<const Node>(
      Node{std::move(message), ErrorKind::Plain, nullptr, std::make_shared<const Error>(std::move(cause))}));
}

Error Error::Prefix(std::string_view prefix, Error cause) {
  std::string message;
  // The 2 is for ": "; "upload" before "context canceled" reserves 6 + 2 + 16 = 24.
  message.reserve(prefix.size() + 2 + cause.Message().size());
  message.append(prefix).append(": ").append(cause.Message());
  // The cause is moved only now, after its text has been copied.
  return Wrap(std::move(message), std::move(cause));
}

Error Error::WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail) {
  return Error(std::make_shared<const Node>(Node{std::move(message), ErrorKind::Plain, std::move(detail), nullptr}));
}

Error Error::WithDetail(std::string message, std::shared_ptr<const ErrorDetail> detail, Error cause) {
  return Error(std::make_shared<const Node>(
      Node{std::move(message), ErrorKind::Plain, std::move(detail), std::make_shared<const Error>(std::move(cause))}));
}

bool Error::Is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->Unwrap()) {
    if (e->node_->kind == kind) return true;
  }
  return false;
}

}  // namespace korvel
