#pragma once
// Writing and reading CR LF lines on a TCP connection with bounded waits. One read of at most
// 2,048 bytes within 50 ms per call; several lines from one read come back one per call.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/error.h"
#include "net/tcp/tcp.h"

namespace gq::wirelace {

inline constexpr std::size_t kReadChunk = 2048;
inline constexpr std::chrono::milliseconds kReadDeadline{50};

struct WriteOutcome {
  std::string Remainder;  // the bytes not written
  Status Err;
};

// Writes the buffer, each attempt within ms; gives up after maxtries failed attempts in a row
// with "Failed after max tries exceeded: " and the last error.
WriteOutcome WriteLineWithTimeout(net::Conn& conn, std::chrono::milliseconds ms, int maxtries,
                                  std::string_view buffer);

// The next line of buffer (the bytes after it stay in buffer), reading at most once. Nothing
// when no complete line is there yet. A read error leaves buffer as it was. When buffer grows
// past maxLine bytes without a separator the result is the error "line too long", and the
// caller closes the connection.
Result<std::optional<std::string>> ReadLineWithTimeout(net::Conn& conn, std::string& buffer,
                                                       std::string_view sep,
                                                       std::size_t maxLine = std::size_t(-1));

}  // namespace gq::wirelace
