#pragma once
// A machine's presentation state: named sections, each an OGDL graph under the root "init",
// read and written by key path ("init.camera.position[0]").
//
// A section read or written before it exists is created as a graph holding only "init". The
// object has no lock; one thread at a time fills or applies it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/presentable.h"
#include "encoding/ogdl/graph.h"
#include "presentation/stage.h"

namespace gq::types {
class VideoColor;
class VideoPalette;
}  // namespace gq::types

namespace gq::presentation {

// The sections the file system reads and writes, in its order.
inline constexpr std::array<std::string_view, 8> Sections = {
    "boot", "video", "palette", "control", "camera", "audio", "input", "hardware"};

class Presentation : public interfaces::Presentable {
 public:
  // Without a stage, Apply uses the process-wide one (ProcessStage); with neither, it leaves
  // the cameras alone, drops the delayed paste and CPU speed, and waits on the calling thread.
  explicit Presentation(std::shared_ptr<Stage> stage = nullptr);

  std::string Filepath;
  std::map<std::string, ogdl::Graph, std::less<>> G;

  void SetStage(std::shared_ptr<Stage> stage) { stage_ = std::move(stage); }

  // Replace the section with the parsed text; a parse error leaves it unchanged.
  Status LoadString(const std::string& section, std::string_view text);
  Status LoadBytes(const std::string& section, std::string_view bytes);
  // The section as OGDL text.
  std::string GetBytes(const std::string& section);

  Result<int64_t> ReadInt(const std::string& section, const std::string& path);
  Result<double> ReadFloat(const std::string& section, const std::string& path);
  Result<std::string> ReadString(const std::string& section, const std::string& path);
  void WriteInt(const std::string& section, const std::string& path, int64_t value);
  void WriteFloat(const std::string& section, const std::string& path, double value);
  void WriteString(const std::string& section, const std::string& path, const std::string& value);

  // A missing component reads as 0; the error is that of the third component.
  std::pair<Vec3, Status> ReadVec3(const std::string& section, const std::string& path);
  void WriteVec3(const std::string& section, const std::string& path, const Vec3& value);

  // Fields that do not read keep their value; the error is that of the depth.
  Status ReadVideoColor(const std::string& section, const std::string& path,
                        types::VideoColor& color);
  void WriteVideoColor(const std::string& section, const std::string& path,
                       const types::VideoColor& color);
  // Grows the palette to the stored size and reads every colour; the error is that of the size.
  Status ReadVideoPalette(const std::string& section, const std::string& path,
                          types::VideoPalette& palette);
  void WriteVideoPalette(const std::string& section, const std::string& path,
                         const types::VideoPalette& palette);

  // Reading stops at the first missing entry.
  std::vector<std::string> ReadStringlist(const std::string& section, const std::string& path);
  void WriteStringlist(const std::string& section, const std::string& path,
                       const std::vector<std::string>& list);

  // Replays the state onto the interpreter's slot; always succeeds.
  Status Apply(const std::string& context, interfaces::Interpretable& ent) override;

 private:
  ogdl::Graph& Section(const std::string& name);

  std::shared_ptr<Stage> stage_;
};

// A relative picture source joined to the work folder: "/" + the folder without outer slashes
// + "/" + the source with "." and ".." resolved. A source starting with "/" and an empty one are
// kept; without a work folder the source is only normalised. A source that climbs out of the
// work folder is refused.
Result<std::string> ResolveSource(std::string_view source, std::string_view workdir);

// A state filled from the running slot, with Filepath = path.
std::shared_ptr<Presentation> NewPresentationState(interfaces::Interpretable& ent,
                                                   const std::string& path,
                                                   std::shared_ptr<Stage> stage = nullptr);

}  // namespace gq::presentation
