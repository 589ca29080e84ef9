// Text in 3D (one small box per lit dot of a glyph), plot grids drawn as quads or boxes, grids
// turned into turtle instructions, and grid placements on the track.

#include "core/types/turtle/turtle_glyphs.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/settings/decal_font.h"
#include "core/settings/text.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"

namespace gq::types {
using namespace vec3;

namespace {

// One slot serves every turtle in the process; loader is read and written only while mu is held.
struct LoaderSlot {
  std::mutex mu;
  GlyphFontLoader loader;
};

// The slot is built on first use, so a loader can be installed during static initialisation of
// another source file.
LoaderSlot& Loader() {
  static LoaderSlot slot;
  return slot;
}

// The next code point of s from i; an invalid byte gives U+FFFD and advances by one.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  // The cast keeps bytes from 0x80 up positive where char is signed; the comparisons and shifts
  // below depend on that.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int len = 0;
  uint32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte gives the length and the top bits. For C3 A9, len is 2 and cp starts at 3; the
  // loop below then makes (3 << 6) | 0x29 = 0xE9.
  if ((c & 0xE0) == 0xC0)
    len = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    len = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    len = 4, cp = c & 0x07;
  // len stays 0 for a stray continuation byte or a lead of F8 and above; the second test catches a
  // sequence cut off by the end of the string.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      // Only the lead byte is passed over, so the byte that broke the sequence is read next as a
      // lead of its own.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Smallest code point that needs each length, indexed by len. It rejects overlong forms: C0 80
  // decodes to 0, below the 0x80 that two bytes must reach.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(len);
  return cp;
}

std::shared_ptr<Token> Word(const std::string& s) { return NewToken(TokenType::IDENTIFIER, s); }
// The text keeps six decimals, so 14.1421356 becomes "14.142136"; GridToTrack stores the unrounded
// doubles beside it.
std::shared_ptr<Token> Number(double d) {
  return NewToken(TokenType::NUMBER, fmt::sprintf("%f", d));
}

std::shared_ptr<TokenList> Context(std::vector<std::shared_ptr<Token>> tokens) {
  auto list = std::make_shared<TokenList>();
  for (auto& t : tokens) list->Push(std::move(t));
  list->Open = true;
  return list;
}

// Sets the type and the token context only; the caller fills in the numeric values.
TurtleCommandPtr GridCommand(TurtleCommandType k, std::vector<std::shared_ptr<Token>> ctx) {
  auto c = std::make_shared<TurtleCommand>();
  c->Type = k;
  c->CmdCtx = Context(std::move(ctx));
  return c;
}

// Counts rows from the far edge, so that Y = 0 lies farthest forward: with Max.Y = 8, Y = 0 gives
// row 7 and Y = 7 gives row 0.
int64_t GridRow(const TurtleGrid& g, const TurtleGridPos& p) {
  return static_cast<uint8_t>(g.Max.Y - p.Y - 1);
}

}  // namespace

// Passing nullptr uninstalls the loader. Fonts that turtles have already cached stay usable.
void SetGlyphFontLoader(GlyphFontLoader loader) {
  auto& slot = Loader();
  std::lock_guard lock(slot.mu);
  slot.loader = std::move(loader);
}

// Looks in the turtle's own cache first, so a cached face needs neither the face list nor the
// loader. Failures are not cached, and the next call tries again.
Result<std::shared_ptr<settings::DecalFont>> Turtle::GetFont() {
  if (!FontData) FontData = std::make_shared<TurtleFontCache>();
  if (auto it = FontData->Fonts.find(FontFace); it != FontData->Fonts.end()) return it->second;
  const auto faces = settings::AuxFonts[0].Get();
  if (FontFace < 0 || FontFace >= static_cast<int64_t>(faces.size()))
    return std::unexpected(ErrNoSuchFont);
  GlyphFontLoader loader;
  {
    // The loader is copied under the lock and called after its release, so a slow load does not
    // block other turtles and the loader may itself use the slot.
    auto& slot = Loader();
    std::lock_guard lock(slot.mu);
    loader = slot.loader;
  }
  if (!loader) return std::unexpected(ErrNoSuchFont);
  auto font = loader(faces[static_cast<size_t>(FontFace)]);
  if (!font) return std::unexpected(font.error());
  if (!*font) return std::unexpected(ErrNoSuchFont);
  // DrawGlyph and DrawLabel divide by these sizes, so such a font must not get into the cache.
  if ((*font)->GetTextWidth() <= 0 || (*font)->GetTextHeight() <= 0)
    return std::unexpected(ErrFontWithoutCell);
  FontData->Fonts[FontFace] = *font;
  return *font;
}

