#pragma once
// GL state calls the scene needs beyond the toolkit's GLApi: the two-sided lighting model, the
// colour material, the polygon mode and the line width. The window installs the driver's one
// (RealSceneGL) once its context exists; the default does nothing, so the scene runs without a
// display. Main thread only, like the toolkit's GLApi.

namespace gq::video {

class SceneGL {
 public:
  virtual ~SceneGL() = default;
  // glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 1 : 0).
  virtual void LightModelTwoSide(bool on);
  // glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE).
  virtual void ColorMaterialBoth();
  // glPolygonMode(GL_FRONT_AND_BACK, GL_FILL).
  virtual void PolygonFillBoth();
  // glLineWidth(width).
  virtual void LineWidth(float width);
};

// The one that calls the OpenGL driver (context current on the main thread).
SceneGL& RealSceneGL();

// The installed one; the inert default unless another was installed.
SceneGL& GetSceneGL();
// Installs api (nullptr: the inert default again) and returns the one it replaced.
SceneGL* SetSceneGL(SceneGL* api);

class ScopedSceneGL {
 public:
  explicit ScopedSceneGL(SceneGL* api) : old_(SetSceneGL(api)) {}
  ~ScopedSceneGL() { SetSceneGL(old_); }
  ScopedSceneGL(const ScopedSceneGL&) = delete;
  ScopedSceneGL& operator=(const ScopedSceneGL&) = delete;

 private:
  SceneGL* old_;
};

}  // namespace gq::video
