#pragma once
// Turtles for tests: a turtle made from the pristine template at its home pose, and a world that
// counts its update flags and render passes.

#include <atomic>
#include <memory>
#include <string>

#include "core/types/logo_var_table.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types::fixture {

class CountingWorld : public TurtleWorldHost {
 public:
  std::atomic<int> updates{0};
  std::atomic<int> renders{0};
  std::shared_ptr<Turtle> turtle;  // rendered on its own by RenderWorld, when set

  void SetUpdated() override { ++updates; }
  Status RenderWorld() override {
    ++renders;
    return turtle ? turtle->render() : Status{};
  }
};

// A turtle as a fresh initialisation leaves it, without a world.
inline std::shared_ptr<Turtle> MakeTurtle(const std::string& name) {
  auto t = std::make_shared<Turtle>();
  static_cast<TurtleFields&>(*t) = PristineState();
  t->Name = name;
  static_cast<TurtleOrientationState&>(*t) = GetHomeOrientation(name);
  t->HomeOrientation = GetHomeOrientation(name);
  t->FontSize = 10;
  t->FontDepth = 1;
  t->FontStretch = 1;
  t->FontFace = 1;
  t->FontFilled = true;
  t->SpeckleStyle = TSSDither;
  t->SpeckleSize = 1;
  t->SpeckleColors = std::make_shared<std::vector<int64_t>>(std::vector<int64_t>{1, 2});
  t->Palette = Palette().Copy();
  t->Globals = NewLogoVarTable();
  t->Properties = NewLogoVarTable();
  t->Animation = std::make_shared<TurtleAnimationState>();
  t->Batch = std::make_shared<TurtleBatch>();
  t->vb = std::make_shared<VectorTrack>();
  if (auto m = GetModelByName(name == "verire" ? "verire" : "turtle")) t->TurtleDefinition = *m;
  t->Reference = t->GetState();
  return t;
}

}  // namespace gq::types::fixture
