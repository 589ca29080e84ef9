// Drift (one recorded displacement, or a timed drift on a thread of the turtle's own), the timed
// animation of the turtle's model on another such thread, and gravity between two turtles.
//
// Both threads belong to the turtle's TurtleTimers: a start joins the thread a stop left behind,
// and StopThreads (Done, a reset, the turtle's end) stops and joins both before the record can be
// used again. Lock order: `startMu` (starts and stops), then the animation record's lock or
// `mu`; the threads take `tm`, the render lock and the animation record's lock, never `startMu`,
// so StopThreads must not be called while the caller holds the turtle's `tm` or the render lock.

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <shared_mutex>
#include <stop_token>
#include <thread>

#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"
#include "log/log.h"

namespace gq::types {
using namespace vec3;

struct TurtleTimers {
  std::mutex startMu;
  // The drift settings of the turtle (TUPerSec, Interval, Fwd, DriftEnabled) and the pauses.
  std::mutex mu;
  std::condition_variable_any cv;
  std::jthread drift;
  std::jthread animation;
  std::atomic<bool> driftLive{false};  // the drift loop has not returned

  void Join(std::jthread& t) {
    if (!t.joinable()) return;
    t.request_stop();
    cv.notify_all();
    // A thread that drops the turtle's last reference ends it on itself; it is about to return.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
      return;
    }
    t.join();
  }
  ~TurtleTimers() {
    Join(drift);
    Join(animation);
  }

  // Sleeps the span unless stopped first; whether it was not stopped.
  bool Pause(std::stop_token st, std::chrono::nanoseconds span) {
    std::unique_lock lock(mu);
    return !cv.wait_for(lock, st, span, [] { return false; }) && !st.stop_requested();
  }
};

namespace {

// The shortest pause of the timed drift: a zero interval must not record without end.
constexpr auto kMinDriftPause = std::chrono::milliseconds(1);
// What SetDrift waits before it returns.
constexpr auto kDriftSwitchWait = std::chrono::milliseconds(17);

}  // namespace

TurtleTimers& Turtle::Timers() {
  std::lock_guard lock(cmtx);
  if (!timers_) timers_ = std::make_shared<TurtleTimers>();
  return *timers_;
}

void Turtle::StopThreads() {
  if (Animation) Animation->StopTimedAnim();
  std::shared_ptr<TurtleTimers> timers;
  {
    std::lock_guard lock(cmtx);
    timers = timers_;
  }
  if (!timers) {
    DriftEnabled = false;
    return;
  }
  std::lock_guard start(timers->startMu);
  {
    std::lock_guard lock(timers->mu);
    DriftEnabled = false;
  }
  timers->Join(timers->drift);
  timers->Join(timers->animation);
}

// ---- drift ----

void Turtle::Drift(double distance, const Vec3& vector) {
  AddCommandV(TURTLE_DRIFT, Scale(vector, distance));
}

SimulationResult Turtle::SimulateDrift(double distance, const Vec3& vector) {
  TurtleCommand c;
  c.Type = TURTLE_DRIFT;
  c.MutVValue() = Scale(vector, distance);
  return SimulateCommandEval(c);
}

void Turtle::ApplyDriftInterval() {
  Vec3 step;
  {
    std::lock_guard lock(Timers().mu);
    if (TUPerSec == 0) return;
    const double seconds = static_cast<double>(Interval.count()) / 1e9;
    step = Scale(Fwd, seconds * TUPerSec);
  }
  AddCommandV(TURTLE_DRIFT, step);
  (void)Publish();
}

void Turtle::SetDrift(bool on) {
  TurtleTimers& x = Timers();
  {
    std::lock_guard start(x.startMu);
    bool running = false;
    {
      std::lock_guard lock(x.mu);
      running = DriftEnabled && x.driftLive.load();
      if (running || !on) DriftEnabled = on;
    }
    if (!running && on) {
      // A loop switched off earlier may still sleep: it ends before the new one starts.
      x.Join(x.drift);
      {
        std::lock_guard lock(x.mu);
        DriftEnabled = true;
      }
      x.driftLive.store(true);
      x.drift = std::jthread([this, &x](std::stop_token st) {
        struct Ended {
          std::atomic<bool>& live;
          ~Ended() { live.store(false); }
        } ended{x.driftLive};
        try {
          for (;;) {
            std::chrono::nanoseconds pause;
            {
              std::lock_guard lock(x.mu);
              if (!(TUPerSec > 0) || !DriftEnabled) return;
              pause = std::max<std::chrono::nanoseconds>(Interval, kMinDriftPause);
            }
            if (!x.Pause(st, pause)) return;
            ApplyDriftInterval();
          }
        } catch (...) {
          log::Printf("drift of %s ended by an error\n", Name.c_str());
        }
      });
    }
  }
  std::this_thread::sleep_for(kDriftSwitchWait);
}

