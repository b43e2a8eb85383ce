#pragma once
// Box<T>: an optional value kept on the heap and copied deeply. Records that
// contain themselves (block trees, field definitions) and union members hold
// their parts in it; it reads like std::optional.

#include <memory>
#include <optional>
#include <utility>

#include "sdk/internal/cxx23.hpp"

namespace korvel {

template <class T>
class Box {
 public:
  using value_type = T;

  Box() = default;
  Box(std::nullopt_t) {}
  Box(const T& value) : ptr_(std::make_unique<T>(value)) {}
  Box(T&& value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  Box& operator=(std::nullopt_t) {
    ptr_.reset();
    return *this;
  }
  Box& operator=(const T& value) {
    ptr_ = std::make_unique<T>(value);
    return *this;
  }
  Box& operator=(T&& value) {
    ptr_ = std::make_unique<T>(std::move(value));
    return *this;
  }
  ~Box() = default;

  bool has_value() const { return ptr_ != nullptr; }
  explicit operator bool() const { return ptr_ != nullptr; }
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }
  // The held value or null.
  T* get() { return ptr_.get(); }
  const T* get() const { return ptr_.get(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    ptr_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *ptr_;
  }
  void reset() { ptr_.reset(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }
  friend bool operator==(const Box& a, std::nullopt_t) { return !a.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace korvel
