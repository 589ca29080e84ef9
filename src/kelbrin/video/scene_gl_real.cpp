// The scene's GL state calls on the driver.
#include <GL/gl.h>

#include "kelbrin/video/scene_gl.h"

namespace gq::video {
namespace {

class DriverSceneGL final : public SceneGL {
 public:
  void LightModelTwoSide(bool on) override { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 1 : 0); }
  void ColorMaterialBoth() override { glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE); }
  void PolygonFillBoth() override { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }
  void LineWidth(float width) override { glLineWidth(width); }
};

}  // namespace

// Made on the first call and kept until the program ends. Creating it calls no GL, so only its
// methods need the current context.
SceneGL& RealSceneGL() {
  static DriverSceneGL real;
  return real;
}

}  // namespace gq::video
