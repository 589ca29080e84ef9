/*
 * Encodes and decodes single memory requests and packs lists of 64-bit words into blocks. The
 * width helpers choose the shortest form, the header byte records it, and Decode works out from
 * that header where the fields lie. EncodeBlock puts an address in front of what PackSliceUints
 * returns and passes its errors on.
 */
#include "encoding/mempak/mempak.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "utils/gzip.h"

namespace gq::mempak {
namespace {

// Bytes less one needed for an address that fits in four bytes.
int AddressWidth(uint64_t address) {
  if (address <= 0xFF) return 0;
  if (address < 0x10000) return 1;
  if (address < 0x1000000) return 2;
  return 3;
}

int ValueWidth(uint64_t value) {
  // Zero still takes one byte, width 0. The limit of 7 also keeps the shift at 56 or less, since
  // shifting a 64-bit value by 64 is undefined.
  int width = 0;
  while (width < 7 && (value >> (8 * (width + 1))) != 0) ++width;
  return width;
}

void PutLittleEndian(Bytes& out, uint64_t number, int count) {
  for (int i = 0; i < count; ++i) {
    out.push_back(static_cast<uint8_t>(number & 0xFF));
    number >>= 8;
  }
}

uint64_t GetLittleEndian(std::span<const uint8_t> data, size_t from, int count) {
  uint64_t number = 0;
  for (int i = count - 1; i >= 0; --i) number = (number << 8) | data[from + static_cast<size_t>(i)];
  return number;
}

}  // namespace

Result<Bytes> Encode(int /*slot*/, int64_t address, uint64_t value, bool read) {
  if (address < 0 || address > MaxRequestAddress) {
    return Fail(fmt::format("address {} does not fit a mempak request", address));
  }
  const auto unsigned_address = static_cast<uint64_t>(address);
  const int a = AddressWidth(unsigned_address);
  const int v = ValueWidth(value);
  Bytes out;
  out.reserve(13);
  // Writing 0x1234 to 0x10 gives v = 1, a = 0 and header 0x01; reading 0x1234 with value 0 gives a
  // = 1 and header 0x28.
  out.push_back(static_cast<uint8_t>(v | (a << 3) | (read ? 0x20 : 0)));
  PutLittleEndian(out, unsigned_address, a + 1);
  if (read) {
    out.push_back(0);
  } else {
    PutLittleEndian(out, value, v + 1);
  }
  return out;
}

Result<Request> Decode(std::span<const uint8_t> data) {
  const auto too_little = [] { return Fail("Too little data for mempak value"); };
  if (data.empty()) return too_little();
  const uint8_t header = data[0];
  const int v = header & 0x07;
  const int a = (header >> 3) & 0x03;
  Request request;
  request.Read = (header & 0x20) != 0;
  const size_t used =
      1 + static_cast<size_t>(a + 1) + (request.Read ? 1 : static_cast<size_t>(v + 1));
  // This check must come before the fields are fetched, because GetLittleEndian does no bounds
  // check. Bytes beyond used are left for the next call.
  if (data.size() < used) return too_little();
  request.Address = GetLittleEndian(data, 1, a + 1);
  // The value follows the header and a + 1 address bytes, so it starts at 2 + a.
  if (!request.Read) request.Value = GetLittleEndian(data, 2 + static_cast<size_t>(a), v + 1);
  request.Used = used;
  return request;
}

Result<Bytes> PackSliceUints(std::span<const uint64_t> words) {
  const size_t n = words.size();
  if (n > MaxBlockWords) {
    return Fail(fmt::format("{} words do not fit a mempak block (at most {})", n, MaxBlockWords));
  }
  std::string planes(8 * n, '\0');
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < 8; ++k) {
      // With n = 2, byte 3 of word 1 goes to 3 * 2 + 1 = 7.
      planes[k * n + i] = static_cast<char>((words[i] >> (8 * k)) & 0xFF);
    }
  }
  const std::string packed = utils::GZIPBytes(planes);
  Bytes out;
  out.reserve(2 + packed.size());
  PutLittleEndian(out, n, 2);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

Result<Bytes> EncodeBlock(int /*slot*/, int64_t address, std::span<const uint64_t> words) {
  if (address < 0 || address > MaxBlockAddress) {
    return Fail(fmt::format("address {} does not fit a mempak block", address));
  }
  auto list = PackSliceUints(words);
  if (!list) return std::unexpected(list.error());
  Bytes out;
  out.reserve(3 + list->size());
  PutLittleEndian(out, static_cast<uint64_t>(address), 3);
  out.insert(out.end(), list->begin(), list->end());
  return out;
}

}  // namespace gq::mempak
