#pragma once
// The "vectorjs" scene document: every drawable vector grouped by kind, the camera, the first
// light, the palette, the background and optionally the Logo source, with an integrity checksum.
//
// The checksum is SHA-224 over a salt followed by the document written with an empty
// "checksum". It detects damage in transit or storage; the salt is no secret (anyone may compute
// it), so a matching checksum says nothing about who wrote the document. The salt is the setting
// VectorExportSalt, or the built-in one when that is empty.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/settings/records.h"
#include "core/types/world/stream_vectors.h"

namespace gq::types {

// An exported vector: a stream vector written without its "n".
using JSVector = JSStreamVector;

struct JSVectorHeader {
  std::string ID = "vectorjs";
  std::string Version = "2.0";
  std::string Mode = "still";
  std::string Checksum;
  std::string Creator;
  std::string Title;
  std::string Description;
  std::array<double, 4> BGColor{};
  bool HasSources = false;
};

struct JSCameraData {
  std::string SourceName;
  settings::CameraDefaults State;
};

struct JSLightData {
  std::array<double, 4> Ambient{}, Diffuse{}, Specular{};
  double SpecularIntensity = 0;
  std::array<double, 3> Direction{};
};

struct JSVectorPayload {
  JSVectorHeader Header;
  // Vector kind as decimal text to its vectors; the keys sort as text ("10" before "5").
  std::map<std::string, std::vector<JSVector>> TypeMap;
  JSCameraData Camera;
  JSLightData Light;
  std::vector<std::array<double, 4>> Palette;
  std::vector<std::string> Source;
};

// The compact document; fails on a number that is not finite.
Result<std::string> EncodeJSON(const JSVectorPayload& p);

// The salt of the checksum: VectorExportSalt when set, else the built-in 32 characters.
std::string JSSalt();
// SHA-224 of the salt and the bytes, as 56 lower-case hexadecimal digits.
std::string ExportChecksum(std::string_view bytes);
// Whether the document's "checksum" matches the document: the value replaced by the empty
// text, put after the salt and digested, gives the same digits. An integrity check only.
bool VerifyExportChecksum(std::string_view document);

}  // namespace gq::types
