#pragma once
// MemoryMap: the address-space registry of the machine slots. The map does not hold a slot's
// words (structures in machine memory own theirs through memory control blocks) and its word
// accessors are inert. It keeps the named memory hints, the interpreter's mapped regions and
// their page cache, the slot's memory management unit, paddle and keyboard routing, the video
// lock flag, remote synchronisation clients, write mirrors, listeners and handlers, the incoming
// change queue, and the hooks of change capture and audio forwarding.
//
// There is one slot, 0; every other slot index aborts, except where an operation is said to act
// on slot 0 whatever its argument.
//
// Locks, each held only for one table access:
//   hint_mutex_          the memory hints;
//   SlotState::log_mutex the remote and record change logs and the interpreter regions;
//   SlotState::inc_mutex the incoming change queue;
//   SlotState::hooks     callbacks, mirrors, listeners, the unit, remote and share clients;
//   global_func_mutex_   the address handlers;
//   share_mutex_         the share-service factory;
//   forwarder_mutex_     the creation of the audio forwarder.
// Order: Share holds share_mutex_ while it reads or installs the slot's share service under
// SlotState::hooks, so share_mutex_ comes before hooks. No other lock is held while another is
// taken. Callbacks are copied under their lock and called unlocked. Flags, modes, routing values
// and the last-log time are atomics.

#include <array>
#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/memory/inert_accessors.h"
#include "core/memory/layout.h"
#include "core/memory/map_services.h"
#include "core/memory/mcb.h"
#include "core/memory/memory_change.h"
#include "core/memory/region.h"

namespace gq::memory {

class AudioForwarder;
class MemoryManagementUnit;

// While set, a mapped text screen being created keeps the words its memory already holds.
inline std::atomic<bool> WarmStart{false};

struct MemoryRange {
  int64_t Base = 0;
  int64_t Size = 0;

  bool Contains(int64_t addr) const { return Base <= addr && addr < Base + Size; }
  auto operator<=>(const MemoryRange&) const = default;
};

class MemoryMap;

using WriteMirrorFunc =
    std::function<void(MemoryMap& map, int64_t address, int64_t destination, uint64_t value)>;

// Covers the addresses base to base + size - 1.
struct WriteMirror {
  int64_t base = 0;
  int64_t size = 0;
  std::vector<int64_t> destinations;
  WriteMirrorFunc f;
};

using WriteListenerFunc = std::function<void(int64_t address, uint64_t& value)>;
using GlobalHandlerFunc = std::function<void(bool)>;
using MapperFunc = std::function<int64_t(int64_t, bool)>;
// Creates a slot's sharing service, with its empty change queue and input table.
using ShareServiceFactory = std::function<std::shared_ptr<ShareService>()>;

class MemoryMap : public InertAccessors, public std::enable_shared_from_this<MemoryMap> {
 public:
  // Use NewMemoryMap; a map made otherwise has no owner to hand to its blocks.
  explicit MemoryMap(std::shared_ptr<const Clock> clock);
  ~MemoryMap();

  MemoryMap(const MemoryMap&) = delete;
  MemoryMap& operator=(const MemoryMap&) = delete;

  // ---- Memory hints ----
  // Records the ranges under the name, replacing an earlier hint of that name.
  void CreateMemoryHint(int slot, const std::string& name, std::vector<MemoryRange> ranges);
  bool IsMappedAddress(int slot, int64_t addr);
  // A new empty block owned by this map; the hint itself is not consulted.
  MemoryControlBlockRef GetHintedMemorySlice(int slot, std::string_view name);

  // ---- Interpreter regions ----
  void MapInterpreterRegion(int slot, MemoryRange scope, std::shared_ptr<Mappable> mapping);
  // Forgets every interpreter region of the slot (a rebuilt slot starts with none).
  void ClearInterpreterMappings(int slot);
  // The region of the address's 256-word page, wrapping at 65,536; (none, false) for a negative
  // address, an address above 65,536, or an empty page.
  std::pair<std::shared_ptr<Mappable>, bool> InterpreterMappableAtAddress(int slot,
                                                                          int64_t localaddress);
  std::pair<std::shared_ptr<Mappable>, bool> InterpreterMappableByLabel(int slot,
                                                                        std::string_view name);
  // The interpreter's own words are not kept: reads give 0, writes are dropped.
  uint64_t ReadInterpreterMemory(int slot, int64_t address);
  uint64_t ReadInterpreterMemorySilent(int slot, int64_t address);
  void WriteInterpreterMemory(int slot, int64_t address, uint64_t value);
  void WriteInterpreterMemorySilent(int slot, int64_t address, uint64_t value);

