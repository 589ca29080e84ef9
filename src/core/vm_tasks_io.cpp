// The audio, music, input and hardware actions.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/memory/memory_map.h"
#include "core/settings/enums.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/vm_tasks_table.h"
#include "files/provider.h"

namespace gq::core {
namespace {

using tasks::Arg;
using tasks::NoInterpreter;
using tasks::Reject;
using tasks::Reply;

// ---- Audio and music ----

TaskResponse SetSpeakerVolume(VM& vm, const Task& task) {
  auto args = tasks::Read<double>(task, "expect 1 arguments", {"expect float64 value param 1"});
  if (!args) return args.error();
  const auto [volume] = *args;
  // The volume is kept per slot and stored as given, without clamping; the reply repeats the
  // argument and is not a read of the setting.
  settings::SpeakerVolume[vm.Index].store(*volume);
  return Reply(*volume);
}

TaskResponse MusicStop(VM& vm, const Task&) {
  auto e = vm.GetInterpreter();
  if (!e) return NoInterpreter();
  // Acts on the interpreter only. The thread that was playing stays in the slot's list until the
  // next StartMusicPlayer call finds its flag set.
  e->StopMusic();
  return Reply(std::string("ok"));
}

TaskResponse MusicPlay(VM& vm, const Task& task) {
  auto args = tasks::Read<std::string, int64_t, int64_t>(
      task, "expect 3 arguments",
      {"expect string param 1", "expect int param 2", "expect int param 3"});
  if (!args) return args.error();
  const auto [file, leadin, fadein] = *args;
  auto e = vm.GetInterpreter();
  if (!e) return NoInterpreter();
  // The suffix decides the route, and case counts: "tune.rst" is set as a path in the memory map,
  // while "tune.RST" goes to a player thread. The lead-in and fade-in are checked for both but
  // used only by the player.
  if (file->ends_with(".rst")) {
    // Without a memory map nothing is set, and the reply is still the file name.
    if (auto ram = e->GetMemoryMap()) {
      // The last argument is the one SetSonnetidePath below takes from its task as loop; here it
      // is always true.
      ram->IntSetSonnetidePath(static_cast<int>(e->GetMemIndex()), *file, true);
    }
    return Reply(*file);
  }
  TaskActions::StartMusicPlayer(
      vm, e,
      [path = files::GetPath(*file), name = files::GetFilename(*file), leadIn = *leadin,
       fadeIn = *fadein](interfaces::Interpretable& player) {
        (void)player.PlayMusic(path, name, leadIn, fadeIn);
      });
  // Sent as soon as the thread has been started, so a file that cannot be played is not reported
  // to the sender.
  return Reply(*file);
}

TaskResponse SetSonnetidePath(VM& vm, const Task& task) {
  auto args = tasks::Read<std::string, bool>(task, "expect 2 arguments",
                                             {"expect string param 1", "expect bool param 2"});
  if (!args) return args.error();
  const auto [path, loop] = *args;
  // Writes straight to the slot's memory map, so unlike MusicPlay it needs no interpreter and does
  // not look at the suffix.
  vm.RAM->IntSetSonnetidePath(vm.Index, *path, *loop);
  return Reply(*path);
}

// ---- Input ----

// Paddle and value of the two paddle actions; only paddles 0 to 4 exist.
struct PaddleArgs {
  int64_t Paddle = 0;
  int64_t Value = 0;
};

// An empty result means the arguments passed; otherwise it holds the reply to send. out is written
// only on success, so callers must return on a rejection before they use it.
std::optional<TaskResponse> CheckPaddle(const Task& task, PaddleArgs& out) {
  auto args = tasks::Read<int64_t, int64_t>(
      task, "expect 2 int arguments", {"expect int value param 1", "expect int value param 2"});
  if (!args) return args.error();
  const auto [paddle, value] = *args;
  // The index is checked here because the setting functions use it to pick an entry: 4 is the last
  // paddle accepted, and both -1 and 5 are refused.
  if (*paddle < 0 || *paddle >= settings::MaxPaddles) return Reject("expect paddle 0 to 4 param 1");
  out = {*paddle, *value};
  return std::nullopt;
}

TaskResponse SetPaddleValue(VM&, const Task& task) {
  PaddleArgs a;
  if (auto rejected = CheckPaddle(task, a)) return *rejected;
  // The call takes no slot index, so the paddle value is shared by all slots. The signed value is
  // converted modulo 2^64, and the reply is read back after the write.
  settings::IntSetPaddleValue(a.Paddle, static_cast<uint64_t>(a.Value));
  return Reply(settings::IntGetPaddleValue(a.Paddle));
}

TaskResponse SetPaddleButton(VM& vm, const Task& task) {
  PaddleArgs a;
  if (auto rejected = CheckPaddle(task, a)) return *rejected;
  // Buttons are kept per slot, unlike the values above. Any value other than zero counts as
  // pressed, so 1 and -1 do the same.
  settings::IntSetPaddleButton(vm.Index, a.Paddle, a.Value != 0);
  // Answers with an unsigned 1 or 0 and not a bool, so a caller that unpacks the reply must ask
  // for uint64_t.
  return Reply(uint64_t{settings::IntGetPaddleButton(vm.Index, a.Paddle) ? 1u : 0u});
}

// The axis is fixed by the action name, 0 or 1, so only the mapped value comes from the task and
// no axis check is needed.
template <int Axis>
TaskResponse SetJoystickAxis(VM& vm, const Task& task) {
  auto args = tasks::Read<int64_t>(task, "expect 1 arguments", {"expect int param 1"});
  if (!args) return args.error();
  const auto [value] = *args;
  vm.RAM->SetPaddleMap(vm.Index, Axis, *value);
  // Read back from the map after the write, so the reply shows the entry that is now in force for
  // the slot.
  return Reply(vm.RAM->GetPaddleMap(vm.Index, Axis));
}

TaskResponse SetMouseMode(VM&, const Task& task) {
  auto args =
      tasks::Read<settings::MouseMode>(task, "expect 1 arguments", {"expect mouse mode param 1"});
  if (!args) return args.error();
  const auto [mode] = *args;
  // Takes no slot index: the mouse mode changes for all slots, whichever one received the task.
  settings::SetMouseMode(*mode);
  return Reply(std::string("ok"));
}

TaskResponse SetUpperCaseOnly(VM&, const Task&) { return Reply(false); }

// ---- Hardware ----

// A boolean switch: set runs once the argument has passed its checks; the reply is what read
// gives afterwards (the stored entry, or the value itself).
template <class Set, class Read>
TaskResponse Switch(const Task& task, Set set, Read read) {
  // With no argument the answer is the count error, and with one of the wrong kind it is the kind
  // error; in both cases neither set nor read runs.
  auto args = tasks::Read<bool>(task, "expect 1 arguments", {"expect bool param 1"});
  if (!args) return args.error();
  const auto [on] = *args;
  set(*on);
  // read runs after set. A handler that loads its entry here can report a value written by another
  // thread in between, while one that uses Given always repeats the argument.
  return Reply(read(*on));
}

// The read step of the switches that answer with the value they were given.
bool Given(bool on) { return on; }

TaskResponse SetDisableMetaMode(VM& vm, const Task& task) {
  // Binding the reference only picks the slot's entry; nothing is written until Switch has checked
  // the argument.
  auto& entry = settings::DisableMetaMode[vm.Index];
  return Switch(
      task, [&](bool on) { entry.store(on); }, [&](bool) { return entry.load(); });
}

TaskResponse SetDisableWarp(VM& vm, const Task& task) {
  // The sense is negative: true turns the disk warp off for this slot.
  auto& entry = settings::NoDiskWarp[vm.Index];
  return Switch(
      task, [&](bool on) { entry.store(on); }, [&](bool) { return entry.load(); });
}

TaskResponse SetSerialServer(VM& vm, const Task& task) {
  auto& entry = settings::UseSerialServer[vm.Index];
  return Switch(
      task, [&](bool on) { entry.store(on); }, [&](bool) { return entry.load(); });
}

TaskResponse SetPreserveDSK(VM&, const Task& task) {
  // One flag for all slots, so the slot parameter is not used.
  return Switch(
      task, [](bool on) { settings::PreserveDSK.store(on); }, Given);
}

TaskResponse SetLiveRecording(VM&, const Task& task) {
  // The setter already takes the bool, so it is passed as it is, without a lambda around it.
  return Switch(task, settings::SetAutoLiveRecording, Given);
}

TaskResponse SetDisableFractionalRewind(VM&, const Task& task) {
  return Switch(
      task, [](bool on) { settings::DisableFractionalRewindSpeeds.store(on); }, Given);
}

TaskResponse SetPDFTimeoutSec(VM&, const Task& task) {
  auto args = tasks::Read<int64_t>(task, "expect 1 arguments", {"expect int param 1"});
  if (!args) return args.error();
  const auto [seconds] = *args;
  // Shared by all slots and stored without a range check, so zero and negative numbers are kept as
  // sent.
  settings::PrintToPDFTimeoutSec.store(*seconds);
  return Reply(*seconds);
}

// The slot has two Disk II drives and one smart-port drive; a drive it lacks is refused here
// rather than handed to a subscriber that would index past its drive table.
template <servicebus::ServiceBusRequestType Kind, int64_t Drives>
TaskResponse DiskInsert(VM& vm, const Task& task) {
  // The count and both kinds are checked before the drive number, so a bad path is reported ahead
  // of a drive that is out of range.
  auto args = tasks::Read<int64_t, std::string>(task, "expect 2 arguments",
                                                {"expect int param 1", "expect string param 2"});
  if (!args) return args.error();
  const auto [drive, path] = *args;
  // With Drives at 2, drives 0 and 1 pass, and drive 2 is answered with "expect drive 0 to 1 param
  // 1". With Drives at 1 only drive 0 passes, and the message has its own wording instead of a
  // range from 0 to 0.
  if (*drive < 0 || *drive >= Drives) {
    return Reject(Drives == 1 ? "expect drive 0 param 1"
                              : fmt::format("expect drive 0 to {} param 1", Drives - 1));
  }
  (void)servicebus::SendServiceBusMessage(vm.Index, Kind,
                                          servicebus::DiskTargetString{*drive, *path});
  // The result of the bus message is dropped, so the path in the reply means the request was sent,
  // not that a disk is in the drive.
  return Reply(*path);
}

TaskResponse Ok(VM&, const Task&) { return Reply(std::string("ok")); }
// The zero is spelled as int64_t because the reply is type-erased: a plain 0 would be stored as
// int, and a cast to int64_t would then fail.
TaskResponse SetCPUWarp(VM&, const Task&) { return Reply(int64_t{0}); }

}  // namespace

// The disk entries fix both the message kind and the number of drives, so the two must be changed
// together: 2 for the Disk II and 1 for the smart port.
void TaskActions::AddIOActions(Table& table) {
  table.insert({
      {"vm.audio.setspeakervolume", SetSpeakerVolume},
      {"vm.music.stop", MusicStop},
      {"vm.music.play", MusicPlay},
      {"vm.music.setsonnetidepath", SetSonnetidePath},
      {"vm.input.setpaddlevalue", SetPaddleValue},
      {"vm.input.setpaddlebutton", SetPaddleButton},
      {"vm.input.setjoystickaxis0", SetJoystickAxis<0>},
      {"vm.input.setjoystickaxis1", SetJoystickAxis<1>},
      {"vm.input.setmousemode", SetMouseMode},
      {"vm.input.setuppercaseonly", SetUpperCaseOnly},
      {"vm.input.setdisablemetamode", SetDisableMetaMode},
      {"vm.hardware.floppyinsert", DiskInsert<servicebus::DiskIIInsertFilename, 2>},
      {"vm.hardware.smartportinsert", DiskInsert<servicebus::SmartPortInsertFilename, 1>},
      {"vm.hardware.start6502", Ok},
      {"vm.hardware.startz80", Ok},
      {"vm.hardware.setcpuwarp", SetCPUWarp},
      {"vm.hardware.setdisablewarp", SetDisableWarp},
      {"vm.hardware.setpreservedsk", SetPreserveDSK},
      {"vm.hardware.setliverecording", SetLiveRecording},
      {"vm.hardware.setdisablefractionalrewind", SetDisableFractionalRewind},
      {"vm.hardware.setpdftimeoutsec", SetPDFTimeoutSec},
      {"vm.hardware.setserialserver", SetSerialServer},
  });
}

}  // namespace gq::core
