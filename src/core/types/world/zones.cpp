/*
 * Keeps one process-wide table of zones, by space and then by name, and finds the named values in
 * the grid cell under a position. A turtle call copies the turtle's space, position and hint under
 * its lock, collects the zones at that position from the table, picks the one named by the hint,
 * and works on it after the table's lock is released. The zone turns the position into a sector
 * key, and the sector guards its own values. Zones are passed around as shared pointers, so one
 * dropped from the table lives on while somebody still holds it.
 */
#include "core/types/world/zones.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace {

// Outer key is the space, inner key the zone name, both lower-cased by CreateZoneInSpace and
// LoadZoneInSpace. The mutex guards these maps, not what is inside a zone, which has its own
// locks.
struct ZoneRegistry {
  std::mutex mu;
  std::map<std::string, std::map<std::string, TurtleZonePtr>> Spaces;
};

ZoneRegistry& Zones() {
  static ZoneRegistry r;
  return r;
}

int32_t Clamp32(double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it and for
  // values beyond the range of the type. With the bounds, 3e9 gives 2147483647.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// trunc((v - lo) / size), 0 for a size of 0.
int64_t Index(double v, double lo, double size) {
  if (size == 0) return 0;
  const double q = std::trunc((v - lo) / size);
  // With v 7.5, lo 0 and size 2 the quotient 3.75 is cut to 3. The result fits 32 bits, which
  // GetSectorKey relies on when it subtracts.
  return Clamp32(q);
}

// What the zone functions read of a turtle, taken at once under its lock.
struct ZoneView {
  std::string Space;
  ZonePosition At{};
  std::string Hint;
};

// The returned copy is built before the lock is released, so the three fields belong to the same
// moment.
ZoneView ViewOf(Turtle& t) {
  std::lock_guard lock(t.tm);
  return {t.Space, t.LastOrientation.Position, t.ZoneHint};
}

std::vector<TurtleZonePtr> Sorted(std::vector<TurtleZonePtr> zones) {
  std::sort(zones.begin(), zones.end(),
            [](const auto& a, const auto& b) { return a->Name < b->Name; });
  return zones;
}

// The zone selection shared by the turtle-relative functions, with the view it was made from.
struct Selection {
  TurtleZonePtr Zone;
  ZonePosition At{};
};

// The order of the tests decides the message: no zone at the position comes first, then an empty
// hint, then a hint naming none of the zones there, which gives notFound. A turtle standing in "a"
// and "b" with hint "c" gets the last one.
Result<Selection> Selected(Turtle& t, std::string_view notFound) {
  const ZoneView v = ViewOf(t);
  const auto zones = GetZonesAt(v.Space, v.At);
  if (zones.empty()) return Fail("NOT IN ZONE");
  if (v.Hint.empty()) return Fail("NO ZONE SELECTED");
  for (const auto& z : zones) {
    // Returns the position the zone was chosen by, so the caller works on that spot even if the
    // turtle moves meanwhile. The name comparison is exact; both sides were lower-cased when they
    // were stored.
    if (z->Name == v.Hint) return Selection{z, v.At};
  }
  return Fail(std::string(notFound));
}

}  // namespace

std::string TurtleSectorKey::MarshalText() const { return fmt::format("{}_{}_{}", X, Y, Z); }

Result<TurtleSectorKey> TurtleSectorKey::UnmarshalText(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find('_', start);
    // The last part has no "_" after it; a length of npos then takes the rest of the text. Empty
    // parts are kept, so "1__2" splits into "1", "" and "2" and reads as 1, 0, 2.
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (parts.size() < 3) return Fail(fmt::format("sector key \"{}\" needs three parts", text));
  auto read = [](const std::string& s) -> int32_t {
    if (s.empty()) return 0;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would otherwise be
    // taken for this number's.
    errno = 0;
    char* end = nullptr;
    // Base 0: "0x" hexadecimal, a leading 0 octal, else decimal, with an optional sign.
    const long long v = std::strtoll(s.c_str(), &end, 0);
    // The whole part has to be a number: "12ab" gives 0, not 12.
    if (end == s.c_str() || *end != '\0') return 0;
    if (errno == ERANGE) return v < 0 ? INT32_MIN : INT32_MAX;
    // Catches numbers that fit 64 bits but not 32: "3000000000" gives 2147483647.
    return Clamp32(static_cast<int64_t>(v));
  };
  return TurtleSectorKey{read(parts[0]), read(parts[1]), read(parts[2])};
}

