// Saved states of a turtle: filling one from the turtle, applying one, and the stack of them.
// None of these take a lock: the render pass calls them holding tm.

#include <memory>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {

TurtleBackupState Turtle::GetState() const {
  TurtleBackupState s;
  GetStateInto(s);
  return s;
}

void Turtle::GetStateInto(TurtleBackupState& s) const {
  s.Orientation = static_cast<const TurtleOrientationState&>(*this);
  s.Home = HomeOrientation;
  s.Bounds = static_cast<const TurtleBoundsState&>(*this);
  s.Font = static_cast<const TurtleFontState&>(*this);
  s.Fluid = {};
  s.Pen = static_cast<const TurtlePenState&>(*this);
  s.Frag = LastPoints;
  s.Pin = PinPoints;
  s.Hide = Hide;
  s.Scale = ModelScale;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const auto model = std::atomic_load(&TurtleDefinition);
#pragma GCC diagnostic pop
  if (model) {
    s.Model = model->Name;
  } else {
    s.Model.clear();
  }
}

void Turtle::Save() { SaveState.push_back(GetState()); }

void Turtle::Restore() {
  if (SaveState.empty()) return;
  TurtleBackupState s = std::move(SaveState.back());
  SaveState.pop_back();
  SetStateNoModel(s);
}

void Turtle::SetStateNoModel(const TurtleBackupState& s) {
  static_cast<TurtleBoundsState&>(*this) = s.Bounds;
  static_cast<TurtlePenState&>(*this) = s.Pen;
  static_cast<TurtleFontState&>(*this) = s.Font;
  static_cast<TurtleOrientationState&>(*this) = s.Orientation;
  HomeOrientation = s.Home;
  ModelScale = s.Scale;
  LastPoints = s.Frag;
  PinPoints = s.Pin;
  Hide = s.Hide;
}

void Turtle::SetState(const TurtleBackupState& s) {
  SetStateNoModel(s);
  // The model is put on as the model operations do; a name the registry lacks keeps the model.
  if (auto m = GetModelByName(s.Model); m && *m) TurtleDefinition = *m;
}

void Turtle::SetAttrState(const TurtleBackupState& s) {
  static_cast<TurtlePenState&>(*this) = s.Pen;
  static_cast<TurtleFontState&>(*this) = s.Font;
}

}  // namespace gq::types
