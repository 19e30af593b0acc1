#pragma once
// A small stand-in for std::expected (C++23), so that every fallible call returns its
// error as a value. Only the members the shell uses are provided.
#include <cassert>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvandel {

template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : value_(std::move(e)) {}
  [[nodiscard]] const E& error() const& { return value_; }
  [[nodiscard]] E&& error() && { return std::move(value_); }

 private:
  E value_;
};

template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class [[nodiscard]] expected {
 public:
  using value_type = T;
  using error_type = E;

  expected() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, expected>)expected(U&& v)
      : state_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class G>
  expected(unexpected<G> u) : state_(std::in_place_index<1>, E(std::move(u).error())) {}

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  [[nodiscard]] E& error() & { return std::get<1>(state_); }
  [[nodiscard]] const E& error() const& { return std::get<1>(state_); }
  [[nodiscard]] E&& error() && { return std::get<1>(std::move(state_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  [[nodiscard]] T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> state_;
};

// expected<void, E>: success carries nothing.
template <class E>
class [[nodiscard]] expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  expected() = default;
  template <class G>
  expected(unexpected<G> u) : error_(E(std::move(u).error())), failed_(true) {}

  [[nodiscard]] bool has_value() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return !failed_; }
  void value() const { assert(!failed_); }
  [[nodiscard]] E& error() & { return error_; }
  [[nodiscard]] const E& error() const& { return error_; }
  [[nodiscard]] E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

// The shell's error value: the text a user or page sees, and the operating-system
// code where one caused it (empty otherwise).
struct error {
  std::string message;
  std::error_code code{};

  error() = default;
  explicit error(std::string text, std::error_code ec = {}) : message(std::move(text)), code(ec) {}
};

template <class T>
using result = expected<T, error>;

// Passes a failure up unchanged: `if (!read) return forward_error(read);`
template <class T>
unexpected<error> forward_error(result<T>& failed) {
  return unexpected<error>(std::move(failed).error());
}
template <class T>
unexpected<error> forward_error(result<T>&& failed) {
  return unexpected<error>(std::move(failed).error());
}

// Shorthand for returning a failure: `return fail("text");`
inline unexpected<error> fail(std::string text, std::error_code ec = {}) {
  return unexpected<error>(error(std::move(text), ec));
}

}  // namespace korvandel
