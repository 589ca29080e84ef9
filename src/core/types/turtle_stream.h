#pragma once
// The turtle records the machine side sends to the window side over the service bus: a turtle's
// track, its pose and its model.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/types/vector.h"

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

struct JSStreamTurtleAdditionalState {
  std::string Name;
  std::vector<std::string> Boltons;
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
