#pragma once
// The workspace reader: a workspace text turned into procedure and trigger records per owner
// without running any of it, with the failing line named. A definition whose checksum equals the
// stored record's comes back as that record, marked unchanged (NewFlag false, PreExisting true).
//
// Lines may still end in one CR (texts split at LF); it is removed before anything else. Inside
// an open definition only a line whose trimmed text is "end" (any letter case) ends it; every
// other line is body, whatever its first word.
//
// Every read holds the code-update lock for its whole run, since the pre-scan table it fills
// (settings::PreScanProcs) is process-wide; the table is emptied and the current turtle restored
// on every way out.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/errors/error.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/types/logo_proc.h"

namespace gq::logo {

class LogoDriver;

// Held for a whole structural load or import and for every read; one thread may take it again.
std::recursive_mutex& CodeUpdateMutex();

// Owner key (a turtle's name, or "bale:" / "bale:*" and a bale's name) to name to record.
using OwnerProcs = std::map<std::string, std::map<std::string, types::LogoProcPtr>>;
using OwnerTriggers = std::map<std::string, std::map<std::string, TriggerPtr>>;

struct WorkspaceRead {
  std::string Description;
  OwnerProcs Procs;
  OwnerTriggers Triggers;
  // Owner key to the lower-cased names its section's BURY lines mark buried.
  std::map<std::string, std::set<std::string>> Buried;
  std::optional<Error> Err;
  std::optional<servicebus::LogoErrorDetails> Details;
};

WorkspaceRead WorkspaceToProcs(LogoDriver& d, const std::vector<std::string>& lines);

struct CreatedTrigger {
  TriggerPtr Trigger;
  std::optional<Error> Err;
  int64_t Line = 0;  // within the body
};
// A trigger record from its owner, name, header pieces (kind, mode, argument text) and body; a
// stop flag ends the build of a long body as it ends CreateProc's.
CreatedTrigger CreateTrigger(LogoDriver& d, const std::string& turtle, const std::string& name,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& lines,
                             const std::atomic<bool>* stop = nullptr);

}  // namespace gq::logo
