/*
 * Builds bitmap fonts from YAML descriptions and PNG sheets, and converts their glyphs to dots,
 * row bytes or line segments. LoadFromFile hands the asset's text to NewDecaleFontFromReader,
 * which fills a Font for NewDecalFont; that decodes the sheet of each range and has LoadGlyphs cut
 * it into cells through ReadPoints. Spacing, Pix, cpl and InverseLoad are members that act as
 * inputs to these steps, so they must be set before the step that reads them. The query methods
 * work from the two finished glyph tables and no longer touch the sheet. Errors are returned up
 * this chain, and a single bad range fails the whole font.
 */
#include "kelbrin/video/font/decal_font.h"

#include <png.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "encoding/yaml/loader.h"
#include "kelbrin/assets/assets.h"

namespace gq::font {
namespace {

// Largest sheet we decode: well above any glyph sheet, far below what a crafted header could ask.
constexpr png_uint_32 kMaxSheetSide = 8192;
// Limits of a description: the cell of the largest font and the code points one sheet can hold.
constexpr int kMaxCellSide = 64;
constexpr int kMaxRangeGlyphs = 65536;

// A missing key or a non-scalar value gives the fallback, but a scalar that does not convert, such
// as "tall" for an int, throws a YAML exception. Calls therefore belong inside a try block.
template <class T>
T Field(const YAML::Node& node, const char* key, T fallback) {
  const YAML::Node v = node[key];
  if (!v || !v.IsScalar()) return fallback;
  return v.as<T>();
}

// Each unbroken run of set cells gives two points, its first and last cell. Cells 2, 3 and 4 of
// column 0 yield (0,2) and (0,4); a lone cell yields the same point twice.
std::vector<glm::vec3> Runs(const GlyphGrid& g, bool vertical) {
  std::vector<glm::vec3> out;
  const int outer = std::min(vertical ? g.Width : g.Height, 16);
  const int inner = std::min(vertical ? g.Height : g.Width, 16);
  for (int a = 0; a < outer; ++a) {
    int start = -1;
    // The loop goes one step past the last cell, and that step counts as unset, which closes a run
    // reaching the edge. The b < inner test must stay first, or index 16 would be read from a full
    // grid.
    for (int b = 0; b <= inner; ++b) {
      const bool set = b < inner && (vertical ? g.Cells[a][b] : g.Cells[b][a]);
      if (set && start < 0) start = b;
      if (!set && start >= 0) {
        const float fa = static_cast<float>(a), f0 = static_cast<float>(start),
                    f1 = static_cast<float>(b - 1);
        if (vertical) {
          out.emplace_back(fa, f0, 0.0f);
          out.emplace_back(fa, f1, 0.0f);
        } else {
          out.emplace_back(f0, fa, 0.0f);
          out.emplace_back(f1, fa, 0.0f);
        }
        start = -1;
      }
    }
  }
  return out;
}

}  // namespace

void DecalFont::LoadGlyphs(int start, int end) {
  // A sheet narrower than one cell pitch has cpl 0, which would divide by zero below; such a range
  // adds no glyphs.
  if (!Pix || cpl <= 0) return;
  const int px = TextWidth + SpacingH;
  const int py = TextHeight + SpacingV;
  for (int pass = 0; pass < 2; ++pass) {
    // ReadPoints takes its mode from this member, so it must change before the cells are read. It
    // stays true once loading ends.
    InverseLoad = pass == 1;
    auto& table = InverseLoad ? GlyphsI : GlyphsN;
    for (int k = start; k <= end; ++k) {
      const int i = k - start;
      // With cpl 16 and a pitch of 20 both ways, index 35 is column 3, row 2, read at pixel (60,
      // 40). A code point already loaded from an earlier range is replaced.
      table[static_cast<uint32_t>(k)] =
          ReadPoints(*Pix, (i % cpl) * px, (i / cpl) * py, TextWidth, TextHeight);
    }
  }
}

Glyph DecalFont::ReadPoints(const accelimage::RGBAImage& image, int ox, int oy, int w,
                            int h) const {
  Glyph dots;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      // 8-bit alpha widened to the 16-bit scale; pixels outside the image read as 0.
      const int a = image.At(ox + c, oy + r).A * 257;
      // The two tests are not opposites: alphas from 26 to 229 are lit in both modes, so a soft
      // edge shows in the normal and the inverse glyph. Dividing by 256 brings the opacity back to
      // 0..255; alpha 26 is stored as 26 in normal mode and as 229 in inverse.
      if (InverseLoad) {
        if (65535 - a > thresholdAlpha) dots.push_back({c, r, (65535 - a) / 256});
      } else if (a >= thresholdAlpha) {
        dots.push_back({c, r, a / 256});
      }
    }
  }
  return dots;
}

// Reads the normal table only. An unknown code gives nullopt, whereas a known but blank glyph
// gives an empty list.
std::optional<std::vector<settings::DecalDot>> DecalFont::GetGlyphDots(uint32_t code) {
  auto it = GlyphsN.find(code);
  if (it == GlyphsN.end()) return std::nullopt;
  std::vector<settings::DecalDot> dots;
  dots.reserve(it->second.size());
  for (const auto& p : it->second) dots.push_back({p.X, p.Y, p.A});
  return dots;
}

