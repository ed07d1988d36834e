#pragma once
// Failures are values: an operation that can fail returns Result<T, E>, holding either its value
// or its error, shaped like std::expected (which GCC 12's C++20 library does not have). E is the
// one-line message text unless the operation says otherwise; bench operations use BenchReason.
// Nothing in tavrik throws for an expected error.
//
//   Result<Case> load_case(...);                 return Failure{"Input too large"};
//   Result<Line, BenchReason> next_line(...);    return Unexpected{BenchReason::SerialRead};
//   Status validate_case(...);                   return Ok{};
//
// Propagation: TAVRIK_TRY(auto c, load_case(path)); declares `c` from the value, or returns the
// error from the enclosing function, whose Result must take the same E.

#include <cassert>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace tavrik {

// The failure side of a Result: `return Unexpected{BenchReason::SerialWrite};`.
template <class E>
struct Unexpected {
  E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

template <class U>
struct IsUnexpected : std::false_type {};
template <class E>
struct IsUnexpected<Unexpected<E>> : std::true_type {};
template <class U>
struct IsUnexpected<const U> : IsUnexpected<U> {};
template <class U>
struct IsUnexpected<U&> : IsUnexpected<U> {};

// A failure with a message: `return Failure{"Input too large"};`.
using Failure = Unexpected<std::string>;

// Success without a value: `return Ok{};`.
struct Ok {
  friend bool operator==(const Ok&, const Ok&) = default;
};

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  // A value spelled as something T is made from, e.g. one alternative of a variant T.
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, Result> && !IsUnexpected<U>::value &&
           std::is_convertible_v<U, T>) Result(U&& value)  // NOLINT: implicit
      : m_state(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Unexpected<E> failure)  // NOLINT: implicit
      : m_state(std::in_place_index<1>, std::move(failure.error)) {}
  // A failure spelled with a convertible error, e.g. Failure{"text"} written as a char array.
  template <class G>
  requires(!std::is_same_v<G, E> && std::is_constructible_v<E, G>)
      Result(Unexpected<G> failure)  // NOLINT: implicit
      : m_state(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool has_value() const { return m_state.index() == 0; }
  bool ok() const { return has_value(); }
  explicit operator bool() const { return has_value(); }

  T& value() & {
    assert(has_value());
    return std::get<0>(m_state);
  }
  const T& value() const& {
    assert(has_value());
    return std::get<0>(m_state);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(m_state));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const E& error() const& {
    assert(!has_value());
    return std::get<1>(m_state);
  }
  E&& error() && {
    assert(!has_value());
    return std::get<1>(std::move(m_state));
  }

  friend bool operator==(const Result&, const Result&) = default;

 private:
  std::variant<T, E> m_state;
};

using Status = Result<Ok>;

}  // namespace tavrik

#define TAVRIK_TRY_CONCAT_(a, b) a##b
#define TAVRIK_TRY_CONCAT(a, b) TAVRIK_TRY_CONCAT_(a, b)
// `tmp` is a name and `decl` a declaration: neither may be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TAVRIK_TRY_(tmp, decl, expr)                     \
  auto tmp = (expr);                                     \
  if (!tmp) {                                            \
    return ::tavrik::Unexpected{std::move(tmp).error()}; \
  }                                                      \
  decl = std::move(tmp).value()
// NOLINTEND(bugprone-macro-parentheses)

// `TAVRIK_TRY(auto x, operation());` : x is the value, or the error is returned at once.
// `TAVRIK_TRY(std::ignore, check());` for a Status whose Ok carries nothing.
#define TAVRIK_TRY(decl, expr) TAVRIK_TRY_(TAVRIK_TRY_CONCAT(tavrik_try_, __LINE__), decl, expr)
