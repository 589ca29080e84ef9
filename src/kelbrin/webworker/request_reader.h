#pragma once
// The editor server's reading of an HTTP request: the parser's limits, and the request as the
// router sees it. Holds Boost.Beast types: only the server and the fuzz harness include it.

#include <boost/beast/http.hpp>
#include <cstddef>
#include <optional>
#include <string_view>

#include "kelbrin/webworker/router.h"

namespace gq::webworker {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

inline constexpr size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr size_t kMaxBodyBytes = 1024 * 1024;

// A parser with the server's limits on header and body sizes.
void LimitRequestParser(RequestParser& parser);

// The parts of a parsed request that the router looks at.
HttpRequest RouterRequest(
    const boost::beast::http::request<boost::beast::http::string_body>& request);

// One whole request from bytes, read as the server reads it; none when the bytes hold no whole
// request within the limits.
std::optional<HttpRequest> ReadHttpRequest(std::string_view bytes);

}  // namespace gq::webworker
