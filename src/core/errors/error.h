#pragma once
// The project's error value and its one abort exception.
//
// Operations that can fail return std::expected<T, gq::Error>; the Error carries the exact message
// text that is shown to the user. States that well-formed use cannot reach throw gq::Abort, which
// only the failure guards catch.

#include <expected>
#include <stdexcept>
#include <string>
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

// std::expected<T, Error> that may not be dropped unread. It converts from and to the plain
// std::expected, so the monadic operations and callers that spell the type out keep working.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Base = std::expected<T, Error>;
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
