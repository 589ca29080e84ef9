/*
 * Runs the window: on each tick Run samples the direction pad, perhaps renders, delivers waiting
 * keys and polls events. Synced() raises an atomic count that Run compares with the frame skip to
 * decide when a frame is due. The Handle methods take in events, keep the mouse position for the
 * pad and pass input to the owner's callbacks, each tested before it is called so that it may stay
 * unset.
 */
#include "vantor/window.h"

#include <cmath>

#include "core/settings/settings.h"
#include "kelbrin/bus/control.h"
#include "log/log.h"
#include "utils/scope_exit.h"
#include "vantor/gl_api.h"
#include "vantor/joystick.h"

namespace gq::vantor {
namespace {

using Vec2 = std::array<double, 2>;

double Length(Vec2 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

// The unit direction snapped to the grid: components beyond `limit` become their sign.
Vec2 Snap(Vec2 v, double limit, bool inclusive) {
  // (30, 40) has length 50 and direction (0.6, 0.8): with limit 0.6 it becomes (0, 1), or (1, 1)
  // when inclusive. A zero vector gives (0, 0) without dividing by zero.
  const double len = Length(v);
  Vec2 out{0, 0};
  for (size_t i = 0; i < 2; ++i) {
    const double c = len > 0 ? v[i] / len : 0;
    const bool beyond = inclusive ? std::fabs(c) >= limit : std::fabs(c) > limit;
    out[i] = beyond ? (c < 0 ? -1.0 : 1.0) : 0.0;
  }
  return out;
}

}  // namespace

WindowProperties NewWindowProperties() {
  WindowProperties p;
  p.Width = 640;
  p.Height = 480;
  p.VersionMajor = 2;
  p.VersionMinor = 1;
  p.Title = "Vantor Window";
  p.Resizable = false;
  p.KeyMapper = NewDefaultMapper();
  return p;
}

std::optional<size_t> ChooseMonitor(const std::vector<std::optional<MonitorInfo>>& monitors, int x,
                                    int y) {
  for (size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    if (!m) continue;
    // Both edges are inclusive, so a monitor at 0 of width 1920 holds 0 to 1919, and 1920 belongs
    // to its right neighbour. The sum is 64-bit, as position plus width may exceed an int.
    const int64_t x1 = int64_t{m->X} + m->Width - 1;
    const int64_t y1 = int64_t{m->Y} + m->Height - 1;
    if (x >= m->X && x <= x1 && y >= m->Y && y <= y1) return i;
  }
  std::optional<size_t> best;
  double best_distance = 99'999'999;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const auto& m = monitors[i];
    if (!m) continue;
    const double d = std::hypot(static_cast<double>(m->X) - x, static_cast<double>(m->Y) - y);
    // Strictly nearer, so of two equally near monitors the earlier one wins.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

Window::Window(std::shared_ptr<WindowProperties> properties, std::unique_ptr<WindowSystem> system,
               std::shared_ptr<bus::BusClock> clock, const settings::Clock& time)
    : properties_(std::move(properties)),
      system_(std::move(system)),
      clock_(std::move(clock)),
      time_(time) {
  // Other methods dereference properties_ unchecked. These defaults leave FPS at 0, so Run refuses
  // until it is set through GetProperties().
  if (!properties_) properties_ = std::make_shared<WindowProperties>();
}

Window::~Window() = default;

Status Window::Run() {
  const int64_t rate = settings::FPSClock.load();
  const int fps = properties_->FPS;
  if (fps == 0) return Fail("the window's FPS must not be 0");
  if (rate < 1) return Fail("the clock rate must be 1 or more");
  log::VerbosePrintln("in w.Run()");
  Create();
  utils::ScopeExit close([this] { Close(); });
  log::VerbosePrintln("after w.Create()");
  DeliverPendingKeys();

  const std::chrono::nanoseconds period(1'000'000'000 / rate);
  system_->StartTicker(period, FirstTickNs(period.count()));
  // Whole division: rate 60 and FPS 30 give 1, a frame every 2 syncs; FPS 25 also gives 1, so it
  // draws as often as FPS 30.
  const int64_t skip = rate / fps - 1;
  settings::FrameSkip = skip;
  settings::DefaultFrameSkip = skip;
  if (clock_) clock_->StartClock(period);

  while (!system_->ShouldClose() && !closeRequested_.load()) {
    system_->WaitTick();
    const auto now = time_.Now();
    // HandleMouseMove renews lastMouseMove_ as well, so the pad is read only after the mouse has
    // rested, and then again at most once in 50 ms.
    if (now - lastMouseMove_ > std::chrono::milliseconds(50)) {
      SampleDPAD();
      lastMouseMove_ = now;
    }
    const int count = syncCount_.load();
    // An FPS above the clock rate makes the skip -1 and the threshold 0; count > 0 still demands a
    // new sync for a frame.
    if (count > 0 && count >= settings::FrameSkip.load() + 1) {
      if (clock_) clock_->SyncDo([this] { Render(); });
      // Surplus syncs are dropped, not carried over, so a late frame is not followed by a burst of
      // catching up.
      syncCount_.store(0);
    }
    if (!pendingKeys_.empty()) DeliverPendingKeys();
    system_->PollEvents();
  }
  if (clock_) clock_->StopClock();
  return {};
}

int64_t Window::FirstTickNs(int64_t periodNs) const {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time_.Now().time_since_epoch()).count();
  // Half a period off the bus clock's ticks: a sync that wakes a little early or late still
  // falls between the same two ticks of this loop, so no tick finds its count short.
  const auto grid = clock_ ? clock_->TickGridNs() : std::nullopt;
  // With a period of 10 ms and a bus tick at 100 ms, the grid passed on goes through 105 ms. With
  // no bus grid the first tick is one period from now.
  if (!grid) return now + periodNs;
  return bus::BusClock::NextScheduled(*grid + periodNs / 2, now, periodNs);
}

void Window::Create() {
  if (OnCreate) OnCreate(*this);
  log::VerbosePrintln("end of w.Create()");
}

void Window::Close() {
  if (closed_) return;
  // Set before OnDestroy runs, so a Close from inside that callback returns at once. Terminate
  // comes last so that the callback still has a windowing system to use.
  closed_ = true;
  // The sync callback counts for this window; others may restart the clock after it is gone.
  if (clock_) clock_->SetCallback(nullptr);
  if (OnDestroy) OnDestroy(*this);
  system_->Terminate();
}

void Window::Render() {
  if (settings::VideoSuspended.load()) return;
  system_->MakeContextCurrent();
  GL().ClearColor(0, 0, 0, 1);
  GL().ClearDepth(32.0);
  // Reset before the callback, so KeepFrame holds for one frame only. A kept frame still raises
  // FrameCount but not swapCount_.
  keepFrame_ = false;
  if (OnRender) {
    OnRender(*this);
    FrameCount.fetch_add(1);
  }
  if (keepFrame_) return;
  system_->SwapBuffers();
  ++swapCount_;
}

void Window::UpdateTitle() {
  const auto& t = properties_->Title;
  const auto& s = properties_->Subtitle;
  std::string title;
  if (!t.empty() && !s.empty()) {
    title = t + " - " + s;
  } else if (!t.empty()) {
    title = t;
  } else if (!s.empty()) {
    title = s;
  } else {
    title = "Untitled";
  }
  system_->SetTitle(title);
}

void Window::SetTitle(const std::string& t) {
  properties_->Title = t;
  UpdateTitle();
}

void Window::SetSubtitle(const std::string& t) {
  properties_->Subtitle = t;
  UpdateTitle();
}

void Window::Save() {
  const auto pos = system_->WindowPos();
  const auto size = system_->WindowSize();
  oX_ = pos[0];
  oY_ = pos[1];
  oW_ = size[0];
  oH_ = size[1];
}

std::array<int, 2> Window::GetDesktopSize() {
  const auto d = system_->DesktopSize();
  desktopWidth_ = d[0];
  desktopHeight_ = d[1];
  return d;
}

bool Window::IsFullscreen() { return system_->WindowSize() == GetDesktopSize(); }

void Window::SetFullscreen(bool on) {
  // Also protects the saved rectangle: switching on twice would let Save overwrite it with the
  // full-screen one.
  if (on == isFullScreen_) return;
  RequestRedraw();
  if (on) {
    system_->SetAspectRatio(-1, -1);
    const auto monitors = system_->Monitors();
    const auto pos = system_->WindowPos();
    Save();
    if (auto i = ChooseMonitor(monitors, pos[0], pos[1])) {
      const auto& m = *monitors[*i];
      system_->SetMonitor(i, 0, 0, m.Width, m.Height, m.Refresh);
    }
  } else {
    system_->SetAspectRatio(16, 9);
    system_->SetMonitor(std::nullopt, oX_, oY_, oW_, oH_, 0);
    UpdateTitle();
  }
  system_->Focus();
  isFullScreen_ = on;
}

void Window::HandleKey(Key key, int scancode, Action action, ModifierKey mods) {
  if (!OnKey) {
    if (pendingKeys_.size() < kPendingKeyLimit)
      pendingKeys_.push_back({false, key, scancode, action, mods, 0});
    return;
  }
  DeliverPendingKeys();
  DeliverKey(key, scancode, action, mods);
}

void Window::HandleChar(uint32_t cp) {
  if (!OnKey) {
    if (pendingKeys_.size() < kPendingKeyLimit) pendingKeys_.push_back({true, 0, 0, 0, 0, cp});
    return;
  }
  DeliverPendingKeys();
  DeliverChar(cp);
}

void Window::DeliverPendingKeys() {
  if (!OnKey) return;
  // Taken off first: a callback that simulates a key adds to a fresh queue.
  std::deque<PendingKey> waiting;
  waiting.swap(pendingKeys_);
  for (const PendingKey& k : waiting) {
    if (k.IsChar) {
      DeliverChar(k.Codepoint);
    } else {
      DeliverKey(k.Code, k.Scancode, k.Act, k.Mods);
    }
  }
}

void Window::DeliverKey(Key key, int scancode, Action action, ModifierKey mods) {
  if (OnRawKey) OnRawKey(*this, key, scancode, mods, action);
  // Plain and shifted letters arrive through the character handler.
  if (key >= KeyA && key <= KeyZ && (mods == ModNone || mods == ModShift)) return;
  if (!OnKey) return;
  const auto [mapping, found] = properties_->KeyMapper.GetMapping(key, mods, action);
  // Only presses and repeats are translated. A release goes out under its own code when that is
  // below 256; from 256 up it reaches only OnRawKey.
  if (found && (action == Press || action == Repeat)) {
    OnKey(*this, mapping, mods, action);
    return;
  }
  if (key >= 256) return;
  log::Verbosef("no mapping found for key=%d, mods=%d, action=%d\n", key, mods, action);
  OnKey(*this, key, mods, action);
}

void Window::DeliverChar(uint32_t cp) {
  if (TypedAsCharacter(cp) && OnKey) OnKey(*this, static_cast<int>(cp), ModNone, Press);
}

void Window::HandleDrop(const std::vector<std::string>& paths) {
  if (OnDrop) OnDrop(*this, paths, false);
}

void Window::HandleMouseMove(double x, double y) {
  mx_ = x;
  my_ = y;
  lastMouseMove_ = time_.Now();
  if (OnMouseMove) OnMouseMove(*this, x, y);
}

void Window::HandleMouseButton(MouseButton b, Action a, ModifierKey m) {
  if (OnMouseButton) OnMouseButton(*this, b, a, m);
}

void Window::HandleScroll(double x, double y) {
  if (OnScroll) OnScroll(*this, x, y);
}

void Window::HandleSize() {
  RequestRedraw();
  const auto fb = system_->FramebufferSize();
  if (OnResize) OnResize(*this, fb[0], fb[1]);
}

void Window::HandleFocus(bool focused) {
  hasFocus_ = focused;
  RequestRedraw();
  if (OnFocusChanged) OnFocusChanged(*this, focused);
}

void Window::SampleDPAD() {
  const auto fb = system_->FramebufferSize();
  // Both axes use 3% of the width: 640 gives 19, so x up to 18 is left and x from 621 is right.
  // The sides are tested first, so a corner counts as left or right.
  const int border = static_cast<int>(fb[0] * 0.03);
  const double ix = std::trunc(mx_);
  const double iy = std::trunc(my_);
  std::optional<Vec2> edge;
  if (ix < border) {
    edge = Vec2{-1, 0};
  } else if (ix >= fb[0] - border) {
    edge = Vec2{1, 0};
  } else if (iy < border) {
    edge = Vec2{0, -1};
  } else if (iy >= fb[1] - border) {
    edge = Vec2{0, 1};
  }
  if (edge) {
    padVector_ = edge;
    lastMx_ = mx_;
    lastMy_ = my_;
    lastVector_.reset();
    return;
  }
  const Vec2 v{mx_ - lastMx_, my_ - lastMy_};
  const double len = Length(v);
  // lastMx_ and lastMy_ stay as they are, so tiny movements add up until they count.
  if (len < 0.1) return;
  const Vec2 n = Snap(v, 0.6, false);
  if (len > 16) {
    if (!padVector_) padVector_ = Vec2{0, 0};
    if (!lastVector_) lastVector_ = Vec2{0, 0};
    const Vec2 sum{n[0] + (*padVector_)[0], n[1] + (*padVector_)[1]};
    // A move against the pad's direction centres it unless it is long. With the pad at (1, 0) and
    // a last move of 80 the bound is max(120, 100): 90 to the left centres, 130 turns the pad to
    // (-1, 0).
    if (Length(sum) < 0.1 && len < std::max(1.5 * Length(*lastVector_), 100.0)) {
      padVector_ = Vec2{0, 0};
    } else {
      padVector_ = n;
    }
  }
  lastMx_ = mx_;
  lastMy_ = my_;
  lastVector_ = v;
}

void Window::SampleDPADOld() {
  if (mx_ == lastMx_ && my_ == lastMy_) return;
  // The reference point is not moved here, so v is the offset from where CenterPAD or SampleDPAD
  // last set it. (10, 0) after (8, 0) sums to 18, above 16, and gives (1, 0).
  const Vec2 v{mx_ - lastMx_, my_ - lastMy_};
  if (!lastVector_) {
    lastVector_ = v;
    return;
  }
  const Vec2 s{v[0] + (*lastVector_)[0], v[1] + (*lastVector_)[1]};
  padVector_ = Length(s) > 16 ? Snap(s, 0.5, true) : Vec2{0, 0};
  lastVector_ = v;
  lastDPadSample_ = time_.Now();
  log::Verbosef("pad vector: (%g, %g)\n", (*padVector_)[0], (*padVector_)[1]);
}

void Window::CenterPAD() {
  lastVector_.reset();
  // The present mouse position becomes the zero point, so the next sample measures from here.
  lastMx_ = mx_;
  lastMy_ = my_;
  lastDPadSample_ = time_.Now();
  padVector_ = Vec2{0, 0};
}

std::array<int, 2> Window::GetPADValues() const {
  if (!padVector_) return {0, 0};
  return {static_cast<int>((*padVector_)[0]), static_cast<int>((*padVector_)[1])};
}

}  // namespace gq::vantor
