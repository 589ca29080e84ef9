/*
 * Checks that views share one byte list, that Write drops what does not fit, and that bad indexes
 * and ranges abort.
 */
#include "core/memory/membytes_slice.h"

#include <gtest/gtest.h>

#include "core/errors/error.h"

namespace gq::memory {
namespace {

TEST(MemByteSlice, WriteNeverGrowsTheList) {
  MemByteSlice bytes(std::vector<uint8_t>(10, 0));
  const uint8_t data[] = {1, 2, 3};
  bytes.Write(bytes.Len() - 1, data);
  EXPECT_EQ(bytes.Len(), 10);
  EXPECT_EQ(bytes.Get(9), 1);
  // The first byte falls on index -1 and is dropped; 2 and 3 still land on indexes 0 and 1.
  bytes.Write(-1, data);
  EXPECT_EQ(bytes.Get(0), 2);
  EXPECT_EQ(bytes.Get(1), 3);
}

TEST(MemByteSlice, SlicesShareBytes) {
  MemByteSlice bytes(std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  auto tail = bytes.Slice(2, -1);
  EXPECT_EQ(tail->Len(), 8);
  tail->Set(0, 7);
  EXPECT_EQ(bytes.Get(2), 7);
  // Index 0 here is index 1 of tail and index 3 of bytes, so the offsets must add up.
  auto inner = tail->Slice(1, 3);
  EXPECT_EQ(inner->Len(), 2);
  EXPECT_EQ(inner->Get(0), 3);
  inner->Bytes()[1] = 40;
  EXPECT_EQ(bytes.Get(4), 40);

  auto view = bytes.ByteSlice(-5, 3);
  ASSERT_EQ(view.size(), 3u);
  view[0] = 11;
  EXPECT_EQ(bytes.Get(0), 11);
  EXPECT_EQ(bytes.Bytes().size(), 10u);
}

TEST(MemByteSlice, OutOfBoundsAccessAborts) {
  MemByteSlice bytes(std::vector<uint8_t>(4, 0));
  EXPECT_THROW(bytes.Get(4), Abort);
  EXPECT_THROW(bytes.Set(-1, 0), Abort);
  EXPECT_THROW(bytes.ByteSlice(3, 2), Abort);
  EXPECT_THROW(bytes.Slice(0, 5), Abort);
}

}  // namespace
}  // namespace gq::memory
