#pragma once
// Box<T>: an optional value kept on the heap and copied deeply. Records that
// contain themselves (block trees, field definitions), union members and the
// runs a workflow step's result holds are kept in it; it reads like
// std::optional. It holds a plain pointer rather than a std::unique_ptr, which
// every header of records would pay for in each member type it names, and T
// needs to be whole only where a value is put in or read.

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
  Box(const T& value) : Box(new T(value)) {}
  Box(T&& value) : Box(new T(std::move(value))) {}
  Box(const Box& other) : ptr_(other.ptr_ ? other.ops_->copy(other.ptr_) : nullptr), ops_(other.ops_) {}
  Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)), ops_(other.ops_) {}
  Box& operator=(const Box& other) {
    if (this != &other) replace(other.ptr_ ? other.ops_->copy(other.ptr_) : nullptr, other.ops_);
    return *this;
  }
  Box& operator=(Box&& other) noexcept {
    if (this != &other) replace(std::exchange(other.ptr_, nullptr), other.ops_);
    return *this;
  }
  Box& operator=(std::nullopt_t) {
    replace(nullptr, nullptr);
    return *this;
  }
  Box& operator=(const T& value) {
    replace(new T(value), &kOps);
    return *this;
  }
  Box& operator=(T&& value) {
    replace(new T(std::move(value)), &kOps);
    return *this;
  }
  ~Box() { replace(nullptr, nullptr); }

// GCC 12 warns, after inlining a box held in an optional held in a result,
// that the pointer may be read before it is set; every constructor sets it.
// (The warning stays silent for std::unique_ptr only because it sits in a
// system header.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  bool has_value() const { return ptr_ != nullptr; }
  explicit operator bool() const { return ptr_ != nullptr; }
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_; }
  const T* operator->() const { return ptr_; }
  // The held value or null.
  T* get() { return ptr_; }
  const T* get() const { return ptr_; }
  template <class... Args>
  T& emplace(Args&&... args) {
    replace(new T(std::forward<Args>(args)...), &kOps);
    return *ptr_;
  }
  void reset() { replace(nullptr, nullptr); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.ptr_ || !b.ptr_) return !a.ptr_ && !b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }
  friend bool operator==(const Box& a, std::nullopt_t) { return !a.ptr_; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

 private:
  // How the held value is copied and deleted, taken from where it was made:
  // a box is copied, moved and destroyed where T is only declared, so that a
  // record may hold a union whose members another header defines.
  struct Ops {
    T* (*copy)(const T*);
    void (*destroy)(T*) noexcept;
  };
  static T* Copy(const T* value) { return new T(*value); }
  static void Destroy(T* value) noexcept { delete value; }
  static constexpr Ops kOps{&Copy, &Destroy};

  explicit Box(T* ptr) : ptr_(ptr), ops_(&kOps) {}
  // The new value is made before the old one goes, so a copy that throws
  // leaves the box as it was.
  void replace(T* ptr, const Ops* ops) noexcept {
    T* old = std::exchange(ptr_, ptr);
    const Ops* old_ops = std::exchange(ops_, ops);
    if (old) old_ops->destroy(old);
  }
  T* ptr_ = nullptr;
  const Ops* ops_ = nullptr;
};

}  // namespace korvel
