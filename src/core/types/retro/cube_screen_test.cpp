/*
 * Covers the slot layout and the line walk of CubeScreen, and the published vectors of CubeMap.
 * Most screen cases plot through one instance and compare either raw words of the block or the
 * list from GetMap, which lists voxels in slot order and so also shows the order of plotting.
 * Others write header or slot words directly, to show how a reader copes with values no screen
 * wrote.
 */
#include "core/types/retro/cube_screen.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/memory/memory_map.h"
#include "core/memory/word_chunk.h"
#include "core/types/retro/cube_map.h"
#include "core/types/world/vector.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

// One chunk at offset 0. The default of 65536 words has room for exactly CubeMaxPoints slots after
// the header.
memory::MemoryControlBlockRef Block(int64_t words = 65536) {
  auto b = memory::NewMemoryControlBlock(nullptr, false);
  b->Add(memory::NewWordChunk(static_cast<size_t>(words)), 0);
  return b;
}

using Points = std::vector<CubePointColor>;

CubePointColor PC(uint8_t x, uint8_t y, uint8_t z, uint8_t c) { return {{x, y, z}, c}; }

TEST(CubeScreen, StartsClearedAndGetMapClearsTheFlag) {
  auto s = NewCubeScreen(0, 65536, Block());
  EXPECT_EQ(s->Size(), 0u);
  // Clearing at creation renders, so a new screen already counts as changed.
  EXPECT_TRUE(s->Changed());
  EXPECT_TRUE(s->GetMap().empty());
  EXPECT_FALSE(s->Changed());
}

TEST(CubeScreen, SlotsFillPackAndFree) {
  auto block = Block();
  auto s = NewCubeScreen(0, 65536, block);
  s->Plot(1, 2, 3, 5);
  // Slot 0 is the high half of word 2. Word 0 still reads 0, since it names the highest slot
  // rather than the number of voxels.
  EXPECT_EQ(block->Read(2), 0x01020305ull << 32);
  EXPECT_EQ(block->Read(0), 0u);
  s->Plot(4, 5, 6, 9);
  EXPECT_EQ(block->Read(2), 0x01020305ull << 32 | 0x04050609ull);
  EXPECT_EQ(block->Read(0), 1u);
  EXPECT_EQ(s->ColorAt(1, 2, 3), 5);
  EXPECT_EQ(s->ColorAt(9, 9, 9), 0);

  s->Plot(1, 2, 3, 7);  // same point: same slot
  EXPECT_EQ(block->Read(2) >> 32, 0x01020307ull);
  EXPECT_EQ(s->GetMap(), (Points{PC(1, 2, 3, 7), PC(4, 5, 6, 9)}));

  s->Plot(1, 2, 3, 0);  // frees slot 0, below the highest: word 0 stays
  EXPECT_EQ(s->Size(), 1u);
  EXPECT_EQ(s->GetMap(), (Points{PC(4, 5, 6, 9)}));
  s->Plot(7, 7, 7, 2);  // takes slot 0 again
  EXPECT_EQ(block->Read(2) >> 32, 0x07070702ull);
  EXPECT_EQ(s->Size(), 1u);

  // Slot 1 is maxUsed and lies above earliestFree, which is 0 by now, so maxUsed goes from 1 to 0.
  s->Plot(4, 5, 6, 0);  // the highest slot: word 0 goes down
  EXPECT_EQ(s->Size(), 0u);
  EXPECT_EQ(s->GetMap(), (Points{PC(7, 7, 7, 2)}));
  s->Plot(100, 100, 100, 0);  // erasing a point with no slot does nothing
  EXPECT_EQ(s->GetMap(), (Points{PC(7, 7, 7, 2)}));

  EXPECT_EQ(s->ColorAtIndex(-1), (std::pair<CubePoint, uint8_t>{{}, 0}));
  s->SetColorAtIndex(-1, {1, 1, 1}, 1);
  s->SetColorAtIndex(CubeMaxPoints, {1, 1, 1}, 1);
  // Slot 131068 would fall in word 2 + 65534 = 65536, just past the block, so the write must have
  // been refused.
  EXPECT_EQ(block->Read(65535 + 1), 0u);
  // Slot 3 lies in word 2 + 3 / 2 = 3. Writing it directly leaves the address table and word 0 as
  // they were.
  s->SetColorAtIndex(3, {8, 8, 8}, 8);  // odd slot: the low half, the high half kept
  EXPECT_EQ(block->Read(3), 0x08080808ull);
}

