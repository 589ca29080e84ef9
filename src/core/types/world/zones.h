#pragma once
// Zones: named boxes of a space, each divided into a grid of sectors that hold named Logo values.
// The registry keeps the zones of every space; a turtle selects one of the zones it stands in
// (its ZoneHint) and works on the sector under its last rendered position. Zones travel as YAML
// text (the zone files).
//
// Lock order: the registry's lock, then the spaces lock; a zone's sector-table lock, then a
// sector's own lock. The turtle-relative functions hold the registry's lock only to collect the
// zones, and a turtle's `tm` only to copy or set what they use of it, with no other lock held.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/turtle/turtle_state.h"

namespace gq::types {

class Turtle;

// Sector indices along x, y and z; text form "x_y_z".
struct TurtleSectorKey {
  int32_t X = 0, Y = 0, Z = 0;
  auto operator<=>(const TurtleSectorKey&) const = default;
  std::string MarshalText() const;
  // Reads the first three parts split at "_" as 32-bit integers ("0x" hexadecimal, a leading 0
  // octal); an unreadable part is 0, one out of range the nearest bound. Fewer than three parts
  // fail.
  static Result<TurtleSectorKey> UnmarshalText(std::string_view text);
};

// Named values under lower-cased names, each a copy of the token given.
class TurtleSector {
 public:
  TokenPtr Get(const std::string& name) const;
  void Set(const std::string& name, const TokenPtr& value);
  bool Exists(const std::string& name) const;
  size_t Size() const;
  TokenPtr Remove(const std::string& name);
  // The names, in ascending byte order.
  std::vector<std::string> Names() const;
  std::map<std::string, TokenPtr> Snapshot() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, TokenPtr> values_;
};

using ZonePosition = std::array<double, 3>;

class TurtleZone {
 public:
  BoundingCube Box;
  std::string Name;
  std::string Creator;
  double Sw = 0, Sh = 0, Sd = 0;
  int64_t W = 0, H = 0, D = 0;

  bool InZone(const ZonePosition& p) const;
  // (-1, -1, -1) outside. A sector size of 0 gives index 0 on that axis; a quotient that is not
  // finite or beyond 32 bits gives the nearest 32-bit bound (NaN: 0).
  TurtleSectorKey GetSectorKey(const ZonePosition& p) const;

  void SetValueAtPos(const ZonePosition& p, const std::string& name, const TokenPtr& value);
  void SetValueAtSectorKey(const TurtleSectorKey& k, const std::string& name,
                           const TokenPtr& value);
  TokenPtr GetValueAtPos(const ZonePosition& p, const std::string& name) const;
  TokenPtr GetValueAtSectorKey(const TurtleSectorKey& k, const std::string& name) const;
  // Removes the value; a missing sector is made empty first.
  void EraseValueAtPos(const ZonePosition& p, const std::string& name);
  void ClearSector(const ZonePosition& p);
  std::vector<std::string> SectorKeys(const ZonePosition& p) const;

  std::map<TurtleSectorKey, std::shared_ptr<TurtleSector>> Sectors() const;
  void PutSector(const TurtleSectorKey& k, std::shared_ptr<TurtleSector> sector);

 private:
  std::shared_ptr<TurtleSector> sector(const TurtleSectorKey& k, bool make);

  mutable std::mutex sectorsMu_;
  std::map<TurtleSectorKey, std::shared_ptr<TurtleSector>> sectors_;
};

using TurtleZonePtr = std::shared_ptr<TurtleZone>;

// The zone made at origin: it reaches along +x, +y and -z.
TurtleZonePtr NewTurtleZone(const std::string& name, int64_t w, int64_t h, int64_t d, double sw,
                            double sh, double sd, const ZonePosition& origin);

Status CreateZoneInSpace(const std::string& space, const std::string& name, int64_t w, int64_t h,
                         int64_t d, double sw, double sh, double sd, const ZonePosition& origin);
Status LoadZoneInSpace(const std::string& space, const std::string& name, std::string_view data);
Result<std::string> SaveZoneInSpace(const std::string& space, const std::string& name);

// The zones of the space whose box holds the position, and all zones of a space, sorted by
// name.
std::vector<TurtleZonePtr> GetZonesAt(const std::string& space, const ZonePosition& p);
std::vector<TurtleZonePtr> GetZonesForTurtle(Turtle& t);
std::vector<TurtleZonePtr> GetZonesForSpace(const std::string& space);

Status TurtleClearZones(Turtle& t);

// The zone file's text of a zone, and a zone read from one.
Result<std::string> EncodeZone(const TurtleZone& z);
Result<TurtleZonePtr> DecodeZone(std::string_view yaml);

// The turtle-relative functions: each works on the turtle's selected zone at its last rendered
// position ("NOT IN ZONE", "NO ZONE SELECTED", "NOT IN SELECTED ZONE"). The turtle's space,
// pose and selected zone are read and written under its lock (tm), which the caller must not
// hold: another routine of the turtle or a render pass may change them meanwhile.
Status SelectZoneHintForTurtle(Turtle& t, const std::string& zone);
Status TurtleSetValue(Turtle& t, const std::string& name, const TokenPtr& value);
Result<TokenPtr> TurtleGetValue(Turtle& t, const std::string& name);
Status TurtleEraseValue(Turtle& t, const std::string& name);
Status TurtleClearSector(Turtle& t);
Result<std::vector<std::string>> TurtleGetKeysForSector(Turtle& t);
Result<std::array<double, 3>> TurtleGetSector(Turtle& t);
Result<TurtleZonePtr> TurtleGetZone(Turtle& t);

}  // namespace gq::types
