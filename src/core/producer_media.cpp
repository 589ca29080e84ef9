// A host file given to a slot: disk images, programs and packs.

#include <memory>
#include <string>

#include "commandtext/command_text.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/producer.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "core/vm.h"
#include "files/filetypes.h"
#include "files/hostfs.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::core {

namespace {

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it matches everywhere and the loop would not end.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Slashes go from both ends however many there are, those inside stay, and a string of slashes
// alone becomes empty.
std::string TrimSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

Producer::MediaTypes Producer::DefaultMediaTypes() {
  MediaTypes m;
  // A disk image given to the slot goes into a drive, though none is bootable.
  m.IsBootable = [](const std::string& x) { return files::IsBootable(x) || files::IsDiskImage(x); };
  m.IsBinary = [](const std::string& x) { return files::IsBinary(x); };
  m.Launchable = [](const std::string& x) -> std::pair<std::string, std::string> {
    auto l = files::IsLaunchable(x);
    return l.Ok ? std::pair{l.Dialect, l.Launcher} : std::pair<std::string, std::string>{};
  };
  m.Runnable = [](const std::string& x) {
    auto r = files::IsRunnable(x);
    return r.Ok ? r.Dialect : std::string();
  };
  m.HighCapacity = [](const std::string& x, int64_t size) {
    return files::Apple2IsHighCapacity(x, size) || files::IsDiskHighCapacity(x, size);
  };
  return m;
}

// The types are tried in a fixed order, disk image, binary, launchable, runnable, pack, and the
// first match decides. Success does not mean that something was launched: an unknown extension, an
// unreadable binary or a name that fits no command also returns it.
Status Producer::VMMediaChange(int64_t slot, int64_t drive, const std::string& filename) {
  if (!ValidSlot(slot)) return Fail("no such slot");
  auto vm = GetVM(slot);
  auto ent = vm ? vm->GetInterpreter() : nullptr;
  const int64_t index = ent ? ent->GetMemIndex() : slot;
  const int s = static_cast<int>(index);
  const std::string X = utils::Lower(files::GetExt(filename));
  // The pack record is dropped before the type is known, so it is gone even when the call then
  // fails on the drive number.
  settings::Pakfile[index].Set("");

  // A pending launch for the slot; without an interpreter the same record is filed directly.
  auto fileLaunch = [&](const std::string& dialect, const std::string& dir,
                        const std::string& command) {
    if (ent) {
      apple2helpers::CommandResetOverride(*ent, dialect, dir, command);
      return;
    }
    settings::VMLauncherConfig launch;
    launch.WorkingDir = dir;
    launch.RunCommand = command;
    launch.Dialect = dialect;
    settings::VMLaunch[index].Set(std::make_shared<const settings::VMLauncherConfig>(launch));
    settings::PureBootVolume[index].Set("");
    settings::PureBootVolume2[index].Set("");
    settings::SlotRestart = true;
  };
  auto apple2 = [&] { return settings::SpecFile[index].Get().starts_with("apple2"); };

  if (Media.IsBootable(X)) {
    settings::CobblestowPath.Set("");
    const std::string name = "local:" + filename;
    // With the blue screen up, the image only becomes the splash disk: the file is not read, the
    // drive number is not checked and no drive record changes.
    if (settings::BlueScreen.load()) {
      settings::SplashDisk.Set(name);
      return {};
    }
    // The contents serve only to give the size. An unreadable file counts as 0 bytes, and its
    // error is returned only if it still ranks as high capacity; otherwise the floppy is recorded
    // by name all the same.
    auto data = files::ReadBytes(filename);
    const int64_t size = data ? static_cast<int64_t>(data->size()) : 0;
    if (Media.HighCapacity(X, size)) {
      if (!data) return std::unexpected(data.error());
      settings::PureBootSmartVolume[index].Set(name);
      if (!apple2()) {
        settings::SpecFile[index].Set("apple2e-en.yaml");
        settings::SlotRestart = true;
        return {};
      }
      (void)servicebus::SendServiceBusMessage(s, servicebus::SmartPortInsertFilename,
                                              servicebus::DiskTargetString{0, name});
      return {};
    }
    if (drive != 1 && drive != 2) return Fail("invalid drive");
    if (drive == 1) {
      settings::PureBootVolume[index].Set(name);
      settings::PureBootSmartVolume[index].Set("");
    } else {
      settings::PureBootVolume2[index].Set(name);
    }
    // Drives count from 1 here and from 0 on the service bus, so drive 2 is sent as 1. Another
    // profile gets no insert message, only the record, the profile switch and a restart request.
    if (!apple2()) {
      settings::SpecFile[index].Set("apple2e-en.yaml");
      settings::SlotRestart = true;
      return {};
    }
    (void)servicebus::SendServiceBusMessage(s, servicebus::DiskIIInsertFilename,
                                            servicebus::DiskTargetString{drive - 1, name});
    return {};
  }

  // Backslashes are turned first so that trimming sees them as slashes: C:\games\x.bas becomes
  // /fs/C:/games/x.bas.
  const std::string M = "/fs/" + TrimSlashes(ReplaceAll(filename, "\\", "/"));
  if (!apple2()) settings::SpecFile[index].Set("apple2e-en.yaml");

  if (Media.IsBinary(X)) {
    auto file = files::ReadBytesViaProvider(files::GetPath(M), files::GetFilename(M));
    if (!file) return {};
    const std::string F = "/" + TrimSlashes(files::GetPath(M)) + "/";
    // The name must be longer than the dot and extension, or the unsigned subtraction below would
    // wrap or leave an empty name. For game.bin it is 8 - 4, giving game.
    if (file->FileName.size() <= X.size() + 1) return {};
    const std::string N = file->FileName.substr(0, file->FileName.size() - (X.size() + 1));
    // The name goes inside the quoted DOS command; a name that would close it launches nothing.
    auto literal = commandtext::BasicStringLiteral("BRUN " + N);
    if (!literal) return {};
    // Character 4 is Control-D, which makes DOS take the printed text as a command: PRINT
    // CHR$(4);"BRUN game".
    fileLaunch("fp", F, "PRINT CHR$(4);" + *literal);
    return {};
  }
  if (auto [dialect, launcher] = Media.Launchable(X); !launcher.empty()) {
    auto command = commandtext::FillLauncher(launcher, M);
    if (!command) return {};
    fileLaunch(dialect, files::GetPath(M), *command);
    settings::SlotRestart = true;
    if (settings::Verbose.load()) log::Printf("Requesting controlled restart of slot %d\n", 0);
    return {};
  }
  if (const std::string dialect = Media.Runnable(X); !dialect.empty()) {
    // Starts as a failure so that a dialect with no command below, such as pascal, files nothing.
    Result<std::string> command = Fail("no command");
    if (dialect == "fp" || dialect == "int") {
      command = commandtext::BasicStringLiteral(M);
      if (command) command = "run " + *command;
    } else if (dialect == "logo") {
      command = commandtext::LogoWordLiteral(M);
      if (command) command = "load " + *command;
    }
    if (command) fileLaunch(dialect, files::GetPath(M), *command);
    return {};
  }
  if (X == "pak") {
    Select(0);
    // Set before the thread starts, so the path is in place when the reboot runs.
    settings::CobblestowPath.Set(M);
    SpawnReboot([this] {
      // An exception that left the thread function would end the process, so it is caught and
      // logged here.
      try {
        if (PackReboot) {
          PackReboot(0);
        } else {
          RebootVM(0);
        }
      } catch (...) {
        log::Printf("pack reboot failed\n");
      }
    });
  }
  return {};
}

}  // namespace gq::core