std::array<uint8_t, 8> DecalFont::GetBytes7x8(uint32_t code, bool inverted) {
  auto& cache = inverted ? ByteCacheI : ByteCacheN;
  {
    // The lock covers just the cache, not the computation. Two threads may work out the same glyph
    // at once, which is harmless because both store equal bytes.
    std::lock_guard lock(cacheMutex_);
    if (auto it = cache.find(code); it != cache.end()) return it->second;
  }
  std::array<uint8_t, 8> bytes{};
  const auto& glyphs = inverted ? GlyphsI : GlyphsN;
  auto it = glyphs.find(code);
  // Unknown and blank glyphs return zeros without being cached, so arbitrary codes do not make the
  // cache grow.
  if (it == glyphs.end() || it->second.empty()) return bytes;
  for (const DecalPoint& d : it->second) {
    // Cells larger than 7 by 8 fold onto themselves: a dot at column 9, row 10 sets bit 4 of byte
    // 2, the value 0x10.
    bytes[static_cast<std::size_t>(d.Y % 8)] |= static_cast<uint8_t>(1u << (6 - d.X % 7));
  }
  std::lock_guard lock(cacheMutex_);
  cache[code] = bytes;
  return bytes;
}

std::vector<glm::vec3> GlyphGrid::verticalVectors() const { return Runs(*this, true); }
std::vector<glm::vec3> GlyphGrid::horizontalVectors() const { return Runs(*this, false); }

std::vector<glm::vec3> DecalFont::GlyphToVectors(uint32_t code, bool inverted) const {
  const auto& glyphs = inverted ? GlyphsI : GlyphsN;
  auto it = glyphs.find(code);
  if (it == glyphs.end()) return {};
  GlyphGrid grid;
  grid.Width = TextWidth;
  grid.Height = TextHeight;
  for (const DecalPoint& d : it->second) {
    // Cells can be up to 64 on a side, so dots beyond the 16 by 16 grid have to be dropped before
    // indexing.
    if (d.X >= 0 && d.X < 16 && d.Y >= 0 && d.Y < 16) grid.Cells[d.X][d.Y] = true;
  }
  std::vector<glm::vec3> out = grid.verticalVectors();
  std::vector<glm::vec3> h = grid.horizontalVectors();
  out.insert(out.end(), h.begin(), h.end());
  return out;
}

Result<std::shared_ptr<accelimage::RGBAImage>> DecodePNG(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return Fail(fmt::format("png: {}", image.message));
  }
  // The size is known from the header alone, so it is checked before any pixel buffer is
  // allocated. The read state must be freed on this path because png_image_finish_read is never
  // reached.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSheetSide ||
      image.height > kMaxSheetSide) {
    png_image_free(&image);
    return Fail(
        fmt::format("png: image of {} by {} pixels is not supported", image.width, image.height));
  }
  // libpng converts whatever the file holds to 8-bit RGBA. A sheet without any transparency gets
  // alpha 255 throughout, which makes each of its normal cells fully lit.
  image.format = PNG_FORMAT_RGBA;
  auto out = accelimage::NewRGBA(
      accelimage::MakeRect(0, 0, static_cast<int>(image.width), static_cast<int>(image.height)));
  if (!png_image_finish_read(&image, nullptr, out->Pix.data(), out->Stride, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return Fail("png: " + message);
  }
  return out;
}

Result<std::string> EncodePNG(const accelimage::RGBAImage& image) {
  const accelimage::Rect r = image.Bounds();
  if (r.Empty()) return Fail("png: an empty image has no picture");
  // libpng gets a bare pointer and a stride, so the buffer size must be checked here. An image of
  // 10 by 4 needs a stride of at least 40 and, at that stride, 160 bytes.
  if (image.Stride < r.Dx() * 4 ||
      image.Pix.size() < static_cast<size_t>(image.Stride) * static_cast<size_t>(r.Dy())) {
    return Fail("png: the image's pixels do not cover its bounds");
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(r.Dx());
  out.height = static_cast<png_uint_32>(r.Dy());
  out.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only reports the size needed; the second call encodes into a
  // string of that size.
  if (!png_image_write_to_memory(&out, nullptr, &size, 0, image.Pix.data(), image.Stride,
                                 nullptr)) {
    std::string message = out.message;
    png_image_free(&out);
    return Fail("png: " + message);
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&out, bytes.data(), &size, 0, image.Pix.data(), image.Stride,
                                 nullptr)) {
    std::string message = out.message;
    png_image_free(&out);
    return Fail("png: " + message);
  }
  bytes.resize(size);
  return bytes;
}

Result<std::shared_ptr<accelimage::RGBAImage>> LoadPNG(const std::string& path) {
  auto bytes = assets::Asset(path);
  if (!bytes) return std::unexpected(bytes.error());
  return DecodePNG(*bytes);
}

