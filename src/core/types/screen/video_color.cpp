/*
 * Converts an 8-bit RGBA colour to and from the forms its users need: floats, packed integers,
 * one-byte palette codes, hex text and a six-byte record. It also measures colour distance and
 * derives new colours. FromUintRGBA and UnmarshalBinary change the object in place, while
 * Desaturate, Tint and ChangeSaturation leave it alone and return a fresh one from NewVideoColor.
 * A process-wide generation counter stands apart from the individual colours.
 */
#include "core/types/screen/video_color.h"

#include <fmt/format.h>

#include <cmath>

namespace gq::types {

namespace {

std::atomic<uint64_t> colorGeneration{0};

std::array<float, 4> Channels32(const VideoColor& c) {
  return {c.Red / 255.0f, c.Green / 255.0f, c.Blue / 255.0f, c.Alpha / 255.0f};
}

// Applies the shading fields of a cell word: bits 16-22 are a strength s in sixteenths, bit 23
// picks lighten or darken, and bits 24 and up are a transparency t in percent. With s = 8 a
// channel of 0.5 lightens to 0.75 or darkens to 0.25; t = 25 leaves three quarters of the alpha.
// Channels stay within 0 to 1 for s up to 16, and alpha stays nonnegative for t up to 100.
template <class F>
std::array<F, 4> Shade(std::array<F, 4> rgba, uint64_t word) {
  const F s = static_cast<F>((word >> 16) & 0x7F);
  const F t = static_cast<F>(word >> 24);
  const bool lighten = (word >> 23) & 1;
  for (int i = 0; i < 3; i++) {
    F& x = rgba[i];
    if (lighten) {
      x = x + (F(1) - x) * (F(0.0625) * s);
    } else {
      x = x * (F(0.0625) * (F(16) - s));
    }
  }
  rgba[3] = rgba[3] * ((F(100) - t) / F(100));
  return rgba;
}

// Undoes the sRGB transfer curve, which is a straight line near black and a power curve above it.
// The matrix in rgb2lab needs linear light.
double Linearise(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double LabF(double t) {
  constexpr double delta = 6.0 / 29.0;
  // Below (6/29) cubed the cube root gives way to a straight line, and both branches give 6/29 at
  // the join, so there is no jump.
  if (t > delta * delta * delta) return std::cbrt(t);
  return t / (3 * delta * delta) + 4.0 / 29.0;
}

std::array<double, 3> rgb2lab(uint8_t red, uint8_t green, uint8_t blue) {
  const double r = Linearise(red / 255.0);
  const double g = Linearise(green / 255.0);
  const double b = Linearise(blue / 255.0);
  // Each row is divided by its white point component, so full white gives x = y = z = 1 and
  // lightness 100.
  const double x = (0.436052025 * r + 0.385081593 * g + 0.143087414 * b) / 0.964221;
  const double y = (0.222491598 * r + 0.71688606 * g + 0.060621486 * b) / 1.0;
  const double z = (0.013929122 * r + 0.097097002 * g + 0.71418547 * b) / 0.825211;
  const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
  const double l = 116 * fy - 16;
  const double a = 500 * (fx - fy);
  const double bb = 200 * (fy - fz);
  // Lightness is stretched from 0-100 to 0-255, so it weighs more than a and b in
  // PerceptualDistance. The added 0.5 cancels when two results are subtracted.
  return {2.55 * l + 0.5, a + 0.5, bb + 0.5};
}

// The low eight bits of v truncated toward zero, for any finite v.
uint8_t LowByte(double v) {
  if (!std::isfinite(v)) return 0;
  // fmod brings the value within -255 to 255 before the int cast, which would be undefined for a
  // huge v. For example 300 gives 44, and -1.5 gives -1 and then 255.
  const double m = std::fmod(std::trunc(v), 256.0);
  return static_cast<uint8_t>(static_cast<int>(m) & 0xFF);
}

}  // namespace

uint64_t ColorGeneration() { return colorGeneration.load(std::memory_order_acquire); }

// The release half of this pairs with the acquire load in ColorGeneration: a thread that sees the
// new number also sees what was written before the bump.
void detail::AdvanceColorGeneration() { colorGeneration.fetch_add(1, std::memory_order_acq_rel); }

std::shared_ptr<VideoColor> NewVideoColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return std::make_shared<VideoColor>(red, green, blue, alpha);
}

ColorRGBA VideoColor::ToColorRGBA() const { return {Red, Green, Blue, Alpha}; }

// The argument scales the channels and the result is opaque; the stored Alpha plays no part. Red
// 200 with alpha 128 gives 100, the fraction being cut off.
ColorRGBA VideoColor::ToColorNRGBA(uint8_t alpha) const {
  const float f = alpha / 255.0f;
  return {static_cast<uint8_t>(Red * f), static_cast<uint8_t>(Green * f),
          static_cast<uint8_t>(Blue * f), 255};
}

std::array<uint32_t, 4> VideoColor::ToRGBA() const {
  // Fills the low byte with ones, so 255 widens to 65535 and 0 to 255.
  auto wide = [](uint8_t v) { return uint32_t{v} * 256 + 255; };
  return {wide(Red), wide(Green), wide(Blue), wide(Alpha)};
}

std::array<float, 4> VideoColor::ToFRGBA() const { return Channels32(*this); }

std::array<double, 4> VideoColor::ToFRGBA64() const {
  return {Red / 255.0, Green / 255.0, Blue / 255.0, Alpha / 255.0};
}

std::array<float, 4> VideoColor::ToFRGBAI(uint64_t word) const {
  return Shade(Channels32(*this), word);
}

std::vector<float> VideoColor::ToFRGBAIA(uint64_t word) const {
  const auto c = ToFRGBAI(word);
  return {c.begin(), c.end()};
}

std::array<double, 4> VideoColor::ToFRGBAIA64(uint64_t word) const {
  return Shade(ToFRGBA64(), word);
}

uint64_t VideoColor::ToUintRGBA() const {
  return (uint64_t{Red} << 24) | (uint64_t{Green} << 16) | (uint64_t{Blue} << 8) | uint64_t{Alpha};
}

// Reverses ToUintRGBA, where 0x12345678 means red 0x12 through alpha 0x78. Bits above 31 are
// dropped, and Offset and Depth keep their values.
void VideoColor::FromUintRGBA(uint64_t u) {
  Red = static_cast<uint8_t>(u >> 24);
  Green = static_cast<uint8_t>(u >> 16);
  Blue = static_cast<uint8_t>(u >> 8);
  Alpha = static_cast<uint8_t>(u);
}

// The digits give the bits kept for red, green and blue, packed from the top down. Red 200, green
// 100 and blue 50 become 0xC0, 0x18 and 0x01, together 0xD9.
uint8_t VideoColor::RGB233() const {
  return static_cast<uint8_t>((Red & 0xC0) | ((Green >> 5) << 3) | (Blue >> 5));
}

uint8_t VideoColor::RGB323() const {
  return static_cast<uint8_t>((Red & 0xE0) | ((Green >> 6) << 3) | (Blue >> 5));
}

uint8_t VideoColor::RGB332() const {
  return static_cast<uint8_t>((Red & 0xE0) | ((Green >> 5) << 2) | (Blue >> 6));
}

// Channels here range up to 65535, so dividing by 16384 keeps the top two bits and by 8192 the top
// three.
uint8_t Color2RGB233(const ColorRGBA64& c) {
  return static_cast<uint8_t>(((c.R / 16384) << 6) | ((c.G / 8192) << 3) | (c.B / 8192));
}

uint8_t Color2RGB323(const ColorRGBA64& c) {
  return static_cast<uint8_t>(((c.R / 8192) << 5) | ((c.G / 16384) << 3) | (c.B / 8192));
}

uint8_t Color2RGB332(const ColorRGBA64& c) {
  return static_cast<uint8_t>(((c.R / 8192) << 5) | ((c.G / 8192) << 2) | (c.B / 16384));
}

// Each field returns to the top of its channel with ones filled in below, so 0xFF gives full white
// but 0 gives 31, 31, 63 rather than black. Packing the result with RGB332 yields the same byte
// again.
std::shared_ptr<VideoColor> RGB332ToVideoColor(uint8_t b) {
  return NewVideoColor(static_cast<uint8_t>((b & 0xE0) + 31),
                       static_cast<uint8_t>((b & 0x1C) * 8 + 31),
                       static_cast<uint8_t>((b & 0x03) * 64 + 63), 255);
}

std::shared_ptr<VideoColor> RGB323ToVideoColor(uint8_t b) {
  return NewVideoColor(static_cast<uint8_t>((b & 0xE0) + 31),
                       static_cast<uint8_t>((b & 0x18) * 8 + 63),
                       static_cast<uint8_t>((b & 0x07) * 32 + 31), 255);
}

std::shared_ptr<VideoColor> RGB233ToVideoColor(uint8_t b) {
  return NewVideoColor(static_cast<uint8_t>((b & 0xC0) + 63),
                       static_cast<uint8_t>((b & 0x38) * 4 + 31),
                       static_cast<uint8_t>((b & 0x07) * 32 + 31), 255);
}

std::string VideoColor::HTMLCode() const {
  return fmt::format("#{:02x}{:02x}{:02x}", Red.Load(), Green.Load(), Blue.Load());
}

std::string VideoColor::HTMLCodeAlpha() const {
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", Red.Load(), Green.Load(), Blue.Load(),
                     Alpha.Load());
}

