#pragma once
// A small HTTP client for one request at a time: a GET, or a POST of a body, to an "http://" or
// "https://" address. Every step has a bound: the connection (name lookup included) must be made
// within the connect time-out, and the request sent and the whole reply read within the transfer
// time-out. A reply body longer than the cap is an error, read no further. With TLS the server's
// certificate must chain to the system's trusted roots and name the address's host.

#include <chrono>
#include <cstddef>
#include <string>

#include "core/errors/error.h"

namespace gq::net {

struct HttpLimits {
  std::chrono::milliseconds ConnectTimeout{5000};
  std::chrono::milliseconds TransferTimeout{30000};
  size_t MaxBody = 1 << 20;
};

struct HttpReply {
  int Status = 0;
  std::string Body;
};

// Errors of the client's own checks; transport errors carry the system's text.
inline const Error ErrBadAddress{"bad address"};
inline const Error ErrTimedOut{"timed out"};
inline const Error ErrBodyTooLarge{"reply body too large"};

// Where the failure happened: the connection and the sending (no reply came), or the reading of
// the reply.
enum class HttpStage { Request, Reply };

struct HttpFailure {
  HttpStage Stage = HttpStage::Request;
  Error Err;
};

// POSTs the body with the content type; the reply's status and body, or where and why it failed.
std::expected<HttpReply, HttpFailure> Post(const std::string& url, const std::string& contentType,
                                           const std::string& body, const HttpLimits& limits = {});

// GETs the address; the reply's status and body, or where and why it failed. A redirect is
// answered as it came, never followed.
std::expected<HttpReply, HttpFailure> Get(const std::string& url, const HttpLimits& limits = {});

// The address as a log may show it: without user, password, query or fragment.
std::string RedactedAddress(const std::string& url);

}  // namespace gq::net
