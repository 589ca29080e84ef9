#pragma once
// The turtle records the machine side sends to the window side over the service bus: a turtle's
// track, its pose and its model.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/types/world/vector.h"

namespace gq::types {

// Payload of SyncTurtleTrack: a copy of the track that the sender no longer changes.
struct TurtleTrackSync {
  std::string Name;
  std::string Space;
  VectorList Data;
};

struct JSStreamTurtlePositionState {
  std::string Name;
  std::array<double, 3> Position{};
  std::string Space;
};

struct JSStreamTurtleOrientationState {
  std::string Name;
  std::array<double, 3> Fwd{}, Up{}, Right{};
  double Scale = 0;
};

// A model attached to a turtle ("arrow", "anchor").
struct JSStreamOffsetModelState {
  std::string ID;
  std::string Model;
  bool Enabled = false;
  std::array<double, 3> Scale{};
  int64_t Color = 0;
  std::array<double, 3> Offset{};       // in the turtle's frame
  std::array<double, 3> AbsolutePos{};  // in the world
};

struct JSStreamTurtleAdditionalState {
  std::string Name;
  std::vector<std::shared_ptr<JSStreamOffsetModelState>> Boltons;  // arrow, then anchor
  uint32_t PenColor = 0;
  uint32_t FillColor = 0;
  bool Hidden = false;
};

struct JSStreamTurtleState {
  JSStreamTurtlePositionState Position;
  JSStreamTurtleOrientationState Orientation;
  JSStreamTurtleAdditionalState Additional;
  std::string Name;
};

// Payload of TurtlePublishModel.
struct JSStreamModelData {
  std::map<std::string, VectorList> Data;
  std::vector<std::string> RemoveList;
};

// Payload of TurtleSetModel.
struct JSStreamTurtleModel {
  std::string Name;
  std::string Model;
};

}  // namespace gq::types