std::string VideoColor::String() const {
  return fmt::format("RGBAOD({},{},{},{},{},{})", Red.Load(), Green.Load(), Blue.Load(),
                     Alpha.Load(), int{Offset.Load()}, Depth.Load());
}

std::vector<uint8_t> VideoColor::MarshalBinary() const {
  return {Red, Green, Blue, Alpha, static_cast<uint8_t>(Offset.Load()), Depth};
}

Status VideoColor::UnmarshalBinary(std::span<const uint8_t> bytes) {
  // Checked before any assignment, so short input leaves the colour unchanged. Bytes past the
  // sixth are ignored.
  if (bytes.size() < 6) return Fail("Not enough data");
  Red = bytes[0];
  Green = bytes[1];
  Blue = bytes[2];
  Alpha = bytes[3];
  // Offset is signed: MarshalBinary stores -1 as 0xFF, and this cast restores it.
  Offset = static_cast<int8_t>(bytes[4]);
  Depth = bytes[5];
  return {};
}

std::array<double, 3> VideoColor::ToCIELAB() const { return rgb2lab(Red, Green, Blue); }

double VideoColor::PerceptualDistance(const VideoColor& other) const {
  const auto a = ToCIELAB();
  const auto b = other.ToCIELAB();
  double sum = 0;
  for (int i = 0; i < 3; i++) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum);
}

