#include "core/memory/word_memory.h"

#include <gtest/gtest.h>

#include "core/memory/layout.h"
#include "core/memory/memory_map.h"

namespace gq::memory {
namespace {

TEST(WordMemory, LiveKeepsWordsAndDropsWhatLiesOutside) {
  LiveWordMemory mem;
  mem.Write(0, 5, 42);
  mem.Write(0, HALVORN_SPRITE_CONTROL_BASE, 7);
  mem.Write(0, KELBRIN_MEMORY_SIZE - 1, 8);
  mem.Write(0, KELBRIN_MEMORY_SIZE, 9);
  mem.Write(0, -1, 9);
  mem.Write(1, 5, 9);
  EXPECT_EQ(mem.Read(0, 5), 42u);
  EXPECT_EQ(mem.Read(0, HALVORN_SPRITE_CONTROL_BASE), 7u);
  EXPECT_EQ(mem.Read(0, KELBRIN_MEMORY_SIZE - 1), 8u);
  EXPECT_EQ(mem.Read(0, KELBRIN_MEMORY_SIZE), 0u);
  EXPECT_EQ(mem.Read(0, -1), 0u);
  EXPECT_EQ(mem.Read(1, 5), 0u);
  EXPECT_EQ(mem.Read(0, 6), 0u);
  EXPECT_EQ(mem.Words().size(), static_cast<size_t>(KELBRIN_MEMORY_SIZE));
}

TEST(WordMemory, TheMapsAccessorsHoldNothing) {
  auto map = NewMemoryMap();
  auto mem = NewMapWordMemory(map);
  mem->Write(0, 5, 42);
  EXPECT_EQ(mem->Read(0, 5), 0u);
  map.reset();
  mem->Write(0, 5, 42);
  EXPECT_EQ(mem->Read(0, 5), 0u);
}

}  // namespace
}  // namespace gq::memory
