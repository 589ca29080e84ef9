#include "core/memory/memory_map.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/errors/error.h"
#include "core/memory/audio_forwarder.h"
#include "core/memory/mmu.h"
#include "core/settings/settings.h"
#include "log/log.h"

namespace gq::memory {
namespace {

// Sequence numbers of changes handed to a custom logger, process-wide.
std::atomic<uint64_t> sno{0};

constexpr int64_t kCachePages = 256;
constexpr int64_t kPageWords = 256;
constexpr int64_t kInterpreterSpace = 65536;
constexpr int64_t kListenerPageWords = 4096;

int64_t Nanos(settings::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Pages whose changes never reach the custom logger.
bool IsFilteredPage(int64_t page) {
  return page == 0 || page == 1 || page == 154 || page == 155 || page == 192;
}

bool IsSpeakerWord(int64_t word) {
  return word == KELBRIN_SPEAKER_PLAYSTATE || word == KELBRIN_SPEAKER_SAMPLERATE ||
         word == KELBRIN_SPEAKER_SAMPLECOUNT ||
         (word >= KELBRIN_SPEAKER_BUFFER && word <= KELBRIN_SPEAKER_BUFFER + KELBRIN_SPEAKER_MAX);
}

}  // namespace

struct MemoryMap::SlotState {
  // Guarded by the map's hint_mutex_.
  std::unordered_map<std::string, std::vector<MemoryRange>> MemoryHints;

  std::shared_mutex log_mutex;
  std::map<MemoryRange, std::shared_ptr<Mappable>> InterpreterMappings;
  std::array<std::shared_ptr<Mappable>, kCachePages> IMCache;
  std::vector<MemoryChange> RemoteLog;
  std::vector<MemoryChange> RecordLog;

  std::mutex inc_mutex;
  std::vector<MemoryChange> IncomingLog;

  std::atomic<bool> Track{false};
  std::atomic<MemCapMode> Mode{MEMCAP_NONE};
  // Guarded by hooks: whether the slot counts in the map's watched_slots_.
  bool Watched = false;
  std::atomic<int64_t> KeyIndex{-1};
  std::atomic<int64_t> KeyIndexWrite{0};
  std::atomic<bool> KeyIndexWriteOnly{false};
  std::array<std::atomic<int64_t>, KELBRIN_MAX_PADDLES> PaddleMap;

  std::mutex hooks;
  std::array<std::shared_ptr<WriteMirror>, MAX_WRITE_MIRRORS> WriteMirrors;
  std::array<WriteListenerFunc, 256> WriteListener4K;
  MemoryMapCallback CallBack;
  MapperFunc Mappers;
  LoggerFunc TrackCallback;
  CustomLoggerFunc CustomLogger;
  AudioLoggerFunc CustomAudioLogger;
  AudioLoggerFunc CustomDigitalMusicLogger;
  WaveCallback AudioCallback;
  EngineScriptCallback SonnetideCallback;
  MusicCallback DigitalMusicCallback;
  EngineOpCallback EngineOp;
  std::shared_ptr<MemoryManagementUnit> BlockMapper;
  std::shared_ptr<RemoteSyncClient> RemoteSync;
  std::shared_ptr<ShareService> SlotShares;

  SlotState() {
    for (int64_t p = 0; p < KELBRIN_MAX_PADDLES; ++p) PaddleMap[p] = p;
  }

