#pragma once
// One recorded turtle action. A turtle's track is a list of these; the replay turns them into the
// turtle's pose and vectors, and they are the saved form of drawings and models.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/types/pending_call.h"
#include "core/types/shared_text.h"
#include "core/types/turtle/turtle_command_fields.h"
#include "core/types/turtle/turtle_command_type.h"
#include "core/types/turtle/turtle_state.h"
#include "core/types/world/texture_info.h"

namespace gq::types {

class TokenList;
struct Token;

// The payloads that only a few kinds of command carry. A move or a turn holds none of them, and
// so no TurtleCommandExtras at all.
struct TurtleCommandExtras {
  ListBox<int64_t> IValues;
  std::shared_ptr<TurtleOrientationState> OValue;
  std::shared_ptr<TurtleFontState> GValue;
  OptionalBox<std::string> SValue;
  std::shared_ptr<TurtleBackupState> AValue;
  ListBox<std::shared_ptr<BoundingCube>> BValue;
  std::shared_ptr<TextureInfo> TexInfo;
  std::shared_ptr<SpeckleSettings> SpeckleInfo;
  StringBox CmdCtxLegacy;  // an older text form of the recording statement, kept as read
};

// What a move or a turn never carries: the point and the list of points, and behind a holder of
// their own the rare payloads.
struct TurtleCommandPayloads {
  std::optional<Vec3> V;
  ListBox<Vec3> P;
  OptionalBox<TurtleCommandExtras> Rare;
};

// The kind, the two numbers, the tag and the recording statement are what most commands carry;
// the points and every other payload sit in one holder, empty for a move or a turn, so that
// these stay 40-byte records in the track. The tag and the statement are shared with the
// commands recorded beside it, never copied per command.
struct TurtleCommand {
  // The kind, the flags, the two numbers and the replay mark fill the first two words.
  TurtleCommandType Type = TURTLE_CLEAR;
  bool Hidden = false;
  // The contexts came from a stored file: they are text to show, never Logo to run.
  bool CtxFromFile = false;
  float FValue = 0;
  int32_t IValue = 0;
  int32_t topIndex = 0;  // first vector the command produced in the last replay; not stored
  SharedText Tag;
  CmdContext CmdCtx;  // the Logo statement that recorded the command

  // The point and the points, read as empty while unset; the Mut forms make the holder.
  const std::optional<Vec3>& VValue() const { return more_ ? more_->V : NoPayloads().V; }
  const ListBox<Vec3>& PValue() const { return more_ ? more_->P : NoPayloads().P; }
  std::optional<Vec3>& MutVValue() { return More().V; }
  ListBox<Vec3>& MutPValue() { return More().P; }
  // Takes o's point and points.
  void CopyPoints(const TurtleCommand& o) {
    if (!o.VValue() && o.PValue().empty() && !more_) return;
    MutVValue() = o.VValue();
    MutPValue() = o.PValue();
  }

  // The rare payloads: Ex() reads them (all empty when none was set), MutEx() makes them on the
  // first change.
  const TurtleCommandExtras& Ex() const { return HasExtras() ? *more_->Rare : NoExtras(); }
  TurtleCommandExtras& MutEx() {
    TurtleCommandPayloads& m = More();
    return m.Rare ? *m.Rare : m.Rare.emplace();
  }
  bool HasExtras() const { return more_ && more_->Rare.has_value(); }

  // The one-line listing form ("FD 10", "QUAD [3 4]"); empty for kinds without one.
  std::string String() const;
  TurtleCommand& SetSpeckleSettings(std::shared_ptr<SpeckleSettings> s);
  TurtleCommand& SetTexture(std::shared_ptr<TextureInfo> info);

 private:
  static const TurtleCommandExtras& NoExtras();
  static const TurtleCommandPayloads& NoPayloads();
  TurtleCommandPayloads& More() { return more_ ? *more_ : more_.emplace(); }
  OptionalBox<TurtleCommandPayloads> more_;
};

static_assert(sizeof(TurtleCommand) <= 40, "a move or a turn stays a small record");

using TurtleCommandPtr = std::shared_ptr<TurtleCommand>;
// Kept in fixed chunks: a long track grows without moving what it holds, so that it never needs
// its old and its new storage at once.
using TurtleTrack = std::deque<TurtleCommandPtr>;

// Makes the records one turtle appends, from shared blocks: a block of records costs one
// allocation and one set of counts, and lives while any record of it is held. Blocks grow from
// 8 to 256 records. A copy starts with no block, so that two owners never hand out one record.
// Not thread-safe: the owner makes records under its own lock.
class CommandBlocks {
 public:
  CommandBlocks() = default;
  CommandBlocks(const CommandBlocks&) noexcept {}
  CommandBlocks& operator=(const CommandBlocks&) noexcept {
    block_.reset();
    size_ = next_ = 0;
    return *this;
  }
  ~CommandBlocks() = default;

  TurtleCommandPtr Make();

 private:
  std::shared_ptr<TurtleCommand[]> block_;
  size_t size_ = 0;  // records in block_
  size_t next_ = 0;  // the next record of block_ to hand out
};

// The fewest points the kind's payload must hold; a command with fewer is refused when read.
size_t MinPoints(TurtleCommandType t);
bool ValidCommandType(int64_t t);

// A LIST token whose open list holds one NUMBER token per value, written "%f".
std::shared_ptr<Token> numberList(const std::vector<double>& values);
// A LIST token whose open list holds the tokens.
std::shared_ptr<Token> listOfTokens(const std::vector<std::shared_ptr<Token>>& values);

}  // namespace gq::types
