/*
 * Lists, renumbers and copies a table of procedures; the hash map keeps no order, so sequence
 * rests on each record's SortOrder alone.
 */
#include "core/types/proc_manager.h"

#include <algorithm>

namespace gq::types {

std::vector<std::string> SortKeys(const ProcManager& manager) {
  std::vector<LogoProcPtr> procs;
  procs.reserve(manager.size());
  for (const auto& [key, proc] : manager) {
    // Null records are dropped before the sort because ByInsert dereferences both sides.
    if (proc) procs.push_back(proc);
  }
  std::sort(procs.begin(), procs.end(), ByInsert{});
  std::vector<std::string> names;
  names.reserve(procs.size());
  for (const LogoProcPtr& proc : procs) names.push_back(proc->Name);
  return names;
}

void BumpOrder(ProcManager& manager, int64_t n) {
  for (auto& [key, proc] : manager) {
    // With n = 2, orders 1, 2, 3 become 1, 3, 4.
    if (proc && proc->SortOrder >= n) ++proc->SortOrder;
  }
}

ProcManager Copy(const ProcManager& manager) {
  ProcManager out;
  out.reserve(manager.size());
  for (const auto& [key, proc] : manager) out.emplace(key, Copy(proc));
  return out;
}

}  // namespace gq::types
