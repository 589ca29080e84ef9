/*
 * Formats the version banner from the build constants and holds the update channel choice, one
 * flag for the whole process.
 */
#include "update/build.h"

#include <fmt/format.h>

#include <atomic>

namespace gq::update {
namespace {

// Atomic, so one thread can switch channels while another reads.
std::atomic<bool> testing_channel{false};

}  // namespace

std::string GetHumanVersion() {
  return fmt::format("Fernwick version {}, build {} (built on {} (UTC) from git revision {})",
                     Version, BuildNumber, BuildDate, SourceRevision);
}

std::string GetBuildNumber() { return std::string(BuildNumber); }

std::string Channel() { return testing_channel.load() ? "testing" : "stable"; }

void UseTestingChannel(bool testing) { testing_channel.store(testing); }

}  // namespace gq::update