void Turtle::SetDriftRate(double rate) {
  std::lock_guard lock(Timers().mu);
  TUPerSec = rate;
}

void Turtle::SetDriftDir(double x, double y, double z) {
  const Vec3 d{x, y, z};
  const double l = Len(d);
  if (!(l > 0) || !std::isfinite(l)) return;
  std::lock_guard lock(Timers().mu);
  Fwd = Scale(d, 1 / l);
}

void Turtle::SetDriftInterval(std::chrono::nanoseconds interval) {
  std::lock_guard lock(Timers().mu);
  Interval = interval;
}

bool Turtle::DriftRunning() {
  std::shared_ptr<TurtleTimers> timers;
  {
    std::lock_guard lock(cmtx);
    timers = timers_;
  }
  return timers && timers->driftLive.load();
}

// ---- timed animation ----

namespace {

std::string AnimationFrameText(const std::vector<std::string>& frames) {
  std::string out = "[";
  for (size_t i = 0; i < frames.size(); ++i) out += (i ? " " : "") + frames[i];
  return out + "]";
}

// A duration as a short text: 250ms, 1.5s, 20µs.
std::string AnimationDurationText(std::chrono::nanoseconds d) {
  const auto n = d.count();
  if (n % 1000000 == 0 && n < 1000000000) return fmt::format("{}ms", n / 1000000);
  if (n >= 1000000000) return fmt::format("{}s", static_cast<double>(n) / 1e9);
  if (n >= 1000000) return fmt::format("{}ms", static_cast<double>(n) / 1e6);
  return fmt::format("{}ns", n);
}

// Advances the animation record's frame and names the model to show, or none.
std::optional<std::string> NextAnimationFrame(TurtleAnimationState& a) {
  std::unique_lock lock(a.RWMutex);
  if (a.TimedAnimation.empty() || a.TimedInterval.count() == 0 || a.FluidInProgress)
    return std::nullopt;
  a.TimedFrame = (a.TimedFrame + 1) % static_cast<int64_t>(a.TimedAnimation.size());
  return a.TimedAnimation[static_cast<size_t>(a.TimedFrame)];
}

}  // namespace

void Turtle::ShowFrame(const std::string& model) {
  {
    // The model is read by the turtle's passes on other threads.
    std::lock_guard lock(tm);
    (void)LoadModel(model);
  }
  (void)Publish();
}

void Turtle::StartTimedAnimation(std::chrono::nanoseconds interval,
                                 std::vector<std::string> frames) {
  log::Printf("request to start animation (frames=%s, interval=%s) for %s\n",
              AnimationFrameText(frames).c_str(), AnimationDurationText(interval).c_str(),
              Name.c_str());
  const std::shared_ptr<TurtleAnimationState> anim = Animation;
  if (!anim) return;
  TurtleTimers& x = Timers();
  std::lock_guard start(x.startMu);
  {
    std::unique_lock lock(anim->RWMutex);
    anim->TimedInterval = interval;
    anim->TimedAnimation = std::move(frames);
    anim->TimedFrame = 0;
    // The running thread takes the new frames and interval.
    if (anim->Running.load()) return;
  }
  x.Join(x.animation);
  anim->Running.store(true);
  x.animation = std::jthread([this, &x, anim](std::stop_token st) {
    try {
      while (anim->Running.load() && !st.stop_requested()) {
        if (auto model = NextAnimationFrame(*anim)) ShowFrame(*model);
        std::chrono::nanoseconds pause;
        {
          std::shared_lock lock(anim->RWMutex);
          pause = anim->TimedInterval;
        }
        if (!x.Pause(st, std::max<std::chrono::nanoseconds>(pause, std::chrono::milliseconds(1))))
          break;
      }
    } catch (...) {
      log::Printf("animation of %s ended by an error\n", Name.c_str());
    }
  });
}

void Turtle::CheckFrame() {
  if (!Animation) return;
  if (auto model = NextAnimationFrame(*Animation)) ShowFrame(*model);
}

// ---- gravity ----

double Turtle::CalculateAccelFromObject(const Turtle& obj) const {
  if (!SubjectToGravity || Mass == 0 || obj.Mass == 0) return 0;
  const double mt = 1000 * Mass, mo = 1000 * obj.Mass;
  const double d = 10 * Dist(LastPose().Position, obj.LastPose().Position);
  // Two turtles at one place pull on each other with no defined strength: the pair is skipped.
  if (!(d > 0)) return 0;
  return mo / (mt + mo) * (2 * 6.67e-11 * mo * mt) / (d * d);
}

}  // namespace gq::types