// Returns the stored pointer without making a copy of the token, and null if the name is absent.
TokenPtr TurtleSector::Get(const std::string& name) const {
  std::shared_lock lock(mu_);
  auto it = values_.find(LowerCase(name));
  return it == values_.end() ? nullptr : it->second;
}

void TurtleSector::Set(const std::string& name, const TokenPtr& value) {
  // Copied before the lock is taken, so readers do not wait for the copying of a long list. The
  // copy also keeps the caller's token apart from the stored one.
  auto copy = Copy(value);
  std::unique_lock lock(mu_);
  values_[LowerCase(name)] = std::move(copy);
}

bool TurtleSector::Exists(const std::string& name) const {
  std::shared_lock lock(mu_);
  return values_.contains(LowerCase(name));
}

size_t TurtleSector::Size() const {
  std::shared_lock lock(mu_);
  return values_.size();
}

TokenPtr TurtleSector::Remove(const std::string& name) {
  std::unique_lock lock(mu_);
  auto it = values_.find(LowerCase(name));
  if (it == values_.end()) return nullptr;
  auto v = std::move(it->second);
  values_.erase(it);
  return v;
}

std::vector<std::string> TurtleSector::Names() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [k, v] : values_) out.push_back(k);
  return out;
}

// Copies the map but not the tokens: the pointers in it are the stored ones.
std::map<std::string, TokenPtr> TurtleSector::Snapshot() const {
  std::shared_lock lock(mu_);
  return values_;
}

TurtleZonePtr NewTurtleZone(const std::string& name, int64_t w, int64_t h, int64_t d, double sw,
                            double sh, double sd, const ZonePosition& o) {
  auto z = std::make_shared<TurtleZone>();
  z->Name = name;
  z->W = w;
  z->H = h;
  z->D = d;
  z->Sw = sw;
  z->Sh = sh;
  z->Sd = sd;
  // The counts run from the origin towards +x, +y and -z. Origin (0, 0, 0) with w 4, h 3, d 2 and
  // sizes of 10 gives x 0 to 40, y 0 to 30 and z -20 to 0. The min and max keep the first corner
  // the lower one when a count or size is negative.
  const double x2 = o[0] + static_cast<double>(w) * sw;
  const double y2 = o[1] + static_cast<double>(h) * sh;
  const double z2 = o[2] - static_cast<double>(d) * sd;
  z->Box = {std::min(o[0], x2), std::min(o[1], y2), std::min(o[2], z2),
            std::max(o[0], x2), std::max(o[1], y2), std::max(o[2], z2)};
  return z;
}

// Both faces of each axis belong to the box, so a position on a face shared by two zones is in
// both.
bool TurtleZone::InZone(const ZonePosition& p) const {
  return p[0] >= Box.X1 && p[0] <= Box.X2 && p[1] >= Box.Y1 && p[1] <= Box.Y2 && p[2] >= Box.Z1 &&
         p[2] <= Box.Z2;
}

TurtleSectorKey TurtleZone::GetSectorKey(const ZonePosition& p) const {
  if (!InZone(p)) return {-1, -1, -1};
  // Z is counted back from the origin's side, since the box grows towards -z. With D 2, Sd 10 and
  // z from -20 to 0, z -5 has index 1 from the low face and gives 2 - 1 - 1 = 0; z -15 gives 1. D
  // is clamped first so that the 64-bit subtraction cannot overflow.
  return {Clamp32(Index(p[0], Box.X1, Sw)), Clamp32(Index(p[1], Box.Y1, Sh)),
          Clamp32(std::clamp<int64_t>(D, INT32_MIN, INT32_MAX) - Index(p[2], Box.Z1, Sd) - 1)};
}

// Search and insertion happen under one lock, so two threads asking for the same new sector get
// the same one. Without make, a missing sector gives null.
std::shared_ptr<TurtleSector> TurtleZone::sector(const TurtleSectorKey& k, bool make) {
  std::lock_guard lock(sectorsMu_);
  auto it = sectors_.find(k);
  if (it != sectors_.end()) return it->second;
  if (!make) return nullptr;
  auto s = std::make_shared<TurtleSector>();
  sectors_.emplace(k, s);
  return s;
}

void TurtleZone::SetValueAtPos(const ZonePosition& p, const std::string& name,
                               const TokenPtr& value) {
  if (!InZone(p)) return;
  SetValueAtSectorKey(GetSectorKey(p), name, value);
}

