// The turtle's dots: one per point (points compared approximately), drawn as small spheres at
// the end of every render pass, and recorded on the track so that they list as statements.

#include <cmath>
#include <mutex>

#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle.h"

namespace gq::types {
namespace {

constexpr double kDotTolerance = 1e-10;

bool SameCoordinate(double x, double y) {
  if (x == y) return true;
  const double d = std::fabs(x - y);
  if (x * y == 0 || d < 1.1754943508222875e-38) return d < kDotTolerance * kDotTolerance;
  return d / (std::fabs(x) + std::fabs(y)) < kDotTolerance;
}

bool SamePoint(const Vec3& a, const Vec3& b) {
  return SameCoordinate(a[0], b[0]) && SameCoordinate(a[1], b[1]) && SameCoordinate(a[2], b[2]);
}

}  // namespace

int64_t TurtleDotState::findDot(const Vec3& p) const {
  for (size_t i = 0; i < Dots.size(); ++i) {
    if (SamePoint(Dots[i].Point, p)) return static_cast<int64_t>(i);
  }
  return -1;
}

void TurtleDotState::SetPoint(const Vec3& p, int64_t color) {
  const int64_t i = findDot(p);
  if (i == -1) {
    Dots.push_back({p, color});
  } else {
    Dots[static_cast<size_t>(i)] = {p, color};
  }
  DotsChanged = true;
}

void Turtle::DrawDots() {
  // A change of the dots (a new one, a new colour, a cleared list) is published even when the
  // pass drew nothing else.
  if (DotsChanged) ForceSync = true;
  DotsChanged = false;
  if (Dots.empty()) return;
  const Vec3 position = Position;
  const int64_t iterations = SphereIters;
  if (DotSize < 1) DotSize = 1;
  SphereIters = 0;
  for (const TurtleDot& d : Dots) {
    Position = d.Point;
    (void)DrawSphere(DotSize, 1, VT_SPHERE, static_cast<uint32_t>(d.Color));
  }
  Position = position;
  SphereIters = iterations;
}

void Turtle::Dot(double x, double y, double z) {
  std::lock_guard lock(tm);
  SetPoint({x, y, z}, static_cast<int64_t>(LastPenState.PenColor));
  auto c = Stamp(TURTLE_NOP, false);
  c->CmdCtx = std::make_shared<TokenList>();
  c->CmdCtx->Push(NewToken(TokenType::IDENTIFIER, "dot"));
  c->CmdCtx->Push(numberList({x, y, z}));
  Append(std::move(c), false);
}

}  // namespace gq::types