  // A copy of a hook, taken under the hooks lock.
  template <class F>
  F Hook(F SlotState::*field) {
    std::lock_guard lock(hooks);
    return this->*field;
  }
  template <class F>
  void SetHook(F SlotState::*field, F value) {
    std::lock_guard lock(hooks);
    this->*field = std::move(value);
  }
};

MemoryMapRef NewMemoryMap(std::shared_ptr<const Clock> clock) {
  return std::make_shared<MemoryMap>(std::move(clock));
}

// Without a clock of its own the map holds the process-wide steady clock, not owning it.
MemoryMap::MemoryMap(std::shared_ptr<const Clock> clock)
    : clock_(clock ? std::move(clock)
                   : std::shared_ptr<const Clock>(std::shared_ptr<const Clock>(),
                                                  &settings::SteadyClock())) {
  for (auto& slot : slots_) {
    slot = std::make_unique<SlotState>();
    slot->BlockMapper = NewMemoryManagementUnit();
  }
}

MemoryMap::~MemoryMap() {
  if (watched_slots_.load() != 0) WatchingMaps.fetch_sub(1);
}

void MemoryMap::RefreshWatch(SlotState& s) {
  const bool watch =
      (s.Track.load() && s.Mode.load() != MEMCAP_NONE) || static_cast<bool>(s.CallBack);
  if (watch == s.Watched) return;
  s.Watched = watch;
  if (watch) {
    if (watched_slots_.fetch_add(1) == 0) WatchingMaps.fetch_add(1);
  } else if (watched_slots_.fetch_sub(1) == 1) {
    WatchingMaps.fetch_sub(1);
  }
}

MemoryMap::SlotState& MemoryMap::Slot(int slot) {
  if (slot < 0 || slot >= KELBRIN_NUM_INTERPRETERS) {
    throw Abort(fmt::format("invalid slot index {}", slot));
  }
  return *slots_[slot];
}

settings::TimePoint MemoryMap::Now() const { return clock_->Now(); }

// ---- Memory hints ----

void MemoryMap::CreateMemoryHint(int slot, const std::string& name,
                                 std::vector<MemoryRange> ranges) {
  SlotState& s = Slot(slot);
  std::lock_guard lock(hint_mutex_);
  s.MemoryHints[name] = std::move(ranges);
}

bool MemoryMap::IsMappedAddress(int slot, int64_t addr) {
  SlotState& s = Slot(slot);
  std::lock_guard lock(hint_mutex_);
  for (const auto& [name, ranges] : s.MemoryHints) {
    for (const MemoryRange& range : ranges) {
      if (range.Contains(addr)) return true;
    }
  }
  return false;
}

MemoryControlBlockRef MemoryMap::GetHintedMemorySlice(int slot, std::string_view /*name*/) {
  Slot(slot);
  std::lock_guard lock(hint_mutex_);
  return NewMemoryControlBlock(weak_from_this().lock(), false);
}

// ---- Interpreter regions ----

void MemoryMap::MapInterpreterRegion(int slot, MemoryRange scope,
                                     std::shared_ptr<Mappable> mapping) {
  if (slot != 0) throw Abort("Invalid interpreter map access");
  SlotState& s = Slot(slot);
  std::unique_lock lock(s.log_mutex);
  s.InterpreterMappings[scope] = mapping;
  // Negative addresses have no page.
  const int64_t first = std::max<int64_t>(scope.Base, 0);
  const int64_t last = scope.Base + scope.Size - 1;
  if (last < first) return;
  const int64_t first_page = first / kPageWords;
  const int64_t last_page = last / kPageWords;
  if (last_page - first_page >= kCachePages - 1) {
    s.IMCache.fill(mapping);
    return;
  }
  for (int64_t page = first_page; page <= last_page; ++page)
    s.IMCache[page % kCachePages] = mapping;
}

void MemoryMap::ClearInterpreterMappings(int slot) {
  SlotState& s = Slot(slot);
  std::unique_lock lock(s.log_mutex);
  s.InterpreterMappings.clear();
  s.IMCache.fill(nullptr);
}

std::pair<std::shared_ptr<Mappable>, bool> MemoryMap::InterpreterMappableAtAddress(
    int slot, int64_t localaddress) {
  SlotState& s = Slot(slot);
  if (localaddress < 0 || localaddress > kInterpreterSpace) return {nullptr, false};
  std::shared_ptr<Mappable> mapping;
  {
    std::shared_lock lock(s.log_mutex);
    mapping = s.IMCache[(localaddress % kInterpreterSpace) / kPageWords];
  }
  if (!mapping) return {nullptr, false};
  const bool enabled = mapping->IsEnabled();
  return {std::move(mapping), enabled};
}

std::pair<std::shared_ptr<Mappable>, bool> MemoryMap::InterpreterMappableByLabel(
    int slot, std::string_view name) {
  SlotState& s = Slot(slot);
  std::shared_lock lock(s.log_mutex);
  for (const auto& [range, mapping] : s.InterpreterMappings) {
    if (mapping && mapping->GetLabel() == name) return {mapping, true};
  }
  return {nullptr, false};
}

uint64_t MemoryMap::ReadInterpreterMemory(int, int64_t) { return 0; }
uint64_t MemoryMap::ReadInterpreterMemorySilent(int, int64_t) { return 0; }
void MemoryMap::WriteInterpreterMemory(int, int64_t, uint64_t) {}
void MemoryMap::WriteInterpreterMemorySilent(int, int64_t, uint64_t) {}

std::shared_ptr<MemoryManagementUnit> MemoryMap::GetBlockMapper(int slot) {
  return Slot(slot).Hook(&SlotState::BlockMapper);
}

void MemoryMap::SetBlockMapper(int slot, std::shared_ptr<MemoryManagementUnit> unit) {
  Slot(slot).SetHook(&SlotState::BlockMapper, std::move(unit));
}

// ---- Write mirrors, listeners and handlers ----

void MemoryMap::WriteMirrorsClear(int slot) {
  SlotState& s = Slot(slot);
  std::lock_guard lock(s.hooks);
  s.WriteMirrors.fill(nullptr);
}

bool MemoryMap::WriteMirrorRegister(int slot, std::shared_ptr<WriteMirror> mirror) {
  SlotState& s = Slot(slot);
  if (!mirror) return false;
  std::lock_guard lock(s.hooks);
  for (auto& entry : s.WriteMirrors) {
    if (!entry || (entry->base == mirror->base && entry->size == mirror->size)) {
      entry = std::move(mirror);
      return true;
    }
  }
  return false;
}

std::shared_ptr<WriteMirror> MemoryMap::WriteMirrorGet(int slot, int64_t address) {
  SlotState& s = Slot(slot);
  if (address >= KELBRIN_SIM_SIZE) return nullptr;
  std::lock_guard lock(s.hooks);
  for (const auto& entry : s.WriteMirrors) {
    if (!entry) break;
    if (entry->base <= address && address < entry->base + entry->size) return entry;
  }
  return nullptr;
}

void MemoryMap::RegisterWriteListener(int slot, int64_t addr, WriteListenerFunc f) {
  SlotState& s = Slot(slot);
  const int64_t page = addr / kListenerPageWords;
  if (addr < 0 || page >= static_cast<int64_t>(s.WriteListener4K.size())) {
    throw Abort(fmt::format("write listener address {} out of range", addr));
  }
  std::lock_guard lock(s.hooks);
  s.WriteListener4K[page] = std::move(f);
}

void MemoryMap::AddHandler(int64_t addr, GlobalHandlerFunc f) {
  std::lock_guard lock(global_func_mutex_);
  global_func_[addr] = std::move(f);
}

void MemoryMap::SetCallback(MemoryMapCallback cb, int slot) {
  SlotState& s = Slot(slot);
  std::lock_guard lock(s.hooks);
  s.CallBack = std::move(cb);
  RefreshWatch(s);
}

void MemoryMap::SetMapper(int slot, MapperFunc f) {
  Slot(slot).SetHook(&SlotState::Mappers, std::move(f));
}

// ---- Incoming queue ----

void MemoryMap::AddIncoming(int slot, int64_t addr, uint64_t value) {
  SlotState& s = Slot(slot);
  MemoryChange change;
  change.Global = addr;
  change.Value = {value};
  std::lock_guard lock(s.inc_mutex);
  s.IncomingLog.push_back(std::move(change));
}

std::vector<MemoryChange> MemoryMap::GetIncoming(int slot) {
  SlotState& s = Slot(slot);
  std::vector<MemoryChange> out;
  std::lock_guard lock(s.inc_mutex);
  out.swap(s.IncomingLog);
  return out;
}

// ---- Input routing ----

void MemoryMap::InputToggle(int slot) {
  for (int i = 0; i < KELBRIN_NUM_INTERPRETERS; ++i) {
    slots_[i]->KeyIndex = (slot == i || slot == -1) ? i : 99;
  }
}

int64_t MemoryMap::GetKeyIndex(int slot) { return Slot(slot).KeyIndex.load(); }

void MemoryMap::IntEnableKeyRedirect(int slot, int64_t target, bool writeOnly) {
  SlotState& s = Slot(slot);
  s.KeyIndexWrite = target;
  s.KeyIndexWriteOnly = writeOnly;
}

int64_t MemoryMap::GetPaddleAddress(int slot, int64_t pi) {
  const int64_t key_index = Slot(slot).KeyIndex.load();
  if (key_index == -1 || key_index <= 0) return PDL0 + (pi % KELBRIN_MAX_PADDLES);
  return 0;
}

int64_t MemoryMap::GetPaddleMap(int slot, int paddle) {
  SlotState& s = Slot(slot);
  if (paddle < 0 || paddle >= KELBRIN_MAX_PADDLES) {
    throw Abort(fmt::format("no paddle {}", paddle));
  }
  return s.PaddleMap[paddle].load();
}

void MemoryMap::SetPaddleMap(int slot, int paddle, int64_t value) {
  SlotState& s = Slot(slot);
  if (paddle < 0 || paddle >= KELBRIN_MAX_PADDLES) {
    throw Abort(fmt::format("no paddle {}", paddle));
  }
  s.PaddleMap[paddle] = value;
}

// ---- Remote synchronisation ----

void MemoryMap::SetMemorySync(int /*slot*/, int64_t rindex,
                              std::shared_ptr<RemoteSyncClient> client) {
  if (client) client->SetRIndex(rindex);
  slots_[0]->SetHook(&SlotState::RemoteSync, std::move(client));
}

void MemoryMap::SetRemoteSync(int slot, std::shared_ptr<RemoteSyncClient> client) {
  Slot(slot).SetHook(&SlotState::RemoteSync, std::move(client));
}

std::shared_ptr<RemoteSyncClient> MemoryMap::GetRemoteSync(int slot) {
  return Slot(slot).Hook(&SlotState::RemoteSync);
}

// ---- Settings pass-through ----

void MemoryMap::IntSetActiveState(int, uint64_t state) { settings::ActiveState = state; }
uint64_t MemoryMap::IntGetActiveState(int) { return settings::ActiveState.load(); }
void MemoryMap::IntSetLayerState(int, uint64_t state) { settings::LayerState = state; }
uint64_t MemoryMap::IntGetLayerState(int) { return settings::LayerState.load(); }
void MemoryMap::IntSetLayerForceState(int, uint64_t state) { settings::LayerForceState = state; }
uint64_t MemoryMap::IntGetLayerForceState(int) { return settings::LayerForceState.load(); }

// ---- Other ----

std::string MemoryMap::GetProfileName(int) const { return "apple2e-en.yaml"; }

void MemoryMap::MemDump(int slot, int64_t base, int64_t count) {
  if (!settings::Verbose) return;
  for (int64_t addr = base; addr < base + count; ++addr) {
    if (addr % 16 == 0) log::Verbosef("\n0x%.4llx: ", static_cast<long long>(addr));
    log::Verbosef("0x%.2llx ", static_cast<unsigned long long>(ReadInterpreterMemory(slot, addr)));
  }
  log::Verbosef("\n");
}

// ---- Change capture ----

void MemoryMap::SetCustomLogger(int slot, CustomLoggerFunc f) {
  SlotState& s = Slot(slot);
  std::lock_guard lock(s.hooks);
  const bool present = static_cast<bool>(f);
  s.CustomLogger = std::move(f);
  s.Mode = present ? MEMCAP_CUSTOM : MEMCAP_NONE;
  s.Track = present;
  RefreshWatch(s);
}

void MemoryMap::SetRecordLogger(int slot, CustomLoggerFunc f, AudioLoggerFunc fa) {
  SlotState& s = Slot(slot);
  std::lock_guard lock(s.hooks);
  const bool present = static_cast<bool>(f);
  s.CustomLogger = std::move(f);
  s.CustomAudioLogger = std::move(fa);
  s.Mode = present ? MEMCAP_RECORD : MEMCAP_NONE;
  s.Track = present;
  RefreshWatch(s);
}

void MemoryMap::SetCustomAudioLogger(int slot, AudioLoggerFunc f) {
  Slot(slot).SetHook(&SlotState::CustomAudioLogger, std::move(f));
}

void MemoryMap::SetCustomDigitalMusicLogger(int slot, AudioLoggerFunc f) {
  Slot(slot).SetHook(&SlotState::CustomDigitalMusicLogger, std::move(f));
}

void MemoryMap::EnableLogTracking(int /*slot*/, LoggerFunc callback) {
  SlotState& s = *slots_[0];
  std::lock_guard lock(s.hooks);
  s.Track = true;
  s.TrackCallback = std::move(callback);
  RefreshWatch(s);
}

void MemoryMap::DisableLogTracking(int /*slot*/) {
  SlotState& s = *slots_[0];
  std::lock_guard lock(s.hooks);
  s.Track = false;
  s.TrackCallback = nullptr;
  RefreshWatch(s);
}

bool MemoryMap::GetTrack(int slot) { return Slot(slot).Track.load(); }

MemCapMode MemoryMap::GetMemCapMode(int slot) { return Slot(slot).Mode.load(); }

bool MemoryMap::IsSlotShared(int slot) {
  SlotState& s = Slot(slot);
  return s.Track.load() && (s.Mode.load() & MEMCAP_CUSTOM) != 0;
}

void MemoryMap::LogMCBRead(int64_t) {}

void MemoryMap::HandToCustomLogger(SlotState& s, MemoryChange mc) {
  mc.Sequence = sno.fetch_add(1);
  if (auto logger = s.Hook(&SlotState::CustomLogger)) {
    logger(std::make_shared<MemoryChange>(std::move(mc)));
  }
}

// Steps shared by single-word and block writes: the recorded, remote or custom capture, by the
// first mode bit set, and the last-log time.
void MemoryMap::Capture(int64_t addr, std::vector<uint64_t> recorded, std::vector<uint64_t> value,
                        bool speakerWord) {
  const auto now = Now();
  const int slot = static_cast<int>(SlotOfGlobal(addr));
  SlotState& s = Slot(slot);
  const auto delta = std::chrono::nanoseconds(Nanos(now) - last_log_.load());
  const bool track = s.Track.load();
  const MemCapMode mode = s.Mode.load();
  MemoryChange mc;
  mc.Index = slot;
  mc.Global = addr;
  mc.Delta = delta;
  if (track && (mode & MEMCAP_RECORD) != 0) {
    if (!(speakerWord && s.Hook(&SlotState::CustomAudioLogger))) {
      mc.Value = std::move(recorded);
      HandToCustomLogger(s, std::move(mc));
    }
  } else if (track && (mode & MEMCAP_REMOTE) != 0) {
    mc.Value = std::move(value);
    DoRemoteLog(mc);
  } else if (track && (mode & MEMCAP_CUSTOM) != 0) {
    mc.Value = std::move(value);
    mc.When = now;
    DoCustomLog(mc);
  }
  last_log_ = Nanos(now);
}

void MemoryMap::LogMCBWrite(int64_t addr, uint64_t value, uint64_t pvalue) {
  if (addr == KELBRIN_INTERPRETER_STATE_BASE || addr == KELBRIN_LAYERSTATE) return;
  const int slot = static_cast<int>(SlotOfGlobal(addr));
  SlotState& s = Slot(slot);
  Capture(addr, {value, pvalue}, {value}, IsSpeakerWord(WordOfGlobal(addr)));
  // The callback sees every write, captured or not.
  if (auto cb = s.Hook(&SlotState::CallBack)) cb(slot, addr, value);
}

void MemoryMap::LogMCBWriteBlock(int64_t addr, const std::vector<uint64_t>& values,
                                 const std::vector<uint64_t>& pvalues) {
  std::vector<uint64_t> recorded = values;
  recorded.insert(recorded.end(), pvalues.begin(), pvalues.end());
  Capture(addr, std::move(recorded), values, false);
}

void MemoryMap::DoCustomLog(const MemoryChange& mc) {
  SlotState& s = Slot(mc.Index);
  MemoryChange copy = mc;
  copy.Sequence = sno.fetch_add(1);
  if (IsFilteredPage(WordOfGlobal(copy.Global) / kPageWords)) return;
  if (auto logger = s.Hook(&SlotState::CustomLogger)) {
    logger(std::make_shared<MemoryChange>(std::move(copy)));
  }
}

void MemoryMap::DoRecordLog(const MemoryChange& mc) { HandToCustomLogger(Slot(mc.Index), mc); }

void MemoryMap::DoRemoteLog(const MemoryChange& mc) {
  SlotState& s = Slot(mc.Index);
  std::unique_lock lock(s.log_mutex);
  s.RemoteLog.push_back(mc);
}

std::vector<MemoryChange> MemoryMap::GetRemoteLoggedChanges(int slot) {
  SlotState& s = Slot(slot);
  std::vector<MemoryChange> out;
  std::unique_lock lock(s.log_mutex);
  out.swap(s.RemoteLog);
  return out;
}

void MemoryMap::CheckRecordLog(int slot) {
  SlotState& s = Slot(slot);
  if (Nanos(Now()) - last_log_.load() <= 5'000'000) return;
  std::vector<MemoryChange> changes;
  {
    std::unique_lock lock(s.log_mutex);
    if (s.RecordLog.empty()) return;
    changes.swap(s.RecordLog);
  }
  if (auto callback = s.Hook(&SlotState::TrackCallback)) callback(slot, std::move(changes));
}

// ---- Audio forwarding ----

void MemoryMap::SetWaveCallback(int, WaveCallback f) {
  slots_[0]->SetHook(&SlotState::AudioCallback, std::move(f));
}

void MemoryMap::SetEngineScriptCallback(int, EngineScriptCallback f) {
  slots_[0]->SetHook(&SlotState::SonnetideCallback, std::move(f));
}

void MemoryMap::SetMusicCallback(int, MusicCallback f) {
  slots_[0]->SetHook(&SlotState::DigitalMusicCallback, std::move(f));
}

void MemoryMap::SetEngineOpCallback(int slot, EngineOpCallback f) {
  Slot(slot).SetHook(&SlotState::EngineOp, std::move(f));
}

void MemoryMap::DirectSendAudio(int slot, int channel, const std::vector<uint64_t>& data,
                                int64_t rate, bool loop) {
  if (auto cb = Slot(slot).Hook(&SlotState::AudioCallback))
    cb(slot, channel, data, rate, false, loop);
}

void MemoryMap::DirectSendAudioPacked(int slot, int channel, const std::vector<uint64_t>& data,
                                      int64_t rate) {
  if (auto cb = Slot(slot).Hook(&SlotState::AudioCallback))
    cb(slot, channel, data, rate, true, false);
}

void MemoryMap::DirectSendDigitalMusic(int slot, const std::vector<uint64_t>& data, int64_t rate,
                                       int64_t channels) {
  if (auto cb = Slot(slot).Hook(&SlotState::DigitalMusicCallback))
    cb(slot, data, rate, channels, false);
}

void MemoryMap::DirectSendDigitalMusicPacked(int slot, const std::vector<uint64_t>& data,
                                             int64_t rate, int64_t channels) {
  if (auto cb = Slot(slot).Hook(&SlotState::DigitalMusicCallback))
    cb(slot, data, rate, channels, true);
}

void MemoryMap::DirectSendSonnetideCmd(int slot, const std::string& text) {
  if (auto cb = Slot(slot).Hook(&SlotState::SonnetideCallback)) cb(slot, text);
}

uint64_t MemoryMap::SonnetideOpCode(int slot, int voice, int opcode, uint64_t value) {
  if (auto cb = Slot(slot).Hook(&SlotState::EngineOp)) return cb(slot, voice, opcode, value);
  return 0;
}

AudioForwarder& MemoryMap::Forwarder() {
  std::lock_guard lock(forwarder_mutex_);
  if (!forwarder_) forwarder_ = std::make_unique<AudioForwarder>();
  return *forwarder_;
}

bool MemoryMap::RecordSendAudioPacked(int slot, int channel, int64_t count,
                                      std::vector<uint64_t> data, int64_t rate, bool bytepacked) {
  SlotState& s = Slot(slot);
  const MemCapMode mode = s.Mode.load();
  if (!s.Track.load() || (mode != MEMCAP_RECORD && mode != MEMCAP_CUSTOM) || channel != 0) {
    return false;
  }
  auto logger = s.Hook(&SlotState::CustomAudioLogger);
  if (!logger) return false;
  return Forwarder().Post(
      [logger = std::move(logger), count, rate, bytepacked, data = std::move(data)]() mutable {
        logger(count, rate, bytepacked, std::move(data));
      });
}

bool MemoryMap::RecordSendDigitalMusicPacked(int slot, int64_t count, std::vector<uint64_t> data,
                                             int64_t rate, bool bytepacked) {
  SlotState& s = Slot(slot);
  const MemCapMode mode = s.Mode.load();
  if (!s.Track.load() || (mode != MEMCAP_RECORD && mode != MEMCAP_CUSTOM)) return false;
  auto logger = s.Hook(&SlotState::CustomDigitalMusicLogger);
  if (!logger) return false;
  return Forwarder().Post(
      [logger = std::move(logger), count, rate, bytepacked, data = std::move(data)]() mutable {
        logger(count, rate, bytepacked, std::move(data));
      });
}

void MemoryMap::HandleAudio(int slot, int channel, Caller where) {
  Slot(slot);
  if (channel == 0 || channel == 1) DumpCaller("HandleAudio", where);
}

void MemoryMap::HandleDigitalMusic(int slot, Caller where) {
  Slot(slot);
  DumpCaller("HandleDigitalMusic", where);
}

// ---- Sharing ----

void MemoryMap::SetShareServiceFactory(ShareServiceFactory factory) {
  std::lock_guard lock(share_mutex_);
  share_factory_ = std::move(factory);
}

void MemoryMap::Share(int slot, std::shared_ptr<ShareControl> control, int port) {
  SlotState& s = Slot(slot);
  std::shared_ptr<ShareService> service;
  {
    std::lock_guard lock(share_mutex_);
    service = s.Hook(&SlotState::SlotShares);
    if (!service) {
      if (!share_factory_) {
        log::Printf("memory sharing is not available");
        return;
      }
      service = share_factory_();
      if (!service) return;
      s.SetHook(&SlotState::SlotShares, service);
    }
  }
  service->Start(std::move(control), *this, slot, port);
}

std::shared_ptr<ShareService> MemoryMap::GetSlotShares(int slot) {
  return Slot(slot).Hook(&SlotState::SlotShares);
}

}  // namespace gq::memory