// Straight-line distance over the scaled channels, from 0 to the square root of 3 for black
// against white. Alpha doesn't count.
double VideoColor::EuclideanDistance(const VideoColor& other) const {
  const double dr = Red / 255.0 - other.Red / 255.0;
  const double dg = Green / 255.0 - other.Green / 255.0;
  const double db = Blue / 255.0 - other.Blue / 255.0;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

std::shared_ptr<VideoColor> VideoColor::Desaturate() const {
  const auto grey = static_cast<uint8_t>((Red + Green + Blue) / 3);
  return NewVideoColor(grey, grey, grey, Alpha);
}

std::shared_ptr<VideoColor> VideoColor::Tint(uint8_t r, uint8_t g, uint8_t b) const {
  return NewVideoColor(static_cast<uint8_t>(Red * (r / 255.0f)),
                       static_cast<uint8_t>(Green * (g / 255.0f)),
                       static_cast<uint8_t>(Blue * (b / 255.0f)), Alpha);
}

// Moves each channel along the line through p, a weighted brightness of the colour. A change of 0
// puts all three at p, giving grey; 1 keeps the colour apart from rounding, and larger values push
// the channels further from p.
std::shared_ptr<VideoColor> VideoColor::ChangeSaturation(double change) const {
  const double r = Red / 255.0, g = Green / 255.0, b = Blue / 255.0;
  const double p = std::sqrt(0.299 * r * r + 0.587 * g * g + 0.114 * b * b);
  auto channel = [&](double x) { return LowByte(((x - p) * change + p) * 255); };
  return NewVideoColor(channel(r), channel(g), channel(b), Alpha);
}

}  // namespace gq::types