void TurtleZone::SetValueAtSectorKey(const TurtleSectorKey& k, const std::string& name,
                                     const TokenPtr& value) {
  // An X of -1 is the mark GetSectorKey gives for a position outside the box; nothing is stored
  // for it.
  if (k.X == -1) return;
  sector(k, true)->Set(name, value);
}

TokenPtr TurtleZone::GetValueAtPos(const ZonePosition& p, const std::string& name) const {
  if (!InZone(p)) return nullptr;
  return GetValueAtSectorKey(GetSectorKey(p), name);
}

// Reading does not create a sector. Null stands alike for an outside key, a missing sector and a
// missing name.
TokenPtr TurtleZone::GetValueAtSectorKey(const TurtleSectorKey& k, const std::string& name) const {
  if (k.X == -1) return nullptr;
  std::shared_ptr<TurtleSector> s;
  {
    std::lock_guard lock(sectorsMu_);
    auto it = sectors_.find(k);
    if (it == sectors_.end()) return nullptr;
    // The shared pointer keeps the sector alive once the table lock is gone, even if ClearSector
    // drops it before Get runs.
    s = it->second;
  }
  return s->Get(name);
}

void TurtleZone::EraseValueAtPos(const ZonePosition& p, const std::string& name) {
  if (!InZone(p)) return;
  // The sector stays in the table even when its last value goes, so it still appears in Sectors
  // and in the zone file.
  sector(GetSectorKey(p), true)->Remove(name);
}

void TurtleZone::ClearSector(const ZonePosition& p) {
  if (!InZone(p)) return;
  std::lock_guard lock(sectorsMu_);
  sectors_.erase(GetSectorKey(p));
}

std::vector<std::string> TurtleZone::SectorKeys(const ZonePosition& p) const {
  if (!InZone(p)) return {};
  std::shared_ptr<TurtleSector> s;
  {
    std::lock_guard lock(sectorsMu_);
    auto it = sectors_.find(GetSectorKey(p));
    if (it == sectors_.end()) return {};
    s = it->second;
  }
  return s->Names();
}

// The table is copied but the sectors are shared, so later changes to their values show through
// the copy.
std::map<TurtleSectorKey, std::shared_ptr<TurtleSector>> TurtleZone::Sectors() const {
  std::lock_guard lock(sectorsMu_);
  return sectors_;
}

void TurtleZone::PutSector(const TurtleSectorKey& k, std::shared_ptr<TurtleSector> s) {
  std::lock_guard lock(sectorsMu_);
  sectors_[k] = std::move(s);
}

Status CreateZoneInSpace(const std::string& space, const std::string& name, int64_t w, int64_t h,
                         int64_t d, double sw, double sh, double sd, const ZonePosition& origin) {
  auto& r = Zones();
  std::lock_guard lock(r.mu);
  const std::string sp = LowerCase(space), zn = LowerCase(name);
  // Tested before the indexing below, which would otherwise add an entry for an unknown space.
  if (!ExistsSpace(sp)) return Fail("no such space");
  auto& table = r.Spaces[sp];
  if (table.contains(zn)) return Fail("ZONE ALREADY EXISTS");
  table[zn] = NewTurtleZone(zn, w, h, d, sw, sh, sd, origin);
  return {};
}

Status LoadZoneInSpace(const std::string& space, const std::string& name, std::string_view data) {
  auto& r = Zones();
  std::lock_guard lock(r.mu);
  const std::string sp = LowerCase(space), zn = LowerCase(name);
  if (!ExistsSpace(sp)) return Fail("no such space");
  auto& table = r.Spaces[sp];
  // Decoded before the table entry is touched, so a bad file leaves a zone already stored under
  // this name as it was. A good one replaces it, where CreateZoneInSpace would fail.
  auto z = DecodeZone(data);
  if (!z) return std::unexpected(z.error());
  (*z)->Name = zn;
  table[zn] = *z;
  return {};
}

Result<std::string> SaveZoneInSpace(const std::string& space, const std::string& name) {
  auto& r = Zones();
  std::lock_guard lock(r.mu);
  const std::string sp = LowerCase(space), zn = LowerCase(name);
  if (!ExistsSpace(sp)) return Fail("no such space");
  auto& table = r.Spaces[sp];
  auto it = table.find(zn);
  if (it == table.end()) return Fail("zone not found");
  // Encoding runs under the registry's lock, so creating, loading and clearing wait for it. A
  // turtle call that already has its zone can still change values meanwhile.
  return EncodeZone(*it->second);
}

