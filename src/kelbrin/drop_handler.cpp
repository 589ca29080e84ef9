/*
 * Sends the first name of a drop to one destination, chosen by its lower-cased extension, and
 * ignores other kinds. Disk images keep their host path, while songs and Logo files travel under
 * their /fs path. The replaceable media change is guarded by a mutex and the mouse position is
 * atomic, so both can be set from a thread other than the handler's.
 */
#include "kelbrin/drop_handler.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "commandtext/command_text.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/producer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/filetypes.h"
#include "files/provider.h"
#include "kelbrin/machine_guard.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::kelbrin {

namespace {

std::atomic<double> mouseX{0}, mouseY{0};

std::mutex mediaMu;
// Built on first use, so it is ready even during static initialisation. Callers hold mediaMu while
// they use the reference.
DropMediaChange& MediaChange() {
  static DropMediaChange change;
  return change;
}

Status DefaultMediaChange(const std::string& host) {
  auto producer = ProducerMain();
  if (!producer) return Fail("no machine");
  return producer->VMMediaChange(0, 1, host);
}

// The search resumes behind the inserted text, so it ends even if to contains from. An empty from
// would match forever and must not be passed.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace

void SetDropMediaChange(DropMediaChange change) {
  std::lock_guard lock(mediaMu);
  MediaChange() = std::move(change);
}

void NoteDropMousePosition(double x, double y) {
  mouseX = x;
  mouseY = y;
}

std::string DropVirtualPath(const std::string& name) {
  // Backslashes stay: "C:\games\x.lgo" becomes "/fs\games\x.lgo", and OnDropFiles turns them for
  // Logo files.
  if (name.starts_with("C:")) return ReplaceAll(name, "C:", "/fs");
  return "/fs" + name;
}

void OnDropFiles(const std::vector<std::string>& names, bool) {
  std::string list = "[";
  for (size_t i = 0; i < names.size(); ++i) list += (i ? " " : "") + names[i];
  list += "]";
  std::printf("Dropped %s at %f,%f\n", list.c_str(), mouseX.load(), mouseY.load());
  std::fflush(stdout);
  if (names.empty()) return;

  const std::string path = DropVirtualPath(names.front());
  const std::string ext = utils::Lower(files::GetExt(path));
  const int slot = 0;  // the one machine slot is the selected one
  if (files::IsDiskImage(ext)) {
    DropMediaChange change;
    {
      std::lock_guard lock(mediaMu);
      // Copied under the lock and called after its release, so a slow mount blocks no setter and
      // the callback may itself call SetDropMediaChange.
      change = MediaChange();
    }
    auto done = change ? change(names.front()) : DefaultMediaChange(names.front());
    if (!done) log::Printf("drop: %s: %s\n", names.front().c_str(), done.error().Message.c_str());
    return;
  }
  if (ext == "sng") {
    // With the tracker off the song is ignored; the return below applies either way.
    if (settings::PatternDeckEnabled[slot].load()) {
      servicebus::InjectServiceBusMessage(slot, servicebus::TrackerLoadSong, path);
    }
    return;
  }
  if (ext != "lgo" && ext != "gqp") return;
  const std::string file = ReplaceAll(path, "\\", "/");
  log::Printf("filepath is: %s\n", file.c_str());
  servicebus::InjectServiceBusMessage(slot, servicebus::LogoLoadFile,
                                      servicebus::LoadLogoDetails{file, true});
  // A name no Logo word can hold is loaded but never run as a command line.
  if (auto word = commandtext::LogoWordLiteral(file)) {
    settings::StartupCommandOverride.Set("LOAD " + *word);
  } else {
    log::Printf("drop: %s cannot be a start-up command\n", file.c_str());
  }
}

}  // namespace gq::kelbrin
