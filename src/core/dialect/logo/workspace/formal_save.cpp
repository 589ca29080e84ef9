/*
 * Writes the gyrodeck's main text, keeps the text it replaces as a numbered old save, and then
 * adds a snapshot picture obtained from the window thread. Functions that write first get the
 * active user and pass through FsReadyFolder, which may fork a read-only gyrodeck, so the current
 * path is read only after that step. The window is reached through shared settings: a flag asks
 * for the picture, a shared buffer carries it back, and a request queue has the texture refreshed.
 * Waits on the window go through FsWaitFor, which ends on success, halt or time-out. Title and
 * description changes work on the same active user.
 */
#include "core/dialect/logo/workspace/formal_save.h"

#include <thread>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/workspace/gyrodeck.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/requests.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/pacing_clock.h"
#include "core/types/screen/inline_images.h"
#include "core/types/screen/layer_spec.h"
#include "files/listing.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/scope_exit.h"

namespace gq::logo {

namespace {

// Gives null when there is no user manager, so callers have a single pointer to test.
std::shared_ptr<files::User> FsActive() {
  auto users = files::USERS();
  return users ? users->ActiveUser() : nullptr;
}

// Drops each ".gqp" from the last part of the path, so "spiral.gqp" gives "spiral". The search
// restarts from the front after each erase, so one formed by joining the remaining pieces goes
// too.
std::string FsDeckName(const files::User& user) {
  std::string name = files::GetFilename(user.Gyrodeck);
  for (size_t at; (at = name.find(".gqp")) != std::string::npos;) name.erase(at, 4);
  return name;
}

// The host folder made (0700); a gyrodeck on a read-only provider forked under its own name.
Status FsReadyFolder(LogoDriver& d, files::User& user) {
  const std::string path = user.CurrentSpace().second;
  const std::string parent = files::GetPath(path), last = files::GetFilename(path);
  // A folder that does not exist yet is not forked; it goes on to ActivateSpace. After a fork the
  // user's current space is the copy, so a path taken before this call is out of date.
  if (files::ExistsViaProvider(parent, last) && files::ReadOnlyPathViaProvider(parent, last)) {
    return ForkWorkspace(d, FsDeckName(user));
  }
  return user.ActivateSpace();
}

// Every line ends in CRLF, the last one included; an empty body gives an empty string.
std::string FsSavedText(LogoDriver& d) {
  std::string content;
  for (const auto& line : GetWorkspaceBody(d, kSavedText)) {
    content += line;
    content += "\r\n";
  }
  return content;
}

// A hash of 0 means no window thread is known, and the answer is then false. Callers refuse to
// wait on that thread because it is the one that would have to serve the picture.
bool FsOnWindowThread() {
  const size_t window = settings::WindowThreadHash.load();
  return window != 0 && window == std::hash<std::thread::id>{}(std::this_thread::get_id());
}

// Waits in short steps until done() holds, the driver halts or the capture time runs out, on
// the driver's pacing clock.
template <class F>
bool FsWaitFor(LogoDriver& d, F done) {
  types::PacingClock& clock = *SleepAccumulatorOf(d).clock;
  const auto until = clock.Now() + kCaptureWait;
  // done() is tested before the halt and the deadline, so a result that has already arrived counts
  // even if either has come as well.
  while (!done()) {
    if (HaltImmediateOf(d).load() || clock.Now() >= until) return false;
    clock.SleepFor(std::chrono::milliseconds(5), {});
  }
  return true;
}

}  // namespace

Result<std::string> ScreenShot(LogoDriver& d) {
  if (!settings::WindowDrawing.load()) return Fail("no window to take a picture of");
  if (FsOnWindowThread()) return Fail("a picture cannot be waited for on the window thread");
  interfaces::LayerPtr ctrl;
  if (EntOf(d)) ctrl = EntOf(d)->GetHUDLayerByID("CTRL").first;
  const bool ctrlWas = ctrl && ctrl->GetActive();
  // exchange() sets the flag and returns its earlier value in one step, so overlays that were
  // already disabled stay disabled after the picture.
  const bool overlaysWere = settings::DisableOverlays.exchange(true);
  if (ctrl) ctrl->SetActive(false);
  utils::ScopeExit restore([&] {
    if (ctrl) ctrl->SetActive(ctrlWas);
    settings::DisableOverlays = overlaysWere;
  });
  // The window thread takes the picture when it sees this flag and lowers it when done. It has to
  // store the bytes before lowering the flag, since they are read as soon as the wait ends.
  settings::ScreenShotNeeded = true;
  if (!FsWaitFor(d, [] { return !settings::ScreenShotNeeded.load(); })) {
    // Withdraws the request, so the window does not take a picture nobody waits for once the layer
    // and overlays are back.
    settings::ScreenShotNeeded = false;
    return Fail("the window did not take the picture");
  }
  const auto bytes = settings::ScreenShotJPEGData.Get();
  return std::string(bytes.begin(), bytes.end());
}

Status FormalSaveSpace(LogoDriver& d) {
  auto user = FsActive();
  if (!user) return std::unexpected(ErrNoUser);
  // Refused before any folder is made or forked.
  if (user->Gyrodeck.starts_with("untitled_")) return std::unexpected(ErrNeedTitle);
  {
    // The autosave takes the same lock: an old-save number is never picked twice.
    std::lock_guard lock(*user->SaveMutex);
    // Has to come before the folder and name are worked out, as a fork changes both the path and
    // possibly the deck's name.
    if (auto st = FsReadyFolder(d, *user); !st) return st;
    const std::string folder = sanitizePath(user->CurrentSpace().second);
    std::string name = FsDeckName(*user) + ".lgo";
    if (name.starts_with('/')) name.erase(0, 1);
    // The current main text is copied aside before it is overwritten. If picking a name, reading
    // or copying fails, the function returns with the main text untouched. A first save has
    // nothing to keep and skips this.
    if (files::ExistsViaProvider(folder, name)) {
      const std::string olds = folder + "/oldsaves";
      (void)user->ActivateSpace("oldsaves");  // owner-only, as the gyrodeck's folder
      // The number is padded to five digits, as in "spiral_00001.lgo".
      auto oldName = fileWithPattern(olds, FsDeckName(*user) + "_%.5d.lgo");
      if (!oldName) return std::unexpected(oldName.error());
      (void)files::MkdirViaProvider(olds);
      auto old = files::ReadBytesViaProvider(folder, name);
      if (!old) return std::unexpected(old.error());
      if (auto st = files::CreateBytesViaProvider(olds, *oldName, old->Content); !st) return st;
    }
    if (auto st = files::WriteBytesViaProvider(folder, name, FsSavedText(d)); !st) return st;
  }
  // Runs after the lock is released, because the snapshot may wait on the window twice, up to
  // kCaptureWait each time, and an autosave would be held up meanwhile. The text is already
  // written, so a failure here is only logged.
  if (auto st = FormalSnapShot(d); !st) log::Println("snapshot: " + st.error().Message);
  return {};
}

Status FormalSnapShot(LogoDriver& d) {
  auto user = FsActive();
  if (!user) return std::unexpected(ErrNoUser);
  if (FsOnWindowThread()) return Fail("a snapshot cannot be waited for on the window thread");
  // Repeated here because a snapshot can also be taken without a formal save before it.
  if (auto st = FsReadyFolder(d, *user); !st) return st;
  const std::string folder = sanitizePath(user->CurrentSpace().second + "/snapshots");
  (void)user->ActivateSpace("snapshots");  // owner-only, as the gyrodeck's folder
  (void)files::MkdirViaProvider(folder);
  auto picture = ScreenShot(d);
  if (!picture) {
    // Without a picture the old one stays where it is.
    log::Println("snapshot skipped: " + picture.error().Message);
    return {};
  }
  // The earlier picture moves to a numbered name such as "snapshot_00001.png", so "snapshot.png"
  // is the latest one.
  if (files::ExistsViaProvider(folder, "snapshot.png")) {
    auto oldName = fileWithPattern(folder, "snapshot_%.5d.png");
    if (!oldName) return std::unexpected(oldName.error());
    if (auto old = files::ReadBytesViaProvider(folder, "snapshot.png")) {
      (void)files::CreateBytesViaProvider(folder, *oldName, old->Content);
    }
  }
  (void)files::WriteBytesViaProvider(folder, "snapshot.png", *picture);

  settings::TextureRequest request;
  // The path is the same for each snapshot of a gyrodeck while its bytes change, hence the purge
  // request for it.
  request.Source = sanitizePath(user->CurrentSpace().second + "/snapshots/snapshot.png");
  request.Purge = true;
  request.Resp = settings::NewReplyQueue<settings::TextureResponse>();
  // Keeps a handle on the reply queue, because the request itself is moved away when it is pushed.
  auto reply = request.Resp;
  utils::ScopeExit closed([&] { reply->Close(); });
  if (!settings::TextureRequests.TryPush(std::move(request))) {
    log::Println("snapshot: texture queue full");
    return {};
  }
  // Also stops waiting, without a log line, when the window ceases to draw. The picture is on disk
  // by now, so a missing reply is no error.
  if (!FsWaitFor(d, [&] { return reply->Size() > 0 || !settings::WindowDrawing.load(); })) {
    log::Println("snapshot: no reply from the window");
  }
  return {};
}

std::pair<std::string, bool> WorkspaceTitle(LogoDriver&) {
  auto user = FsActive();
  if (!user) return {"untitled", false};
  return {user->Gyrodeck, true};
}

Status SetTitle(LogoDriver& d, const std::string& n) {
  auto user = FsActive();
  if (!user) return std::unexpected(ErrNoUser);
  if (auto st = FsReadyFolder(d, *user); !st) return st;
  // Taken after FsReadyFolder, so the comparison below sees only what SetGQName changed. An
  // unchanged name returns early and leaves the work directory and history alone.
  const std::string before = user->Gyrodeck;
  if (auto st = user->SetGQName(n); !st) return st;
  if (user->Gyrodeck == before) return {};
  const std::string path = user->CurrentSpace().second;
  if (EntOf(d)) {
    EntOf(d)->SetWorkDir(path);
    (void)EntOf(d)->LoadHistory(path + "/interactive_history.txt");
  }
  return {};
}

Status SetDescription(LogoDriver& d, const std::string& n) {
  auto user = FsActive();
  if (!user) return std::unexpected(ErrNoUser);
  // Plain text is wrapped so that it parses as one list: "my game" becomes "[my game]", while text
  // already starting with a bracket is parsed as it is. The first parsed element is what gets
  // stored.
  const std::string text = n.starts_with('[') ? n : "[" + n + "]";
  auto parsed = ParseText(d, text);
  if (!parsed) return std::unexpected(parsed.error());
  // front() needs a non-empty content, so the tests must stay in this order.
  if (!*parsed || (*parsed)->Content.empty() || !(*parsed)->Content.front())
    return Fail("invalid description");
  user->SetDescription((*parsed)->Content.front());
  return {};
}

void ImageMapAdd(LogoDriver& d, int ch, const std::string& file) {
  types::InlineImageManager im;
  // Without an interpretable the manager keeps its default index and memory map. It is a local
  // object and goes away on return.
  if (interfaces::Interpretable* ent = EntOf(d)) {
    im.Index = static_cast<int>(ent->GetMemIndex());
    im.M = ent->GetMemoryMap();
  }
  im.Add(static_cast<char32_t>(ch), file);
}

void ImageMapClear(LogoDriver&) {}

}  // namespace gq::logo
