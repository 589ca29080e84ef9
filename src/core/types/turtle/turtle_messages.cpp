// Marco and polo between the turtles of one world, the hatchling count and its admission, palette
// definitions, the pending statement and work done under the track lock.
//
// Each turtle's Marcos and Polos are read and changed under that turtle's own tm, and no
// operation here holds two turtles' locks at once: answering a marco takes the answering
// turtle's lock to drop the entry, then, with it released, the asker's to drop the wait, so two
// turtles answering each other (or a turtle answering itself) cannot block.

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/syncmanager/run_gate.h"
#include "core/syncmanager/wake_board.h"
#include "core/types/turtle/turtle.h"
#include "log/log.h"

namespace gq::types {
namespace {

std::vector<std::string> SortedNames(const std::map<std::string, bool>& table) {
  std::vector<std::string> out;
  out.reserve(table.size());
  for (const auto& [name, set] : table) {
    if (set) out.push_back(name);
  }
  // std::map orders by byte already; the sort states the contract.
  std::sort(out.begin(), out.end());
  return out;
}

constexpr auto kHatchPoll = std::chrono::milliseconds(5);

}  // namespace

bool Turtle::SendMarco(const std::string& tgt) {
  auto world = buffer.lock();
  if (!world) return false;
  auto target = world->LookupTurtle(tgt);
  if (!target || !*target) return false;
  // The wait is registered before the target can see the call, so that no answer comes first.
  {
    std::lock_guard lock(tm);
    Polos[tgt] = true;
  }
  (*target)->RecvMarco(Name);
  return true;
}

void Turtle::RecvMarco(const std::string& src) {
  std::lock_guard lock(tm);
  Marcos[src] = true;
}

bool Turtle::HasMarcos() {
  std::lock_guard lock(tm);
  return !Marcos.empty();
}

std::vector<std::string> Turtle::GetMarcos() {
  std::lock_guard lock(tm);
  return SortedNames(Marcos);
}

std::vector<std::string> Turtle::GetPolos() {
  std::lock_guard lock(tm);
  return SortedNames(Polos);
}

bool Turtle::WaitingOnPolo(const std::string& tgt) {
  auto world = buffer.lock();
  if (!world) return false;
  bool waiting = false;
  {
    std::lock_guard lock(tm);
    const auto it = Polos.find(tgt);
    waiting = it != Polos.end() && it->second;
  }
  if (!waiting) return false;
  auto target = world->LookupTurtle(tgt);
  if (!target || !*target) {
    RecvPolo(tgt);
    return false;
  }
  return true;
}

bool Turtle::WaitingOnPolos() {
  std::lock_guard lock(tm);
  return !Polos.empty();
}

void Turtle::SendPolo(const std::string& tgt) {
  auto world = buffer.lock();
  if (!world) return;
  auto target = world->LookupTurtle(tgt);
  bool answered = false;
  {
    std::lock_guard lock(tm);
    answered = Marcos.erase(tgt) > 0;
  }
  if (answered && target && *target) (*target)->RecvPolo(Name);
}

void Turtle::SendAllPolos() {
  for (const std::string& name : GetMarcos()) SendPolo(name);
}

void Turtle::RecvPolo(const std::string& src) {
  {
    std::lock_guard lock(tm);
    Polos.erase(src);
  }
  syncmanager::WakeWaiters();  // a marco waiting on src ends
}

void Turtle::ClearMarcoPolos() {
  {
    std::lock_guard lock(tm);
    Marcos = {};
    Polos = {};
  }
  syncmanager::WakeWaiters();
}

bool Turtle::CanHatch() {
  std::lock_guard lock(hMutex);
  return MaxHatchlings < 1 || CurrentHatchlings < MaxHatchlings;
}

void Turtle::IncHatchlings() {
  std::lock_guard lock(hMutex);
  ++CurrentHatchlings;
}

void Turtle::DecHatchlings() {
  log::Printf("DecHatchlings called for %s", Name.c_str());
  std::lock_guard lock(hMutex);
  if (CurrentHatchlings > 0) --CurrentHatchlings;
}

bool Turtle::AllowHatch(const std::function<bool()>& stop,
                        std::optional<std::chrono::milliseconds> limit) {
  if (!stop && (!limit || *limit > kHatchWaitLimit)) limit = kHatchWaitLimit;
  const auto deadline =
      limit ? std::optional(std::chrono::steady_clock::now() + *limit) : std::nullopt;
  auto ended = [&] {
    return (stop && stop()) || (deadline && std::chrono::steady_clock::now() >= *deadline);
  };
  // A routine that waits here lets others run meanwhile; it takes its run slot again after the
  // admission is given back.
  syncmanager::RunSlotReleased away(false);
  // A caller queued behind another admission still ends on its own stop or limit.
  if (!hatchRequest.try_lock()) {
    away.Release();
    while (!hatchRequest.try_lock_for(kHatchPoll)) {
      if (ended()) return false;
    }
  }
  std::lock_guard admission(hatchRequest, std::adopt_lock);
  while (true) {
    {
      std::lock_guard lock(hMutex);
      if (MaxHatchlings < 1 || CurrentHatchlings < MaxHatchlings) {
        ++CurrentHatchlings;
        return true;
      }
    }
    if (ended()) return false;
    away.Release();
    std::this_thread::sleep_for(kHatchPoll);
  }
}

Status Turtle::DefineColor(int64_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const int size = Palette.Size();
  if (index < 0 || index >= size) {
    return Fail(fmt::format("Color index should be between {} and {}", 0, size - 1));
  }
  AddCommandP(TURTLE_DEFINE_COLOR,
              {{static_cast<double>(index), static_cast<double>(r), static_cast<double>(g)},
               {static_cast<double>(b), static_cast<double>(a), 0}});
  return {};
}

void Turtle::SetPendingContext(std::shared_ptr<TokenList> list) {
  std::lock_guard lock(tm);
  pendingCtx = std::move(list);
}

void Turtle::DoWithLock(const std::function<void()>& f) {
  std::lock_guard lock(tm);
  if (f) f();
}

}  // namespace gq::types
