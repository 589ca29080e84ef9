/*
 * Builds the machine list by decoding each profile of the asset folder in full and keeping only
 * what a list entry needs.
 */
#include "core/hardware/machine_list.h"

#include <algorithm>

namespace gq::hardware {

std::vector<MachineInfo> GetMachineList(const AssetReader& assets) {
  std::vector<MachineInfo> machines;
  const auto names = assets.AssetDir("profile");
  if (!names) return machines;
  for (const std::string& name : *names) {
    if (!name.ends_with(".yaml")) continue;
    MachineSpec spec;
    if (!LoadSpec(name, spec, assets)) continue;
    // The bare file name is kept because LoadSpec adds the folder itself.
    machines.push_back({spec.Name, name, spec.SortOrder});
  }
  std::stable_sort(machines.begin(), machines.end(),
                   [](const MachineInfo& a, const MachineInfo& b) { return a.Order < b.Order; });
  return machines;
}

}  // namespace gq::hardware
