/*
 * Splits the typed text at its last slash into a folder and a prefix, then picks the folder's
 * entries that begin with the prefix. GetCompletions goes through ListingOf, which answers from
 * one process-wide cache or reads the folder through the provider, and Matching builds the sorted
 * results. The cache's mutex guards both the listings and the replaceable clock.
 */
#include "files/completions.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "files/listing.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;

using Clock = std::chrono::steady_clock;
constexpr auto kExpiry = std::chrono::seconds(60);

// Searching again from the same place shrinks longer runs too: "a///b" becomes "a//b" and then
// "a/b".
std::string Collapse(std::string s) {
  for (std::size_t at = s.find("//"); at != std::string::npos; at = s.find("//", at))
    s.erase(at, 1);
  return s;
}

struct CachedListing {
  std::vector<FileDef> Dirs;
  std::vector<FileDef> Files;
  Clock::time_point Expiry;
};

struct CompletionCache {
  std::mutex Mu;
  std::unordered_map<std::string, CachedListing> Folders;
  CompletionClock Now;
};

CompletionCache& SharedCompletions() {
  static CompletionCache cache;
  return cache;
}

Clock::time_point Now() {
  CompletionClock now;
  {
    std::lock_guard lock(SharedCompletions().Mu);
    // Copied so that the call runs outside the lock; a clock that touched the cache would
    // otherwise deadlock.
    now = SharedCompletions().Now;
  }
  return now ? now() : Clock::now();
}

// The listing of `folder`, anew when the kept one is missing or stale.
CachedListing ListingOf(const std::string& folder) {
  const std::string key = Lower(folder);
  // Now() takes the same mutex, so it has to run before the lock below.
  const auto now = Now();
  {
    std::lock_guard lock(SharedCompletions().Mu);
    const auto it = SharedCompletions().Folders.find(key);
    // A listing exactly 60 seconds old still counts as fresh.
    if (it != SharedCompletions().Folders.end() && now <= it->second.Expiry) return it->second;
  }
  Listing listing = ReadDirViaProvider(folder, "*.*");
  CachedListing fresh{{}, {}, now + kExpiry};
  // A failed listing offers nothing until it expires.
  if (listing.Err) {
    fresh.Dirs = std::move(listing.Folders);
    fresh.Files = std::move(listing.Files);
  }
  std::lock_guard lock(SharedCompletions().Mu);
  SharedCompletions().Folders.insert_or_assign(key, fresh);
  return fresh;
}

std::vector<std::string> Matching(const std::vector<FileDef>& entries, const std::string& folder,
                                  const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (!Lower(e.Name).starts_with(prefix)) continue;
    out.push_back(Collapse(folder + "/" + e.Name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

void SetCompletionClock(CompletionClock clock) {
  std::lock_guard lock(SharedCompletions().Mu);
  SharedCompletions().Now = std::move(clock);
}

Completions GetCompletions(const std::string& basepath) {
  std::string folder, prefix;
  if (basepath.ends_with("/")) {
    folder = basepath;
  } else {
    const std::size_t at = basepath.rfind('/');
    // "boot/ex" gives the prefix "ex" and the folder "boot/"; "ex" alone gives the folder "/".
    prefix = at == std::string::npos ? basepath : basepath.substr(at + 1);
    folder = (at == std::string::npos ? "" : basepath.substr(0, at)) + "/";
  }
  log::Verbosef("Base: [%s], Prefix: [%s]\n", folder.c_str(), prefix.c_str());
  const CachedListing listing = ListingOf(folder);
  const std::string lowered = Lower(prefix);
  return Completions{Matching(listing.Dirs, folder, lowered),
                     Matching(listing.Files, folder, lowered)};
}

}  // namespace gq::files
