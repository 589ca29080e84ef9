#pragma once
// MemoryChange: one captured memory change, and the callback forms of change capture and audio
// forwarding.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/time_types.h"

namespace gq::memory {

struct MemoryChange {
  uint64_t Sequence = 0;
  // The slot.
  int Index = 0;
  // Global word address of the change.
  int64_t Global = 0;
  // The new value, or the new and previous values, or a block of values.
  std::vector<uint64_t> Value;
  // Time since the previous logged change of the map.
  std::chrono::nanoseconds Delta{0};
  // Zero unless the capture sets it.
  settings::TimePoint When{};

  bool operator==(const MemoryChange&) const = default;
};

using MemoryChangeRef = std::shared_ptr<MemoryChange>;

// TrackCallback: a slot and the changes recorded since the last flush.
using LoggerFunc = std::function<void(int slot, std::vector<MemoryChange> changes)>;
// CustomLogger: one change, handed over to the consumer.
using CustomLoggerFunc = std::function<void(MemoryChangeRef change)>;
// CustomAudioLogger and CustomDigitalMusicLogger.
using AudioLoggerFunc =
    std::function<void(int64_t count, int64_t rate, bool packed, std::vector<uint64_t> words)>;
// AudioCallback.
using WaveCallback = std::function<void(int slot, int channel, const std::vector<uint64_t>& data,
                                        int64_t rate, bool packed, bool loop)>;
// SonnetideCallback: an audio-engine command script.
using EngineScriptCallback = std::function<void(int slot, const std::string& script)>;
// DigitalMusicCallback.
using MusicCallback = std::function<void(int slot, const std::vector<uint64_t>& data, int64_t rate,
                                         int64_t channels, bool packed)>;
using EngineOpCallback = std::function<uint64_t(int slot, int voice, int opcode, uint64_t value)>;
// CallBack: every write LogMCBWrite is given.
using MemoryMapCallback = std::function<void(int slot, int64_t addr, uint64_t value)>;

}  // namespace gq::memory