  // The slot's memory management unit (BlockMapper); the slot's set-up installs a fresh one.
  std::shared_ptr<MemoryManagementUnit> GetBlockMapper(int slot);
  void SetBlockMapper(int slot, std::shared_ptr<MemoryManagementUnit> unit);

  // ---- Write mirrors, listeners and handlers ----
  void WriteMirrorsClear(int slot);
  // Takes the first free entry, or the one holding a mirror of the same base and size; false
  // when both hold other mirrors.
  bool WriteMirrorRegister(int slot, std::shared_ptr<WriteMirror> mirror);
  // The first mirror covering the address; none at or above KELBRIN_SIM_SIZE.
  std::shared_ptr<WriteMirror> WriteMirrorGet(int slot, int64_t address);
  // One listener per 4,096-word page; the page must be 0 to 255.
  void RegisterWriteListener(int slot, int64_t addr, WriteListenerFunc f);
  void AddHandler(int64_t addr, GlobalHandlerFunc f);
  // Callback first, then the slot.
  void SetCallback(MemoryMapCallback cb, int slot);
  void SetMapper(int slot, MapperFunc f);

  // ---- Incoming queue ----
  void AddIncoming(int slot, int64_t addr, uint64_t value);
  // The queued changes, leaving the queue empty.
  std::vector<MemoryChange> GetIncoming(int slot);

  // ---- Input routing ----
  // Routes input to the given slot (-1: every slot); other slots get 99.
  void InputToggle(int slot);
  int64_t GetKeyIndex(int slot);
  void IntEnableKeyRedirect(int slot, int64_t target, bool writeOnly);
  // PDL0 + (pi mod 4) while input goes to this slot or nowhere yet; otherwise 0.
  int64_t GetPaddleAddress(int slot, int64_t pi);
  // Paddle routing: paddles 0 to 3, each routed to a paddle number.
  int64_t GetPaddleMap(int slot, int paddle);
  void SetPaddleMap(int slot, int paddle, int64_t value);

  // ---- Video lock and remote synchronisation ----
  void LockForVideo(bool locked) { LockedVideo = locked; }
  bool IsLockedForVideo() const { return LockedVideo.load(); }
  std::atomic<bool> LockedVideo{false};

  // Sets the client's remote index and keeps it as slot 0's client, whatever the slot.
  void SetMemorySync(int slot, int64_t rindex, std::shared_ptr<RemoteSyncClient> client);
  void SetRemoteSync(int slot, std::shared_ptr<RemoteSyncClient> client);
  std::shared_ptr<RemoteSyncClient> GetRemoteSync(int slot);

  // ---- Settings pass-through (the slot is ignored) ----
  void IntSetActiveState(int slot, uint64_t state);
  uint64_t IntGetActiveState(int slot);
  void IntSetLayerState(int slot, uint64_t state);
  uint64_t IntGetLayerState(int slot);
  void IntSetLayerForceState(int slot, uint64_t state);
  uint64_t IntGetLayerForceState(int slot);

  // ---- Other ----
  std::string GetProfileName(int slot) const;
  // While verbose, prints the (always zero) interpreter words base to base + count - 1.
  void MemDump(int slot, int64_t base, int64_t count);

  // ---- Change capture ----
  // Installs the custom change logger; present: mode MEMCAP_CUSTOM and capture on, absent:
  // mode 0 and capture off.
  void SetCustomLogger(int slot, CustomLoggerFunc f);
  // The same with mode MEMCAP_RECORD, also setting the custom audio logger.
  void SetRecordLogger(int slot, CustomLoggerFunc f, AudioLoggerFunc fa);
  void SetCustomAudioLogger(int slot, AudioLoggerFunc f);
  void SetCustomDigitalMusicLogger(int slot, AudioLoggerFunc f);
  // Both act on slot 0 whatever the argument.
  void EnableLogTracking(int slot, LoggerFunc callback);
  void DisableLogTracking(int slot);
  bool GetTrack(int slot);
  MemCapMode GetMemCapMode(int slot);
  // Capture on with the MEMCAP_CUSTOM bit.
  bool IsSlotShared(int slot);

  // True while a slot's capture is on (tracking with a capture mode) or a slot has a write
  // callback: then the writes of the map's blocks reach LogMCBWrite.
  bool WatchesWrites() const { return watched_slots_.load(std::memory_order_relaxed) != 0; }

