/*
 * Keeps an ordered list of shared colour records behind a mutex and answers nearest-colour queries
 * on it. Methods that change the list do so under the lock and then drop the cached match results
 * and dither table, since both hold indexes into the old list. Many readers take a snapshot
 * through Entries and work on it unlocked, while GetMatch and the dither lookup hold the lock
 * because they fill caches. Records can also change without the palette's knowledge, so those
 * lookups first compare the process-wide colour generation.
 */
#include "core/types/screen/video_palette.h"

#include <cmath>

namespace gq::types {

namespace {

// Each 4-bit field n becomes 16*n + 15, so 0xF80 gives 255, 143, 15. The value 0 alone is fully
// transparent; any other is opaque.
std::shared_ptr<VideoColor> FromRGB12Value(int c) {
  auto nibble = [c](int shift) { return static_cast<uint8_t>(16 * ((c >> shift) & 15) + 15); };
  return std::make_shared<VideoColor>(nibble(8), nibble(4), nibble(0), c != 0 ? 255 : 0, 0, 20);
}

struct Rgb {
  int r, g, b;
};

Rgb Expand(uint8_t space, uint8_t k) {
  std::shared_ptr<VideoColor> c;
  switch (space) {
    case RGB332:
      c = RGB332ToVideoColor(k);
      break;
    case RGB323:
      c = RGB323ToVideoColor(k);
      break;
    default:
      c = RGB233ToVideoColor(k);
      break;
  }
  return {c->Red, c->Green, c->Blue};
}

uint8_t Pack(uint8_t space, const VideoColor& c) {
  switch (space) {
    case RGB332:
      return c.RGB332();
    case RGB323:
      return c.RGB323();
    default:
      return c.RGB233();
  }
}

}  // namespace

VideoPalette NewVideoPalette() { return VideoPalette(); }

// Copies the pointers, not the records, so a later change to a colour shows in both palettes. Copy
// gives independent records instead.
VideoPalette::VideoPalette(const VideoPalette& other) : Items(other.Entries()) {}

VideoPalette& VideoPalette::operator=(const VideoPalette& other) {
  if (this == &other) return *this;
  // The snapshot is taken before this palette's own lock, so the two mutexes are never held
  // together and two threads assigning in opposite directions cannot deadlock.
  auto items = other.Entries();
  std::lock_guard lock(mu_);
  Items = std::move(items);
  InvalidateLocked();
  return *this;
}

VideoPalette::VideoPalette(VideoPalette&& other) noexcept {
  std::lock_guard lock(other.mu_);
  Items = std::move(other.Items);
  other.InvalidateLocked();
}

VideoPalette& VideoPalette::operator=(VideoPalette&& other) noexcept {
  if (this == &other) return *this;
  std::vector<std::shared_ptr<VideoColor>> items;
  {
    // The inner scope releases the source's lock before the destination's is taken, for the same
    // reason as in copy assignment.
    std::lock_guard lock(other.mu_);
    items = std::move(other.Items);
    other.Items.clear();
    other.InvalidateLocked();
  }
  std::lock_guard lock(mu_);
  Items = std::move(items);
  InvalidateLocked();
  return *this;
}

// The caller must hold mu_. Resetting the pointer does not destroy a table that a caller of
// GetDitherPalette still holds. ColorSpace goes back to 0, which is also RGB332, so only a null
// DitherPalette tells that no table exists.
void VideoPalette::InvalidateLocked() const {
  DitherPalette.reset();
  ColorSpace = 0;
  PCache.clear();
  ECache.clear();
}

// The caller must hold mu_ and call this before reading a cache. The generation is taken before
// any record is read, so a channel that changes during the computation makes the next call drop
// the result. The counter is process-wide, so changes to colours outside this palette clear the
// caches too.
void VideoPalette::RevalidateLocked() const {
  const uint64_t generation = ColorGeneration();
  if (generation != cacheGeneration_) {
    InvalidateLocked();
    cacheGeneration_ = generation;
  }
}

int VideoPalette::Size() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(Items.size());
}