Result<std::shared_ptr<DecalFont>> NewDecalFont(const Font& description) {
  auto font = std::make_shared<DecalFont>();
  font->GlyphHeight = 56;
  font->GlyphWidth = 49;
  font->ScreenWidth = SW;
  font->ScreenHeight = SH;
  font->TextWidth = description.Width;
  font->TextHeight = description.Height;
  // Checked before any sheet is decoded, because every glyph costs width times height pixel reads
  // in each of the two passes.
  if (description.Width > kMaxCellSide || description.Height > kMaxCellSide) {
    return Fail(fmt::format("font {}: glyph cell of {} by {} is too large", description.Name,
                            description.Width, description.Height));
  }
  for (const FontRange& range : description.Sources) {
    // The first two tests also keep the subtraction from overflowing. The widest range accepted
    // from 0 ends at 65535.
    if (range.Start < 0 || range.End < range.Start || range.End - range.Start >= kMaxRangeGlyphs) {
      return Fail(fmt::format("font {}: bad code point range {} to {}", description.Name,
                              range.Start, range.End));
    }
    // LoadGlyphs reads spacing, Pix and cpl from the font, so all are set first. Afterwards they
    // keep the values of the last range.
    font->SpacingH = range.XPad;
    font->SpacingV = range.YPad;
    auto pix = LoadPNG(range.Source);
    if (!pix) {
      return Fail(fmt::format("font {}: sheet {}: {}", description.Name, range.Source,
                              pix.error().Message));
    }
    font->Pix = *pix;
    const int pitch = font->TextWidth + font->SpacingH;
    // Guards the division below. A negative pad is accepted as long as cell plus pad stays
    // positive.
    if (pitch <= 0 || font->TextHeight + font->SpacingV <= 0) {
      return Fail(fmt::format("font {}: glyph cell of {} by {} is empty", description.Name,
                              font->TextWidth, font->TextHeight));
    }
    // Only whole pitches count: 130 pixels at a pitch of 8 give 16 columns, and the last 2 pixels
    // are ignored.
    font->cpl = font->Pix->Rectangle.Max.X / pitch;
    font->LoadGlyphs(range.Start, range.End);
  }
  return font;
}

Result<std::shared_ptr<DecalFont>> NewDecaleFontFromReader(std::istream& input) {
  std::string text(std::istreambuf_iterator<char>(input), {});
  if (input.bad()) return Fail("font: read failed");
  Font description;
  try {
    const auto parsed = yaml::Parse(text);
    if (!parsed) return Fail("font: " + parsed.error().Message);
    const YAML::Node& root = *parsed;
    if (!root.IsMap()) return Fail("font: description is not a mapping");
    description.Name = Field<std::string>(root, "name", "");
    description.Height = Field<int>(root, "height", 0);
    description.Width = Field<int>(root, "width", 0);
    description.Inverse = Field<bool>(root, "inverse", false);
    // Without a sequence under this key the list stays empty, and the result is a font with no
    // glyphs rather than an error.
    if (const YAML::Node sources = root["sources"]; sources && sources.IsSequence()) {
      for (const YAML::Node& s : sources) {
        FontRange r;
        r.Start = Field<int>(s, "start", 0);
        r.End = Field<int>(s, "end", 0);
        r.Source = Field<std::string>(s, "source", "");
        r.XPad = Field<int>(s, "xpad", 0);
        r.YPad = Field<int>(s, "ypad", 0);
        description.Sources.push_back(std::move(r));
      }
    }
  } catch (const YAML::Exception& e) {
    return Fail(std::string("font: ") + e.what());
  }
  return NewDecalFont(description);
}

Result<std::shared_ptr<DecalFont>> LoadFromFile(const std::string& path) {
  auto bytes = assets::Asset(path);
  if (!bytes) return std::unexpected(bytes.error());
  std::istringstream in(*bytes);
  return NewDecaleFontFromReader(in);
}

char32_t HighChar2Unicode(uint32_t code) {
  struct Entry {
    uint32_t code;
    char32_t unicode;
  };
  static constexpr Entry kTable[] = {
      {1024, 0x263B}, {1025, 0x2660}, {1026, 0x2503}, {1027, 0x2501}, {1028, 0x2594},
      {1029, 0x2594}, {1030, 0x2581}, {1031, 0x258F}, {1032, 0x2595}, {1033, 0x256E},
      {1034, 0x2570}, {1035, 0x256F}, {1041, 0x26AB}, {1043, 0x2665}, {1045, 0x256D},
      {1047, 0x26AA}, {1048, 0x2663}, {1050, 0x2666}, {1052, 0x2B60}, {1053, 0x2B62},
      {1054, 0x2B61}, {1055, 0x2B63}, {1057, 0x2592}, {1058, 0x2592},
  };
  // The first match wins, so entry order is free while codes are unique. Characters may repeat:
  // 1028 and 1029 both give 0x2594, so the mapping cannot be reversed.
  for (const Entry& e : kTable) {
    if (e.code == code) return e.unicode;
  }
  return 0x25FD;
}

}  // namespace gq::font
