#include "core/memory/region.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/errors/error.h"
#include "core/memory/memory_map.h"

namespace gq::memory {
namespace {

class RegionOverBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_ = NewWordChunk(4096);
    for (size_t i = 0; i < buffer_->size(); ++i) StoreWord(*buffer_, i, 1000 + i);
    region_ = NewMappedRegionAdHoc(map_, buffer_, 0, 2048, 4096, "TEXT");
  }
  MemoryMapRef map_ = NewMemoryMap();
  WordChunkRef buffer_;
  MappedRegionRef region_;
};

TEST_F(RegionOverBuffer, AddressesMapOntoTheSharedBuffer) {
  EXPECT_EQ(region_->Data->GStart, std::vector<int64_t>{2048});
  EXPECT_EQ(region_->Read(2048), 1000u);
  EXPECT_TRUE(region_->ClaimsAddress(6143));
  EXPECT_FALSE(region_->ClaimsAddress(6144));
  EXPECT_FALSE(region_->ClaimsAddress(2047));
  region_->Write(2050, 7);
  EXPECT_EQ(LoadWord(*buffer_, 2), 7u) << "the buffer is shared, not copied";
  EXPECT_EQ(region_->GetLabel(), "TEXT");
  EXPECT_EQ(region_->GetGlobal(), map_);
  EXPECT_TRUE(region_->IsDirty());
  EXPECT_TRUE(region_->IsEnabled());
  EXPECT_FALSE(region_->IsMaskEnabled());
}

TEST_F(RegionOverBuffer, HandlersInterceptTheFirstWords) {
  std::vector<std::pair<int64_t, uint64_t>> writes;
  int execs = 0;
  region_->SubscribeWriteHandler(3, [&](MappedRegion& r, int64_t offset, uint64_t value) {
    EXPECT_EQ(r.ReadData(offset), value) << "the word is stored before the handler runs";
    writes.emplace_back(offset, value);
  });
  region_->SubscribeReadHandler(0, [](MappedRegion&, int64_t) -> uint64_t { return 42; });
  region_->SubscribeExecHandler(255, [&](MappedRegion&, int64_t) { ++execs; });

  region_->SetDirty(false);
  region_->Write(region_->Base + 3, 7);
  EXPECT_TRUE(region_->IsDirty());
  EXPECT_EQ(writes, (std::vector<std::pair<int64_t, uint64_t>>{{3, 7}}));
  EXPECT_EQ(region_->RelativeRead(0), 42u);
  EXPECT_EQ(region_->ReadData(0), 1000u);
  region_->Exec(region_->Base + 255);
  region_->RelativeExec(256);
  EXPECT_EQ(execs, 1);

  // Past the table, accesses go straight to the block.
  region_->RelativeWrite(300, 5);
  EXPECT_EQ(region_->RelativeRead(300), 5u);

  region_->SubscribeReadHandler(0, nullptr);
  EXPECT_EQ(region_->RelativeRead(0), 1000u);
}

TEST_F(RegionOverBuffer, OutOfRangeOffsetsAreIgnored) {
  int calls = 0;
  region_->SubscribeReadHandler(0, [&](MappedRegion&, int64_t) -> uint64_t { return ++calls; });
  region_->SetDirty(false);
  for (int64_t offset : {int64_t{-1}, int64_t{-256}, region_->Size, region_->Size + 5}) {
    region_->RelativeWrite(offset, 1);
    EXPECT_EQ(region_->RelativeRead(offset), 0u) << offset;
    region_->RelativeExec(offset);
  }
  // An address below Base is a negative offset.
  EXPECT_EQ(region_->Read(region_->Base - 1), 0u);
  region_->Write(region_->Base - 1, 9);
  EXPECT_FALSE(region_->IsDirty());
  EXPECT_EQ(calls, 0);

  for (int64_t offset : {int64_t{-1}, int64_t{256}}) {
    EXPECT_THROW(region_->SubscribeReadHandler(offset, nullptr), Abort);
    EXPECT_THROW(region_->SubscribeWriteHandler(offset, nullptr), Abort);
    EXPECT_THROW(region_->SubscribeExecHandler(offset, nullptr), Abort);
  }
}

TEST(MappedRegion, SizeMayExceedTheBuffer) {
  auto buffer = NewWordChunk(4);
  auto region = NewMappedRegionAdHoc(nullptr, buffer, 0, 0, 8, "short");
  region->RelativeWrite(6, 3);
  EXPECT_EQ(region->RelativeRead(6), 0u);
  EXPECT_TRUE(region->ClaimsAddress(7));
}

TEST(MappedRegion, HandlerTablesAreCopiedAtConstruction) {
  ReadHandlerTable reads;
  reads[1] = [](MappedRegion&, int64_t) -> uint64_t { return 77; };
  auto region = NewMappedRegionAdHoc(nullptr, NewWordChunk(16), 0, 0, 16, "r", reads);
  reads[1] = nullptr;
  EXPECT_EQ(region->RelativeRead(1), 77u);
}

TEST(MappedRegion, RegionFromHintHoldsNothing) {
  auto map = NewMemoryMap();
  map->CreateMemoryHint(0, "VCTR", {{2048, 4096}});
  auto region = NewMappedRegionFromHint(map, 0, 2048, 4096, "Linear Lowres buffer", "VCTR");
  region->Write(2048, 5);
  EXPECT_EQ(region->Read(2048), 0u);
  EXPECT_EQ(region->Data->Size, 0);
  EXPECT_EQ(region->Data->GetMM(), map);
  EXPECT_TRUE(region->ClaimsAddress(2048));
  EXPECT_THROW(region->ProcessEvent("x", 0, MA_WRITE), Abort);
}

}  // namespace
}  // namespace gq::memory