// The snapshot keeps its records alive if the palette is changed meanwhile, but they are the live
// records, so channel changes remain visible through it.
std::vector<std::shared_ptr<VideoColor>> VideoPalette::Entries() const {
  std::lock_guard lock(mu_);
  return Items;
}

void VideoPalette::Add(std::shared_ptr<VideoColor> colour) {
  // Null is never stored: the other methods dereference entries without checking.
  if (!colour) return;
  std::lock_guard lock(mu_);
  Items.push_back(std::move(colour));
  InvalidateLocked();
}

void VideoPalette::Assign(std::vector<std::shared_ptr<VideoColor>> colours) {
  std::erase(colours, nullptr);
  std::lock_guard lock(mu_);
  Items = std::move(colours);
  InvalidateLocked();
}

void VideoPalette::SetSize(int n) {
  if (n < 0) n = 0;
  std::lock_guard lock(mu_);
  const auto size = static_cast<size_t>(n);
  if (size < Items.size()) {
    Items.resize(size);
  } else {
    while (Items.size() < size) Items.push_back(std::make_shared<VideoColor>(15, 15, 15, 0, 0, 20));
  }
  InvalidateLocked();
}

std::shared_ptr<VideoColor> VideoPalette::Get(int index) const {
  std::lock_guard lock(mu_);
  if (Items.empty()) return nullptr;
  // The remainder takes the sign of the index. With 4 entries, 6 gives 2 and -4 gives 0, but -1
  // stays -1 and yields null. The empty check above prevents a division by zero.
  const int i = index % static_cast<int>(Items.size());
  if (i < 0) return nullptr;
  return Items[i];
}

void VideoPalette::Set(int index, std::shared_ptr<VideoColor> colour) {
  if (!colour) return;
  std::lock_guard lock(mu_);
  if (Items.empty()) return;
  const int i = index % static_cast<int>(Items.size());
  if (i < 0) return;
  Items[i] = std::move(colour);
  InvalidateLocked();
}

// Unlike Set, this does not wrap: with 4 entries, index 6 is ignored here, while Set would replace
// entry 2.
void VideoPalette::SetColor(int i, std::shared_ptr<VideoColor> colour) {
  if (!colour) return;
  std::lock_guard lock(mu_);
  if (i < 0 || static_cast<size_t>(i) >= Items.size()) return;
  Items[i] = std::move(colour);
  InvalidateLocked();
}

void VideoPalette::AddRGB12(int c) {
  std::lock_guard lock(mu_);
  Items.push_back(FromRGB12Value(c));
  InvalidateLocked();
}

int VideoPalette::GetRGB12(int i) const {
  std::lock_guard lock(mu_);
  if (i < 0 || static_cast<size_t>(i) >= Items.size()) return 0;
  const VideoColor& c = *Items[i];
  // Keeps the high four bits of each channel: 200, 100, 0 gives 12, 6, 0, or 0xC60. Alpha is lost,
  // and an index out of range returns the same 0 as black.
  return 256 * (c.Red / 16) + 16 * (c.Green / 16) + (c.Blue / 16);
}

std::vector<int> VideoPalette::ToRGB12() const {
  const auto items = Entries();
  std::vector<int> out;
  out.reserve(items.size());
  for (const auto& c : items)
    out.push_back(256 * (c->Red / 16) + 16 * (c->Green / 16) + (c->Blue / 16));
  return out;
}

void VideoPalette::FromRGB12(std::span<const int> list) {
  std::vector<std::shared_ptr<VideoColor>> items;
  items.reserve(list.size());
  for (int c : list) items.push_back(FromRGB12Value(c));
  std::lock_guard lock(mu_);
  Items = std::move(items);
  InvalidateLocked();
}

VideoPalette VideoPalette::Copy() const {
  VideoPalette out;
  std::lock_guard lock(mu_);
  // The copied records share one block: one allocation for the palette, not one per colour.
  auto block = std::make_shared<std::vector<VideoColor>>();
  // The reservation is required, not just faster: the entries point into the block, and a
  // reallocation would leave the earlier pointers dangling.
  block->reserve(Items.size());
  out.Items.reserve(Items.size());
  for (const auto& c : Items) {
    block->emplace_back(*c);
    // The aliasing constructor makes each entry point at one colour while sharing ownership of the
    // block, so the whole block lives until its last entry is released.
    out.Items.emplace_back(block, &block->back());
  }
  return out;
}