  void LogMCBRead(int64_t addr);
  void LogMCBWrite(int64_t addr, uint64_t value, uint64_t pvalue);
  void LogMCBWriteBlock(int64_t addr, const std::vector<uint64_t>& values,
                        const std::vector<uint64_t>& pvalues);
  // Hands a numbered copy to the custom logger, except changes in pages 0, 1, 154, 155 and 192
  // (which still use up a number).
  void DoCustomLog(const MemoryChange& mc);
  // The same without the page filter.
  void DoRecordLog(const MemoryChange& mc);
  void DoRemoteLog(const MemoryChange& mc);
  std::vector<MemoryChange> GetRemoteLoggedChanges(int slot);
  // Flushes the record log to the track callback once more than 5 ms passed since the last log.
  void CheckRecordLog(int slot);

  // ---- Audio forwarding (slot 0; each does nothing without its callback) ----
  // The three setters act on slot 0 whatever the argument.
  void SetWaveCallback(int slot, WaveCallback f);
  void SetEngineScriptCallback(int slot, EngineScriptCallback f);
  void SetMusicCallback(int slot, MusicCallback f);
  void SetEngineOpCallback(int slot, EngineOpCallback f);

  void DirectSendAudio(int slot, int channel, const std::vector<uint64_t>& data, int64_t rate,
                       bool loop);
  void DirectSendAudioPacked(int slot, int channel, const std::vector<uint64_t>& data,
                             int64_t rate);
  void DirectSendDigitalMusic(int slot, const std::vector<uint64_t>& data, int64_t rate,
                              int64_t channels);
  void DirectSendDigitalMusicPacked(int slot, const std::vector<uint64_t>& data, int64_t rate,
                                    int64_t channels);
  void DirectSendSonnetideCmd(int slot, const std::string& text);
  uint64_t SonnetideOpCode(int slot, int voice, int opcode, uint64_t value);

  // While the slot is shared or recorded, hands the buffer to the audio logger on the map's
  // forwarding thread, in posting order, and returns at once (channel 0 only for the wave form).
  // False when the buffer was not taken: not captured, no logger, or the queue was full.
  bool RecordSendAudioPacked(int slot, int channel, int64_t count, std::vector<uint64_t> data,
                             int64_t rate, bool bytepacked);
  bool RecordSendDigitalMusicPacked(int slot, int64_t count, std::vector<uint64_t> data,
                                    int64_t rate, bool bytepacked);

  void HandleAudio(int slot, int channel, Caller where = Caller::current());
  void HandleDigitalMusic(int slot, Caller where = Caller::current());

  // ---- Sharing ----
  void SetShareServiceFactory(ShareServiceFactory factory);
  // Creates the slot's sharing service once (through the factory), then starts it.
  void Share(int slot, std::shared_ptr<ShareControl> control, int port);
  std::shared_ptr<ShareService> GetSlotShares(int slot);

 private:
  struct SlotState;

  SlotState& Slot(int slot);
  settings::TimePoint Now() const;
  // Numbers the change and hands it to the custom logger when there is one.
  void HandToCustomLogger(SlotState& s, MemoryChange mc);
  void Capture(int64_t addr, std::vector<uint64_t> recorded, std::vector<uint64_t> value,
               bool speakerWord);
  AudioForwarder& Forwarder();
  // Recounts whether the slot watches writes, under its hooks lock, and keeps the map's and the
  // process's counts.
  void RefreshWatch(SlotState& s);

  std::shared_ptr<const Clock> clock_;
  std::mutex hint_mutex_;
  // Nanoseconds since the clock's epoch of the last logged change.
  std::atomic<int64_t> last_log_{0};
  // Slots that watch writes; while nonzero the map counts once in WatchingMaps.
  std::atomic<int> watched_slots_{0};
  std::array<std::unique_ptr<SlotState>, KELBRIN_NUM_INTERPRETERS> slots_;
  std::unordered_map<int64_t, GlobalHandlerFunc> global_func_;
  std::mutex global_func_mutex_;
  std::mutex share_mutex_;
  ShareServiceFactory share_factory_;
  std::mutex forwarder_mutex_;
  // Last: its worker stops before anything it might reach goes.
  std::unique_ptr<AudioForwarder> forwarder_;
};

using MemoryMapRef = std::shared_ptr<MemoryMap>;

// A new map with an empty registry for slot 0; the steady clock when none is given.
MemoryMapRef NewMemoryMap(std::shared_ptr<const Clock> clock = nullptr);

// Samples from the low 32 bits of each word taken as a float's bit pattern.
std::vector<float> UintSlice2Float(const std::vector<uint64_t>& words);

// Unpacks a bit stream (low 32 bits of each word, most significant first): a 1 bit adds ampscale
// to the current sample, a 0 bit starts a new one. Gives the completed samples, one per 0 bit.
std::vector<float> DecodePackedAudio(int64_t bitcount, const std::vector<uint64_t>& words,
                                     float ampscale);

}  // namespace gq::memory
