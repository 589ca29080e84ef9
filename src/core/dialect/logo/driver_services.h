#pragma once
// What the driver core needs of the parts built around it (turtle world, executor, primitive
// registry, workspace), as small interfaces. Each has an inert default so that a driver works on
// its own; the real parts replace them through DriverServices.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/command_spec.h"
#include "core/errors/error.h"
#include "core/types/logo_proc.h"
#include "core/types/logo_var_table.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;
using CommandTable = std::unordered_map<std::string, CommandSpecPtr>;

// The turtles of the world, as far as variables need them.
class TurtleWorld {
 public:
  virtual ~TurtleWorld() = default;
  // The turtle's global and property tables; none for a missing or deleted turtle.
  virtual types::LogoVarTablePtr Globals(const std::string& turtle) = 0;
  virtual types::LogoVarTablePtr Properties(const std::string& turtle) = 0;
  // The name of the current camera turtle, which the word prefix "cam" stands for.
  virtual std::string CameraTurtle() = 0;
};

// A world of named turtles holding only their tables; it starts with "verire" and "snappy".
// Stands in until the vector buffer provides the turtles. Safe between threads.
class SimpleTurtleWorld : public TurtleWorld {
 public:
  SimpleTurtleWorld();
  types::LogoVarTablePtr Globals(const std::string& turtle) override;
  types::LogoVarTablePtr Properties(const std::string& turtle) override;
  std::string CameraTurtle() override { return "snappy"; }
  void AddTurtle(const std::string& name);
  void RemoveTurtle(const std::string& name);

 private:
  struct Tables {
    types::LogoVarTablePtr globals, props;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Tables> turtles_;
};

// The executor's statement collector: cuts a token stream into statements by the signatures of
// its words. The inert default takes the rest of the stream as one statement.
class StatementCollector {
 public:
  virtual ~StatementCollector() = default;
  struct Collected {
    std::vector<types::TokenListPtr> Statements;
    int64_t Position = 0;
    std::optional<Error> Err;
  };
  virtual Collected StreamCollectRight(LogoDriver& driver, const types::TokenListPtr& stream,
                                       int64_t position, int64_t count);
};

// The primitive registry. The inert default registers nothing.
class PrimitiveRegistry {
 public:
  virtual ~PrimitiveRegistry() = default;
  virtual void RegisterFuncs(LogoDriver&, CommandTable&) {}
};

// The workspace and host side: break keys, reboots, the transcript. Inert: no break, no reboot,
// no transcript.
class DriverHost {
 public:
  virtual ~DriverHost() = default;
  virtual bool HasCBreak(LogoDriver&) { return false; }
  virtual bool HasReboot(LogoDriver&) { return false; }
  virtual void TsOut(LogoDriver&, const std::string&) {}
  // The split of the text window after a stop of the main driver.
  virtual void CheckSplit(LogoDriver&) {}

  // The workspace side of definitions and erasures. Inert: nothing is sent, saved or run.
  // The workspace text to the window side and the browser editor: LogoUpdateAllSave when save
  // is set (after an interactive definition), else LogoUpdateAll.
  virtual void PublishWorkspace(LogoDriver&, bool /*save*/) {}
  // One procedure's new state (LogoUpdateProc).
  virtual void PublishProc(LogoDriver&, const std::string& /*name*/, const std::string& /*turtle*/) {}
  // The gyrodeck's autosave.
  virtual void SaveSpace(LogoDriver&) {}
  // A command for the window's user interface (GQUICommand).
  virtual void SendUICommand(LogoDriver&, const std::string&) {}
  // Files a trigger whose action procedure was built, creating its turtle when missing.
  virtual Status RegisterTrigger(LogoDriver&, const std::string& /*key*/, const std::string& /*name*/,
                                 int64_t /*queue*/, const types::LogoProcPtr& /*action*/,
                                 const std::string& /*turtle*/, const types::TokenPtr& /*args*/) {
    return {};
  }
  // Runs a line through the dialect's line entry, as if typed.
  virtual Status RunLine(LogoDriver&, const std::string&) { return {}; }
  // Erases every turtle of the world with all it owns and has the world publish itself again.
  virtual void EraseAllTurtles(LogoDriver&) {}
};

struct DriverServices {
  std::shared_ptr<TurtleWorld> World;
  std::shared_ptr<StatementCollector> Collector;
  std::shared_ptr<PrimitiveRegistry> Registry;
  std::shared_ptr<DriverHost> Host;
};

// Services with every part not given filled by its default.
DriverServices WithDefaults(DriverServices services);

}  // namespace gq::logo
