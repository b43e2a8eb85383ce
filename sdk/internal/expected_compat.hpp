/*
 * Supplies std::expected with unexpected and bad_expected_access. A failing function returns an
 * unexpected, which converts into the error state of its result type. The general template keeps
 * value or error in one variant, told apart by index; the void form keeps just an optional error,
 * empty on success. Callers test has_value() before they read either side.
 */
#pragma once
// std::expected for the one toolchain that lacks it: clang 14 with the C++
// library of g++ 12, which the libFuzzer build uses. It covers what the code
// base uses of std::expected; every other build takes the standard one.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E>
class unexpected {
 public:
  // The constraint leaves an unexpected passed in to the copy and move constructors; without it
  // this template would compete for a non-const one.
  template <class G = E>
    requires(!is_same_v<remove_cvref_t<G>, unexpected> && is_constructible_v<E, G>)
  constexpr explicit unexpected(G&& error) : error_(std::forward<G>(error)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};
template <class E>
unexpected(E) -> unexpected<E>;

template <class E>
class bad_expected_access : public exception {
 public:
  explicit bad_expected_access(E error) : error_(std::move(error)) {}
  const char* what() const noexcept override { return "bad access to std::expected without expected value"; }
  const E& error() const& noexcept { return error_; }

 private:
  E error_;
};

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  // A default result is a success holding T().
  constexpr expected() : state_(in_place_index<0>) {}
  template <class U = T>
    requires(!is_same_v<remove_cvref_t<U>, expected> && !is_same_v<remove_cvref_t<U>, unexpected<E>> &&
             is_constructible_v<T, U>)
  constexpr expected(U&& value) : state_(in_place_index<0>, std::forward<U>(value)) {}
  // The state is picked by index, not by type, so T and E may be the same type.
  template <class G>
  constexpr expected(const unexpected<G>& error) : state_(in_place_index<1>, error.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& error) : state_(in_place_index<1>, std::move(error).error()) {}

  constexpr bool has_value() const noexcept { return state_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // std::get throws bad_variant_access when an error is held, while the standard's operator*
  // leaves that case undefined.
  constexpr T& operator*() & { return std::get<0>(state_); }
  constexpr const T& operator*() const& { return std::get<0>(state_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(state_)); }
  constexpr T* operator->() { return &std::get<0>(state_); }
  constexpr const T* operator->() const { return &std::get<0>(state_); }
  constexpr T& value() & {
    if (!has_value()) throw bad_expected_access<E>(error());
    return **this;
  }
  constexpr const T& value() const& {
    if (!has_value()) throw bad_expected_access<E>(error());
    return **this;
  }
  constexpr T&& value() && {
    if (!has_value()) throw bad_expected_access<E>(error());
    return std::move(**this);
  }
  // The value is copied out, as this overload serves lvalues too.
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  // Throws bad_variant_access when a value is held.
  constexpr E& error() & { return std::get<1>(state_); }
  constexpr const E& error() const& { return std::get<1>(state_); }
  constexpr E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  variant<T, E> state_;
};

template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // The empty optional means success, so a void function can end with `return {};`.
  constexpr expected() = default;
  template <class G>
  constexpr expected(const unexpected<G>& error) : error_(error.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& error) : error_(std::move(error).error()) {}

  constexpr bool has_value() const noexcept { return !error_.has_value(); }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (!has_value()) throw bad_expected_access<E>(error());
  }
  // Needs a held error: dereferencing the empty optional of a success is undefined, whereas the
  // general template throws there.
  constexpr E& error() & { return *error_; }
  constexpr const E& error() const& { return *error_; }
  constexpr E&& error() && { return std::move(*error_); }

 private:
  optional<E> error_;
};

}  // namespace std
