#pragma once
// Result<T, E>: the value of an operation that can fail. Either a T or an E, never both.
// Errors default to Error, a Portuguese (or diagnostic) text with an optional cause.
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace zr {

// A plain error: the text the user or the log sees, and the lower-level cause when there is one.
struct Error {
  std::string message;
  std::string cause;

  Error() = default;
  explicit Error(std::string msg, std::string why = {}) : message(std::move(msg)), cause(std::move(why)) {}

  // "message: cause", or just the message when there is no cause.
  std::string describe() const { return cause.empty() ? message : message + ": " + cause; }
  bool operator==(const Error&) const = default;
};

template <typename E>
struct Failure {
  E error;
};

// Makes the failing side of any Result: `return fail(Error{"..."});`
template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}
inline Failure<Error> fail(std::string message, std::string cause = {}) {
  return {Error{std::move(message), std::move(cause)}};
}

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename F, typename = std::enable_if_t<std::is_constructible_v<E, F>>>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { assert(!ok()); return std::get<1>(state_); }
  E& error() { assert(!ok()); return std::get<1>(state_); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, E> state_;
};

// Result of an operation that yields nothing but can fail.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename F, typename = std::enable_if_t<std::is_constructible_v<E, F>>>
  Result(Failure<F> failure) : error_(E(std::move(failure.error))), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const { assert(failed_); return error_; }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void, Error>;

}  // namespace zr
