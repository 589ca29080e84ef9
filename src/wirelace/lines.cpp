#include "wirelace/lines.h"

namespace gq::wirelace {

WriteOutcome WriteLineWithTimeout(net::Conn& conn, std::chrono::milliseconds ms, int maxtries,
                                  std::string_view buffer) {
  int tries = 0;
  Status last;
  while (tries < maxtries && !buffer.empty()) {
    auto r = conn.Write(buffer, ms);
    buffer.remove_prefix(r.Written);
    if (!r.Err) {
      last = r.Err;
      ++tries;
    } else {
      last = {};
      tries = 0;
    }
  }
  WriteOutcome out{std::string(buffer), {}};
  if (tries >= maxtries && !buffer.empty()) {
    out.Err = Fail("Failed after max tries exceeded: " + (last ? "" : last.error().Message));
  } else {
    out.Err = last;
  }
  return out;
}

namespace {

std::optional<std::string> Take(std::string& buffer, std::string_view sep, std::size_t from) {
  const auto at = buffer.find(sep, from);
  if (at == std::string::npos) return std::nullopt;
  std::string line = buffer.substr(0, at);
  buffer.erase(0, at + sep.size());
  return line;
}

}  // namespace

Result<std::optional<std::string>> ReadLineWithTimeout(net::Conn& conn, std::string& buffer,
                                                       std::string_view sep, std::size_t maxLine) {
  if (auto line = Take(buffer, sep, 0)) return line;
  auto got = conn.Read(kReadChunk, kReadDeadline);
  if (!got) {
    if (got.error().Message.find("timeout") != std::string::npos) {
      return std::optional<std::string>();
    }
    return std::unexpected(got.error());
  }
  // Only the new bytes and the tail a split separator may start in need searching.
  const std::size_t from = buffer.size() >= sep.size() ? buffer.size() - sep.size() + 1 : 0;
  buffer += *got;
  if (auto line = Take(buffer, sep, from)) return line;
  if (buffer.size() > maxLine) return Fail("line too long");
  return std::optional<std::string>();
}

}  // namespace gq::wirelace
