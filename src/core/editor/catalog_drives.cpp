// The catalogue's operations on the machine around it: drives, restarts and packs.

#include <fmt/format.h>

#include <cstdio>
#include <thread>

#include "api/client.h"
#include "core/editor/catalog.h"
#include "core/editor/catalog_internal.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/producable.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/settings/text.h"
#include "files/filetypes.h"
#include "files/kelcontainer.h"
#include "files/pathspace.h"
#include "files/presentation_state.h"
#include "presentation/presentation.h"

namespace gq::editor {

namespace {

using namespace catalog_detail;

namespace sb = servicebus;

}  // namespace

// The bus is asked first, and the boot settings and SmartPortDrive change only once it reports
// success, so a refused mount leaves them as they were.
void FileCatalog::Disk1(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  // Held by value, so the record does not depend on recs staying unchanged while pop-ups are
  // shown.
  const files::FileDef rec = SelectedRec(e);
  if (IsFolder(rec) || !files::IsDiskImage(rec.Extension)) {
    InfoPopup(e, "Mount", "\r\nNot a disk image");
    return;
  }
  const std::string image = EntryFilePath(rec);
  // Size counts as well as extension here; the result picks the bus message and, further down,
  // which boot settings are written.
  const bool smart = files::IsDiskHighCapacity(rec.Extension, rec.Size);
  const auto answer =
      sb::SendServiceBusMessage(0, smart ? sb::SmartPortInsertFilename : sb::DiskIIInsertFilename,
                                sb::DiskTargetString{SelectedDrive, image});
  std::string where;
  // Only the first non-null response counts. If it carries no string, where stays empty, just as
  // when nothing responds.
  for (const auto& r : answer.Responses) {
    if (!r) continue;
    if (const auto* text = r->Payload.Get<std::string>()) where = *text;
    break;
  }
  // Success is recognised by a reply that begins with a slash, such as /disk1/. Other text is
  // shown as the error itself, and an empty reply becomes "No drive answered".
  if (!where.starts_with("/")) {
    InfoPopup(e, "Mount failed",
              "\r\n" + (where.empty() ? std::string("No drive answered") : where));
    return;
  }
  // The drive now holds this image alone.
  auto& floppy = SelectedDrive == 0 ? settings::PureBootVolume[0] : settings::PureBootVolume2[0];
  // There is a single SmartPort setting for both drives, so SmartPortDrive remembers which one it
  // belongs to. Mounting such an image with drive 1 selected empties PureBootVolume2[0], fills
  // PureBootSmartVolume[0] and sets SmartPortDrive to 1.
  if (smart) {
    floppy.Set("");
    settings::PureBootSmartVolume[0].Set(image);
    SmartPortDrive = SelectedDrive;
  } else {
    floppy.Set(image);
    // A floppy displaces the SmartPort volume only from its own drive: with SmartPortDrive at 1,
    // mounting a floppy in drive 0 leaves the SmartPort setting alone.
    if (SmartPortDrive == SelectedDrive) {
      settings::PureBootSmartVolume[0].Set("");
      SmartPortDrive = -1;
    }
  }
  GetVolumes(e);
}

// The eject's answer is discarded, so the settings are cleared whatever the bus reports. The
// SmartPort entry goes too, but only if it was mounted through the selected drive.
void FileCatalog::EjectDisk1(control::CoreEdit& e) {
  (void)sb::SendServiceBusMessage(0, sb::DiskIIEject, SelectedDrive);
  (SelectedDrive == 0 ? settings::PureBootVolume[0] : settings::PureBootVolume2[0]).Set("");
  if (SmartPortDrive == SelectedDrive) {
    settings::PureBootSmartVolume[0].Set("");
    SmartPortDrive = -1;
  }
  GetVolumes(e);
}

// Reads the boot settings rather than asking the drives, so callers must update those settings
// before calling it. An empty setting shows as a blank after its label.
void FileCatalog::GetVolumes(control::CoreEdit& e) {
  InfoPopup(e, "Disk Status",
            fmt::format("\r\n\r\nDrive A: {}\r\nDrive B: {}\r\nSmartPort: {}\r\n",
                        settings::PureBootVolume[0].Get(), settings::PureBootVolume2[0].Get(),
                        settings::PureBootSmartVolume[0].Get()));
}

void FileCatalog::ToggleDrive(control::CoreEdit& e) {
  // Keeps the value at 0 or 1, which the other methods rely on when they choose between
  // PureBootVolume and PureBootVolume2.
  SelectedDrive = SelectedDrive == 0 ? 1 : 0;
  InfoPopup(e, fmt::format("Drive {} Selected", SelectedDrive), "");
}

void FileCatalog::ToggleWP1(control::CoreEdit& e) {
  (void)sb::SendServiceBusMessage(0, sb::DiskIIToggleWriteProtect, SelectedDrive);
  // The toggle's own answer is ignored, so the state is queried afterwards. Without a boolean in
  // the first non-null response the pop-up says "unknown".
  const auto answer = sb::SendServiceBusMessage(0, sb::DiskIIQueryWriteProtect, SelectedDrive);
  std::string state = "unknown";
  for (const auto& r : answer.Responses) {
    if (!r) continue;
    if (const bool* on = r->Payload.Get<bool>()) state = *on ? "Enabled" : "Disabled";
    break;
  }
  InfoPopup(e, fmt::format("Drive {} WriteProtect is {}", SelectedDrive, state), "");
}

void FileCatalog::EjectSP(control::CoreEdit&) {
  settings::PureBootSmartVolume[0].Set("");
  (void)sb::SendServiceBusMessage(0, sb::SmartPortEject, SelectedDrive);
  if (SmartPortDrive == SelectedDrive) SmartPortDrive = -1;
}

void FileCatalog::Swap(control::CoreEdit& e) {
  (void)sb::SendServiceBusMessage(static_cast<int>(Int->GetMemIndex()), sb::DiskIIExchangeDisks,
                                  std::string("Disk swap"));
  GetVolumes(e);
}

void FileCatalog::Reboot(control::CoreEdit& e) {
  const std::string work = TrimSlashes(Int->GetWorkDir());
  VerboseLog(fmt::format("working dir is {}\n", work));
  const std::string folder = FolderText();
  // A pack is restarted if either the work directory or the listed folder is one; otherwise the
  // slot restarts plainly and the editor is told to stop.
  if (!work.ends_with(".pak") && !folder.ends_with(".pak")) {
    apple2helpers::MonitorPanel(*Int, false);
    settings::SlotRestart = true;
    e.Running = false;
    return;
  }
  // The listed folder wins when both names end in .pak.
  const std::string pack = folder.ends_with(".pak") ? folder : work;
  settings::PureBootVolume[0].Set("");
  VerboseLog("Have got a pakfile\n");
  settings::IsPakBoot = true;
  settings::Pakfile[0].Set("/" + pack);
  settings::SlotRestart = true;
  settings::MetaKey = 0x20E0A0;
  if (auto producer = Int->GetProducer()) producer->Select(0);
}

void FileCatalog::RebootKelmode(control::CoreEdit& e) {
  settings::MetaKey = 0x20E0A0;
  Wait(KelmodePause);
  e.Running = false;
  // ForceExit belongs to the concrete editor, not the control interface, hence the cast; another
  // implementation only gets Running cleared.
  if (auto* ce = dynamic_cast<CoreEdit*>(&e)) ce->ForceExit = true;
  settings::CleanBootRequested = true;
  settings::BlueScreen = true;
}

void FileCatalog::CreateKelafile(control::CoreEdit& e) {
  if (!HasSelected(e)) return;
  const files::FileDef rec = SelectedRec(e);
  // Folders and files that are already archives are passed over without a pop-up.
  if (rec.Kind == files::FileType::DIRECTORY || rec.Extension == "zip" || rec.Extension == "pak") {
    return;
  }
  const std::string packName = rec.Name + ".pak";
  auto conn = api::CONN();
  // For an entry named demo this gives /demo.pak when signed in and /local/demo.pak otherwise,
  // including when there is no connection object.
  const std::string packPath = (conn && conn->IsAuthenticated() ? "/" : "/local/") + packName;
  auto file = files::ReadBytesViaProvider(FolderText(), rec.NameExt());
  if (!file) {
    InfoPopup(e, "Failed to create COBBLESTOW (read)\n\n", "Error: " + file.error().Message);
    return;
  }
  auto pack = files::NewKelContainerFromFile({*file}, packPath, "apple2e-en");
  if (!pack) {
    InfoPopup(e, "Failed to create COBBLESTOW\n\n", "Error: " + pack.error().Message);
  } else {
    // The presentation state is optional: if it cannot be made, the pack is still reported as
    // created.
    if (auto state = files::NewPresentationStateDefault(Int, packPath)) {
      (void)files::SavePresentationState(*state, **pack);
      if (auto producer = Int->GetProducer()) {
        producer->SetPresentationSource(Int->GetMemIndex(), packPath);
      }
    }
    InfoPopup(e, "Created COBBLESTOW\r\n\r\n", "\r\n\r\n" + packPath);
  }
  EndCycle(e);
}

// Success with an empty string means that no volume could be read and no pack was made, so callers
// must check for it separately from an error.
Result<std::string> CreateKelafileFromState(Interpretable& slot, const std::string& target) {
  if (!settings::PBState[0].load() && !settings::ForcePureBoot[0].load()) {
    return Fail("Only pureboot right now ;)");
  }
  const std::string volume = settings::PureBootVolume[0].Get();
  const std::string base = files::GetFilename(volume);
  const std::string ext = files::GetExt(base).empty() ? "" : "." + files::GetExt(base);
  // A name without an extension still gives a pack and a section of its own.
  const std::string packName = ext.empty() ? base + ".pak" : ReplaceAll(base, ext, ".pak");
  const std::string section = ext.empty() ? base + ".cfg" : ReplaceAll(base, ext, ".cfg");
  const std::string folder = TrimSlashes(target);
  // With volume /x/game.dsk and target /my/, packPath is /my/game.pak and source is
  // /my/game.pak/game.cfg. An empty target puts the pack at the root.
  const std::string packPath = folder.empty() ? "/" + packName : "/" + folder + "/" + packName;
  const std::string source = packPath + "/" + section;

  std::vector<filerecord::FileRecord> records;
  auto readVolume = [&](std::string path) {
    // Rewrites a host path into the path space the provider reads: local:/a/b.dsk becomes
    // /fs/a/b.dsk.
    if (path.starts_with("local:")) path = ReplaceAll(path, "local:", "/fs");
    // An unreadable volume is skipped silently, so the pack may hold just one of the two.
    if (auto file = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path))) {
      records.push_back(std::move(*file));
    }
  };
  readVolume(volume);
  if (const std::string second = settings::PureBootVolume2[0].Get(); !second.empty()) {
    readVolume(second);
  }
  if (records.empty()) return std::string();

  const std::string profile = ReplaceAll(settings::SpecFile[0].Get(), ".yaml", "");
  auto pack = files::NewKelContainerFromFile(records, packPath, profile);
  if (!pack) return std::unexpected(pack.error());
  if (auto state = presentation::NewPresentationState(slot, packPath)) {
    (void)files::SavePresentationState(*state, **pack);
    if (auto producer = slot.GetProducer()) producer->SetPresentationSource(0, source);
  }
  return packPath;
}

}  // namespace gq::editor
