/*
 * Runs the verbs that act on the active user's current gyrodeck: saving, undo and redo, title,
 * description, creators, file import and delete, cover, snapshot and transcript. Execute fetches
 * the argument and the user once, then the branch for Mode does its work and returns; an unknown
 * Mode returns 0. Several branches quietly do nothing without a user. Import and cover activate
 * the space before asking for its folder and writing into it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/frontend/transcript.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/words/list_texts.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/workspace/formal_save.h"
#include "core/dialect/logo/workspace/undo.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/text.h"
#include "files/listing.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::logo {

namespace {

// Null both when there is no user manager and when no user is active, so callers have one pointer
// to test.
std::shared_ptr<files::User> VerbUser() {
  auto users = files::USERS();
  return users ? users->ActiveUser() : nullptr;
}

// A null token is not a list, so creators refuses an absent argument as well as a word.
bool VerbIsList(const types::TokenPtr& t) {
  return t && (t->List || t->Type == types::TokenType::LIST);
}

// Sends the workspace text as it stands at the call, so it has to run after undo or redo has made
// its change.
void VerbPublish(LogoDriver& d) {
  servicebus::SendServiceBusMessage(0, servicebus::LogoUpdateAll,
                                    servicebus::PayloadValue(GetWorkspaceBody(d)));
}

// A transcript file that does not exist yet: "transcript_<seconds>.txt", else with "_1", "_2"...
// before ".txt". The name is taken by creating the file, so two transcripts never share one.
Result<std::string> VerbNewTranscript(const std::string& folder) {
  // Whole seconds, so two transcripts begun within one second start from the same base name and
  // need the numbered forms.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const std::string base = folder + "/transcript_" + std::to_string(seconds);
  // The bare name is tried first, then "_1" up to "_9999", which bounds the search at 10000 names.
  for (int n = 0; n < 10000; ++n) {
    const std::string path = n == 0 ? base + ".txt" : base + "_" + std::to_string(n) + ".txt";
    // O_EXCL makes open fail when the file exists, so looking for a free name and taking it are
    // one step, with no gap for another process to take it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another try; an error such as a missing folder would come back
    // for the next number too.
    if (errno != EEXIST) return Fail("open " + path + ": " + std::strerror(errno));
  }
  return Fail("no free transcript name");
}

}  // namespace

Result<int64_t> StandardCommandWORKSPACES::Execute(LogoDriver& d, types::Turtle*,
                                                   const types::TokenList& in, const std::string&) {
  const types::TokenPtr value = in.Content.empty() ? nullptr : in.Content.front();
  const bool word = value && !VerbIsList(value);
  auto user = VerbUser();
  // Names the folder that is current on entry. The title branch looks the user up again after its
  // change, because this string does not follow a move.
  const std::string history =
      (user ? user->CurrentSpace().second : std::string()) + "/interactive_history.txt";

  if (Mode == "save") {
    if (auto st = FormalSaveSpace(d); !st) return std::unexpected(st.error());
    return 0;
  }
  if (Mode == "undo" || Mode == "redo") {
    if (auto st = Mode == "undo" ? Undo(d) : Redo(d); !st) return std::unexpected(st.error());
    VerbPublish(d);
    return 0;
  }
  if (Mode == "title") {
    if (!word) return Fail("EXPECT SPACE NAME");
    // Saved before SetTitle, so the history is in the old folder when the title moves it, and can
    // be loaded from the new one below.
    if (EntOf(d)) (void)EntOf(d)->SaveHistory(history);
    if (auto st = SetTitle(d, value->Content); !st) return std::unexpected(st.error());
    auto now = VerbUser();
    if (EntOf(d)) {
      (void)EntOf(d)->LoadHistory(now ? now->CurrentSpace().second + "/interactive_history.txt"
                                      : history);
    }
    return 0;
  }
  if (Mode == "description") {
    if (!value) return Fail("EXPECT TOKEN");
    if (user) user->SetDescription(value);
    return 0;
  }
  if (Mode == "creators") {
    if (!VerbIsList(value)) return Fail("EXPECT LIST");
    if (user) {
      auto users = files::USERS();
      // The manager's lock is held while the shared user record changes.
      users->Lock();
      user->Creators = value;
      users->Unlock();
    }
    // Set with or without a user. Nested lists are flattened in order: [ann [bob [cy]] dee] gives
    // ann, bob, cy, dee.
    settings::WASMProjectCreators.Set(StringsFromToken(value));
    return 0;
  }
  if (Mode == "import") {
    if (!word) return Fail("EXPECT FILE NAME");
    // Named from the root of the file system; the working folder does not apply.
    const std::string path =
        value->Content.starts_with('/') ? value->Content : "/" + value->Content;
    if (auto ok = CheckLogoPath(path, false); !ok) return std::unexpected(ok.error());
    // Read before the space is activated, so an unreadable source is reported, even without a
    // user, and leaves the space as it was.
    auto bytes = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
    if (!bytes) return std::unexpected(bytes.error());
    if (!user) return 0;
    if (auto st = user->ActivateSpace(); !st) return std::unexpected(st.error());
    // Only the last part of the path is kept: "pics/cat.png" lands as cat.png directly in the
    // current folder.
    if (auto st = files::WriteBytesViaProvider(user->CurrentSpace().second,
                                               files::GetFilename(path), bytes->Content);
        !st) {
      return std::unexpected(st.error());
    }
    return 0;
  }
  if (Mode == "delete") {
    if (!word) return Fail("EXPECT FILE NAME");
    if (!user) return 0;
    // The folder part of the argument is dropped, so "/far/away/cat.png" means cat.png in the
    // current folder.
    const std::string name = files::GetFilename(value->Content);
    // Only a file directly in the gyrodeck folder: never the folder itself or a way out of it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      return Fail("EXPECT FILE NAME");
    }
    const std::string folder = user->CurrentSpace().second;
    const std::string path = folder + "/" + name;
    files::Listing listing = files::ReadDirViaProvider(folder, "*");
    if (listing.Err) {
      for (const auto& f : listing.Folders) {
        // Names are compared in lower case, so a folder keep refuses both "keep" and "KEEP" before
        // the delete is reached.
        if (utils::Lower(f.NameExt()) == utils::Lower(name)) return Fail("EXPECT FILE NAME");
      }
    }
    if (auto st = files::DeleteViaProvider(path); !st) return std::unexpected(st.error());
    return 0;
  }
  if (Mode == "cover") {
    if (!user) return 0;
    auto picture = ScreenShot(d);
    if (!picture) {
      // A missing picture is logged and counts as success, so the program goes on; a failed write
      // further down is returned as an error.
      log::Println("cover skipped: " + picture.error().Message);
      return 0;
    }
    if (auto st = user->ActivateSpace(); !st) return std::unexpected(st.error());
    if (auto st = files::WriteBytesViaProvider(user->CurrentSpace().second, "cover.png", *picture);
        !st) {
      return std::unexpected(st.error());
    }
    return 0;
  }
  if (Mode == "snapshot") {
    // Only posts a request on the service bus, so the 0 returned says nothing about how the
    // snapshot turned out.
    if (user)
      servicebus::InjectServiceBusMessage(0, servicebus::SnapWorkspace,
                                          servicebus::PayloadValue(std::string()));
    return 0;
  }
  if (Mode == "transcript") {
    // Here a missing user is an error, unlike in cover and snapshot, which return 0.
    if (!user) return std::unexpected(ErrNoUser);
    auto folder = user->ActiveSpaceFolder();
    if (!folder) return 0;
    auto path = VerbNewTranscript(*folder);
    // Opened only when a new file was made; a failure to find a name or to open it is not passed
    // on, and the verb still returns 0.
    if (path) (void)tsOpen(*path);
    return 0;
  }
  if (Mode == "notranscript") {
    if (tsIsOpen()) tsClose();
    return 0;
  }
  return 0;
}

}  // namespace gq::logo
