#pragma once
// One recorded turtle action. A turtle's track is a list of these; the replay turns them into the
// turtle's pose and vectors, and they are the saved form of drawings and models.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/types/turtle/turtle_command_fields.h"
#include "core/types/turtle/turtle_command_type.h"
#include "core/types/turtle/turtle_state.h"
#include "core/types/world/texture_info.h"

namespace gq::types {

class TokenList;
struct Token;

// The kind, the two numbers and the recording statement are what most commands carry; every other
// payload is held by a pointer-wide holder that is empty for them, so that a move or a turn stays a
// small record in the track.
struct TurtleCommand {
  TurtleCommandType Type = TURTLE_CLEAR;
  float FValue = 0;
  int32_t IValue = 0;
  bool Hidden = false;
  // The contexts came from a stored file: they are text to show, never Logo to run.
  bool CtxFromFile = false;
  ListBox<int64_t> IValues;
  OptionalBox<Vec3> VValue;
  std::shared_ptr<TurtleOrientationState> OValue;
  ListBox<Vec3> PValue;
  std::shared_ptr<TurtleFontState> GValue;
  OptionalBox<std::string> SValue;
  std::shared_ptr<TurtleBackupState> AValue;
  ListBox<std::shared_ptr<BoundingCube>> BValue;
  std::string Tag;
  std::shared_ptr<TextureInfo> TexInfo;
  std::shared_ptr<SpeckleSettings> SpeckleInfo;
  std::shared_ptr<TokenList> CmdCtx;  // the Logo statement that recorded the command
  StringBox CmdCtxLegacy;             // an older text form, kept as read
  int64_t topIndex = 0;  // first vector the command produced in the last replay; not stored

  // The one-line listing form ("FD 10", "QUAD [3 4]"); empty for kinds without one.
  std::string String() const;
  TurtleCommand& SetSpeckleSettings(std::shared_ptr<SpeckleSettings> s);
  TurtleCommand& SetTexture(std::shared_ptr<TextureInfo> info);
};

using TurtleCommandPtr = std::shared_ptr<TurtleCommand>;
using TurtleTrack = std::vector<TurtleCommandPtr>;

// The fewest points the kind's payload must hold; a command with fewer is refused when read.
size_t MinPoints(TurtleCommandType t);
bool ValidCommandType(int64_t t);

// A LIST token whose open list holds one NUMBER token per value, written "%f".
std::shared_ptr<Token> numberList(const std::vector<double>& values);
// A LIST token whose open list holds the tokens.
std::shared_ptr<Token> listOfTokens(const std::vector<std::shared_ptr<Token>>& values);

}  // namespace gq::types
