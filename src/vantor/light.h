#pragma once
// One fixed-function OpenGL light whose colours are scaled by level knobs when sent.

#include <array>
#include <cstdint>
#include <vector>

namespace gq::vantor {

using LightID = uint32_t;
inline constexpr LightID Light0 = 16384, Light1 = 16385, Light2 = 16386, Light3 = 16387,
                         Light4 = 16388, Light5 = 16389, Light6 = 16390, Light7 = 16391;

struct LightSource {
  LightID Id = Light0;
  std::array<float, 4> Ambient{};
  std::array<float, 4> Diffuse{};
  std::array<float, 4> Specular{};
  std::array<float, 4> Position{};
  // Three values, or none.
  std::vector<float> SpotDirection;
  float SpotCutoff = 180;
  float SpotExponent = 0;
  float DiffuseKnob = 1;
  float AmbientKnob = 1;
  float SpecularKnob = 1;

  void On() const;
  void Off() const;
  // Sends the scaled colours, the position and the spot parameters.
  void Update() const;
  void SetAmbientLevel(float v);
  void SetDiffuseLevel(float v);
};

LightSource NewLightSource(LightID id, std::array<float, 4> ambient, std::array<float, 4> diffuse,
                           std::array<float, 4> specular, std::array<float, 4> position);

}  // namespace gq::vantor
