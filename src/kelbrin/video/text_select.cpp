// Selection, copying and inline images of the text layers.

#include <algorithm>
#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "core/hardware/dither.h"
#include "core/memory/mcb.h"
#include "core/settings/settings.h"
#include "core/types/screen/video_color.h"
#include "kelbrin/video/font/decal_font.h"
#include "kelbrin/video/layer_graphics.h"
#include "kelbrin/video/text_layer.h"
#include "log/log.h"
#include "utils/utf8.h"

namespace gq::video {

// Turns a drag over a text layer into clipboard text, and finds and loads the images shown inline
// in that text. StartSelect, DragSelect and DoneSelect run in that order and keep the start and
// end cell in four words, a separate set for wide layers. GetText asks InSelection about each
// cell, so the permission in CanCopy governs what comes out. For images, CheckInlines rebuilds the
// rune table, LoadInlines finds the boxes those runes cover, and GetInlineImageByRune scales and
// caches the pictures.
bool TextLayer::InSelection(const types::LayerRect& r, int l, int c) const {
  if (!CanCopy) return false;
  if (Wide && Spec) {
    const types::LayerRect b = Spec->GetBoundsRect();
    if (!b.Contains(static_cast<uint16_t>(c), static_cast<uint16_t>(l))) return false;
  }
  // A selection runs like text, not as a rectangle. Dragging from (5, 3) up to (2, 1) is swapped
  // to start at column 2 of row 1: row 1 counts from column 2, row 2 whole, row 3 up to and
  // including column 5.
  int sx = r.X0, sy = r.Y0, ex = r.X1, ey = r.Y1;
  if (ey < sy) {
    std::swap(sx, ex);
    std::swap(sy, ey);
  }
  if (sy == ey && ex < sx) std::swap(sx, ex);
  if (l > sy && l < ey) return true;
  if (sy == ey) return l == sy && c >= sx && c <= ex;
  if (l == sy) return c >= sx;
  if (l == ey) return c <= ex;
  return false;
}

void TextLayer::StartSelect(int x, int y) {
  if (Wide && settings::NoDragSelect.load()) return;
  SelActive = true;
  SelAnchored = true;
  x = std::max(x, 0);
  y = std::max(y, 0);
  const int64_t base = Wide ? WideSelSX : SelSX;
  SetWord(base, static_cast<uint64_t>(x));
  SetWord(base + 1, static_cast<uint64_t>(y));
  SetWord(base + 2, static_cast<uint64_t>(x));
  SetWord(base + 3, static_cast<uint64_t>(y));
}

void TextLayer::DragSelect(int x, int y) {
  if (Wide && settings::NoDragSelect.load()) return;
  if (!SelActive) return;
  const int64_t base = Wide ? WideSelSX : SelSX;
  // The permission bit is read anew on each drag, since it may have changed after the press. A
  // refusal clears the four words but leaves SelActive set, so a later drag can start again once
  // the bit is back.
  CanCopy = (Word(Control()) & 0x10) != 0;
  if (!CanCopy) {
    for (int i = 0; i < 4; ++i) SetWord(base + i, 0);
    SelAnchored = false;
    return;
  }
  if (y >= Height) y = static_cast<int>(Height) - 1;
  x = std::max(x, 0);
  y = std::max(y, 0);
  const types::LayerRect cur = SelectionWords();
  // Words cleared by a refused drag start the selection again here; a selection started at
  // (0, 0) keeps its start.
  if (!SelAnchored && cur.X0 == 0 && cur.Y0 == 0 && cur.X1 == 0 && cur.Y1 == 0) {
    SelAnchored = true;
    SetWord(base, static_cast<uint64_t>(x));
    SetWord(base + 1, static_cast<uint64_t>(y));
  }
  SetWord(base + 2, static_cast<uint64_t>(x));
  SetWord(base + 3, static_cast<uint64_t>(y));
}

void TextLayer::DoneSelect() {
  if (Wide && settings::NoDragSelect.load()) return;
  if (!SelActive) return;
  SelActive = false;
  CanCopy = (Word(Control()) & 0x10) != 0;
  // CanCopy has to be current here, because InSelection refuses every cell without it and the text
  // comes out empty. The words are read before the loop below zeroes them.
  CopyText(SelectionWords());
  const int64_t base = Wide ? WideSelSX : SelSX;
  for (int i = 0; i < 4; ++i) SetWord(base + i, 0);
  ForceRefresh();
}

void TextLayer::CopyText(const types::LayerRect& r) {
  const std::string text = GetText(r);
  if (settings::Verbose.load()) std::printf("Clipboard: [%s]\n", text.c_str());
  if (!text.empty()) GetLayerGraphics()->WriteClipboard(text);
}

std::string TextLayer::GetText(const types::LayerRect& r) {
  const bool highContrast = settings::HighContrastUI.load();
  std::vector<std::string> lines;
  if (!Wide) {
    const std::vector<uint64_t> words =
        Buffer ? Buffer->ReadSlice(0, 4096) : std::vector<uint64_t>{};
    const bool alt = SwitchInterleave || (Spec && Spec->GetSubFormat() == types::LSF_FIXED_80_24);
    for (int y = 0; y < Height; ++y) {
      std::string line;
      bool any = false;
      for (int x = 0; x < Width; ++x) {
        if (!InSelection(r, y, x)) continue;
        const int64_t idx = CellIndex(x, y, alt);
        if (idx < 0 || static_cast<std::size_t>(idx) >= words.size()) continue;
        const uint64_t v = words[idx];
        // Only empty and filled cells are passed over: ordinary text carries the normal bit.
        if (v == 0 || v == cmFilled) continue;
        const DecodedCell cell = DecodePackedCharLegacy(v, false, highContrast);
        if (cell.ch >= 32 && cell.ch <= 255) {
          utils::AppendRune(line, static_cast<char32_t>(cell.ch));
          any = true;
        } else if (cell.ch >= 256 && cell.ch <= 2047) {
          utils::AppendRune(line, font::HighChar2Unicode(cell.ch));
          any = true;
        }
      }
      // A row with no printable cell adds no line, while a row of written spaces is trimmed to
      // nothing and still adds a blank one. Skipped cells leave no space behind.
      if (!any) continue;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
  } else {
    const std::vector<uint64_t> words =
        Buffer ? Buffer->ReadSlice(0, 5120) : std::vector<uint64_t>{};
    for (int y = 0; y < Height; ++y) {
      std::string line;
      // Whether a row continues the one before is decided by its first selected cell alone; an
      // empty or filled cell in that place settles it as not joined.
      bool joined = false, first = true;
      for (int x = 0; x < Width; ++x) {
        if (!InSelection(r, y, x)) continue;
        const std::size_t idx = static_cast<std::size_t>(x + Width * y);
        const uint64_t v = idx < words.size() ? words[idx] : 0;
        const uint64_t low = v & 0xFFFFFFFF;
        if (low == 0 || low == cmFilled) {
          first = false;
          continue;
        }
        const DecodedCell cell = DecodePackedCharLegacy(v, false, highContrast);
        if (cell.continued) log::Printf("got continuation at %d, %d", x, y);
        if (first) joined = cell.continued;
        first = false;
        // Characters outside 32 to 255 become a space, and trailing spaces stay, so a joined row
        // follows on without losing the gap between words.
        utils::AppendRune(line,
                          cell.ch < 32 || cell.ch > 255 ? U' ' : static_cast<char32_t>(cell.ch));
      }
      if (line.empty()) continue;
      if (joined && !lines.empty()) {
        log::Printf("line has joined text");
        lines.back() += line;
      } else {
        lines.push_back(line);
      }
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  if (Wide) log::Printf("clipboard content = [%s]", out.c_str());
  return out;
}

void TextLayer::CheckInlines() {
  // CountInline serves as a changed flag: nonzero means the table must be rebuilt. The boxes go
  // with it, since they were found with the old runes; LoadInlines has to run again before
  // PointIsInline finds any.
  if (CountInline != 0) {
    InlineMap.clear();
    if (IM) {
      for (const auto& [ch, source] : IM->GetMap()) InlineMap[static_cast<uint32_t>(ch)] = source;
    }
    if (settings::Verbose.load()) {
      std::string table;
      for (const auto& [ch, source] : InlineMap) {
        if (!table.empty()) table += " ";
        table += fmt::format("{}:{}", ch, source);
      }
      std::printf("INLINEMAP: {%s}\n", table.c_str());
    }
    InlineBounds.clear();
  }
  CountInline = 0;
}

void TextLayer::LoadInlines(const std::vector<uint64_t>& data) {
  InlineBounds.clear();
  if (InlineMap.empty()) return;
  // The scan starts at the bottom right, so the first cell met fixes EX and EY of a box and later
  // cells only pull SX and SY back. With w and h of 1, a cell at (10, 5) gives columns 10 to 11,
  // and one at (9, 5) then moves SX to 9.
  for (int y = static_cast<int>(Height) - 1; y >= 0; --y) {
    for (int x = static_cast<int>(Width) - 1; x >= 0; --x) {
      const int64_t idx = CellIndex(x, y, SwitchInterleave);
      if (idx < 0 || static_cast<std::size_t>(idx) >= data.size()) continue;
      const DecodedCell cell = DecodePackedCharLegacy(data[idx], false, false);
      if (!InlineMap.contains(cell.ch)) continue;
      const int w = static_cast<int>(cell.wv), h = static_cast<int>(cell.hv);
      auto& list = InlineBounds[cell.ch];
      if (list.empty()) {
        list.push_back({x, y, x + w, y + h});
        continue;
      }
      InlinePos& last = list.back();
      if (last.SX - x > w && last.SY - y > h) {
        list.push_back({x, y, x + w, y + h});
      } else {
        if (x < last.SX) last.SX = x;
        if (y < last.SY) last.SY = y;
      }
    }
  }
}

bool TextLayer::PointIsInline(int x, int y) const {
  for (const auto& [ch, list] : InlineBounds) {
    for (const InlinePos& p : list) {
      if (p.SX <= x && x <= p.EX && p.SY <= y && y <= p.EY) return true;
    }
  }
  return false;
}

std::shared_ptr<accelimage::RGBAImage> TextLayer::GetInlineImageByRune(uint32_t ch, int w, int h) {
  auto path = InlineMap.find(ch);
  if (path == InlineMap.end() || w <= 0 || h <= 0) return nullptr;
  // The key holds the source and size, not the rune, so two runes with one source share a picture.
  const std::string key = fmt::format("{}:{}:{}", path->second, w, h);
  if (auto it = InlineCache.find(key); it != InlineCache.end()) return it->second;
  if (Wide) log::Printf("Loading inline image with path %s", path->second.c_str());

  Result<std::shared_ptr<accelimage::RGBAImage>> decoded = Fail("no file reader");
  if (ReadFile) {
    auto bytes = ReadFile(path->second);
    decoded = bytes ? font::DecodePNG(*bytes) : std::unexpected(bytes.error());
  }
  std::shared_ptr<accelimage::RGBAImage> image;
  if (!decoded) {
    if (settings::Verbose.load()) std::printf("%s\n", decoded.error().Message.c_str());
    // A failed load gives a plain yellow image of the asked size. It is cached like a good one, so
    // the file is not tried again at that size.
    image = accelimage::NewRGBA(accelimage::MakeRect(0, 0, w, h));
    accelimage::FillRGBA(*image, image->Rectangle, {255, 255, 0, 255});
  } else {
    image = accelimage::ScaleImageSimple(**decoded, w, h);
    if (InlinePalettize && Palette.Size() > 0) {
      // Dithering follows scaling, so the palette pattern is made for the final pixels and is not
      // resampled.
      image = hardware::DitherImage(Palette, *image, 1, hardware::FloydSteinberg, false);
    }
  }
  InlineCache[key] = image;
  return image;
}

}  // namespace gq::video
