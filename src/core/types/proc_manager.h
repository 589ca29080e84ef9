#pragma once
// ProcManager: one turtle's procedures by name. No lock: the procedure store guards its tables.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/types/logo_proc.h"

namespace gq::types {

using ProcManager = std::unordered_map<std::string, LogoProcPtr>;

// The procedures' Name fields (not the table keys) by ascending SortOrder; equal orders come in
// no fixed order.
std::vector<std::string> SortKeys(const ProcManager& manager);
// Every procedure whose SortOrder is at least n moves one later, making room at n.
void BumpOrder(ProcManager& manager, int64_t n);
// The same keys, each value a record Copy.
ProcManager Copy(const ProcManager& manager);

// Orders procedure records by ascending SortOrder, for std::sort over a list of records.
struct ByInsert {
  bool operator()(const LogoProcPtr& a, const LogoProcPtr& b) const {
    return a->SortOrder < b->SortOrder;
  }
};

}  // namespace gq::types
