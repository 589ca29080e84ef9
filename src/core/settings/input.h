#pragma once
// Keyboard, mouse and controller settings that are more than one scalar: the global key queue,
// key clicks, paddles, game controllers, the mouse-driven joystick and the monitor key buffer.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/settings/locked.h"
#include "core/settings/records.h"
#include "core/settings/settings.h"
#include "core/settings/slots.h"

namespace gq::settings {

// An ordered queue of key codes holding at most KeyQueueCapacity codes. Producers append at the end
// and a key that finds the queue full is dropped; consumers look at and take the front code.
// Every change holds the queue's lock, so producers and consumers may run on any threads; the
// size is also kept outside the lock, so that asking an empty queue (the run loop's break test,
// every statement) takes no lock.
class KeyQueue {
 public:
  KeyQueue() = default;
  KeyQueue(const KeyQueue&) = delete;
  KeyQueue& operator=(const KeyQueue&) = delete;

  // Appends the code; false (and nothing stored) when the queue is full.
  bool Push(uint32_t code);
  // Appends the code only while fewer than limit codes wait; the check and the append are one
  // step, so concurrent producers never pass the limit.
  bool PushBelow(uint32_t code, std::size_t limit);
  // Appends the codes in order, as many as there is room for, under one hold of the lock: a
  // consumer taking keys meanwhile waits once rather than once a key. The number appended.
  std::size_t PushSome(std::span<const uint32_t> codes);
  std::optional<uint32_t> Front() const;
  // Removes and returns the front code.
  std::optional<uint32_t> Pop();
  // Removes and returns the front code when accept(code) holds; nothing otherwise.
  std::optional<uint32_t> PopIf(bool (*accept)(uint32_t));
  // Removes the front codes while accept(code) holds and appends them to out, under one hold of
  // the lock; returns the code left at the front, if any.
  std::optional<uint32_t> PopWhile(bool (*accept)(uint32_t), std::vector<int32_t>& out);
  bool Contains(uint32_t code) const;
  void Clear();
  std::size_t Size() const { return size_.load(std::memory_order_acquire); }
  bool Empty() const { return Size() == 0; }
  // The size as an atomic, for a reader that polls for an empty queue inline.
  const std::atomic<std::size_t>& SizeWatch() const { return size_; }
  // The queued codes, front first.
  std::vector<uint32_t> Codes() const;
  // How many codes have left the queue (taken or cleared) since it was made: a consumer's step
  // that moved it took keys.
  uint64_t Taken() const { return taken_.load(std::memory_order_acquire); }

 private:
  // The codes in order while fewer than limit wait; the number appended.
  std::size_t PushSomeBelow(std::span<const uint32_t> codes, std::size_t limit);

  mutable std::mutex mutex_;
  std::array<uint32_t, KeyQueueCapacity> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::atomic<std::size_t> size_{0};  // count_, published after each change
  std::atomic<uint64_t> taken_{0};    // moved under the lock with each removal
};

// The global key queue: the window thread, the web editor bridge, the editors and the catalog
// append; the console, the line and key readers and the editors consume.
inline KeyQueue KeyBuffer;

// Key-click sounds with the start-up table of codes.
KeyClickSettings DefaultKeyClickSettings();
inline Locked<KeyClickSettings> KeyClick{DefaultKeyClickSettings()};

// The window handler's modifier state.
inline MetaState MetaKeys;

inline std::array<PaddleState, MaxPaddles> PaddleStates;

// Buttons and axes of game controllers 0 and 1.
using GamePadControls = std::array<std::array<GameControlState, MaxControls>, MaxGamePads>;
inline PerSlot<GamePadControls> GamePad;

// Left, middle and right mouse button as the Logo mouse functions see them.
inline std::array<std::atomic<bool>, 3> MouseButtons{};

// Centre (x, y) and travel per direction (indexed by StickUP .. StickRIGHT) of the mouse-driven
// joystick; a mouse-mode change sets both together.
inline Locked<std::array<double, 2>> StickCenter{{127, 127}};
inline Locked<std::array<double, 4>> MaxStickLevel{{64, 64, 64, 64}};

// A flag that the Logo reset and the paddle function share.
inline std::atomic<bool> CamControlResetState{false};

// One slot's monitor key buffer and the number of keys it holds.
struct MonitorKeyState {
  std::array<uint32_t, MaxMonitorKeys> MonitorKeyBuffer{};
  int64_t MonitorKeyCount = 0;
};
inline PerSlot<Locked<MonitorKeyState>> MonitorKeys;

}  // namespace gq::settings
