#pragma once
// Colours as the machine side hands them to displays, turtles and exports.
//
// A VideoColor is a record of six small fields that several palettes may hold by reference
// (std::shared_ptr). Its fields are read by the window thread while the slot's threads change them,
// so every field is a ColorChannel: an atomic byte that is read and written whole. Every change of
// a channel advances a process-wide colour generation, which palettes compare to drop match results
// that a change of a shared record may have made stale.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::types {

// The number of colour-channel changes so far in this process. It only grows.
uint64_t ColorGeneration();

namespace detail {
void AdvanceColorGeneration();
}  // namespace detail

// One field of a colour record. Reads and writes are atomic; a write that changes the value
// advances the colour generation.
template <class T>
class ColorChannel {
 public:
  constexpr ColorChannel(T value = 0) noexcept : value_(value) {}
  ColorChannel(const ColorChannel& other) noexcept : value_(other.Load()) {}
  ColorChannel& operator=(const ColorChannel& other) noexcept {
    Store(other.Load());
    return *this;
  }
  ColorChannel& operator=(T value) noexcept {
    Store(value);
    return *this;
  }
  operator T() const noexcept { return Load(); }

  T Load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void Store(T value) noexcept {
    if (value_.exchange(value, std::memory_order_relaxed) != value)
      detail::AdvanceColorGeneration();
  }

 private:
  std::atomic<T> value_;
};

// A colour value with 16-bit channels (0-65535), the form matching works on.
struct ColorRGBA64 {
  uint16_t R = 0, G = 0, B = 0, A = 0;

  // The four channels in one word; equal colours give equal keys.
  uint64_t Key() const {
    return (uint64_t{R} << 48) | (uint64_t{G} << 32) | (uint64_t{B} << 16) | uint64_t{A};
  }
  bool operator==(const ColorRGBA64&) const = default;
};

// A colour value with 8-bit channels.
struct ColorRGBA {
  uint8_t R = 0, G = 0, B = 0, A = 0;

  // The same colour with 16-bit channels (v * 257).
  ColorRGBA64 RGBA64() const {
    return {static_cast<uint16_t>(R * 257), static_cast<uint16_t>(G * 257),
            static_cast<uint16_t>(B * 257), static_cast<uint16_t>(A * 257)};
  }
  bool operator==(const ColorRGBA&) const = default;
};

// The 64-bit colour word turtles carry: bits 0-5 palette index, bits 16-22 shade level in
// sixteenths (0-16), bit 23 lighten instead of darken, bits 24 and up transparency in percent.
constexpr uint64_t ShadedColorWord(uint64_t index, uint64_t shade, bool lighten,
                                   uint64_t transparency) {
  return (index & 0x3F) | ((shade & 0x7F) << 16) | (lighten ? (uint64_t{1} << 23) : 0) |
         (transparency << 24);
}
constexpr uint64_t ColorWordIndex(uint64_t word) { return word & 0x3F; }
constexpr uint64_t ColorWordShade(uint64_t word) { return (word >> 16) & 0x7F; }
constexpr bool ColorWordLightens(uint64_t word) { return (word >> 23) & 1; }
constexpr uint64_t ColorWordTransparency(uint64_t word) { return word >> 24; }

// The packed 8-bit colour spaces: 0 is RGB 3-3-2, 1 is RGB 3-2-3, 2 is RGB 2-3-3.
enum : uint8_t { RGB332 = 0, RGB323 = 1, RGB233 = 2 };

class VideoColor {
 public:
  ColorChannel<uint8_t> Red;
  ColorChannel<uint8_t> Green;
  ColorChannel<uint8_t> Blue;
  ColorChannel<uint8_t> Alpha;
  ColorChannel<int8_t> Offset;  // carried for graphics layers that apply palette offsets
  ColorChannel<uint8_t> Depth;  // carried for graphics layers that draw voxels

  VideoColor() = default;
  VideoColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int8_t offset = 0,
             uint8_t depth = 0)
      : Red(red), Green(green), Blue(blue), Alpha(alpha), Offset(offset), Depth(depth) {}

  ColorRGBA ToColorRGBA() const;
  // Red, green and blue scaled by alpha/255; the result is opaque.
  ColorRGBA ToColorNRGBA(uint8_t alpha) const;
  // Each channel v as v*256 + 255.
  std::array<uint32_t, 4> ToRGBA() const;
  std::array<float, 4> ToFRGBA() const;
  std::array<double, 4> ToFRGBA64() const;
  // The colour shaded by a colour word (shade level, lighten flag, transparency).
  std::array<float, 4> ToFRGBAI(uint64_t word) const;
  std::vector<float> ToFRGBAIA(uint64_t word) const;
  std::array<double, 4> ToFRGBAIA64(uint64_t word) const;
  uint64_t ToUintRGBA() const;
  // Sets the four channels from bits 24-31, 16-23, 8-15 and 0-7; Offset and Depth stay.
  void FromUintRGBA(uint64_t u);

  uint8_t RGB233() const;
  uint8_t RGB323() const;
  uint8_t RGB332() const;

  std::string HTMLCode() const;
  std::string HTMLCodeAlpha() const;
  std::string String() const;

  // Six bytes: Red, Green, Blue, Alpha, Offset, Depth.
  std::vector<uint8_t> MarshalBinary() const;
  // Reads the first six bytes; fewer fail with "Not enough data" and change nothing.
  Status UnmarshalBinary(std::span<const uint8_t> bytes);

  std::array<double, 3> ToCIELAB() const;
  double PerceptualDistance(const VideoColor& other) const;
  double EuclideanDistance(const VideoColor& other) const;

  std::shared_ptr<VideoColor> Desaturate() const;
  std::shared_ptr<VideoColor> Tint(uint8_t r, uint8_t g, uint8_t b) const;
  std::shared_ptr<VideoColor> ChangeSaturation(double change) const;
};

std::shared_ptr<VideoColor> NewVideoColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

// Packed bytes of a colour with 16-bit channels.
uint8_t Color2RGB233(const ColorRGBA64& c);
uint8_t Color2RGB323(const ColorRGBA64& c);
uint8_t Color2RGB332(const ColorRGBA64& c);

// A packed byte expanded to an opaque colour; the bits below each field are set to 1.
std::shared_ptr<VideoColor> RGB332ToVideoColor(uint8_t b);
std::shared_ptr<VideoColor> RGB323ToVideoColor(uint8_t b);
std::shared_ptr<VideoColor> RGB233ToVideoColor(uint8_t b);

}  // namespace gq::types