// Draws the glyph's dots as boxes to the right of and ahead of the turtle, then steps one cell to
// the right. A character without dots succeeds with no box and no step.
Status Turtle::DrawGlyph(double fontsize, uint32_t ch, uint32_t c) {
  auto font = GetFont();
  if (!font) return std::unexpected(font.error());
  const auto dots = (*font)->GetGlyphDots(ch);
  if (!dots) return {};
  const double tw = (*font)->GetTextWidth(), th = (*font)->GetTextHeight();
  const Vec3 p = Position;
  const double cw = FontStretch * fontsize / tw;
  // The row pitch follows from the cell's proportions, not from FontStretch. With fontsize 10 and
  // a 7 by 8 cell, cw is 10/7 at stretch 1 and rh is 10 * 8 / 49.
  const double rh = fontsize * th / (tw * tw);
  const VectorType kind = FontFilled ? VT_CUBE : VT_LINECUBE;
  for (const auto& d : *dots) {
    // DrawCube draws at Position, so the turtle is moved to each dot in turn. Dot rows count
    // downwards: in an 8-row cell, row 0 lies 7 pitches forward and row 7 at the turtle.
    Position = AddScaled(AddScaled(p, RightDir, d.X * cw), ViewDir, (th - d.Y - 1) * rh);
    if (auto s = DrawCube(cw, rh, FontDepth, kind, c); !s) {
      Position = p;
      return s;
    }
  }
  Position = p;
  // The pen is lifted so that the step of tw * cw, which equals FontStretch * fontsize, leaves no
  // line; its former state is then put back.
  const bool up = PenUp;
  PenUp = true;
  (void)Move(tw * cw, 0);
  PenUp = up;
  return {};
}

// Writes along the view direction with the glyph rows running across to the right, and puts
// Position back on success and on failure.
Status Turtle::DrawLabel(double fontsize, const std::string& lbl, uint32_t c) {
  auto font = GetFont();
  if (!font) return std::unexpected(font.error());
  const double tw = (*font)->GetTextWidth(), th = (*font)->GetTextHeight();
  const Vec3 op = Position;
  // The th rows together span one fontsize. As the label starts that far to the left, its last row
  // ends at the turtle's position.
  const double ds = fontsize / th;
  const VectorType kind = FontFilled ? VT_CUBE : VT_LINECUBE;
  Vec3 p = AddScaled(op, RightDir, -fontsize);
  // NextCodePoint moves i on by at least one byte, which is what ends this loop.
  for (size_t i = 0; i < lbl.size();) {
    const auto dots = (*font)->GetGlyphDots(NextCodePoint(lbl, i));
    if (!dots) continue;
    for (const auto& d : *dots) {
      Position = AddScaled(AddScaled(p, RightDir, d.Y * ds), ViewDir, d.X * FontStretch * ds);
      if (auto s = DrawCube(ds, FontStretch * ds, FontDepth, kind, c); !s) {
        Position = op;
        return s;
      }
    }
    p = AddScaled(p, ViewDir, tw * FontStretch * ds);
  }
  Position = op;
  return {};
}

// Cells extend right and forward from the turtle, with Z going down. Position is changed for each
// cell and restored at the end; a failed draw does not stop the others.
void Turtle::DrawGrid(const TurtleGrid& grid, const Vec3& size) {
  if (grid.Hidden) return;
  const Vec3 p = Position;
  for (const auto& [pos, k] : grid.Points) {
    Vec3 at = AddScaled(p, RightDir, pos.X * size[0]);
    at = AddScaled(at, ViewDir, double(GridRow(grid, pos)) * size[1]);
    Position = AddScaled(at, UpDir, -(pos.Z * size[2]));
    const auto colour = static_cast<uint32_t>(k);
    if (size[2] > 0) {
      (void)DrawCube(size[0], size[1], size[2], VT_CUBE, colour);
    } else {
      (void)DrawQuad(size[0], size[1], VT_QUAD, colour, 0);
    }
  }
  Position = p;
}

