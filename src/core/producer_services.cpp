/*
 * Runs the producer's periodic work: a music pass that hands a waiting track to the machine, and a
 * reboot pass that turns request flags into reboots. Services loops on its own thread, calling
 * PollsDue and then sleeping until the next due time or a stop. Requests arrive through shared
 * settings, which the passes clear as they serve them.
 */
#include <algorithm>
#include <any>
#include <chrono>
#include <string>
#include <vector>

#include "core/producer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/task.h"
#include "core/vm.h"
#include "log/log.h"

namespace gq::core {

namespace {

bool NotRunning(const Result<std::any>& reply) {
  return !reply && reply.error().Message == kSlotNotRunning;
}

}  // namespace

void Producer::StartServices() {
  services_ = std::jthread([this](std::stop_token stop) { Services(stop); });
}

void Producer::PollsDue(PollTimes& due, const std::stop_token& stop) {
  using Clock = std::chrono::steady_clock;
  if (Clock::now() >= due.music) {
    MusicPass();
    // Counted from the end of the pass, so a slow pass delays the next one instead of causing a
    // burst of overdue ones.
    due.music = Clock::now() + MusicPeriod;
  }
  // The music pass may have waited on the machine, so a stop is looked for before any reboot is
  // started.
  if (stop.stop_requested()) return;
  if (Clock::now() >= due.reboot) {
    RebootPass();
    due.reboot = Clock::now() + RebootPeriod;
  }
}

void Producer::Services(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  PollTimes due = FirstPolls();
  while (!stop.stop_requested()) {
    PollsDue(due, stop);
    if (stop.stop_requested()) return;
    const auto left = due.Next() - Clock::now();
    if (left > Clock::duration::zero() && !SleepFor(stop, left)) return;
  }
}

void Producer::RebootPass() {
  if (settings::CleanBootRequested.exchange(false)) {
    settings::CobblestowPath.Set("");
    for (int64_t slot = 0; slot < kNumSlots; ++slot) {
      settings::FirstBoot[slot] = true;
      settings::PureBootVolume[slot].Set("");
      settings::PureBootVolume2[slot].Set("");
      settings::PureBootSmartVolume[slot].Set("");
      if (GetVM(slot)) SpawnReboot([this, slot] { RebootVM(slot); });
    }
    // A restart raised meanwhile waits for the next pass.
    return;
  }
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    // Reading and lowering the flag in one step makes each request start one reboot, and a request
    // raised later is kept for the next pass.
    if (settings::SlotRestart.exchange(false)) SpawnReboot([this, slot] { RebootVM(slot); });
  }
}

void Producer::MusicPass() {
  auto vm = GetVM(0);
  // A stopped machine answers no tasks; its successor gets the track.
  if (!vm || vm->IsDying()) return;
  for (int64_t slot = 0; slot < kNumSlots; ++slot) {
    const std::string track = settings::MusicTrack[0].Get();
    if (track.empty()) continue;
    // A slot whose loop has failed answers nothing; the track waits for the rebuilt one.
    if (auto stopped = vm->ExecuteRequest("vm.music.stop", {}); NotRunning(stopped)) continue;
    const std::vector<std::any> args{track, settings::MusicLeadin[slot].load(),
                                     settings::MusicFadein[slot].load()};
    auto played = vm->ExecuteRequest("vm.music.play", args);
    // The track is still set at this point, so leaving here means it is tried again on the next
    // pass.
    if (NotRunning(played)) continue;
    settings::MusicTrack[slot].Set("");
    // One failed track must not end music for the rest of the run.
    if (!played)
      log::Printf("music service: play %s failed: %s", track.c_str(),
                  played.error().Message.c_str());
  }
}

}  // namespace gq::core
