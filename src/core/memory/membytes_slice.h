#pragma once
// MemBytes: a byte buffer interface; MemByteSlice: its byte-list implementation. Slices share
// their bytes with the list they were taken from, so a write through either is seen by both.
// The list never grows. Indexes and ranges outside the list are states that well-formed use
// cannot reach and abort.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace gq::memory {

class MemBytes {
 public:
  virtual ~MemBytes() = default;
  // Bytes start..end-1, shared; end -1 means the length, a negative start counts as 0.
  virtual std::span<uint8_t> ByteSlice(int64_t start, int64_t end) = 0;
  // All bytes, shared.
  virtual std::span<uint8_t> Bytes() = 0;
  virtual uint8_t Get(int64_t index) const = 0;
  virtual int64_t Len() const = 0;
  virtual void Set(int64_t index, uint8_t b) = 0;
  // A view of start..end-1 sharing these bytes (same range rules as ByteSlice).
  virtual std::shared_ptr<MemBytes> Slice(int64_t start, int64_t end) = 0;
  // Copies data to index, index+1, ...; bytes that fall outside the list are dropped.
  virtual void Write(int64_t index, std::span<const uint8_t> data) = 0;
};

class MemByteSlice : public MemBytes {
 public:
  explicit MemByteSlice(std::vector<uint8_t> data);

  std::span<uint8_t> ByteSlice(int64_t start, int64_t end) override;
  std::span<uint8_t> Bytes() override;
  uint8_t Get(int64_t index) const override;
  int64_t Len() const override;
  void Set(int64_t index, uint8_t b) override;
  std::shared_ptr<MemBytes> Slice(int64_t start, int64_t end) override;
  void Write(int64_t index, std::span<const uint8_t> data) override;

 private:
  MemByteSlice(std::shared_ptr<std::vector<uint8_t>> store, size_t offset, size_t length);
  // The absolute range of start..end in the store, checked.
  std::pair<size_t, size_t> Range(int64_t start, int64_t end) const;

  std::shared_ptr<std::vector<uint8_t>> store_;
  size_t offset_;
  size_t length_;
};

}  // namespace gq::memory
