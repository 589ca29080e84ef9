/*
 * Implements what the command record needs beyond plain storage: its one-line listing text, its
 * shared empty payloads, the block allocator behind a track's records, the limits used to check
 * stored commands, and builders for list tokens. Const reads of a command without payloads end at
 * NoPayloads() or NoExtras(), so that reading never allocates. The setters make a payload holder
 * only when there is something to put in it.
 */
#include "core/types/turtle/turtle_command.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "core/types/token.h"
#include "core/types/token_list.h"
#include "utils/numbers.h"

namespace gq::types {
namespace {

// Six decimals, read back, "0" below 5e-7, trailing zeros and point dropped.
std::string Num(double v) { return utils::StrToFloatStrAppleLogo(fmt::sprintf("%.6f", v)); }

// The cylinder's numbers go through twelve significant digits first.
std::string Num12(double v) { return utils::StrToFloatStrAppleLogo(fmt::sprintf("%.12g", v)); }

// An unset point gives an empty string, so the listing then ends in the space after the word:
// "QUAD ".
std::string LongVec(const TurtleCommand& c) {
  if (!c.VValue()) return "";
  return "[" + Num((*c.VValue())[0]) + " " + Num((*c.VValue())[1]) + " " + Num((*c.VValue())[2]) +
         "]";
}

std::string ShortVec(const TurtleCommand& c) {
  if (!c.VValue()) return "";
  return "[" + Num((*c.VValue())[0]) + " " + Num((*c.VValue())[1]) + "]";
}

}  // namespace

// The float is widened before printing, so its rounding can show: 33.333333f lists as "RR
// 33.333332", while 0.1f still gives "0.1" at six decimals.
std::string TurtleCommand::String() const {
  const double f = FValue;
  const std::string nf = Num(f), nabs = Num(std::fabs(f));
  switch (Type) {
    case TURTLE_FD:
      return "FD " + nf;
    case TURTLE_BK:
      return "BK " + nf;
    case TURTLE_UP:
      return "UP " + nf;
    case TURTLE_DN:
      return "DN " + nf;
    case TURTLE_LT:
      return "LT " + nf;
    case TURTLE_RT:
      return "RT " + nf;
    case TURTLE_RL:
      return "RL " + nf;
    case TURTLE_RR:
      return "RR " + nf;
    case TURTLE_PENCOL:
      return "SETPC " + std::to_string(IValue);
    case TURTLE_FILLCOL:
      return "SETFC " + std::to_string(IValue);
    case TURTLE_CUBE:
      return "VOXELOID " + LongVec(*this);
    case TURTLE_QUAD:
      return "QUAD " + ShortVec(*this);
    case TURTLE_LINECUBE:
      return "CUBEOID " + LongVec(*this);
    case TURTLE_LINEQUAD:
      return "RECT " + ShortVec(*this);
    case TURTLE_CIRCLE:
      return "SPOT " + nf;
    case TURTLE_LINECIRCLE:
      return "CIRCLE " + nf;
    case TURTLE_SPHERE:
      return "SPHERE " + nf;
    case TURTLE_RAISE:
      return "RAISE " + nf;
    case TURTLE_LOWER:
      return "LOWER " + nf;
    case TURTLE_POLY:
      return "POLYSPOT " + ShortVec(*this);
    case TURTLE_LINEPOLY:
      return "POLY " + ShortVec(*this);
    // A pyramid's sizes are its points; the float is never set.
    case TURTLE_PYRAMID:
      return "PYRAMID " + (PValue().empty() ? std::string() : Num(PValue()[0][0]));
    // The opacity is recorded in the integer.
    case TURTLE_PENOPACITY:
      return "SETPOPA " + std::to_string(IValue);
    case TURTLE_FILLOPACITY:
      return "SETFOPA " + std::to_string(IValue);
    case TURTLE_SHUFFLE_LEFT:
      return "SL " + nf;
    case TURTLE_SHUFFLE_RIGHT:
      return "SR " + nf;
    case TURTLE_OLR:
      // The sign picks the word and the number is printed without it: -30 gives "OLT 30", 30 gives
      // "ORT 30", and 0 counts as positive.
      return (f < 0 ? "OLT " : "ORT ") + nabs;
    case TURTLE_OUD:
      return (f < 0 ? "OUP " : "ODN ") + nabs;
    case TURTLE_PULL_IO:
      return (f < 0 ? "PUO " : "PUI ") + nabs;
    case TURTLE_SETANCHORPOINT:
      return "SETANCHORPOS " + LongVec(*this);
    case TURTLE_FRAG:
      return "FRAG";
    case TURTLE_SHARD:
      return "SHARD";
    case TURTLE_CYLINDER:
      if (PValue().empty()) return "CYLINDER";
      // Printed in the order first, third, second: a point {5, 12, 20} lists as "CYLINDER 5 20
      // 12".
      return "CYLINDER " + Num12(PValue()[0][0]) + " " + Num12(PValue()[0][2]) + " " +
             Num12(PValue()[0][1]);
    default:
      return "";
  }
}

// One object shared by all commands without extras. It is handed out const, since a write to it
// would show in each of them.
const TurtleCommandExtras& TurtleCommand::NoExtras() {
  static const TurtleCommandExtras none;
  return none;
}

const TurtleCommandPayloads& TurtleCommand::NoPayloads() {
  static const TurtleCommandPayloads none;
  return none;
}

// Null on a command without extras returns early in effect, so clearing what was never set costs
// no allocation; with extras present, null does clear the old settings.
TurtleCommand& TurtleCommand::SetSpeckleSettings(std::shared_ptr<SpeckleSettings> s) {
  if (s || HasExtras()) MutEx().SpeckleInfo = std::move(s);
  return *this;
}

TurtleCommand& TurtleCommand::SetTexture(std::shared_ptr<TextureInfo> info) {
  if (info || HasExtras()) MutEx().TexInfo = std::move(info);
  return *this;
}

// Takes the wide integer as read, so that a huge number is refused before a cast to the enum could
// fold it into range.
bool ValidCommandType(int64_t t) { return t >= 0 && t < kTurtleCommandKinds; }

// Blocks hold 8, 16, 32, 64, 128 and then 256 records each. Not thread-safe, so callers need their
// own lock.
TurtleCommandPtr CommandBlocks::Make() {
  constexpr size_t kFirst = 8, kMost = 256;
  if (!block_ || next_ == size_) {
    size_ = block_ ? std::min(size_ * 2, kMost) : kFirst;
    // Drops only this object's hold on the full block; records already handed out keep it alive.
    // The new records are value-initialized, so each starts with its default members.
    block_ = std::make_shared<TurtleCommand[]>(size_);
    next_ = 0;
  }
  // The pointer aims at one record but shares the block's count, so a single held record keeps its
  // whole block in memory.
  return TurtleCommandPtr(block_, &block_[next_++]);
}

// The floor set by the kind alone. A kind missing from the switch counts as needing no points, so
// a new kind that reads its points must be added here.
size_t MinPoints(TurtleCommandType t) {
  switch (t) {
    case TURTLE_GPOS_ADJUST:
      return 1;
    case TURTLE_LINEARC:
    case TURTLE_ARC:
    case TURTLE_PYRAMID:
    case TURTLE_LINEPYRAMID:
    case TURTLE_JAIL:
    case TURTLE_CYLINDER:
    case TURTLE_TUBE:
    case TURTLE_BOUNDS:
    case TURTLE_ENCLOSE:
    case TURTLE_SLICE:
    case TURTLE_HEMISPHERE:
    case TURTLE_RING:
    case TURTLE_PIPESLICE:
    case TURTLE_AMIGABALL:
    case TURTLE_MOVE_REL:
    case TURTLE_SPIN:
    case TURTLE_TRAPEVOXELOID:
    case TURTLE_SKEWVOXELOID:
    case TURTLE_SKEWTRAPEZOID:
    case TURTLE_LINESKEWTRAPEZOID:
    case TURTLE_DEFINE_COLOR:
    case TURTLE_MARK_ARC:
    case TURTLE_ROPE_ARC:
    case TURTLE_ROLLER:
    case TURTLE_SET_ELEVATIONLOCK_BOX:
      return 2;
    case TURTLE_SORI:
    case TURTLE_SET_BASEORIENTATION:
    case TURTLE_CONE:
    case TURTLE_TORUS:
    case TURTLE_STACKSPHERE:
    case TURTLE_CROPSPHERE:
    case TURTLE_TORUSPIPE:
    case TURTLE_FUNNEL:
    case TURTLE_SORI_TARGET:
    case TURTLE_SKEWTRAPEVOXELOID:
    case TURTLE_SETHOMEORIENTATION:
    case TURTLE_QUAT_ROTATION:
      return 3;
    case TURTLE_CUSTOM_QUAD:
      return 4;
    default:
      return 0;
  }
}

// Each value is written with six decimals, so 2.5 becomes "2.500000"; no values give an empty open
// list.
std::shared_ptr<Token> numberList(const std::vector<double>& values) {
  std::vector<std::shared_ptr<Token>> items;
  items.reserve(values.size());
  for (double v : values) items.push_back(NewToken(TokenType::NUMBER, fmt::sprintf("%f", v)));
  return listOfTokens(items);
}

std::shared_ptr<Token> listOfTokens(const std::vector<std::shared_ptr<Token>>& values) {
  auto list = std::make_shared<TokenList>();
  for (const auto& t : values) list->Push(t);
  list->Open = true;
  auto token = NewToken(TokenType::LIST, "");
  token->List = std::move(list);
  return token;
}

}  // namespace gq::types
