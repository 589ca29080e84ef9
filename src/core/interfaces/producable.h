#pragma once
// Producable: what interpreters and the window side ask of the producer, the owner of the machine
// slots. There is one slot, index 0; any other index is a fault of the caller.
//
// Operations are in slot order; every implementation keeps it.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::interfaces {

class Producable {
 public:
  virtual ~Producable() = default;

  // Creates the slot's machine when it is not running, enables its interpreter and resumes its
  // world.
  virtual void Activate(int64_t slot) = 0;
  // Whether this interpreter's identity number is the active slot's.
  virtual bool AmIActive(Interpretable& ent) = 0;
  // Boots slot 0 from the pack file at the path.
  virtual Status BootStrap(const std::string& path) = 0;
  virtual void Broadcast(const InfernalMessage& message) = 0;
  virtual void CallEndRemotes() = 0;
  virtual void DropInterpreter(int64_t slot) = 0;
  virtual void DropVM(int64_t slot) = 0;
  virtual int64_t GetContext() = 0;
  // The slot's interpreter, creating the machine first when there is none.
  virtual InterpretablePtr GetInterpreter(int64_t slot) = 0;
  virtual std::vector<InterpretablePtr> GetInterpreterList() = 0;
  // The master layer position in per cent.
  virtual std::pair<double, double> GetMasterLayerPos(int64_t slot) = 0;
  virtual std::function<void(int64_t)> GetMemoryCallback(int64_t slot) = 0;
  // The slot and the shortest time until a running, enabled interpreter wakes; when none waits,
  // one second if no interpreter is runnable, else zero.
  virtual std::pair<int64_t, Duration> GetMinWait() = 0;
  virtual int64_t GetNumInterpreters() = 0;
  virtual bool HasRunningInterpreters() = 0;
  virtual void Parse(const std::string& line) = 0;
  virtual void PausePilotrigs() = 0;
  virtual void Post(int64_t slot) = 0;
  virtual void RestartInterpreter(int64_t slot) = 0;
  virtual void ResumePilotrigs() = 0;
  // The housekeeping loop; does not return.
  virtual void Run() = 0;
  virtual void Select(int64_t slot) = 0;
  virtual Status SetContext(int64_t slot) = 0;
  // -1 routes keyboard input to no slot.
  virtual Status SetInputContext(int64_t slot) = 0;
  virtual void SetMasterLayerPos(int64_t slot, double x, double y) = 0;
  virtual void SetNeedsPrompt(bool on) = 0;
  virtual void SetPState(int64_t slot, PresentablePtr state, const std::string& source) = 0;
  virtual void SetPresentationSource(int64_t slot, const std::string& source) = 0;
  virtual void Stop() = 0;
  virtual void StopAudio() = 0;
  virtual void StopPilotrigs() = 0;
};

}  // namespace gq::interfaces
