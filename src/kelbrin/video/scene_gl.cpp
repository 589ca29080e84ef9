/*
 * Keeps the installed GL state calls behind a pointer that starts at a do-nothing object and is
 * never null.
 */
#include "kelbrin/video/scene_gl.h"

namespace gq::video {
namespace {

SceneGL& InertSceneGL() {
  static SceneGL inert;
  return inert;
}

SceneGL*& InstalledSceneGL() {
  static SceneGL* installed = &InertSceneGL();
  return installed;
}

}  // namespace

void SceneGL::LightModelTwoSide(bool) {}
void SceneGL::ColorMaterialBoth() {}
void SceneGL::PolygonFillBoth() {}
void SceneGL::LineWidth(float) {}

SceneGL& GetSceneGL() { return *InstalledSceneGL(); }

SceneGL* SetSceneGL(SceneGL* api) {
  SceneGL* old = InstalledSceneGL();
  InstalledSceneGL() = api ? api : &InertSceneGL();
  // The inert default is reported as nullptr, so handing the result back reinstalls it.
  return old == &InertSceneGL() ? nullptr : old;
}

}  // namespace gq::video
