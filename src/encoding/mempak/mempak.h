#pragma once
// Byte forms of memory traffic for the memory-share protocol.
//
// Packed request (1 to 13 bytes): a header byte (bits 0-2: value bytes less one, bits 3-4:
// address bytes less one, bit 5: read), then the address, then for a write the value, both least
// significant byte first in the fewest bytes that hold them; a read carries one 0 byte instead
// of the value. Word block: a 3-byte start address, then a packed word list. Packed word list: a
// 2-byte count, then a gzip stream of the words split into eight byte planes (plane k holds byte
// k of every word, in word order).
//
// The slot is never encoded. What the fixed fields cannot hold (an address outside 0..2^32-1 for a
// request or 0..2^24-1 for a block, more than 65,535 words) is refused with an error rather
// than cut.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/errors/error.h"

namespace gq::mempak {

using Bytes = std::vector<uint8_t>;

struct Request {
  int Slot = 0;
  uint64_t Address = 0;
  uint64_t Value = 0;
  bool Read = false;
  // Length of the request in bytes, to step through requests laid end to end.
  size_t Used = 0;
};

inline constexpr int64_t MaxRequestAddress = 0xFFFFFFFFll;
inline constexpr int64_t MaxBlockAddress = 0xFFFFFFll;
inline constexpr size_t MaxBlockWords = 65535;

// A read keeps the value's width in its header but does not send the value.
Result<Bytes> Encode(int slot, int64_t address, uint64_t value, bool read);

// One request from the front of the bytes; the slot is always 0. Fails with
// "Too little data for mempak value" when fewer bytes are present than the header announces.
Result<Request> Decode(std::span<const uint8_t> data);

Result<Bytes> EncodeBlock(int slot, int64_t address, std::span<const uint64_t> words);

Result<Bytes> PackSliceUints(std::span<const uint64_t> words);

}  // namespace gq::mempak
