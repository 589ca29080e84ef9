#pragma once
// The workspace's side of the driver host: the user-break and restart tests the run loop polls,
// the transcript copy of console output, the help text's usage lines, the value renderings, the
// workspace text published to the window side, trigger filing and the dialect's line entry.
// The program installs it on every driver it makes (DriverServices::Host).

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "core/dialect/logo/exec/driver_services.h"

namespace gq::settings {
class Clock;
}

namespace gq::logo {

class WorkspaceHost : public DriverHost {
 public:
  // Both breaks are keys in the key buffer: an empty buffer holds none.
  WorkspaceHost();
  // The clock that spaces out the reports of an autosave that keeps failing.
  explicit WorkspaceHost(const settings::Clock& clock);

  // The note song's tempo and whether it plays.
  int64_t NoteTempo(LogoDriver&) override;
  bool NotesPlaying(LogoDriver&) override;

  // Escape (27) waiting in the key buffer, unless NoEscape is on; the key stays queued. False
  // without an interpreter.
  bool HasCBreak(LogoDriver& d) override;
  // A dying machine or a requested slot restart. The main driver first lets the interpreter serve
  // its pending world events (which waits out a pause).
  bool HasReboot(LogoDriver& d) override;
  void TsOut(LogoDriver& d, const std::string& text) override;
  std::optional<std::string> SearchHelpUsage(LogoDriver& d, const std::string& name) override;
  std::string DumpObjectStruct(LogoDriver& d, const types::TokenPtr& t, bool printMode) override;
  std::string DumpObjectStructView(LogoDriver& d, const types::TokenPtr& t,
                                   bool printMode) override;
  // The workspace text to slot 0 as LogoUpdateAllSave (save) or LogoUpdateAll; nothing while
  // the loaders suppress the updates.
  void PublishWorkspace(LogoDriver& d, bool save) override;
  // LogoUpdateProc with the procedure's name and turtle.
  void PublishProc(LogoDriver& d, const std::string& name, const std::string& turtle) override;
  // Files the trigger in TRIGGERS, or in BALETRIGGERS for a "bale:" owner.
  // Hands the work to the slot's thread through the dialect; at once without one.
  void RunOnSlot(LogoDriver& d, std::function<void()> work) override;
  Status RegisterTrigger(LogoDriver& d, const std::string& kind, const std::string& name,
                         const std::string& mode, const types::LogoProcPtr& action,
                         const std::string& turtle, const types::TokenPtr& args) override;
  // The gyrodeck's autosave. Callers go on whatever it answers, so a failure is logged and
  // shown on the console, with its paths as the user sees them: the first of a run of failures,
  // then at most once a minute while it lasts.
  void SaveSpace(LogoDriver& d) override;
  // reset, initialize and resetspace for the current turtle (RunReset).
  Status ResetWorld(LogoDriver& d, const std::string& name) override;
  // Every turtle erased with its procedures and tables, and the world purged.
  void EraseAllTurtles(LogoDriver& d) override;
  // The line through the Logo dialect's line entry, as if typed.
  Status RunLine(LogoDriver& d, const std::string& line) override;
  // GQUICommand with the text to slot 0.
  void SendUICommand(LogoDriver& d, const std::string& command) override;

 private:
  const settings::Clock* clock_ = nullptr;  // the steady clock when none is given
  // A run of failed autosaves: whether one is going on, and when it was last shown.
  std::mutex failing_mu_;
  bool failing_ = false;
  std::chrono::steady_clock::time_point shown_{};
};

}  // namespace gq::logo
