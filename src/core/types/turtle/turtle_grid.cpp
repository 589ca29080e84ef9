// Plot grids: the text form of a cell position, cell access, lines and the JSON form.

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_world.h"
#include "utils/json_bounded.h"

namespace gq::types {
namespace {

constexpr std::string_view kKeyError = "TurtleGridPos key error";

// One part read in automatic base as a 32-bit number: unreadable is 0, out of range the limit.
uint8_t PartByte(const std::string& part) {
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix decide: "0x10" is 16, "010" is 8 and "10" is 10.
  const long long v = std::strtoll(part.c_str(), &end, 0);
  int64_t n = 0;
  // end stays at the start when no digits were read, which leaves n at 0.
  if (end != part.c_str()) n = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
  // Only the low byte is kept: 300 becomes 44, -1 becomes 255, and 99999999999, held at INT32_MAX,
  // also becomes 255.
  return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(n)) & 0xFF);
}

// Max is exclusive, so a 0 on any axis leaves no cell inside. Callers test before narrowing to
// bytes; otherwise 256 would pass as 0.
bool Inside(const TurtleGridPos& max, int64_t x, int64_t y, int64_t z) {
  return x >= 0 && y >= 0 && z >= 0 && x < max.X && y < max.Y && z < max.Z;
}

}  // namespace

std::string TurtleGridPos::MarshalText() const { return fmt::format("{},{},{}", X, Y, Z); }

