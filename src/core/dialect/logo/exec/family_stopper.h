#pragma once
// FamilyStopper: one thread of a driver family that runs stop jobs in order. A routine that
// stops routines which may be stopping it at the same moment (two trigger actions calling die)
// hands the stop here and ends itself, so that neither waits for the other.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace gq::logo {

class LogoDriver;

class FamilyStopper {
 public:
  FamilyStopper();
  // Runs the jobs already posted, then joins the thread.
  ~FamilyStopper();
  FamilyStopper(const FamilyStopper&) = delete;
  FamilyStopper& operator=(const FamilyStopper&) = delete;

  void Post(std::function<void()> job);
  // Whether no job waits or runs.
  bool Idle();

 private:
  void Run(std::stop_token stop);

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  std::jthread thread_;  // last: it starts once the fields above are ready
};

// Runs the job with the family's main driver on the family's stopper thread (made on first use).
void PostFamilyStop(LogoDriver& d, std::function<void(LogoDriver& main)> job);
// Ends the family's stopper after its jobs; StopAndJoinAllCoroutines calls it.
void EndFamilyStopper(LogoDriver& d);

}  // namespace gq::logo
