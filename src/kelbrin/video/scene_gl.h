#pragma once
// GL state calls the scene replay needs beyond the toolkit's GLApi: the two-sided lighting model.
// The window installs one that calls the driver once its context exists; the default does
// nothing, so replay runs without a display. Main thread only, like the toolkit's GLApi.

namespace gq::video {

class SceneGL {
 public:
  virtual ~SceneGL() = default;
  // glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? 1 : 0).
  virtual void LightModelTwoSide(bool on);
};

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
