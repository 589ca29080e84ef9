/*
 * Builds the shared drawing tables once, under a mutex. The mesh buffer manager's pointer doubles
 * as the done flag, and GFXMBO takes the same lock, so a caller on another thread waits for a
 * running start to finish.
 */
#include "kelbrin/video/scene_startup.h"

#include <mutex>
#include <string>

#include "core/types/world/vector_model.h"
#include "kelbrin/video/mesh_arcs.h"
#include "kelbrin/video/mesh_polyhedra.h"
#include "log/log.h"
#include "vantor/mbo.h"
#include "vantor/mesh_export.h"

namespace gq::video {
namespace {

std::mutex& StartMutex() {
  static std::mutex mu;
  return mu;
}

std::shared_ptr<vantor::MBOManager>& SharedMBO() {
  static std::shared_ptr<vantor::MBOManager> mbo;
  return mbo;
}

Vec3f Cross(Vec3f a, Vec3f b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

std::string Text(Vec3f p) {
  return "[" + vantor::ShortFloat(p.X) + " " + vantor::ShortFloat(p.Y) + " " +
         vantor::ShortFloat(p.Z) + "]";
}

}  // namespace

void StartScenePackage() {
  // Held to the end and not recursive: nothing called below may call GFXMBO or this function.
  std::lock_guard lock(StartMutex());
  if (SharedMBO()) return;
  SharedMBO() = vantor::NewMBOManager();
  InitArcTables();
  sphereBuilder(0);  // the builders of every level are made together
  // The built-in turtle models, as vectors for the turtle pass.
  types::BuildDefaultModels();
  const Vec3f fwd{0, 1, 0};
  // Works out as right = (0, 0, -1), then up = (-1, 0, 0); both serve only the log line.
  const Vec3f right = Cross(fwd, {1, 0, 0});
  const Vec3f up = Cross(fwd, right);
  log::Println("segment vectors fwd = " + Text(fwd) + ", up = " + Text(up) +
               ", right = " + Text(right));
}

std::string& GFXMBOLastLayerID() {
  static std::string id;
  return id;
}

std::shared_ptr<vantor::MBOManager> GFXMBO() {
  std::lock_guard lock(StartMutex());
  return SharedMBO();
}

}  // namespace gq::video
