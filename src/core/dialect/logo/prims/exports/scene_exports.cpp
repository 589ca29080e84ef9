// The export primitives: a PNG picture, STL models per colour or in one, the STL backing mode,
// the current turtle's vectors as a "vectorjs" file and the share upload.

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/exports/exports.h"
#include "core/dialect/logo/prims/exports/scene_capture.h"
#include "core/dialect/logo/prims/exports/share_upload.h"
#include "core/dialect/logo/prims/files/file_paths.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/screen/video_palette.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace sceneexports {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;

// Bounds the wait in AwaitNextFrame: if the window stops producing frames, the caller goes on
// after about half a second instead of hanging.
constexpr auto kFrameWait = std::chrono::milliseconds(500);

// A missing input and a null token both read as an empty string, so handlers can ask for an input
// without testing the count first.
std::string TextOf(const TokenList& in, size_t i) {
  auto t = in.Size() > i ? in.Get(static_cast<int64_t>(i)) : nullptr;
  return t ? t->Content : std::string();
}

// Waits for the window to draw one more frame: not at all without a window, and never past the
// bound or a halt.
void AwaitNextFrame(LogoDriver& d) {
  // With no window drawing, the frame count has nobody to advance it, and waiting would cost the
  // whole bound for nothing.
  if (!settings::WindowDrawing.load()) return;
  // The count is sampled once before the loop, and any change from it ends the wait. Sampling
  // inside the loop would compare the counter with itself and always run to the time limit.
  const int64_t seen = settings::FrameCount.load();
  const auto until = std::chrono::steady_clock::now() + kFrameWait;
  while (settings::FrameCount.load() == seen && !HaltImmediateOf(d).load() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A size number cut towards zero; out of range as 0, which the size check refuses.
int64_t Side(const TokenPtr& t) {
  // Cutting comes before the range test, so 2.9 gives 2 and 0.9 gives 0. The range test must
  // precede the cast, because converting a NaN, an infinity or a too large double to int64_t is
  // undefined. The 1e9 limit also keeps the product of two sides at 1e18 or less, which fits in
  // int64_t.
  const double v = t ? std::trunc(t->AsFloat()) : 0;
  if (!std::isfinite(v) || v < 0 || v > 1e9) return 0;
  return static_cast<int64_t>(v);
}

// The provider takes folder and file name apart, so the path is split here. Both callers pass a
// path that has already been through resolveCheckedPath.
Status WriteFile(const std::string& path, const std::string& bytes) {
  return files::WriteBytesViaProvider(files::GetPath(path), files::GetFilename(path), bytes);
}

// The initial values are the credits used when nobody is logged in.
struct Credits {
  std::string Creator = "guest", Title = "unknown", Description;
};

// Starts from the guest defaults and overwrites them only when there is an active user.
// Description stays empty unless it is asked for.
Credits UserCredits(LogoDriver& d, bool withDescription) {
  Credits c;
  auto users = files::USERS();
  auto user = users ? users->ActiveUser() : nullptr;
  if (!user) return c;
  c.Creator = user->Name;
  c.Title = user->CurrentSpace().first;
  if (withDescription) {
    auto desc = user->Description();
    // A user without a description yields the text "<nil>", which differs from the empty string
    // left when there is no user at all. The dump is given its own token copied from the
    // description.
    c.Description =
        desc ? ServicesOf(d).Host->DumpObjectStruct(d, std::make_shared<types::Token>(*desc), false)
             : std::string("<nil>");
  }
  return c;
}

Result<TokenPtr> SavePNGHandler(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                                const TokenList& in) {
  // Gives the window a chance to show what the program has just drawn before the picture is taken.
  AwaitNextFrame(d);
  auto size = in.Size() > 0 ? in.Get(0) : nullptr;
  // A missing input, a token that is not a list and a null list all count as 0 elements, so the
  // one test below refuses them together. Past that test, size and its List are known to be
  // non-null.
  const size_t n =
      size && size->Type == TokenType::LIST && size->List ? size->List->Content.size() : 0;
  if (n != 2 && n != 3) return Fail("EXPECT LIST");
  const int64_t width = Side(size->List->Content[0]), height = Side(size->List->Content[1]);
  // The path is settled before the capture, so a refused name fails without a picture being drawn.
  auto checked = resolveCheckedPath(d, TextOf(in, 1), "png", true);
  if (!checked) return std::unexpected(checked.error());
  const std::string path = *checked;
  auto png = CapturePNGData(d, width, height, false);
  if (!png) return std::unexpected(png.error());
  if (auto st = WriteFile(path, *png); !st) return std::unexpected(st.error());
  return TokenPtr{};
}

Result<TokenPtr> SaveSTLHandler(LogoDriver& d, types::Turtle*, const std::string& name,
                                const TokenList&, const TokenList& in) {
  const std::string model = TextOf(in, 0);
  log::Printf("Got model name [%s]\n", model.c_str());
  // "ship" becomes "ship.mdl" and "ship.mdl" stays as it is. The test is case-sensitive, so
  // "ship.MDL" becomes "ship.MDL.mdl".
  std::string base = model.empty() ? std::string("model.mdl") : model;
  if (!base.ends_with(".mdl")) base += ".mdl";
  // Set before the capture starts, so the new base name remains in the settings even when the
  // capture or the writing fails.
  settings::STLExportBase.Set(base);
  auto models = CaptureSTLDataMulti(d, name == "savestlmono");
  if (!models) return std::unexpected(models.error());
  auto folder = STLExportFolder(base);
  if (!folder) return std::unexpected(folder.error());
  if (auto st = WriteSTLModels(*folder, settings::STLExportNameTemplate.Get(), *models); !st) {
    return std::unexpected(st.error());
  }
  return TokenPtr{};
}

// Serves two words and tells them apart by the name it is called with: "stlbackingp" only reports
// the flag, while "stlbacking" raises it and returns no value.
Result<TokenPtr> STLBackingHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                   const TokenList&, const TokenList&) {
  if (name == "stlbackingp") return types::NewBoolToken(settings::STLBacking.load());
  settings::STLBacking = name == "stlbacking";
  return TokenPtr{};
}

Result<TokenPtr> SaveTurtleVectorsHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                          const TokenList&, const TokenList& in) {
  const Credits c = UserCredits(d, false);
  auto checked = resolveCheckedPath(d, TextOf(in, 0), "jsw", true);
  if (!checked) return std::unexpected(checked.error());
  const std::string path = *checked;
  VectorsDocument doc;
  doc.Palette = std::make_shared<const types::VideoPalette>(VectorLayerPalette(d));
  // Limits the document to the current turtle. UploadShare builds the same kind of document but
  // leaves Filter unset.
  doc.Filter = GetTurtle(d);
  doc.Creator = c.Creator;
  doc.Title = c.Title;
  // Encoding finishes before the file is touched, so a failed encoding leaves an existing file of
  // that name alone.
  auto json = ServicesOf(d).World->EncodeVectors(doc);
  if (!json) return std::unexpected(json.error());
  if (auto st = WriteFile(path, *json); !st) return std::unexpected(st.error());
  return TokenPtr{};
}

