/*
 * Carries space changes over to a world's turtles. The space table's functions check the name and
 * run a callback with its key, and the callback moves the turtles. A move only sets the space and
 * marks the turtle, so each change ends in a Render that sends it out.
 */
#include "core/types/world/spaces.h"

#include <mutex>

#include "core/types/screen/video_color.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

// Puts the turtle into the space and makes the next pass tell the window side: the list goes
// out again with the new space, and so do the pose records (the camera's too).
void MoveToSpace(Turtle& t, const std::string& key) {
  {
    std::lock_guard lock(t.tm);
    t.Space = key;
  }
  t.SpaceChanged = true;
  t.ForceSync = true;
  t.Rendered = false;
}

std::string TurtleSpaceName(Turtle& t) {
  std::lock_guard lock(t.tm);
  return t.Space;
}

}  // namespace

Status SetSpace(VectorBuffer& world, Turtle& turtle, const std::string& name) {
  if (auto st = WithSpace(name, [&](const std::string& key) { MoveToSpace(turtle, key); }); !st)
    return st;
  return world.Render();
}

Status RemoveSpace(VectorBuffer& world, const std::string& name) {
  const Status st = RemoveSpaceRecord(name, [&](const std::string& key) {
    for (const auto& id : world.GetTurtleIDs()) {
      auto t = world.GetTurtle(id);
      if (t && TurtleSpaceName(**t) == key) MoveToSpace(**t, "home");
    }
  });
  (void)world.Render();
  return st;
}

std::map<std::string, std::vector<std::string>> ListSpaces(const VectorBuffer& world) {
  std::map<std::string, std::vector<std::string>> out;
  // Naming the entry is enough to create it, so a space without turtles is still listed.
  for (const auto& name : SpaceNames()) out[name];
  for (const auto& id : world.GetTurtleIDs()) {
    // An id whose turtle can no longer be found is skipped.
    if (auto t = world.GetTurtle(id)) out[TurtleSpaceName(**t)].push_back(id);
  }
  return out;
}

void ClearSpaces(VectorBuffer& world) {
  ReplaceSpaces([&] {
    for (const auto& id : world.GetTurtleIDs()) {
      auto t = world.GetTurtle(id);
      if (t && TurtleSpaceName(**t) != "home") MoveToSpace(**t, "home");
    }
  });
  (void)world.Render();
}

std::array<float, 4> SpaceBackgroundRGBA(const std::string& space) {
  const SpaceBackground bg = GetSpaceBackground(space);
  const VideoColor c(bg.Color[0], bg.Color[1], bg.Color[2], bg.Color[3]);
  // The shade goes in above the low 16 bits: shade 4 is passed as 262144. It is widened first so
  // the shift cannot lose bits.
  return c.ToFRGBAI(static_cast<uint64_t>(bg.Shade) << 16);
}

}  // namespace gq::types
