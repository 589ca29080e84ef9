#pragma once
// The project's error value and its one abort exception.
//
// Operations that can fail return std::expected<T, gq::Error>; the Error carries the exact message
// text that is shown to the user. States that well-formed use cannot reach throw gq::Abort, which
// only the failure guards catch.

#include <any>
#include <expected>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace gq {

struct Error {
  std::string Message;
  // Marks an error that is one particular thing whatever its text (the Logo halt); an error made
  // from text alone has none.
  const void* Identity = nullptr;

  const std::string& What() const { return Message; }
  bool operator==(const Error&) const = default;
};

// The std::any that Result<std::any> holds. Clang cannot copy libstdc++'s expected<std::any, E>:
// std::any's converting constructor asks whether the expected is copyable while that very question
// is being answered. This one is a std::any that takes no expected. Read it with std::any_cast: a
// std::any made from it would hold the AnyValue.
class AnyValue : public std::any {
 public:
  AnyValue() = default;
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, AnyValue> &&
           !requires { typename std::remove_cvref_t<T>::unexpected_type; }) AnyValue(T&& v)
      : std::any(std::forward<T>(v)) {}
};

template <class T>
struct ResultValue {
  using type = T;
};
template <>
struct ResultValue<std::any> {
  using type = AnyValue;
};

// std::expected<T, Error> that may not be dropped unread. It converts from and to the plain
// std::expected, so the monadic operations and callers that spell the type out keep working.
template <class T>
class [[nodiscard]] Result : public std::expected<typename ResultValue<T>::type, Error> {
 public:
  using Base = std::expected<typename ResultValue<T>::type, Error>;
  using Base::Base;
  Result() = default;
  Result(const Base& other) : Base(other) {}
  Result(Base&& other) : Base(std::move(other)) {}

  // Without this, comparing two results would pick std::expected's value comparison.
  friend bool operator==(const Result& a, const Result& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

// A result without a value: success or an error.
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

class Abort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace gq