TEST(CubeScreen, AReaderFollowsTheWriterAndDistrustsWordZero) {
  auto block = Block();
  auto writer = NewCubeScreen(0, 65536, block);
  // Made before the writer plots, because creating a screen clears the header they share.
  auto reader = NewCubeScreen(0, 65536, block);
  for (uint8_t i = 1; i <= 5; i++) writer->Plot(i, i, i, i);
  EXPECT_TRUE(reader->Changed());
  EXPECT_EQ(reader->GetMap().size(), 5u);
  EXPECT_EQ(reader->maxUsed, 4);
  // The reader's GetMap cleared the flag for both, as it is one word in the block.
  EXPECT_FALSE(writer->Changed());

  // Word 0 past every slot: the reader stops at the last slot the block holds.
  block->Write(0, std::numeric_limits<uint64_t>::max());
  // All 131068 slots are scanned now, but still only five have a colour other than 0.
  EXPECT_EQ(reader->GetMap().size(), 5u);
  EXPECT_EQ(reader->maxUsed, CubeMaxPoints - 1);
  auto small = Block(10);  // 8 slots
  auto r2 = NewCubeScreen(0, 10, small);
  small->Write(0, 1000000);
  // Word 9 is the block's last and holds slots (9 - 2) * 2 = 14 and 15. GetMap cuts the million in
  // word 0 to 15, so it reaches both.
  small->Write(9, 0x0101010100000000ull | 0x02020202);  // slots 14 and 15
  EXPECT_EQ(r2->GetMap(), (Points{PC(1, 1, 1, 1), PC(2, 2, 2, 2)}));
  EXPECT_EQ(r2->maxUsed, 15);
}

TEST(CubeScreen, AFullScreenDropsFurtherVoxels) {
  auto s = NewCubeScreen(0, 10, Block(10));  // 8 slots held, but bookkeeping for all
  for (int i = 0; i < 8; i++) s->Plot(static_cast<uint8_t>(i), 0, 0, 1);
  EXPECT_EQ(s->GetMap().size(), 8u);
  auto full = NewCubeScreen(0, 65536, Block());
  // Marks the slots as taken without plotting 131068 voxels. NextFree then runs to the end and
  // returns -1, so the plot must leave no address behind.
  full->usedAddress.assign(CubeMaxPoints, true);
  full->Plot(1, 1, 1, 3);
  EXPECT_EQ(full->ColorAt(1, 1, 1), 0);
  EXPECT_TRUE(full->cubeAddress.empty());
}

// Each case gives the two ends and the voxels expected in walking order. They cover x, y and z as
// the leading axis, a single point, lines that are partly outside the cube, truncation of
// fractions, and ends that are refused as a whole.
TEST(CubeScreen, LinesWalkAsBresenham) {
  struct Case {
    std::vector<double> ends;
    Points want;
  };
  for (const auto& c : std::vector<Case>{
           {{0, 0, 0, 3, 1, 0}, {PC(0, 0, 0, 1), PC(1, 0, 0, 1), PC(2, 1, 0, 1), PC(3, 1, 0, 1)}},
           {{-2, 0, 0, 2, 0, 0}, {PC(0, 0, 0, 1), PC(1, 0, 0, 1), PC(2, 0, 0, 1)}},
           {{1.9, -0.5, 0, 1.9, -0.5, 2},
            {PC(1, 0, 0, 1), PC(1, 0, 1, 1), PC(1, 0, 2, 1)}},  // 1.9 → 1, -0.5 → 0
           {{0, 0, 0, 1, 3, 0}, {PC(0, 0, 0, 1), PC(0, 1, 0, 1), PC(1, 2, 0, 1), PC(1, 3, 0, 1)}},
           {{3, 3, 3, 3, 3, 3}, {PC(3, 3, 3, 1)}},
           {{254, 0, 0, 257, 0, 0}, {PC(254, 0, 0, 1), PC(255, 0, 0, 1)}},
           {{0, 0, 0, 65792, 0, 0}, {}},  // refused, not walked
           {{-65537, 0, 0, 0, 0, 0}, {}},
           {{std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 1, 1}, {}},
           {{0, 0, 0, std::numeric_limits<double>::infinity(), 0, 0}, {}},
           {{1e300, 0, 0, 0, 0, 0}, {}},
       }) {
    auto s = NewCubeScreen(0, 65536, Block());
    const auto& e = c.ends;
    s->Line3d(e[0], e[1], e[2], e[3], e[4], e[5], 1);
    EXPECT_EQ(s->GetMap(), c.want) << e[0] << "," << e[1] << "," << e[2] << " → " << e[3];
  }
  // Inside the range the walk is kept: a long line off the cube plots only its part inside.
  auto s = NewCubeScreen(0, 65536, Block());
  // Walks 131328 points, of which x = 0 to 255 are inside the cube.
  s->Bresenham3D(-65536, 0, 0, 65791, 0, 0, 4);
  EXPECT_EQ(s->GetMap().size(), 256u);
  // The far end is refused before any difference is taken, so nothing overflows and the count
  // stays at 256.
  s->Bresenham3D(0, 0, 0, std::numeric_limits<int64_t>::max(), 0, 0, 4);
  EXPECT_EQ(s->GetMap().size(), 256u);
}