VideoPalette VideoPalette::Desaturate() const {
  VideoPalette out;
  for (const auto& c : Entries()) out.Items.push_back(c->Desaturate());
  return out;
}

// Colours the grey mean of each entry, unlike VideoColor::Tint, which scales the channels
// separately. For 200, 100, 50 the grey is 116, and the tint 255, 128, 0 gives 116, 58, 0.
VideoPalette VideoPalette::Tint(uint8_t r, uint8_t g, uint8_t b) const {
  VideoPalette out;
  for (const auto& c : Entries()) {
    const int grey = (c->Red + c->Green + c->Blue) / 3;
    out.Items.push_back(NewVideoColor(static_cast<uint8_t>((r / 255.0f) * grey),
                                      static_cast<uint8_t>((g / 255.0f) * grey),
                                      static_cast<uint8_t>((b / 255.0f) * grey), c->Alpha));
  }
  return out;
}

std::vector<uint8_t> VideoPalette::MarshalBinary() const {
  const auto items = Entries();
  std::vector<uint8_t> out;
  out.reserve(1 + 6 * items.size());
  out.push_back(static_cast<uint8_t>(items.size()));
  for (const auto& c : items) {
    const auto bytes = c->MarshalBinary();
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

Status VideoPalette::UnmarshalBinary(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return Fail("Not enough data");
  const size_t n = bytes[0];
  // The count byte is at most 255, so at most 1531 bytes are needed; extra bytes are ignored. Both
  // checks come before the list is touched, so failing input leaves the palette as it was.
  if (bytes.size() < 1 + 6 * n) return Fail("Not enough data");
  std::vector<std::shared_ptr<VideoColor>> items;
  items.reserve(n);
  for (size_t i = 0; i < n; i++) {
    const auto b = bytes.subspan(1 + 6 * i, 6);
    items.push_back(
        std::make_shared<VideoColor>(b[0], b[1], b[2], b[3], static_cast<int8_t>(b[4]), b[5]));
  }
  std::lock_guard lock(mu_);
  Items = std::move(items);
  InvalidateLocked();
  return {};
}

std::string VideoPalette::String() const {
  std::string out;
  for (const auto& c : Entries()) {
    // The text built so far serves as the first-entry test, which works because a colour's text is
    // never empty.
    if (!out.empty()) out += ";";
    out += c->String();
  }
  return out;
}

std::vector<std::array<double, 4>> VideoPalette::AsFloatList() const {
  std::vector<std::array<double, 4>> out;
  for (const auto& c : Entries()) out.push_back(c->ToFRGBA64());
  return out;
}

std::vector<std::string> VideoPalette::HTMLCodes() const {
  std::vector<std::string> out;
  for (const auto& c : Entries()) out.push_back(c->HTMLCode());
  return out;
}

std::vector<std::string> VideoPalette::HTMLCodesAlpha() const {
  std::vector<std::string> out;
  for (const auto& c : Entries()) out.push_back(c->HTMLCodeAlpha());
  return out;
}

int VideoPalette::GetMatch(const ColorRGBA64& colour, bool perceptual) const {
  std::lock_guard lock(mu_);
  RevalidateLocked();
  // The two distance measures can pick different entries for the same colour, so each has its own
  // cache.
  auto& cache = perceptual ? PCache : ECache;
  const uint64_t key = colour.Key();
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  // Matching uses the high byte of each channel, so 0xC800 and 0xC8FF both become 200. Alpha is
  // fixed at 255 and cannot affect the result, though it is part of the cache key.
  const VideoColor target(static_cast<uint8_t>(colour.R >> 8), static_cast<uint8_t>(colour.G >> 8),
                          static_cast<uint8_t>(colour.B >> 8), 255);
  int best = -1;
  double bestDistance = 999999999;
  for (size_t i = 0; i < Items.size(); i++) {
    const double d =
        perceptual ? Items[i]->PerceptualDistance(target) : Items[i]->EuclideanDistance(target);
    // The strict comparison lets the lowest index win a tie. An empty palette gives -1, which is
    // cached as well.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  cache[key] = best;
  return best;
}

std::pair<int, int> VideoPalette::GetTwoMatch(const ColorRGBA64& colour) const {
  const auto items = Entries();
  int best = -1, second = -1;
  double bestDistance = 999999999;
  for (size_t i = 0; i < items.size(); i++) {
    // Entries are widened to the 16-bit scale, 200 becoming 51455, to match the input. The
    // differences are taken as doubles because the channels are unsigned and a square can exceed
    // the range of int.
    const auto wide = items[i]->ToRGBA();
    const double dr = double(colour.R) - wide[0];
    const double dg = double(colour.G) - wide[1];
    const double db = double(colour.B) - wide[2];
    const double d = std::sqrt(dr * dr + dg * dg + db * db);
    if (d < bestDistance) {
      bestDistance = d;
      second = best;
      best = static_cast<int>(i);
    }
  }
  return {best, second};
}

// The caller must hold mu_. Only one table is cached, so alternating between two spaces rebuilds
// it on each switch.
std::shared_ptr<const DitherTable> VideoPalette::DitherLocked(uint8_t space) const {
  RevalidateLocked();
  if (DitherPalette && ColorSpace == space) return DitherPalette;
  auto table = std::make_shared<DitherTable>();
  ColorSpace = space;
  if (space > RGB233) {
    // No packing: every key falls on 0 and every distance is 0.
    (*table)[0] = {0};
  } else {
    std::vector<Rgb> packed;
    packed.reserve(Items.size());
    // Entries are reduced to the packed space before comparing: in RGB332, 200, 100, 0 packs to
    // 0xCC and expands to 223, 127, 63. Entries that share a packed byte therefore tie, and the
    // first one wins.
    for (const auto& c : Items) packed.push_back(Expand(space, Pack(space, *c)));
    for (int k = 0; k < 256; k++) {
      const Rgb centre = Expand(space, static_cast<uint8_t>(k));
      int winner = 0;
      // -1 marks that no entry has been measured yet, so the first is always taken. With an empty
      // palette the winner stays 0.
      int bestDistance = -1;
      for (size_t i = 0; i < packed.size(); i++) {
        const int dr = packed[i].r - centre.r, dg = packed[i].g - centre.g,
                  db = packed[i].b - centre.b;
        const int d = static_cast<int>(std::sqrt(double(dr * dr + dg * dg + db * db)));
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          winner = static_cast<int>(i);
        }
      }
      (*table)[static_cast<uint8_t>(k)] = {winner};
    }
  }
  DitherPalette = std::move(table);
  return DitherPalette;
}

// The returned table is a snapshot: later palette changes lead to a new table and leave this one
// as it is.
std::shared_ptr<const DitherTable> VideoPalette::GetDitherPalette(uint8_t space) const {
  std::lock_guard lock(mu_);
  return DitherLocked(space);
}

int VideoPalette::GetClosestIndex(uint8_t space, int x, int y, const ColorRGBA64& colour,
                                  [[maybe_unused]] float boost) const {
  uint8_t key = 0;
  switch (space) {
    case RGB332:
      key = Color2RGB332(colour);
      break;
    case RGB323:
      key = Color2RGB323(colour);
      break;
    case RGB233:
      key = Color2RGB233(colour);
      break;
    // An unknown space keeps key 0, the only key in the table DitherLocked builds for it.
    default:
      break;
  }
  std::lock_guard lock(mu_);
  const auto table = DitherLocked(space);
  const auto it = table->find(key);
  if (it == table->end() || it->second.empty()) return 0;
  const auto& list = it->second;
  // Two candidates alternate like a checkerboard: x + y = 5 takes the second. Comparing with 0
  // also handles negative odd sums, whose remainder is -1.
  if (list.size() >= 2) return ((x + y) % 2 == 0) ? list[0] : list[1];
  return list[0];
}

}  // namespace gq::types
