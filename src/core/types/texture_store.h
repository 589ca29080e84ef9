#pragma once
// The process-wide texture table: lower-cased texture names to window texture ids, and the
// turtles' texture names. TextureMutex guards both while the operations change them; asking the
// window for a texture never holds it.
//
// Textures come from the window thread through settings::TextureRequests. A request fails at once
// while no window draws, and its wait ends after TextureWait() or when the halt flag rises.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::settings {
struct RGBAImage;
}

namespace gq::types {

class Turtle;
class VectorBuffer;

inline const Error ErrNoSuchTexture{"NO SUCH TEXTURE"};
inline const Error ErrTextureNotDefined{"TEXTURE NOT DEFINED"};
inline const Error ErrNoWindow{"no window draws"};
inline const Error ErrTextureTimedOut{"texture request timed out"};

// How long a texture request waits for the window (2 s unless set).
std::chrono::milliseconds TextureWait();
void SetTextureWait(std::chrono::milliseconds wait);

// Asks the window thread for a texture of the pixels (none: of the file at source) and waits
// for its answer without holding any lock of the caller's.
Result<uint32_t> RequestTexture(const std::string& source,
                                std::shared_ptr<const settings::RGBAImage> pixels,
                                const std::atomic<bool>* halt = nullptr);

bool ExistsTexture(const std::string& name);
// "NO SUCH TEXTURE" when unknown; else the turtle's texture is the lower-cased name.
Status SetTexture(Turtle& t, const std::string& name);
// Loads the file as a texture on the window side and stores its id under the lower-cased name.
Status AddTexture(const std::string& path, const std::string& name,
                  const std::atomic<bool>* halt = nullptr);
// "TEXTURE NOT DEFINED" when unknown. Turtles naming it keep the name.
Status RemoveTexture(VectorBuffer& vb, const std::string& name);
// Texture name to the turtles using it, in the world's turtle order: untextured turtles under
// the empty name, users of a removed texture under its name.
std::map<std::string, std::vector<std::string>> ListTextures(VectorBuffer& vb);
// Empties the table and every turtle's texture name, then renders.
void ClearTextures(VectorBuffer& vb);

}  // namespace gq::types
