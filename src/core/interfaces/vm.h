#pragma once
// VM: the machine slot as its interpreter sees it.
//
// Operations are in slot order; every implementation keeps it.

#include <any>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::interfaces {

class VM {
 public:
  virtual ~VM() = default;

  // Called by the console's step (on the scheduler thread) after it took or found typed keys:
  // true when the slot's loop would come straight back to that console, with no task waiting and
  // nothing else for the slot to do, so that the next key is taken at once without a pass. A slot
  // that cannot tell says no.
  virtual bool ConsoleGoesOn(Interpretable& /*console*/) { return false; }
  // Records each graphics layer's active flag under its identifier and switches all off.
  virtual std::unordered_map<std::string, bool> DisableGFXLayers() = 0;
  // Sets each graphics layer's active flag from the table; absent identifiers switch off.
  virtual void EnableGFXLayers(const std::unordered_map<std::string, bool>& state) = 0;
  // Answers at most one waiting task, without blocking.
  virtual void ExecutePendingTasks() = 0;
  // Sends a named task to the slot and waits for its answer.
  virtual Result<std::any> ExecuteRequest(const std::string& action,
                                          const std::vector<std::any>& args) = 0;
  virtual std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string& id) = 0;
  virtual LayerList GetGFXLayerSet() = 0;
  virtual std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string& id) = 0;
  virtual LayerList GetHUDLayerSet() = 0;
  // The HUD layers and the graphics layers.
  virtual std::pair<LayerList, LayerList> GetLayers() = 0;
  virtual uint64_t GetMemory(int64_t address) = 0;
  // True once the slot is marked for immediate exit.
  virtual bool IsDying() = 0;
  // Writes a line to the machine log; the format is a fixed text, never one built from data.
  virtual void Logf(const std::string& format, const std::vector<std::any>& values) = 0;
  // Rests the slot's scheduler thread (only it calls this) for at most d: the rest ends early
  // when the slot stops or has something to do.
  virtual void Rest(std::chrono::nanoseconds d) = 0;
  virtual void SetMemory(int64_t address, uint64_t value) = 0;
};

}  // namespace gq::interfaces
