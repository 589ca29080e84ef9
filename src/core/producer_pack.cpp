#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commandtext/command_text.h"
#include "core/hardware/apple2helpers/layer_switches.h"
#include "core/interfaces/interpretable.h"
#include "core/producer.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/settings/text.h"
#include "core/vm.h"
#include "files/filetypes.h"
#include "files/kelcontainer.h"
#include "files/overlays.h"
#include "files/pathspace.h"
#include "files/presentation_state.h"
#include "files/provider.h"
#include "log/log.h"
#include "presentation/presentation.h"
#include "utils/strings.h"

namespace gq::core {
namespace {

using commandtext::BasicStringLiteral;
using commandtext::CheckEntryName;
using commandtext::FillLauncher;
using commandtext::LogoWordLiteral;

using interfaces::InterpretablePtr;

// How a pack's start file is launched, worked out before the slot is touched so that a name
// that cannot be launched safely stops nothing.
struct LaunchPlan {
  enum Kind { kNone, kBoot, kLaunch, kRun, kBinary } kind = kNone;
  std::string dialect;
  std::string command;
};

// The name without ".ext": its first size - ext - 1 characters.
std::string WithoutExt(const std::string& name, const std::string& ext) {
  if (ext.size() + 1 > name.size()) return name;
  return name.substr(0, name.size() - ext.size() - 1);
}

Result<LaunchPlan> PlanLaunch(const std::string& start) {
  const std::string ext = files::GetExt(start);
  const std::string lower = utils::Lower(ext);
  const auto& table = files::FileInfo();
  const auto row = table.find(lower);
  LaunchPlan plan;
  if (row == table.end()) return plan;
  const files::FileMeta& meta = row->second;
  const std::string base = WithoutExt(start, ext);

  if (meta.Bootable) {
    plan.kind = LaunchPlan::kBoot;
    return plan;
  }
  if (const auto launch = files::IsLaunchable(lower); launch.Ok) {
    auto command = FillLauncher(launch.Launcher, start);
    if (!command) return std::unexpected(command.error());
    plan.kind = LaunchPlan::kLaunch;
    plan.dialect = launch.Dialect;
    plan.command = std::move(*command);
    return plan;
  }
  if (const auto run = files::IsRunnable(lower); run.Ok) {
    // Logo's RUN runs a procedure; the file itself is loaded by name, extension included.
    auto command = run.Dialect == "logo" ? LogoWordLiteral(start) : FillLauncher("%f", base);
    if (!command) return std::unexpected(command.error());
    plan.kind = LaunchPlan::kRun;
    plan.dialect = run.Dialect;
    plan.command = (run.Dialect == "logo" ? "LOAD " : "RUN ") + *command;
    return plan;
  }
  if (meta.Binary) {
    auto literal = BasicStringLiteral("BRUN " + base);
    if (!literal) return std::unexpected(literal.error());
    plan.kind = LaunchPlan::kBinary;
    plan.dialect = "fp";
    plan.command = "PRINT CHR$(4);" + *literal;
    return plan;
  }
  return plan;
}

// A pack-relative source becomes "pack path/source"; an absolute one stays.
std::string PackRelative(const std::string& pack, const std::string& source) {
  if (source.empty() || source.front() == '/') return source;
  return files::TrimSlashes(pack) + "/" + source;
}

// True when an overlay at the pack's own path shows the archive the file holds now.
bool ShowsPack(const std::string& path, std::string_view bytes) {
  const auto over = files::hasOverlay(path);
  if (!over || !over->Rest.empty()) return false;
  const auto zip = std::dynamic_pointer_cast<files::ZipFileProvider>(over->Provider);
  return zip && zip->HoldsArchive(bytes);
}

InterpretablePtr Deepest(InterpretablePtr e) {
  while (e) {
    InterpretablePtr child = e->GetChild();
    if (!child) break;
    e = std::move(child);
  }
  return e;
}

}  // namespace

// ---- Pack boot ----

Status Producer::BootStrap(const std::string& path) {
  log::Verbosef("BOOTSTRAP for %s\n", path.c_str());

  auto record = files::ReadBytesViaProvider(files::GetPath(path), files::GetFilename(path));
  if (!record) return std::unexpected(record.error());
  // Bytes that do not read as a pack are refused here, before anything is written over them.
  auto opened = files::NewKelContainer(*record, path);
  if (!opened) return std::unexpected(opened.error());
  files::KelContainer& pack = **opened;
  // The getters read the pack's sections through the path space, which sees them only while an
  // overlay shows the pack's entries at its path; a pack not yet opened elsewhere is shown here,
  // and so is a pack whose file changed since its overlay was mounted.
  if (!ShowsPack(path, record->Content)) files::AddMapping(path, "", *opened);

  // Everything that can refuse the pack is checked before the slot is stopped.
  const std::string start = pack.GetStartup();
  log::Verbosef("Startup file is %s\n", start.c_str());
  if (start.empty()) return Fail("Invalid Cobblestow");
  if (Status usable = CheckEntryName(start); !usable) return usable;
  auto plan = PlanLaunch(start);
  if (!plan) return std::unexpected(plan.error());
  // Creates the slot's machine when the slot is empty; this is the machine stopped below.
  const InterpretablePtr ent = GetInterpreter(0);
  if (!ent) return Fail("slot 0 has no machine");

  settings::PureBootSmartVolume[0].Set("");
  std::vector<std::string> controls = pack.GetControlFiles();

  // The panel is hidden while the machine still has its layers: a stopped machine (one a boot
  // moments ago stopped, not yet rebuilt) has let go of them, and looking one up then fails.
  if (plan->kind == LaunchPlan::kLaunch || plan->kind == LaunchPlan::kRun) {
    if (const auto vm = GetVM(0); vm && !vm->IsDying()) apple2helpers::MonitorPanel(*ent, false);
  }
  Stop();
  StopPilotrigs();

  log::Verbosef("Starting %s\n", start.c_str());

  const std::string profile = pack.GetProfile("apple2e-en");
  settings::SpecName[0].Set(profile);
  settings::SpecFile[0].Set(profile + ".yaml");

  files::Backdrop backdrop = pack.GetBackdrop();
  backdrop.Source = PackRelative(path, backdrop.Source);
  files::MusicTrack music = pack.GetMusicTrack();
  music.Source = PackRelative(path, music.Source);

  const std::string folder = "/" + files::TrimSlashes(path) + "/";
  switch (plan->kind) {
    case LaunchPlan::kBoot: {
      ent->SetWorkDir(path);
      settings::PureBootVolume[0].Set(path + "/" + start);
      if (const std::string aux = pack.GetAux(); !aux.empty()) {
        settings::PureBootVolume2[0].Set(path + "/" + aux);
      }
      settings::SlotRestart = true;
      break;
    }
    case LaunchPlan::kLaunch: {
      (void)ent->Halt();
      ent->Halt6502(0);
      (void)ent->Bootstrap(plan->dialect, true);
      ent->SetWorkDir(path);
      log::Verbosef("Launching command: %s\n", plan->command.c_str());
      settings::RState restart;
      restart.Dialect = plan->dialect;
      restart.Command = plan->command;
      restart.WorkDir = path;
      restart.IsControl = false;
      settings::ResetState[0].Set(std::make_shared<const settings::RState>(std::move(restart)));
      settings::SlotRestart = true;
      log::Verbosef("Requesting controlled restart of slot %d\n", 0);
      break;
    }
    case LaunchPlan::kRun:
      apple2helpers::CommandResetOverride(*ent, plan->dialect, folder, plan->command);
      break;
    case LaunchPlan::kBinary:
      apple2helpers::CommandResetOverride(*ent, plan->dialect, folder, plan->command);
      break;
    case LaunchPlan::kNone:
      break;
  }

  files::PresentationPtr state = files::OpenPresentationState(path);
  {
    std::lock_guard lock(fields_mu_);
    if (state) {
      PStates[0] = std::move(state);
      LastPStateFile[0] = path;
    }
    pendingControlPrograms = std::move(controls);
    pendingControlPath = path;
  }

  if (!music.Source.empty()) {
    settings::MusicLeadin[0] = music.LeadIn;
    settings::MusicFadein[0] = music.FadeIn;
    settings::MusicTrack[0].Set(music.Source);
  }
  if (!backdrop.Source.empty()) {
    settings::BackdropFile[0].Set(backdrop.Source);
    settings::BackdropOpacity = backdrop.Opacity;
    settings::BackdropZoom = backdrop.Zoom;
    settings::BackdropZoomRatio = backdrop.ZRatio;
    settings::BackdropTrack = backdrop.CamTrack;
  }

  settings::IsPakBoot = true;
  settings::Pakfile[0].Set(path);
  return {};
}

// ---- Control programs ----

void Producer::StopPilotrigs() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    const auto vm = GetVM(slot);
    if (!vm) continue;
    const InterpretablePtr e = vm->GetInterpreter();
    if (e && e->IsPilotrig()) (void)vm->Stop();
  }
}

