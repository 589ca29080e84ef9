/*
 * Carries out a launch configuration by sending tasks to the slot one after another and returning
 * the first failure. ApplyLaunchConfig tries its sources in a fixed order: recorded frames, CPU
 * resume, media boot and run command each end the apply, while a run file goes on to the pack. A
 * pack's start file is turned into a second configuration, which a recursive call applies. The
 * completion steps hang on a scope guard, so attached control programs start and the video goes
 * off after a refused task too. Without a configuration a two-task chain is sent, whose replies
 * AwaitLaunch collects at once or later.
 */
#include "core/launch_config.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "commandtext/command_text.h"
#include "core/interfaces/interpretable.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/entity_state.h"
#include "core/vm.h"
#include "files/filetypes.h"
#include "files/kelcontainer.h"
#include "files/pathspace.h"
#include "files/presentation_state.h"
#include "files/provider.h"
#include "log/log.h"
#include "presentation/presentation.h"
#include "utils/scope_exit.h"
#include "utils/spin_watch.h"
#include "utils/strings.h"

namespace gq::core {
namespace {

using commandtext::BasicStringLiteral;
using commandtext::CheckEntryName;
using commandtext::FillLauncher;
using commandtext::LogoWordLiteral;

std::string ListText(const std::vector<std::string>& items) {
  return fmt::format("[{}]", fmt::join(items, " "));
}

// How long the launch chain's replies are watched for before the wait for them sleeps.
constexpr auto kWatchLaunch = std::chrono::milliseconds(1);

// Keeps only success or failure; the reply's value is dropped. Arguments travel as std::any, which
// stores the exact type given, so callers write std::string("TEXT") and int64_t{0}: a bare literal
// would arrive as a const char* or an int.
Status Send(VM& vm, const std::string& action, std::vector<std::any> args) {
  auto reply = vm.ExecuteRequest(action, args);
  if (!reply) return std::unexpected(reply.error());
  return {};
}

bool IsBootable(std::string_view ext) {
  const auto it = files::FileInfo().find(utils::Lower(ext));
  return it != files::FileInfo().end() && it->second.Bootable;
}

// Strips blanks only, not tabs. It serves to find out whether a command is blank; the command
// itself is sent untrimmed.
std::string TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Completion step 2: the attached presentation state, then the control programs, each in the
// slot after this one's; the first slot that cannot be made ends the loop unreported.
void StartAttached(VM& vm, const VMLauncherConfig& c) {
  // The result of applying the state is dropped, so a state that fails to apply does not keep the
  // control programs from starting.
  if (c.Pre) {
    if (auto e = vm.GetInterpreter()) {
      e->SetWorkDir(c.Pre->Filepath);
      (void)c.Pre->Apply("init", *e);
    }
  }
  Producer* producer = vm.GetProducer();
  if (!producer) return;
  const std::vector<std::string> controls = c.Controls;
  for (std::size_t k = 0; k < controls.size(); ++k) {
    VMLauncherConfig cc;
    cc.Dialect = "fp";
    cc.RunFile = controls[k];
    cc.VideoOff = true;
    // Slot 0 with two control programs asks for slots 1 and 2.
    const int64_t slot = vm.Index + 1 + static_cast<int64_t>(k);
    if (!producer->CreateVM(slot, &cc, nullptr)) break;
    if (auto d = producer->GetVM(slot)) vm.AddDependant(d);
  }
}

// Completion step 1.
void SwitchVideoOff(VM& vm, const VMLauncherConfig& c) {
  if (!c.VideoOff) return;
  // With a memory map the states are set for this slot's index; without one the settings' own
  // values are zeroed.
  if (vm.RAM) {
    vm.RAM->IntSetActiveState(vm.Index, 0);
    vm.RAM->IntSetLayerState(vm.Index, 0);
  } else {
    settings::ActiveState = 0;
    settings::LayerState = 0;
  }
}

// The command line that starts a program file in the dialect.
Result<std::string> RunFileLine(const std::string& dialect, const std::string& file) {
  // The match is exact: "logo" turns /p/game.lgo into LOAD "/p/game.lgo with no closing quote,
  // while "Logo" or "!logo" gets RUN "/p/game.lgo".
  if (dialect == "logo") {
    auto word = LogoWordLiteral(file);
    if (!word) return std::unexpected(word.error());
    return "LOAD " + *word;
  }
  auto text = BasicStringLiteral(file);
  if (!text) return std::unexpected(text.error());
  return "RUN " + *text;
}

}  // namespace

std::string Describe(const VMLauncherConfig* config) {
  if (!config) return "<nil>";
  const VMLauncherConfig& c = *config;
  // An empty list of frames shows as [0 frames], which keeps it apart from no list at all.
  const std::string frames =
      c.VideoFrames ? fmt::format("[{} frames]", c.VideoFrames->size()) : std::string("<nil>");
  return fmt::format(
      "{{WorkingDir:{} Disks:{} Pakfile:{} SmartPort:{} RunFile:{} RunCommand:{} Dialect:{} "
      "ResumeCPU:{} VideoFrames:{} VideoBackwards:{} Controls:{} VideoOff:{} Pre:{} Forceboot:{}}}",
      c.WorkingDir, ListText(c.Disks), c.Pakfile ? c.Pakfile->GetPath() : std::string("<nil>"),
      c.SmartPort, c.RunFile, c.RunCommand, c.Dialect, c.ResumeCPU, frames, c.VideoBackwards,
      ListText(c.Controls), c.VideoOff, c.Pre ? c.Pre->Filepath : std::string("<nil>"),
      c.Forceboot);
}

Status VM::AwaitLaunch() {
  // The slot answers within a millisecond, on a processor of its own: on a busy machine the wake
  // after a short sleep comes a time slice late.
  utils::WatchSpinningBeside([this] { return launchReplies_.Answered(); }, kWatchLaunch);
  const std::vector<TaskResponse> replies = launchReplies_.Await();
  // With no replies to collect, the call succeeds without the log line.
  if (replies.empty()) return {};
  for (const auto& reply : replies) {
    if (reply.Err) return std::unexpected(*reply.Err);
  }
  log::Println("bootstrapping logo");
  return {};
}

// The wait choice counts only when config is null; a caller that passes Later must call
// AwaitLaunch for the outcome. A given record is written to, and must live until the return
// because the completion steps read it by reference.
Status VM::ApplyLaunchConfig(VMLauncherConfig* config, ReplyWait wait) {
  log::Println("ApplyLaunchConfig: " + Describe(config));
  auto e = GetInterpreter();
  if (e) e->SetState(types::EntityState::STOPPED);

  if (!config) {
    // One chain: the slot takes both in turn without a round trip for each; the mode is not set
    // when the selection fails.
    launchReplies_ = performer_.SendChain(
        {{"vm.hud.select", {std::string("TEXT")}}, {"vm.hud.mode", {std::string("mode40")}}});
    if (wait == ReplyWait::Later) return {};
    return AwaitLaunch();
  }

  VMLauncherConfig& c = *config;
  // The completion steps run on every return from here on, but not while an abort unwinds.
  utils::ScopeReturn completion([this, &c] {
    // In a nested apply c is the derived record, so a pack's control programs are started before
    // the outer record's own.
    StartAttached(*this, c);
    SwitchVideoOff(*this, c);
  });

  // Whatever the caller put here is lost. When the setting is on, even an empty record takes the
  // media branch below.
  c.Forceboot = settings::ForcePureBoot[Index].load();

  // The list's presence decides, not its length: an empty one is still sent for playback.
  if (c.VideoFrames) return Send(*this, "vm.recording.play", {*c.VideoFrames, c.VideoBackwards});
  if (c.ResumeCPU) return Send(*this, "vm.cpu.resume", {});

  if (!c.Disks.empty() || !c.SmartPort.empty() || c.Forceboot) {
    for (std::size_t n = 0; n < c.Disks.size(); ++n) {
      // Empty names are skipped before the index is checked, and only drives 0 and 1 are filled:
      // {"", "", "c"} skips two entries and stops at "c" with nothing inserted.
      if (c.Disks[n].empty()) continue;
      if (n > 1) break;
      if (auto st = Send(*this, "vm.hardware.floppyinsert", {static_cast<int64_t>(n), c.Disks[n]});
          !st)
        return st;
    }
    if (!c.SmartPort.empty()) {
      if (auto st = Send(*this, "vm.hardware.smartportinsert", {int64_t{0}, c.SmartPort}); !st)
        return st;
    }
    const std::string model = settings::CPUModel[Index].Get();
    // Any model beginning with 65 matches, such as 65C02, but Z80 must match exactly: "z80" starts
    // no processor and the apply still succeeds.
    if (model.starts_with("65")) {
      if (auto st = Send(*this, "vm.hud.mode", {std::string("mode40.preserve")}); !st) return st;
      if (auto st = Send(*this, "vm.hardware.start6502", {}); !st) return st;
      if (settings::autoLiveRecording.load() && Index == 0 && e) {
        e->StopRecording();
        e->StartRecording("", false);
      }
    } else if (model == "Z80") {
      if (auto st = Send(*this, "vm.hardware.startz80", {}); !st) return st;
    }
    return {};
  }

  // Reached only when nothing above has returned. The volumes are emptied even if the run file's
  // name is refused further down.
  settings::PureBootVolume[Index].Set("");
  settings::PureBootVolume2[Index].Set("");
  settings::PureBootSmartVolume[Index].Set("");

  if (!c.RunCommand.empty()) {
    if (auto st = Send(*this, "vm.hud.select", {std::string("TEXT")}); !st) return st;
    if (auto st = Send(*this, "vm.hud.mode", {std::string("mode80")}); !st) return st;
    if (c.Dialect.starts_with("!")) {
      // A name made only of bangs gives npos, and substr would throw on it; the clamp to the size
      // yields an empty name instead. "!!logo" becomes "logo".
      const std::string dialect =
          c.Dialect.substr(std::min(c.Dialect.find_first_not_of('!'), c.Dialect.size()));
      if (auto st = Send(*this, "vm.interpreter.bootstrap", {dialect}); !st) return st;
    } else {
      if (auto st = Send(*this, "vm.interpreter.bootstrapsilent", {c.Dialect}); !st) return st;
    }
    if (auto st = Send(*this, "vm.files.setworkdir", {c.WorkingDir}); !st) return st;
    // A command of blanks still readies the screen, the interpreter and the work directory, but
    // sends no command.
    if (!TrimSpaces(c.RunCommand).empty()) {
      if (auto st = Send(*this, "vm.interpreter.command", {std::vector<std::string>{c.RunCommand}});
          !st)
        return st;
    }
    return {};
  }

  if (!c.RunFile.empty()) {
    // A name the interpreter could not read as one literal starts nothing.
    auto line = RunFileLine(c.Dialect, c.RunFile);
    // Checked before the first task, so a refused name leaves the screen and the interpreter's
    // dialect as they were.
    if (!line) return std::unexpected(line.error());
    if (auto st = Send(*this, "vm.hud.select", {std::string("TEXT")}); !st) return st;
    if (auto st = Send(*this, "vm.hud.mode", {std::string("mode80")}); !st) return st;
    // Here the dialect goes out whole, with any leading bang.
    if (auto st = Send(*this, "vm.interpreter.bootstrapsilent", {c.Dialect}); !st) return st;
    if (auto st = Send(*this, "vm.files.setworkdir", {c.WorkingDir}); !st) return st;
    if (auto st = Send(*this, "vm.hud.clearscreen", {}); !st) return st;
    if (auto st = Send(*this, "vm.interpreter.command", {std::vector<std::string>{*line}}); !st)
      return st;
  }

  if (!c.Pakfile) return {};
  files::KelContainer& pack = *c.Pakfile;
  const std::string P = pack.GetPath();
  // One leading slash and none at the end, so entry names can be joined on:
  // /local/packs/demo2.pak/ becomes /local/packs/demo2.pak.
  const std::string Q = "/" + files::TrimSlashes(P);

  auto state = files::OpenPresentationState(P);
  if (!state) return Fail("presentation state cannot be opened: " + P);
  if (e) {
    e->SetWorkDir(state->Filepath);
    (void)state->Apply("init", *e);
  }

  const std::string S = pack.GetStartup();
  if (S.empty()) return {};
  // The name is joined to the pack's path below, so one such as ../escape.lgo is refused before
  // the music starts.
  if (auto st = CheckEntryName(S); !st) return st;

  // Starts from defaults and takes nothing over from c, whose own controls and video setting are
  // left to the outer completion.
  VMLauncherConfig D;

  const files::MusicTrack music = pack.GetMusicTrack();
  if (!music.Source.empty()) {
    const std::string source =
        music.Source.starts_with("/") ? music.Source : Q + "/" + music.Source;
    if (auto st = Send(*this, "vm.music.play", {source, music.LeadIn, music.FadeIn}); !st)
      return st;
  }

  // Control names come from the pack too: one that is not a plain entry name is never started.
  for (const std::string& name : pack.GetControlFiles()) {
    if (!CheckEntryName(name + ".apl")) continue;
    if (files::ExistsViaProvider(P, name + ".apl")) D.Controls.push_back(Q + "/" + name + ".apl");
  }

  const std::string E = files::GetExt(S);
  // Returns before any nested apply, so the controls gathered above are not started.
  if (E == "frz") return {};

  if (IsBootable(E)) {
    auto record = files::ReadBytesViaProvider(Q, S);
    // A start file that cannot be read counts as size 0 in the choice between smart port and disk.
    const int64_t size = record ? record->ContentSize : 0;
    D.WorkingDir = P;
    if (files::Apple2IsHighCapacity(E, size)) {
      D.SmartPort = P + "/" + S;
    } else {
      D.Disks = {P + "/" + S};
    }
    return ApplyLaunchConfig(&D);
  }
  // The three tests run in order, so an extension that is both bootable and launchable is booted.
  if (const auto l = files::IsLaunchable(E); l.Ok) {
    auto command = FillLauncher(l.Launcher, S);
    if (!command) return std::unexpected(command.error());
    D.WorkingDir = P;
    D.RunCommand = *command;
    D.Dialect = l.Dialect;
    return ApplyLaunchConfig(&D);
  }
  if (const auto r = files::IsRunnable(E); r.Ok) {
    D.WorkingDir = P;
    D.RunFile = Q + "/" + S;
    D.Dialect = r.Dialect;
    return ApplyLaunchConfig(&D);
  }
  return {};
}

}  // namespace gq::core
