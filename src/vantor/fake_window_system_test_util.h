/*
 * Stands in for a display: what a caller would ask the system is a public field that the test
 * sets, and calls with an effect leave a count or a log line. StartTicker has to come before
 * WaitTick, because with the initial period of zero the ticks pass but the time stands still.
 */
#pragma once
// A windowing system for tests: ticks advance an injected clock and drive a bus clock by hand,
// so the frame loop runs a fixed number of ticks without sleeping.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/settings/clock.h"
#include "kelbrin/bus/control.h"
#include "vantor/window.h"

namespace gq::vantor {

class FakeTime final : public settings::Clock {
 public:
  settings::TimePoint Now() const override { return now; }
  // Starts an hour past the epoch, so a default time point differs from the first reading.
  settings::TimePoint now = settings::TimePoint{} + std::chrono::hours(1);
};

// Keeps references to the time and the bus clock, so both must outlive it.
class FakeSystem final : public WindowSystem {
 public:
  FakeSystem(FakeTime& time, bus::BusClock& clock, int ticks)
      : time_(time), clock_(clock), ticks_(ticks) {}

  // Called after each tick with its number, counted from 1.
  std::function<void(int)> on_tick;
  int ticks_done = 0, polls = 0, swaps = 0, focus_calls = 0, terminated = 0;
  std::chrono::nanoseconds period{0};
  int64_t first_tick_ns = 0;
  std::array<int, 2> framebuffer{1000, 600}, pos{100, 50}, size{1024, 576}, desktop{1920, 1080};
  std::vector<std::optional<MonitorInfo>> monitors;
  std::vector<std::string> titles, log;
  std::map<int, int> keys;

  // With a tick budget of 0 this is true from the start.
  bool ShouldClose() override { return ticks_done >= ticks_; }
  void PollEvents() override { ++polls; }
  void SwapBuffers() override { ++swaps; }
  void MakeContextCurrent() override {}
  std::array<int, 2> FramebufferSize() override { return framebuffer; }
  std::array<int, 2> WindowPos() override { return pos; }
  std::array<int, 2> WindowSize() override { return size; }
  void SetTitle(const std::string& t) override { titles.push_back(t); }
  std::vector<std::optional<MonitorInfo>> Monitors() override { return monitors; }
  std::array<int, 2> DesktopSize() override { return desktop; }
  // Without a monitor index the window takes the given place and size, as in
  // SetMonitor(none,100,50,1024,576,0). With an index only the log changes, and pos and size keep
  // their old values.
  void SetMonitor(std::optional<size_t> index, int x, int y, int w, int h, int refresh) override {
    log.push_back("SetMonitor(" + (index ? std::to_string(*index) : std::string("none")) + "," +
                  std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                  std::to_string(h) + "," + std::to_string(refresh) + ")");
    if (!index) {
      pos = {x, y};
      size = {w, h};
    }
  }
  void SetAspectRatio(int n, int d) override {
    log.push_back("SetAspectRatio(" + std::to_string(n) + "," + std::to_string(d) + ")");
  }
  void Focus() override { ++focus_calls; }
  // A key the test has not set reads as 0, which is Release.
  int KeyState(Key key) override { return keys[key]; }
  int MouseButtonState(MouseButton) override { return 0; }
  void SetCursorMode(CursorMode m) override {
    log.push_back("Cursor(" + std::to_string(static_cast<int>(m)) + ")");
  }
  void SetKeyHandler(bool on) override { log.push_back(on ? "KeyHandler(on)" : "KeyHandler(off)"); }
  // The first tick's time is only recorded; WaitTick does not use it.
  void StartTicker(std::chrono::nanoseconds p, int64_t firstNs) override {
    period = p;
    first_tick_ns = firstNs;
  }
  // Time moves before the bus clock ticks, so whatever that tick runs sees the new time. The count
  // rises before on_tick, so a callback on the last tick already finds ShouldClose true. With a 10
  // ms period, three ticks move the time by 30 ms.
  void WaitTick() override {
    time_.now += period;
    clock_.OnTick();
    ++ticks_done;
    if (on_tick) on_tick(ticks_done);
  }
  void Terminate() override { ++terminated; }
  void* Handle() override { return nullptr; }

 private:
  FakeTime& time_;
  bus::BusClock& clock_;
  int ticks_;
};

}  // namespace gq::vantor
