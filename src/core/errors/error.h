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

  const std::string& What() const { return Message; }
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

// A result without a value: success or an error.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

class Abort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace gq
