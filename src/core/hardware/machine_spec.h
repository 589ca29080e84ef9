#pragma once
// Machine profiles: the YAML documents under "profile/" of the embedded assets that describe the
// machine a slot emulates, and the list of machines they make.
//
// Every YAML key is the field name in lower case; absent keys (and keys without a value) leave
// the zero value, unknown keys are ignored and a tag on the document is ignored. Integers are
// decimal or hexadecimal with "0x", optionally signed; a value that does not fit its field is an
// error.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace YAML {
class Node;
}  // namespace YAML

namespace gq::types {
struct LayerSpec;
}  // namespace gq::types

namespace gq::hardware {

// A value of any shape, as a component's free-form options hold them. Scalars keep their text.
struct ProfileValue {
  enum class Kind { Null, Scalar, List, Table };
  Kind Type = Kind::Null;
  std::string Scalar;
  std::vector<ProfileValue> List;
  std::map<std::string, ProfileValue> Table;

  bool operator==(const ProfileValue&) const = default;
};

struct RAMBlock {
  std::string Name;
  int64_t Base = 0;  // addresses inside the area
  int64_t End = 0;
  std::string Src;  // asset path of the image that fills the block
  int64_t SrcBegin = 0;
  int64_t SrcLength = 0;
  bool Active = false;
  int Mux = 0;
  bool ForceMux = false;
  std::string Mode;
  bool Blank = false;
  uint64_t Fill = 0;
};

struct RAMArea {
  std::string Name;
  int64_t Base = 0;
  int64_t Size = 0;
  int Type = 0;  // 0 main, 1 auxiliary, 2 ROM
  std::vector<RAMBlock> Regions;
};

struct RomSpec {
  std::string Name;
  int64_t Addr = 0;
};

struct DeviceIOSwitch {
  std::string Name;
  int64_t Status = 0;
  int64_t IsOn = 0;
  int64_t IsOff = 0;
  int64_t Enable = 0;
  int64_t Disable = 0;
  bool RW = false;
  std::vector<std::string> Triggers;
};

struct DeviceIORule {
  std::vector<std::string> Triggers;
  std::vector<std::string> Conditions;
};

// An I/O component mapped into memory.
struct DeviceMapping {
  int64_t Base = 0;
  int64_t Size = 0;
  std::string Type;  // the component kind, such as "apple2iochip"
  std::string LayerID;
  std::string Options;
  std::map<std::string, std::map<std::string, ProfileValue>> Misc;
  std::vector<DeviceIOSwitch> Switches;
  std::vector<DeviceIORule> Rules;
};

// A sound voice of the audio engine; Inst is its instrument description.
struct VoicePort {
  std::string Name;
  std::string Inst;
  int Port = 0;
};

struct MachineCPUSpec {
  std::string Model;
  int64_t Clocks = 0;  // cycles per second
};

struct MachineVideoTimings {
  bool Override = false;
  int64_t HorizCycles = 0;
  int64_t LinesDisplayed = 0;
  int64_t LinesVBlank = 0;
  int64_t CycleFix = 0;
  bool MixedMode = false;
};

struct MachineSpec {
  std::string Name;
  std::string ID;
  int SortOrder = 0;
  std::string Font;
  std::vector<std::string> AuxFonts;
  std::vector<RAMArea> RAM;
  std::vector<RomSpec> ROMS;
  std::vector<DeviceMapping> Components;
  // Never null: an empty entry in the profile gives a layer with every field zero. The machine
  // slot fills in each layer's control references.
  std::vector<std::shared_ptr<types::LayerSpec>> Layers;
  std::vector<VoicePort> Sonnetide;
  MachineCPUSpec CPU;
  MachineVideoTimings VideoTimings;
  bool CapsOnly = false;
  bool AltPassThrough = false;
  bool AllowDisklessBoot = false;
};

// Where profiles are read from: the embedded asset store, or a fake in tests.
class AssetReader {
 public:
  virtual ~AssetReader() = default;
  virtual Result<std::string> Asset(std::string_view name) const = 0;
  virtual Result<std::vector<std::string>> AssetDir(std::string_view folder) const = 0;
};

const AssetReader& EmbeddedAssets();

// Decodes a profile document into spec, field by field in declaration order; on an error the
// fields read so far stay filled.
Status DecodeSpec(std::string_view yaml, MachineSpec& spec);
// The same for a profile already parsed into a node tree.
Status DecodeSpecTree(const YAML::Node& root, MachineSpec& spec);

// The embedded profile filename ("apple2e-en.yaml") as the build decoded it from its text, a fresh
// record each call; none for a name the build did not prepare.
std::optional<MachineSpec> PreparedSpec(std::string_view filename);

// Reads "profile/" + filename ("apple2e-en.yaml"); from the embedded assets, a profile the build
// prepared is taken in its decoded form. spec is reset first; an unreadable asset gives the
// store's error and leaves it empty, a decoding error leaves it filled as far as it got.
Status LoadSpec(std::string_view filename, MachineSpec& spec,
                const AssetReader& assets = EmbeddedAssets());

}  // namespace gq::hardware
