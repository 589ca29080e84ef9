#include <any>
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
  reboot_service_ = std::jthread([this](std::stop_token stop) { RebootService(stop); });
  music_service_ = std::jthread([this](std::stop_token stop) { MusicService(stop); });
}

void Producer::RebootService(std::stop_token stop) {
  while (SleepFor(stop, RebootPeriod)) {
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
      continue;
    }
    for (int64_t slot = 0; slot < kNumSlots; ++slot) {
      if (settings::SlotRestart.exchange(false)) SpawnReboot([this, slot] { RebootVM(slot); });
    }
  }
}

void Producer::MusicService(std::stop_token stop) {
  while (!stop.stop_requested()) {
    auto vm = GetVM(0);
    // A stopped machine answers no tasks; its successor gets the track.
    if (vm && !vm->IsDying()) {
      for (int64_t slot = 0; slot < kNumSlots; ++slot) {
        const std::string track = settings::MusicTrack[0].Get();
        if (track.empty()) continue;
        // A slot whose loop has failed answers nothing; the track waits for the rebuilt one.
        if (auto stopped = vm->ExecuteRequest("vm.music.stop", {}); NotRunning(stopped)) continue;
        const std::vector<std::any> args{track, settings::MusicLeadin[slot].load(),
                                         settings::MusicFadein[slot].load()};
        auto played = vm->ExecuteRequest("vm.music.play", args);
        if (NotRunning(played)) continue;
        settings::MusicTrack[slot].Set("");
        // One failed track must not end music for the rest of the run.
        if (!played)
          log::Printf("music service: play %s failed: %s", track.c_str(),
                      played.error().Message.c_str());
      }
    }
    if (!SleepFor(stop, MusicPeriod)) return;
  }
}

}  // namespace gq::core
