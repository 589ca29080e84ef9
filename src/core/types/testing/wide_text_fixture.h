#pragma once
// Test fixture: a wide text screen over a named text-buffer memory, with a second block over the
// same words, read the way the display layer reads them.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "core/memory/mcb.h"
#include "core/memory/memory_map.h"
#include "core/memory/region.h"
#include "core/settings/text_memory.h"
#include "core/types/screen/wide_text_buffer.h"

namespace gq::types {

class WideScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    name = std::string(info->test_suite_name()) + "." + info->name();
    words = settings::GetTextBufferMemory(name);
    display = memory::NewMemoryControlBlock(nullptr, false);
    display->Add(words, 0);
    screen = Make(W_NORMAL_H_NORMAL);
  }

  // A cold screen of the given size over the fixture's words; the journal is drained after.
  std::shared_ptr<WideTextBuffer> Make(TextSize size) {
    memory::WarmStart = false;
    auto region = memory::NewMappedRegionAdHoc(nullptr, words, 0, 0, wideBufferSize, name);
    auto made = NewWideTextBufferMapped(true, 0, size, region, nullptr, name);
    settings::GetTextUpdates();
    return made;
  }

  uint64_t Word(int64_t offset) const { return display->Read(offset); }
  uint64_t Cell(int64_t x, int64_t y) const { return display->Read(x + wideBufferWidth * y); }
  std::pair<int64_t, int64_t> Published() const {
    return {static_cast<int64_t>(Word(wideXPos)), static_cast<int64_t>(Word(wideYPos))};
  }

  // Offsets journalled for this screen since the last call.
  settings::TextUpdateMarks Marks() const {
    auto table = settings::GetTextUpdates();
    if (!table || !table->contains(name)) return {};
    return table->at(name);
  }
  std::set<int64_t> MarkedOffsets() const {
    std::set<int64_t> offsets;
    for (const auto& [offset, value] : Marks()) offsets.insert(offset);
    return offsets;
  }

  // A glyph in the default style (VA_NORMAL, colours 15 on 0, shade 0).
  static uint64_t Glyph(uint64_t ch, int64_t w, int64_t h, bool continuation = false) {
    return encodePackedCharLegacy(ch, VA_NORMAL, 15, 0, 0, w, h, false, continuation);
  }

  // Cursor and window in one step, without publishing.
  void Place(int64_t cx, int64_t cy) {
    screen->CX = cx;
    screen->CY = cy;
  }

  std::string name;
  std::shared_ptr<settings::WordList> words;
  std::shared_ptr<memory::MemoryControlBlock> display;
  std::shared_ptr<WideTextBuffer> screen;
};

}  // namespace gq::types
