/*
 * Implements a fixed-length byte view as a shared store plus an offset and a length. Range turns
 * view-relative bounds into a checked position in the store, and both ByteSlice and Slice go
 * through it, so nested slices add up their offsets.
 */
#include "core/memory/membytes_slice.h"

#include <algorithm>

#include "core/errors/error.h"

namespace gq::memory {

// length_ can read the size from store_ because store_ is declared, and so initialised, first;
// data has been moved from by then.
MemByteSlice::MemByteSlice(std::vector<uint8_t> data)
    : store_(std::make_shared<std::vector<uint8_t>>(std::move(data))),
      offset_(0),
      length_(store_->size()) {}

MemByteSlice::MemByteSlice(std::shared_ptr<std::vector<uint8_t>> store, size_t offset,
                           size_t length)
    : store_(std::move(store)), offset_(offset), length_(length) {}

// In a view at offset 2 with length 8, the range 1 to 3 gives {3, 2}. Only -1 stands for the
// length; another negative end falls below the clamped start and aborts.
std::pair<size_t, size_t> MemByteSlice::Range(int64_t start, int64_t end) const {
  const auto length = static_cast<int64_t>(length_);
  if (end == -1) end = length;
  start = std::max<int64_t>(start, 0);
  if (start > end || end > length) throw Abort("byte slice range out of bounds");
  return {offset_ + static_cast<size_t>(start), static_cast<size_t>(end - start)};
}

std::span<uint8_t> MemByteSlice::ByteSlice(int64_t start, int64_t end) {
  const auto [from, count] = Range(start, end);
  return std::span<uint8_t>(store_->data() + from, count);
}

std::span<uint8_t> MemByteSlice::Bytes() {
  return std::span<uint8_t>(store_->data() + offset_, length_);
}

uint8_t MemByteSlice::Get(int64_t index) const {
  if (index < 0 || index >= Len()) throw Abort("byte index out of bounds");
  return (*store_)[offset_ + static_cast<size_t>(index)];
}

int64_t MemByteSlice::Len() const { return static_cast<int64_t>(length_); }

void MemByteSlice::Set(int64_t index, uint8_t b) {
  if (index < 0 || index >= Len()) throw Abort("byte index out of bounds");
  (*store_)[offset_ + static_cast<size_t>(index)] = b;
}

std::shared_ptr<MemBytes> MemByteSlice::Slice(int64_t start, int64_t end) {
  const auto [from, count] = Range(start, end);
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<MemBytes>(new MemByteSlice(store_, from, count));
}

void MemByteSlice::Write(int64_t index, std::span<const uint8_t> data) {
  for (size_t i = 0; i < data.size(); ++i) {
    const int64_t at = index + static_cast<int64_t>(i);
    if (at < 0 || at >= Len()) continue;
    (*store_)[offset_ + static_cast<size_t>(at)] = data[i];
  }
}

}  // namespace gq::memory
