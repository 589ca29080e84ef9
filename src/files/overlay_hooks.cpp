/*
 * Holds two replaceable callbacks in one function-local static, both guarded by the same mutex.
 * The setters store a callback under the lock, and the two query functions copy it out under the
 * lock and call the copy afterwards.
 */
#include "files/overlay_hooks.h"

#include <mutex>

namespace gq::files {

namespace {

struct Hooks {
  std::mutex Mu;
  OverlayLookup Lookup;
  BrowseableResolver Resolver;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

void SetOverlayLookup(OverlayLookup lookup) {
  std::lock_guard lock(TheHooks().Mu);
  TheHooks().Lookup = std::move(lookup);
}

void SetBrowseableResolver(BrowseableResolver resolver) {
  std::lock_guard lock(TheHooks().Mu);
  TheHooks().Resolver = std::move(resolver);
}

std::optional<OverlayMatch> hasOverlay(const std::string& path) {
  OverlayLookup lookup;
  {
    std::lock_guard lock(TheHooks().Mu);
    // The copy is called after the lock is released, so a callback may itself use these functions
    // although the mutex is not recursive.
    lookup = TheHooks().Lookup;
  }
  if (!lookup) return std::nullopt;
  return lookup(path);
}

void ResolveBrowseable(const std::string& path) {
  BrowseableResolver resolver;
  {
    std::lock_guard lock(TheHooks().Mu);
    resolver = TheHooks().Resolver;
  }
  if (resolver) resolver(path);
}

}  // namespace gq::files
