#pragma once
// The list of machines: one entry per profile shipped in the embedded assets.

#include <string>
#include <vector>

#include "core/hardware/machine_spec.h"

namespace gq::hardware {

// One entry of the machine list.
struct MachineInfo {
  std::string Name;
  std::string Filename;  // with ".yaml"
  int Order = 0;

  bool operator==(const MachineInfo&) const = default;
};

// Every "*.yaml" profile of the folder "profile" that reads and decodes, by ascending sort order
// (equal orders as the folder lists them); profiles that fail are left out silently, and a folder
// that cannot be listed gives an empty list.
std::vector<MachineInfo> GetMachineList(const AssetReader& assets = EmbeddedAssets());

}  // namespace gq::hardware