void Producer::PausePilotrigs() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    const auto vm = GetVM(slot);
    if (!vm) continue;
    const InterpretablePtr e = vm->GetInterpreter();
    if (!e || !e->IsPilotrig()) continue;
    log::Verbosef("Stop slot %d\n", static_cast<int>(slot));
    e->StopTheWorld();
  }
}

void Producer::ResumePilotrigs() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    const auto vm = GetVM(slot);
    if (!vm) continue;
    const InterpretablePtr e = vm->GetInterpreter();
    if (!e || !e->IsPilotrig()) continue;
    log::Verbosef("Resume slot %d\n", static_cast<int>(slot));
    e->ResumeTheWorld();
  }
}

void Producer::StartPilotrigs() {
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    const auto vm = GetVM(slot);
    if (!vm) continue;
    const InterpretablePtr e = vm->GetInterpreter();
    if (!e || !e->IsPilotrig()) continue;
    log::Verbosef(">>> Resuming control program in slot %d\n", static_cast<int>(slot));
    e->SetDisabled(false);
    e->ResumeTheWorld();
  }
}

void Producer::StartPendingControlPrograms() {
  // The pending programs are taken whole, so a pack boot on another thread meanwhile is kept
  // for the next call rather than cleared.
  std::vector<std::string> names;
  std::string path;
  {
    std::lock_guard lock(fields_mu_);
    if (pendingControlPrograms.empty()) return;
    names = std::exchange(pendingControlPrograms, {});
    path = std::exchange(pendingControlPath, {});
  }
  const std::string folder = "/" + files::TrimSlashes(path) + "/";
  for (std::size_t pos = 0; pos < names.size(); ++pos) {
    const std::string file = names[pos] + ".apl";
    if (!files::ExistsViaProvider(path, file)) continue;
    const auto slot = static_cast<int64_t>(pos) + 1;
    if (slot >= kNumSlots) break;
    auto command = BasicStringLiteral(file);
    if (!command) {
      log::Verbosef("control program %s not started: %s\n", names[pos].c_str(),
                    command.error().Message.c_str());
      continue;
    }
    Activate(slot);
    const InterpretablePtr e = Deepest(GetInterpreter(slot));
    if (!e) continue;
    apple2helpers::CommandResetOverride(*e, "fp", folder, "run " + *command);
    settings::ResetState[0].Update([](std::shared_ptr<const settings::RState>& r) {
      if (!r) return;
      auto raised = std::make_shared<settings::RState>(*r);
      raised->IsControl = true;
      r = std::move(raised);
    });
  }
}

