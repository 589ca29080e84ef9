#pragma once
// Playable: a recording player (fast and slow play, backwards play, jumps, sync points).
//
// Operations are in slot order; every implementation keeps it.

#include <cstdint>
#include <vector>

#include "core/interfaces/records.h"

namespace gq::interfaces {

class Playable {
 public:
  virtual ~Playable() = default;

  virtual void Faster() = 0;
  virtual std::vector<int64_t> GetLastNSyncs(int64_t a, int64_t b) = 0;
  virtual std::vector<int64_t> GetNextNSyncs(int64_t a, int64_t b) = 0;
  virtual double GetTimeShift() = 0;
  virtual bool IsBackwards() = 0;
  virtual bool IsPaused() = 0;
  virtual void Jump(int64_t sync) = 0;
  virtual void Pause() = 0;
  virtual PlayerExitMode Playback() = 0;
  virtual void SetBackwards(bool on) = 0;
  virtual void SetNoResume(bool on) = 0;
  virtual void SetTimeShift(double shift) = 0;
  virtual void Slower() = 0;
};

}  // namespace gq::interfaces
