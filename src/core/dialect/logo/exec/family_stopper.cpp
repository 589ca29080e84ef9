/*
 * Runs posted jobs one at a time, in posting order, on one thread that sleeps on a condition
 * variable between jobs. The family holds the stopper under endedMu: PostFamilyStop makes it on
 * first use, and EndFamilyStopper takes it out so that its destructor joins the thread.
 */
#include "core/dialect/logo/exec/family_stopper.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/logo_coroutine.h"
#include "log/log.h"

namespace gq::logo {

FamilyStopper::FamilyStopper() : thread_([this](std::stop_token stop) { Run(stop); }) {}

FamilyStopper::~FamilyStopper() {
  thread_.request_stop();
  cv_.notify_all();
  if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
    // Dropped by its own last job: the thread ends as this returns.
    thread_.detach();
  }
}

void FamilyStopper::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

bool FamilyStopper::Idle() {
  std::lock_guard lock(mu_);
  return jobs_.empty() && !busy_;
}

void FamilyStopper::Run(std::stop_token stop) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, stop, [&] { return !jobs_.empty(); });
      // The wait ends on a job or a stop request, but only an empty queue ends the thread, so jobs
      // posted before the stop still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Set under the lock that covers the pop, so Idle cannot miss a job between queue and run.
      busy_ = true;
    }
    try {
      job();
    } catch (...) {
      log::Printf("a stop job failed\n");
    }
    std::lock_guard lock(mu_);
    busy_ = false;
  }
}

void PostFamilyStop(LogoDriver& d, std::function<void(LogoDriver& main)> job) {
  std::shared_ptr<FamilyStopper> stopper;
  {
    std::lock_guard lock(d.Family->endedMu);
    if (!d.Family->Stopper) d.Family->Stopper = std::make_shared<FamilyStopper>();
    stopper = d.Family->Stopper;
  }
  std::weak_ptr<LogoDriver> main = MainDriver(d);
  stopper->Post([main, job = std::move(job)] {
    if (auto m = main.lock()) job(*m);
  });
}

void EndFamilyStopper(LogoDriver& d) {
  std::shared_ptr<FamilyStopper> stopper;
  {
    std::lock_guard lock(d.Family->endedMu);
    // Only the swap happens under endedMu; a job that needs that lock can still finish during the
    // join.
    stopper.swap(d.Family->Stopper);
  }
  // The last reference joins here, after the jobs under way.
}

}  // namespace gq::logo