std::pair<std::string, std::vector<std::string>> Producer::PendingControlPrograms() const {
  std::lock_guard lock(fields_mu_);
  return {pendingControlPath, pendingControlPrograms};
}

// ---- Presentation state ----

void Producer::SetPState(int64_t slot, interfaces::PresentablePtr state,
                         const std::string& source) {
  if (!ValidSlot(slot)) return;
  std::lock_guard lock(fields_mu_);
  PStates[static_cast<std::size_t>(slot)] = std::move(state);
  LastPStateFile[static_cast<std::size_t>(slot)] = source;
}

void Producer::SetPresentationSource(int64_t slot, const std::string& source) {
  if (!ValidSlot(slot)) return;
  std::lock_guard lock(fields_mu_);
  LastPStateFile[static_cast<std::size_t>(slot)] = source;
}

std::string Producer::GetPresentationSource(int64_t slot) {
  if (!ValidSlot(slot)) return "";
  std::lock_guard lock(fields_mu_);
  return LastPStateFile[static_cast<std::size_t>(slot)];
}

interfaces::PresentablePtr Producer::GetPState(int64_t slot) {
  if (!ValidSlot(slot)) return nullptr;
  std::lock_guard lock(fields_mu_);
  return PStates[static_cast<std::size_t>(slot)];
}

void Producer::ClearPState(int64_t slot) {
  if (!ValidSlot(slot)) return;
  std::lock_guard lock(fields_mu_);
  PStates[static_cast<std::size_t>(slot)] = nullptr;
}

}  // namespace gq::core