Status TurtleGridPos::UnmarshalText(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  // Empty parts count: "x,5," yields three parts and is accepted, while an empty text yields one
  // and fails.
  while (true) {
    const size_t comma = text.find(',', from);
    parts.push_back(
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Tested before the first assignment, so a failed read leaves the position as it was.
  if (parts.size() != 3) return Fail(std::string(kKeyError));
  X = PartByte(parts[0]);
  Y = PartByte(parts[1]);
  Z = PartByte(parts[2]);
  return {};
}

// A cell outside the grid and one never plotted both read as Empty.
int64_t TurtleGrid::Get(int64_t x, int64_t y, int64_t z) const {
  if (!Inside(Max, x, y, z)) return Empty;
  auto it = Points.find(TurtleGridPos{uint8_t(x), uint8_t(y), uint8_t(z)});
  return it == Points.end() ? Empty : it->second;
}

// Points outside are dropped silently; Line relies on this to clip its walk.
void TurtleGrid::Plot(int64_t x, int64_t y, int64_t z, int64_t value) {
  if (!Inside(Max, x, y, z)) return;
  Points[TurtleGridPos{uint8_t(x), uint8_t(y), uint8_t(z)}] = value;
}

void TurtleGrid::Unplot(int64_t x, int64_t y, int64_t z) {
  if (!Inside(Max, x, y, z)) return;
  Points.erase(TurtleGridPos{uint8_t(x), uint8_t(y), uint8_t(z)});
}

// Bresenham's walk in three dimensions: the axes are swapped until x is the longest, then each
// step moves x by one and y and z by at most one. Both end points are visited.
void TurtleGrid::Line(int64_t x0, int64_t y0, int64_t z0, int64_t x1, int64_t y1, int64_t z1,
                      int64_t value, bool reduceToBytes) {
  // End points are held within 65536 of the origin so the walk stays bounded.
  for (int64_t* v : {&x0, &y0, &z0, &x1, &y1, &z1}) *v = std::clamp<int64_t>(*v, -65536, 65536);
  const bool swapXY = std::abs(y1 - y0) > std::abs(x1 - x0);
  if (swapXY) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  const bool swapXZ = std::abs(z1 - z0) > std::abs(x1 - x0);
  if (swapXZ) {
    std::swap(x0, z0);
    std::swap(x1, z1);
  }
  // Measured after the swaps, so dx is at least dy and dz; a single correction per step is
  // therefore enough.
  const int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0), dz = std::abs(z1 - z0);
  const int64_t sx = x0 > x1 ? -1 : 1, sy = y0 > y1 ? -1 : 1, sz = z0 > z1 ? -1 : 1;
  // Starting at half of dx centres the steps. From (0,0) to (4,2), errXY runs 2, 0, then -2, so y
  // rises to 1 at x = 2 and to 2 at x = 4.
  int64_t errXY = dx / 2, errXZ = dx / 2;
  int64_t y = y0, z = z0;
  for (int64_t x = x0;; x += sx) {
    int64_t cx = x, cy = y, cz = z;
    // The swaps are undone in reverse order, XZ first, because it was applied last.
    if (swapXZ) std::swap(cx, cz);
    if (swapXY) std::swap(cx, cy);
    // Coordinates wrap instead of being clipped: -1 becomes 255 and 256 becomes 0, before Plot
    // tests the bounds.
    if (reduceToBytes) {
      cx &= 0xFF;
      cy &= 0xFF;
      cz &= 0xFF;
    }
    Plot(cx, cy, cz, value);
    errXY -= dy;
    if (errXY < 0) {
      y += sy;
      errXY += dx;
    }
    errXZ -= dz;
    if (errXZ < 0) {
      z += sz;
      errXZ += dx;
    }
    // Tested after plotting, so a line whose ends coincide still sets its one cell.
    if (x == x1) break;
  }
}

// Members keep the order in which they are inserted here, and those at their default are left out.
std::string TurtleGrid::SaveBytes() const {
  nlohmann::ordered_json o;
  o["max"] = Max.MarshalText();
  if (Empty != 0) o["empty"] = Empty;
  if (!Points.empty()) {
    // Ascending byte order of the member names.
    std::vector<std::pair<std::string, int64_t>> cells;
    cells.reserve(Points.size());
    for (const auto& [p, v] : Points) cells.emplace_back(p.MarshalText(), v);
    // The order is that of the text, not of the numbers: "10,0,0" comes before "2,1,0".
    std::sort(cells.begin(), cells.end());
    nlohmann::ordered_json points = nlohmann::ordered_json::object();
    for (auto& [k, v] : cells) points[k] = v;
    o["points"] = std::move(points);
  }
  if (Hidden) o["hidden"] = true;
  return o.dump();
}

Status TurtleGrid::LoadBytes(const std::string& bytes) {
  nlohmann::json j = utils::ParseJsonBounded(bytes);
  if (j.is_discarded() || !j.is_object()) return Fail("json: a plot is not an object");
  // Keys in any letter case; a missing or null one keeps what the grid had.
  auto member = [&](std::string_view key) -> const nlohmann::json* {
    // The parsed object iterates in byte order of its keys, so if both "MAX" and "max" hold
    // values, "MAX" is taken.
    for (const auto& [k, v] : j.items()) {
      if (EqualsFold(k, key) && !v.is_null()) return &v;
    }
    return nullptr;
  };
  // All changes go to a copy that replaces the grid only at the end, so an error return leaves the
  // grid untouched.
  TurtleGrid g = *this;
  if (const auto* v = member("max")) {
    if (!v->is_string()) return Fail("json: \"max\" is not text");
    if (auto s = g.Max.UnmarshalText(v->get<std::string>()); !s) return s;
  }
  if (const auto* v = member("empty")) {
    if (!v->is_number_integer()) return Fail("json: \"empty\" is not a whole number");
    g.Empty = v->get<int64_t>();
  }
  if (const auto* v = member("hidden")) {
    if (!v->is_boolean()) return Fail("json: \"hidden\" is not true or false");
    g.Hidden = v->get<bool>();
  }
  if (const auto* v = member("points")) {
    if (!v->is_object()) return Fail("json: \"points\" is not an object");
    // The count is limited before any cell is read.
    if (v->size() > static_cast<size_t>(MaxStoredTrack.load()))
      return Fail(fmt::format("json: \"points\" holds more than {} cells", MaxStoredTrack.load()));
    for (const auto& [key, c] : v->items()) {
      TurtleGridPos p;
      if (auto s = p.UnmarshalText(key); !s) return s;
      if (!c.is_number_integer()) return Fail("json: a cell is not a whole number");
      // Cells are added to those the grid already holds. Keys that wrap to the same bytes share a
      // cell, and the later one wins: "44,0,0" replaces "300,0,0".
      g.Points[p] = c.get<int64_t>();
    }
  }
  *this = std::move(g);
  return {};
}

}  // namespace gq::types