TEST(CubeScreen, InTheSystemTheBlockIsEmpty) {
  auto map = memory::NewMemoryMap();
  auto s = NewCubeScreen(0, 65536, map->GetHintedMemorySlice(0, "CUBE"));
  // The writes do not stick in this block: the point gets slot 0 in the bookkeeping, but its
  // colour is read from memory and comes back 0.
  s->Plot(1, 2, 3, 4);
  EXPECT_EQ(s->Size(), 0u);
  EXPECT_FALSE(s->Changed());
  EXPECT_TRUE(s->GetMap().empty());
  EXPECT_EQ(s->ColorAt(1, 2, 3), 0);
  EXPECT_TRUE(NewCubeScreen(0, 65536, nullptr)->GetMap().empty());
}

TEST(CubeMap, LinesPlotEveryPointAndRenderPublishesWhiteCubes) {
  auto vb = NewVectorBufferMapped(0, true);
  // A track under another name, to show later that publishing replaces the whole table and not
  // just "cube".
  vb->GetVectorTrack("turtle")->List.push_back(
      NewVector({"a", "b"}, VT_LINE, false, {1, 0, 0, 1}, {0, 0, 0, 1, 1, 1}));
  auto m = NewCubeMap(10, 8, 4, vb);
  // Drawn from high x to low x and then the other way; both must include their two ends, giving 6
  // voxels.
  m->Line(5, 0, 0, 0, 0, 0, 3);
  EXPECT_EQ(m->cubes.size(), 6u);
  m->Clear();
  m->Line(0, 0, 0, 5, 0, 0, 3);
  EXPECT_EQ(m->cubes.size(), 6u);
  m->Clear();
  m->Line(0, 0, 0, 1, 3, 2, 3);  // y drives
  // The longest axis spans 3, so the line has 3 + 1 voxels.
  EXPECT_EQ(m->cubes.size(), 4u);
  EXPECT_EQ(m->ColorAt(1, 3, 2), 3);
  EXPECT_EQ(m->ColorAt(0, 0, 0), 3);
  m->Line(0, 0, 0, 100000, 0, 0, 3);  // refused
  EXPECT_EQ(m->cubes.size(), 4u);

  m->Clear();
  m->Plot(2, 1, 3, 6);
  m->Plot(20, 1, 3, 6);  // outside: ignored
  m->Plot(0, 0, 0, 2);
  m->Plot(0, 0, 0, 0);  // nullcolor erases
  EXPECT_EQ(m->ColorAt(20, 1, 3), 0);
  // Asking for the name still yields a track, but the line pushed above is gone.
  EXPECT_EQ(vb->GetVectorTrack("turtle")->List.size(), 0u);  // replaced
  auto cube = vb->GetVectorTrack("cube");
  ASSERT_EQ(cube->List.size(), 1u);
  const auto& v = cube->List[0];
  EXPECT_EQ(v->Type, VT_CUBE);
  EXPECT_FALSE(v->TwoSided);
  EXPECT_EQ(v->RGBA, (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(v->Source, (VectorSourceNames{"", ""}));
  // The six numbers passed by Render form two triples: the position and (1, 1, 1).
  ASSERT_EQ(v->VectorCount, 2);
  EXPECT_EQ(v->X[0], 2 - 5);
  EXPECT_EQ(v->Y[0], 8 - 1 - 1 - 4);
  EXPECT_EQ(v->Z[0], 3);
  EXPECT_EQ(v->X[1], 1);
  EXPECT_EQ(v->Y[1], 1);
  EXPECT_EQ(v->Z[1], 1);
}

}  // namespace
}  // namespace gq::types
