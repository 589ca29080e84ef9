/*
 * Reads two workspace texts into owner tables and works out what the second lacks, adds or changes
 * against the first. Owners are matched first, then the names inside each shared owner, for
 * procedures and then for triggers. Only an error in the new text ends the comparison; it comes
 * back in the result with no differences filled in.
 */
#include "core/dialect/logo/workspace/workspace_compare.h"

namespace gq::logo {

bool StringSliceCompare(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a == b;
}

WorkspaceComparison CompareBuffers(LogoDriver& d, const std::vector<std::string>& oldText,
                                   const std::vector<std::string>& newText) {
  WorkspaceComparison out;
  WorkspaceRead before = WorkspaceToProcs(d, oldText);  // its failure is ignored
  WorkspaceRead after = WorkspaceToProcs(d, newText);
  if (after.Err) {
    out.Err = after.Err;
    out.Details = after.Details;
    return out;
  }
  // Owners are taken from the procedure tables alone; one that is gone is listed here once, and
  // its procedures are not repeated in RemProcs.
  for (const auto& [owner, table] : before.Procs) {
    if (!after.Procs.contains(owner)) out.RemTurtles.push_back(owner);
  }
  for (auto& [owner, table] : after.Procs) {
    const auto old = before.Procs.find(owner);
    if (old == before.Procs.end()) {
      out.Out[owner] = table;
      continue;
    }
    // The index creates the owner's entry even when nothing differs, so an empty table here means
    // no change. With old procedures a, b and new b (edited), c, RemProcs gets a and this table
    // gets b and c.
    auto& changed = out.Out[owner];
    for (const auto& [name, p] : old->second) {
      if (!table.contains(name)) out.RemProcs[owner].push_back(name);
    }
    for (const auto& [name, p] : table) {
      const auto was = old->second.find(name);
      if (was == old->second.end() || !was->second || !p ||
          was->second->CheckSum() != p->CheckSum()) {
        changed[name] = p;
      }
    }
  }
  for (auto& [owner, table] : after.Triggers) {
    const auto old = before.Triggers.find(owner);
    if (old == before.Triggers.end()) {
      out.Triggers[owner] = table;
      continue;
    }
    auto& changed = out.Triggers[owner];
    for (const auto& [name, t] : old->second) {
      if (!table.contains(name)) out.RemTriggers[owner].push_back(name);
    }
    for (const auto& [name, t] : table) {
      const auto was = old->second.find(name);
      // Without an action on both sides there is nothing to compare, and the trigger is reported
      // as changed.
      const bool same = was != old->second.end() && was->second && was->second->Action && t &&
                        t->Action &&
                        StringSliceCompare(was->second->Action->RawDef, t->Action->RawDef);
      if (!same) changed[name] = t;
    }
  }
  out.Desc = after.Description;
  return out;
}

}  // namespace gq::logo
