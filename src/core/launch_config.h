#pragma once
// The slot's launch configuration: what a freshly created slot does first. VM::ApplyLaunchConfig
// carries it out (launch_config.cpp) by sending tasks to the slot, so the slot's scheduler thread
// must be running and the apply must not run on it.
//
// Not the settings store's pending launch record (settings::VMLauncherConfig): the producer copies
// six of that record's fields into one of these (ConfigFromPending).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gq::files {
class KelContainer;
}  // namespace gq::files

namespace gq::presentation {
class Presentation;
}  // namespace gq::presentation

namespace gq::core {

struct VMLauncherConfig {
  std::string WorkingDir;
  std::vector<std::string> Disks;
  std::shared_ptr<files::KelContainer> Pakfile;
  std::string SmartPort;
  std::string RunFile;
  std::string RunCommand;
  std::string Dialect;
  bool ResumeCPU = false;
  std::optional<std::vector<std::vector<uint8_t>>> VideoFrames;
  bool VideoBackwards = false;
  std::vector<std::string> Controls;
  bool VideoOff = false;
  std::shared_ptr<presentation::Presentation> Pre;
  bool Forceboot = false;
};

// The record with each field's name before its value, for the log; "<nil>" for none.
std::string Describe(const VMLauncherConfig* config);

}  // namespace gq::core