std::vector<TurtleZonePtr> GetZonesAt(const std::string& space, const ZonePosition& p) {
  auto& r = Zones();
  std::vector<TurtleZonePtr> out;
  std::lock_guard lock(r.mu);
  // The space is matched as given, while entries are stored lower-cased, so callers pass it in
  // lower case. Using find keeps a query from adding an entry.
  auto it = r.Spaces.find(space);
  if (it == r.Spaces.end()) return out;
  for (const auto& [n, z] : it->second) {
    if (z->InZone(p)) out.push_back(z);
  }
  return out;
}

std::vector<TurtleZonePtr> GetZonesForTurtle(Turtle& t) {
  const ZoneView v = ViewOf(t);
  return GetZonesAt(v.Space, v.At);
}

std::vector<TurtleZonePtr> GetZonesForSpace(const std::string& space) {
  auto& r = Zones();
  std::vector<TurtleZonePtr> out;
  std::lock_guard lock(r.mu);
  auto it = r.Spaces.find(space);
  if (it == r.Spaces.end()) return out;
  for (const auto& [n, z] : it->second) out.push_back(z);
  return Sorted(std::move(out));
}

Status ClearZones() {
  auto& r = Zones();
  std::lock_guard lock(r.mu);
  // Turtles keep their hints; with no zone left, their next zone call fails with "NOT IN ZONE".
  r.Spaces.clear();
  return {};
}

Status ClearZonesInSpace(const std::string& space) {
  auto& r = Zones();
  std::lock_guard lock(r.mu);
  r.Spaces.erase(space);
  return {};
}

Status TurtleClearZones(Turtle& t) {
  // Read before the registry is locked, so the turtle's lock and the registry's are not held
  // together.
  const std::string space = ViewOf(t).Space;
  auto& r = Zones();
  std::lock_guard lock(r.mu);
  r.Spaces[space].clear();
  return {};
}

Status SelectZoneHintForTurtle(Turtle& t, const std::string& zone) {
  const std::string name = LowerCase(zone);
  // An empty name clears the selection and needs no zone at the position.
  if (!name.empty()) {
    const auto zones = GetZonesForTurtle(t);
    if (std::none_of(zones.begin(), zones.end(), [&](const auto& z) { return z->Name == name; }))
      return Fail("TURTLE NOT IN ZONE");
  }
  // Taken only now because GetZonesForTurtle locks tm itself. The turtle may move between the
  // check and this line; Selected looks the zones up again at every use.
  std::lock_guard lock(t.tm);
  t.ZoneHint = name;
  return {};
}

Status TurtleSetValue(Turtle& t, const std::string& name, const TokenPtr& value) {
  auto z = Selected(t, "NOT IN SELECTED ZONE");
  if (!z) return std::unexpected(z.error());
  z->Zone->SetValueAtPos(z->At, name, value);
  return {};
}

Result<TokenPtr> TurtleGetValue(Turtle& t, const std::string& name) {
  auto z = Selected(t, "NOT IN SELECTED ZONE");
  if (!z) return std::unexpected(z.error());
  // A name without a value succeeds with a null token; only a failed selection is an error.
  return z->Zone->GetValueAtPos(z->At, name);
}

Status TurtleEraseValue(Turtle& t, const std::string& name) {
  auto z = Selected(t, "NOT IN SELECTED ZONE");
  if (!z) return std::unexpected(z.error());
  z->Zone->EraseValueAtPos(z->At, name);
  return {};
}

Status TurtleClearSector(Turtle& t) {
  auto z = Selected(t, "NOT IN SELECTED ZONE");
  if (!z) return std::unexpected(z.error());
  z->Zone->ClearSector(z->At);
  return {};
}

Result<std::vector<std::string>> TurtleGetKeysForSector(Turtle& t) {
  auto z = Selected(t, "NOT IN SELECTED ZONE");
  if (!z) return std::unexpected(z.error());
  return z->Zone->SectorKeys(z->At);
}

Result<std::array<double, 3>> TurtleGetSector(Turtle& t) {
  auto z = Selected(t, "NOT IN SELECTED ZONE");
  if (!z) return std::unexpected(z.error());
  const auto k = z->Zone->GetSectorKey(z->At);
  return std::array<double, 3>{static_cast<double>(k.X), static_cast<double>(k.Y),
                               static_cast<double>(k.Z)};
}

// Returns the registered zone itself, not a copy, so changes made through it are seen by every
// holder.
Result<TurtleZonePtr> TurtleGetZone(Turtle& t) {
  auto z = Selected(t, "NOT IN SPECIFIED ZONE");
  if (!z) return std::unexpected(z.error());
  return z->Zone;
}

}  // namespace gq::types