// Unlike DrawGrid, centres the grid on the turtle and draws nothing itself. Each cell's commands
// sit between a save and a restore, so every offset starts from the same place.
TurtleTrack Turtle::GridToTrack(const TurtleGrid& grid, const Vec3& size) const {
  TurtleTrack out;
  if (grid.Hidden) return out;
  const double sx = size[0], sy = size[1], sz = size[2];
  for (const auto& [pos, k] : grid.Points) {
    // The offset in the turtle's frame: right, forward and up.
    const double r = pos.X * sx - grid.Max.X * sx / 2;
    // With Max 2 by 2 and size 10, cell (0, 1) is in row 0, so r = f = -10, d is about 14.14 and
    // the turn below is -135 degrees.
    const double f = double(GridRow(grid, pos)) * sy - grid.Max.Y * sy / 2;
    const double u = -(pos.Z * sz - grid.Max.Z * sz / 2);
    const double d = std::sqrt(r * r + f * f + u * u);
    out.push_back(GridCommand(TURTLE_SAVE, {Word("pushturtle")}));
    out.push_back(GridCommand(TURTLE_PENUP, {Word("pu")}));
    // The step is the move primitive's own form: the distance, then [turn pitch] that point the
    // turtle along the offset. A cell at the grid's centre has no offset and no step.
    if (d > 0 && std::isfinite(d)) {
      constexpr double kDeg = 180 / 3.141592653589793;
      const double turn = std::atan2(r, f) * kDeg;
      // Rounding can push u / d slightly past 1, where asin would return NaN.
      const double pitch = std::asin(std::clamp(u / d, -1.0, 1.0)) * kDeg;
      auto move =
          GridCommand(TURTLE_MOVE_REL, {Word("move"), Number(d), numberList({turn, pitch})});
      move->MutPValue() = {{turn, pitch, 0}, {d, 0, 0}};
      out.push_back(std::move(move));
    }
    auto fill = GridCommand(TURTLE_FILLCOL,
                            {Word("setfc"), NewToken(TokenType::NUMBER, fmt::format("{}", k))});
    fill->IValue = static_cast<int32_t>(k);
    out.push_back(std::move(fill));
    TurtleCommandPtr shape;
    // A positive depth gives a box; otherwise the cell is flat, as in DrawGrid.
    if (sz > 0) {
      shape = GridCommand(TURTLE_CUBE, {Word("voxeloid"), Number(sx), Number(sy), Number(sz)});
      shape->MutVValue() = Vec3{sx, sy, sz};
    } else {
      shape = GridCommand(TURTLE_QUAD, {Word("quad"), Number(sx), Number(sy)});
      shape->MutVValue() = Vec3{sx, sy, 0};
    }
    out.push_back(std::move(shape));
    out.push_back(GridCommand(TURTLE_RESTORE, {Word("popturtle")}));
  }
  return out;
}

// Records only the name and cell size, so a grid that has gone by the time the track is drawn is
// passed over.
void Turtle::PlaceGridWithSize(const std::string& name, const Vec3& size) {
  std::lock_guard lock(tm);
  auto c = Stamp(TURTLE_PLACE_GRID);
  c->MutEx().SValue = name;
  c->MutVValue() = size;
  Append(std::move(c));
}

// Removes the placements from the track; the named grid itself is not touched.
void Turtle::DeleteGrid(const std::string& name) {
  std::lock_guard lock(tm);
  const std::string key = LowerCase(name);
  std::erase_if(Track, [&](const TurtleCommandPtr& c) {
    return c && c->Type == TURTLE_PLACE_GRID && c->Ex().SValue && *c->Ex().SValue == key;
  });
  // What was drawn from the removed commands is out of date, so a full redraw is asked for, even
  // when nothing matched.
  Rendered = false;
  FullRender = true;
}

}  // namespace gq::types
