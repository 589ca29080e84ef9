/*
 * Sends a light's settings to OpenGL, with each colour multiplied by its knob on the way. The
 * stored colours stay unscaled, so a level can be lowered and raised again without loss. On and
 * the level setters go through Update.
 */
#include "vantor/light.h"

#include <cstddef>

#include "vantor/gl_api.h"

namespace gq::vantor {
namespace {

std::array<float, 4> Scaled(const std::array<float, 4>& c, float knob) {
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Capped only from above: 0.8 with a knob of 1.5 gives 1.2, sent as 1.
    const float v = c[i] * knob;
    out[i] = v > 1.0f ? 1.0f : v;
  }
  return out;
}

}  // namespace

LightSource NewLightSource(LightID id, std::array<float, 4> ambient, std::array<float, 4> diffuse,
                           std::array<float, 4> specular, std::array<float, 4> position) {
  LightSource l;
  l.Id = id;
  l.Ambient = ambient;
  l.Diffuse = diffuse;
  l.Specular = specular;
  l.Position = position;
  l.SpotDirection = {0, 0, -1};
  return l;
}

void LightSource::On() const {
  // Sent first, so the light is not enabled with old values.
  Update();
  GL().Enable(Id);
}

void LightSource::Off() const { GL().Disable(Id); }

void LightSource::Update() const {
  auto& g = GL();
  const auto a = Scaled(Ambient, AmbientKnob);
  const auto d = Scaled(Diffuse, DiffuseKnob);
  const auto s = Scaled(Specular, SpecularKnob);
  g.Lightfv(Id, gl::AMBIENT, a.data());
  g.Lightfv(Id, gl::DIFFUSE, d.data());
  g.Lightfv(Id, gl::SPECULAR, s.data());
  // OpenGL transforms this by the modelview matrix current at the call, so that matrix must be set
  // beforehand.
  g.Lightfv(Id, gl::POSITION, Position.data());
  // OpenGL reads three values; a list of another length is not sent.
  if (SpotDirection.size() == 3) {
    g.Lightfv(Id, gl::SPOT_DIRECTION, SpotDirection.data());
    g.Lightf(Id, gl::SPOT_CUTOFF, SpotCutoff);
    g.Lightf(Id, gl::SPOT_EXPONENT, SpotExponent);
  }
}

void LightSource::SetAmbientLevel(float v) {
  AmbientKnob = v;
  Update();
}

void LightSource::SetDiffuseLevel(float v) {
  DiffuseKnob = v;
  Update();
}

}  // namespace gq::vantor
