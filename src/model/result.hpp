#pragma once
// Failures are values: an operation that can fail returns Result<T>, holding either its value
// or a one-line message. Nothing in tavrik throws for an expected error.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tavrik {

// The failure side of a Result: `return Failure{"Input too large"};`.
struct Failure {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(Failure failure)                                                  // NOLINT: implicit
      : m_state(std::in_place_index<1>, std::move(failure.message)) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(m_state);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(m_state);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(m_state));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const& {
    assert(!ok());
    return std::get<1>(m_state);
  }
  std::string&& error() && {
    assert(!ok());
    return std::get<1>(std::move(m_state));
  }

 private:
  std::variant<T, std::string> m_state;
};

// Success without a value: `return Ok{};`.
struct Ok {};
using Status = Result<Ok>;

}  // namespace tavrik