Result<TokenPtr> ShareVectorsHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                     const TokenList&, const TokenList&) {
  const Credits c = UserCredits(d, true);
  ShareRequest request;
  request.Creator = c.Creator;
  request.Title = c.Title;
  request.Description = c.Description;
  request.Sources = ShareSources(d);
  request.ProfanityMessage = "SHARE FAILED (PROFANITY)";
  // The exchange keeps the flag's earlier value and the scope guard puts that value back on every
  // return. Simply clearing it at the end would lower a flag that was already raised on entry.
  const bool wasCapturing = settings::FauxGLCaptureInProgress.exchange(true);
  utils::ScopeExit restore([&] { settings::FauxGLCaptureInProgress = wasCapturing; });
  auto link = UploadShare(d, request);
  if (!link) return std::unexpected(link.error());
  // The link is the command's printed output, not its value; like the other commands here it
  // returns a null token.
  PutStr(d, *link);
  return TokenPtr{};
}

}  // namespace sceneexports

// The handler receives the word it was called by, which is why the two backing words can share one
// function.
void BindExportPrimitives(PrimitiveBindings& b) {
  using namespace sceneexports;
  b.Plain("savepng", SavePNGHandler)
      .Plain("savestl", SaveSTLHandler)
      .Plain("stlbacking", STLBackingHandler)
      .Plain("stlbackingp", STLBackingHandler)
      .Plain("saveturtlevectors", SaveTurtleVectorsHandler)
      .Plain("sharevectors", ShareVectorsHandler);
}

}  // namespace gq::logo
