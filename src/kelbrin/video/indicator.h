#pragma once
// Indicator lights: small textured squares of the overlay, each showing its "on" or its "off"
// picture as a state function answers when the light is drawn. The pictures come from the
// embedded assets and are made into textures once, when the light is made. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "core/errors/error.h"

namespace gq::vantor {
class Texture;
class Mesh;
}  // namespace gq::vantor

namespace gq::video {

class LED {
 public:
  // Asked at every draw; none keeps the last state.
  std::function<bool()> State;
  bool StateBool = false;
  // Asset paths of the pictures; empty means none.
  std::string OnImage;
  std::string OffImage;
  std::shared_ptr<vantor::Texture> OnTex;
  std::shared_ptr<vantor::Texture> OffTex;
  // Centre of the square in overlay units, and its size.
  float X = 0, Y = 0, Z = 0;
  float W = 0, H = 0;
  std::shared_ptr<vantor::Mesh> m;

  // Makes the textures from the pictures and builds the square. A picture that is missing or
  // cannot be decoded is an error, and nothing is changed.
  Status Init();
  // Draws the light moved by (x, y). A state without a picture draws nothing.
  void Draw(float x, float y);
};

Result<std::shared_ptr<LED>> NewLED(const std::string& onimage, const std::string& offimage,
                                    float x, float y, float z, float w, float h, bool statebool,
                                    std::function<bool()> statefunc);

// The bytes of the embedded asset at path, or the asset error.
Result<std::string> assetBytes(const std::string& path);

}  // namespace gq::video
