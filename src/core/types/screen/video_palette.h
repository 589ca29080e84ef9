#pragma once
// An ordered list of references to colour records, with nearest-colour matching and a dither
// table for the packed 8-bit colour spaces.
//
// A palette is read by the window thread while the slot's threads change it, so its entries and
// caches sit behind one mutex of its own (no other lock is taken while it is held). The match
// caches and the dither table are dropped whenever the entries change, and also whenever any
// colour record changed since they were filled (the colour generation of video_color.h), because
// entries are shared records that other palettes and layers may change in place.
//
// Copying a palette value shares its colour records and starts with empty caches; Copy() makes a
// palette of new records.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/types/screen/video_color.h"

namespace gq::types {

// Packed colour byte to entry indexes.
using DitherTable = std::map<uint8_t, std::vector<int>>;

class VideoPalette {
 public:
  VideoPalette() = default;
  VideoPalette(const VideoPalette& other);
  VideoPalette& operator=(const VideoPalette& other);
  VideoPalette(VideoPalette&& other) noexcept;
  VideoPalette& operator=(VideoPalette&& other) noexcept;

  int Size() const;
  // A snapshot of the entries (the records themselves).
  std::vector<std::shared_ptr<VideoColor>> Entries() const;
  // Calls f with the entries under the palette's lock, without a snapshot; f must not reach
  // this palette again.
  template <class F>
  decltype(auto) WithEntries(F&& f) const {
    std::lock_guard lock(mu_);
    return std::forward<F>(f)(static_cast<const std::vector<std::shared_ptr<VideoColor>>&>(Items));
  }

  // Appends the record; a null record is not added.
  void Add(std::shared_ptr<VideoColor> colour);
  // Replaces every entry with the records, in order; null records are not added.
  void Assign(std::vector<std::shared_ptr<VideoColor>> colours);
  // Keeps the first n entries, or appends colours (15, 15, 15, 0, depth 20) up to n.
  void SetSize(int n);
  // The entry at index mod size (the remainder takes the sign of the index); null when that
  // remainder is negative or the palette is empty.
  std::shared_ptr<VideoColor> Get(int index) const;
  // Replaces the entry at index mod size under the rule of Get, else does nothing.
  void Set(int index, std::shared_ptr<VideoColor> colour);
  // Replaces entry i when 0 <= i < size, else does nothing.
  void SetColor(int i, std::shared_ptr<VideoColor> colour);

  void AddRGB12(int c);
  int GetRGB12(int i) const;
  std::vector<int> ToRGB12() const;
  void FromRGB12(std::span<const int> list);

  VideoPalette Copy() const;
  VideoPalette Desaturate() const;
  // Every entry made grey first, then scaled by r/255, g/255, b/255.
  VideoPalette Tint(uint8_t r, uint8_t g, uint8_t b) const;

  // A count byte, then six bytes per entry.
  std::vector<uint8_t> MarshalBinary() const;
  // Fails with "Not enough data" and changes nothing when the input is short.
  Status UnmarshalBinary(std::span<const uint8_t> bytes);

  std::string String() const;
  std::vector<std::array<double, 4>> AsFloatList() const;
  std::vector<std::string> HTMLCodes() const;
  std::vector<std::string> HTMLCodesAlpha() const;

  // Index of the nearest entry, -1 for an empty palette; ties keep the lower index.
  int GetMatch(const ColorRGBA64& colour, bool perceptual) const;
  // (nearest, the best before it), -1 where there is none.
  std::pair<int, int> GetTwoMatch(const ColorRGBA64& colour) const;
  // The dither table for a packed space, built on first use and kept until the palette changes.
  std::shared_ptr<const DitherTable> GetDitherPalette(uint8_t space) const;
  int GetClosestIndex(uint8_t space, int x, int y, const ColorRGBA64& colour, float boost) const;

 private:
  // Drops caches filled before the latest colour change; the caller holds mu_.
  void RevalidateLocked() const;
  void InvalidateLocked() const;
  std::shared_ptr<const DitherTable> DitherLocked(uint8_t space) const;

  mutable std::mutex mu_;
  std::vector<std::shared_ptr<VideoColor>> Items;
  mutable std::shared_ptr<const DitherTable> DitherPalette;
  mutable uint8_t ColorSpace = 0;
  mutable std::unordered_map<uint64_t, int> PCache;
  mutable std::unordered_map<uint64_t, int> ECache;
  mutable uint64_t cacheGeneration_ = 0;
};

VideoPalette NewVideoPalette();

}  // namespace gq::types
