#pragma once
// The build identity fixed at build time, the version banner built from it, and the update
// channel and platform that name the update server's files.

#include <string>
#include <string_view>

namespace gq::update {

inline constexpr std::string_view Version = "0.0.1alpha";
// Year, month, day, hour and minute; compared as text with the server's.
inline constexpr std::string_view BuildNumber = "202203280217";
inline constexpr std::string_view BuildDate = "2022-03-28_02:17:57AM";
inline constexpr std::string_view SourceRevision = "0000000000000000000000000000000000000000";
inline constexpr std::string_view Platform = "linux/amd64";

// "Fernwick version %s, build %s (built on %s (UTC) from git revision %s)".
std::string GetHumanVersion();
std::string GetBuildNumber();

// "stable", or "testing" once UseTestingChannel(true) was called.
std::string Channel();
void UseTestingChannel(bool testing);

}  // namespace gq::update
