#pragma once
// The trigger registries: event triggers filed by owner, kind and name, for turtles (TRIGGERS)
// and for bales (BALETRIGGERS). The workspace reads and writes the records through
// TriggerManager; RecordTriggerManager is the record-only registry that stands in until the
// concurrency side provides waiting and dispatch behind the same interface: it files, finds, lists
// and clears records and their "off" states, while waits, dispatch, disabling, resets and tidying
// do nothing.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/types/logo_proc.h"
#include "core/types/token.h"

namespace gq::logo {

class LogoDriver;

struct TurtleTriggerState {
  std::string Turtle;  // the owner
  std::string Name;
  std::string Type;  // the kind of event, e.g. "keyp"
  std::string Mode;  // the queueing mode, e.g. "queue"
  types::LogoProcPtr Action;
  types::TokenPtr TriggerArgs;    // a list token
  std::vector<std::string> Args;  // the handler's input names: the trigger's name
  bool Disabled = false;
  bool Destroyed = false;
  // Runs now going on and waiting, by instance id; the stand-in keeps both empty.
  std::map<std::string, types::TokenListPtr> Executing;
  std::vector<types::TokenListPtr> Queue;
};
using TriggerPtr = std::shared_ptr<TurtleTriggerState>;

// Kind to (name to trigger).
using TriggerKinds = std::map<std::string, std::map<std::string, TriggerPtr>>;

class TriggerManager {
 public:
  virtual ~TriggerManager() = default;
  // Files the trigger under its owner, kind and name; a replaced one is marked destroyed.
  virtual void StoreTrigger(LogoDriver& driver, const TriggerPtr& trigger) = 0;
  virtual TriggerPtr GetTrigger(const std::string& owner, const std::string& kind,
                                const std::string& name) = 0;
  struct OwnerTriggers {
    std::vector<std::string> Kinds;  // ascending byte order
    TriggerKinds Table;
    bool Has = false;
  };
  virtual OwnerTriggers GetTurtleTriggers(const std::string& owner) = 0;
  virtual void RunTriggers(LogoDriver& driver, const std::string& kind,
                           const types::TokenListPtr& args) = 0;
  virtual void ClearAllTriggers() = 0;
  // Gives every trigger a new empty variable table.
  virtual void ClearVariables() = 0;
  // Clears every trigger's "off" state.
  virtual void ClearOff() = 0;
  virtual void DisableAll(LogoDriver& driver) = 0;
  virtual void ResetAll(LogoDriver& driver) = 0;
  virtual void TidyAll(LogoDriver& driver, int64_t maxWidth) = 0;
};

class RecordTriggerManager : public TriggerManager {
 public:
  void StoreTrigger(LogoDriver& driver, const TriggerPtr& trigger) override;
  TriggerPtr GetTrigger(const std::string& owner, const std::string& kind,
                        const std::string& name) override;
  OwnerTriggers GetTurtleTriggers(const std::string& owner) override;
  void RunTriggers(LogoDriver&, const std::string&, const types::TokenListPtr&) override {}
  void ClearAllTriggers() override;
  // The records keep no variables.
  void ClearVariables() override {}
  void ClearOff() override;
  void DisableAll(LogoDriver&) override {}
  void ResetAll(LogoDriver&) override {}
  void TidyAll(LogoDriver&, int64_t) override {}

 private:
  std::mutex mu_;
  std::map<std::string, TriggerKinds> owners_;  // by lower-cased owner
};

// The process-wide registries; record-only until replaced.
std::shared_ptr<TriggerManager> TRIGGERS();
std::shared_ptr<TriggerManager> BALETRIGGERS();
void SetTriggerRegistries(std::shared_ptr<TriggerManager> turtles,
                          std::shared_ptr<TriggerManager> bales);

// The queueing mode that the driver's pending trigger number stands for, in the order "queue",
// "uqueue", "noqueue", "unoqueue", "once", "block"; "queue" for any other number.
std::string TriggerModeName(int64_t mode);

}  // namespace gq::logo
