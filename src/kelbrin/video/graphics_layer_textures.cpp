// Texture layers and capture: the bitmap layers of a graphics layer uploaded and drawn as
// textured planes, and written to PNG files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstddef>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kelbrin/video/font/decal_font.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/scene_startup.h"
#include "log/log.h"
#include "vantor/gl_api.h"
#include "vantor/mbo.h"
#include "vantor/mesh.h"
#include "vantor/texture.h"

namespace gq::video {
namespace {

// Spec ids name the capture files: 1 to 16 of A-Z, a-z, 0-9, "_" and "-".
bool SafeID(const std::string& id) {
  // The id becomes part of a file name, so refusing "/" and "." keeps a capture inside the working
  // directory. The character ranges are spelled out, which makes the result independent of the
  // locale.
  if (id.empty() || id.size() > 16) return false;
  for (const char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Writes the bytes to a new file beside path and renames it over path, so that a failed write
// leaves an older file whole.
Status WriteReplacing(const std::string& path, const std::string& bytes) {
  // The temporary file shares path's directory because rename cannot move a file between file
  // systems. The process id keeps two processes from writing to the same one.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    // write may accept fewer bytes than offered, so the loop resumes at done; an interrupted call
    // is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before the cleanup, since close and unlink can overwrite errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return Fail(path + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return Fail(path + ": " + why);
  }
  // Comes last, after the bytes are flushed, so path switches from the old content to the complete
  // new content in one step.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return Fail(path + ": " + why);
  }
  return {};
}

}  // namespace

// Draws one textured plane per bitmap layer, first uploading the bitmaps marked in BitmapDirty.
// Without a Spec the palette is empty and the position zero, so planes are placed from the layer's
// own offsets with no lift.
void GraphicsLayer::RenderTextureLayers() {
  const types::VideoPalette palette = Spec ? Spec->GetPalette() : types::VideoPalette{};
  const std::array<double, 3> pos = Spec ? Spec->GetPos() : std::array<double, 3>{};
  auto& gl = vantor::GL();
  gl.Enable(vantor::gl::ALPHA_TEST);
  gl.Enable(vantor::gl::BLEND);
  gl.BlendFunc(vantor::gl::SRC_ALPHA, vantor::gl::ONE_MINUS_SRC_ALPHA);
  auto mbo = GFXMBO();
  if (!mbo) return;
  mbo->EnsureCapacity(1, 1, 12);
  const int n = palette.Size();
  for (int i = 0; i < NumTextures; ++i) {
    // The per-layer vectors are checked against the index one by one, so a short vector costs that
    // layer its upload or its plane but never causes a read past the end.
    const auto at = static_cast<size_t>(i);
    const auto texture = at < ScreenTextures.size() ? ScreenTextures[at] : nullptr;
    if (at < BitmapDirty.size() && BitmapDirty[at]) {
      if (texture && at < BitmapLayers.size() && BitmapLayers[at]) {
        const accelimage::RGBAImage& b = *BitmapLayers[at];
        const vantor::RGBAImage upload{b.Bounds().Dx(), b.Bounds().Dy(), b.Pix};
        if (Status s = texture->SetSourceSame(upload); !s) {
          log::Println("bitmap layer " + std::to_string(i) + " not uploaded: " + s.error().Message);
        }
      }
      // Lowered after the attempt, so unchanged pixels are not sent again with each frame.
      BitmapDirty[at] = false;
    }
    if (texture) gl.BindTexture(vantor::gl::TEXTURE_2D, texture->Handle());
    const auto decal = at < d.size() ? d[at] : nullptr;
    if (!decal || !decal->Mesh) continue;
    decal->Mesh->SetColor(1, 1, 1, 1);
    float lift = 0;
    // Guards the modulo against an empty palette. An offset of 5 with a BoxHeight of 20 lifts the
    // plane by 5 / 10 * 20 = 10.
    if (n > 0) {
      if (auto c = palette.Get(i % n)) lift = static_cast<float>(c->Offset.Load()) / 10 * BoxHeight;
    }
    vantor::MeshBufferObject* buffer = mbo->MBO(0);
    if (!buffer) continue;
    // Each plane is begun and sent by itself because the next layer binds another texture.
    buffer->Begin(vantor::gl::TRIANGLES);
    // The layer position goes in rotated: posy to x, posz to y, posx to z.
    (void)buffer->Draw(X + MPos.X + BitmapPosX + static_cast<float>(pos[1]),
                       Y + MPos.Y + BitmapPosY + static_cast<float>(pos[2]),
                       Z + MPos.Z + lift + static_cast<float>(pos[0]), *decal->Mesh);
    buffer->Send(true);
  }
}

// Writes one PNG per layer, named like "main-layer-0.png" for the id "main". A layer that fails is
// noted and the rest are still tried; with no layers the result is success.
Status GraphicsLayer::Capture() {
  const std::string id = Spec ? Spec->GetID() : "";
  if (!SafeID(id)) {
    return Fail("capture: the layer id \"" + id +
                "\" is not 1 to 16 letters, digits, \"_\" or \"-\"");
  }
  std::vector<std::string> failed;
  for (int i = 0; i < NumTextures; ++i) {
    const std::string name = id + "-layer-" + std::to_string(i) + ".png";
    const auto at = static_cast<size_t>(i);
    if (at >= BitmapLayers.size() || !BitmapLayers[at]) {
      failed.push_back(name + ": no bitmap");
      continue;
    }
    auto bytes = font::EncodePNG(*BitmapLayers[at]);
    if (!bytes) {
      failed.push_back(name + ": " + bytes.error().Message);
      continue;
    }
    if (Status s = WriteReplacing(name, *bytes); !s) failed.push_back(s.error().Message);
  }
  if (failed.empty()) return {};
  std::string message = "capture: not written:";
  for (const std::string& f : failed) message += " " + f + ";";
  // Removes the last ";", which exists because an empty list has already returned.
  message.pop_back();
  return Fail(message);
}

}  // namespace gq::video
