#pragma once
// Graphics layers for tests: a layer description with a palette, and the glow picture read
// from the package's test data instead of the program's asset store.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/memory/mcb.h"
#include "core/memory/word_chunk.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_color.h"
#include "core/types/screen/video_palette.h"
#include "kelbrin/video/graphics_layer.h"

namespace gq::video::testsupport {

// Reads test data files by their asset name's last element.
inline Result<std::string> TestAsset(std::string_view name) {
  const std::string path =
      std::string(GQ_VIDEO_TESTDATA) + "/" + std::string(name.substr(name.rfind('/') + 1));
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("Asset " + std::string(name) + " not found");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Entry 0 transparent, then opaque colours (i × 16, 200, 100).
inline types::VideoPalette TestPalette(int n = 16) {
  types::VideoPalette p;
  for (int i = 0; i < n; ++i) {
    p.Add(std::make_shared<types::VideoColor>(static_cast<uint8_t>(i * 16), 200, 100,
                                              i == 0 ? 0 : 255));
  }
  return p;
}

struct TestLayer {
  std::shared_ptr<types::LayerSpecMapped> spec;
  std::shared_ptr<memory::MemoryControlBlock> block;
  std::shared_ptr<GraphicsLayer> layer;
};

// A layer of the format and size; `words` > 0 gives it a memory block of that many words at
// global address `gstart`.
inline TestLayer MakeTestLayer(types::LayerFormat format, int width, int height,
                               types::LayerSubFormat sub = types::LSF_FREEFORM,
                               types::VideoPalette palette = TestPalette(), int64_t words = 0,
                               int64_t gstart = 0) {
  TestLayer t;
  types::LayerSpec s;
  s.ID = "GFX0";
  s.Type = types::LayerKindGraphics;
  s.Format = format;
  s.Active = 1;
  s.Width = static_cast<uint16_t>(width);
  s.Height = static_cast<uint16_t>(height);
  s.Palette = std::move(palette);
  t.spec = types::NewLayerSpecMapped(nullptr, s, 0, memory::KELBRIN_GFX_BASE);
  t.spec->SetSubFormat(sub);
  t.block = memory::NewMemoryControlBlock(nullptr, false);
  if (words > 0) t.block->Add(memory::NewWordChunk(static_cast<size_t>(words)), gstart);
  auto l = NewGraphicsLayer(width, height, 1706.6666f, 960, format, t.block, t.spec, TestAsset);
  if (l) t.layer = *l;
  return t;
}

}  // namespace gq::video::testsupport
