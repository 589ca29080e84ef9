#pragma once
// The seams through which the overlay table and the browsable-archive mounting reach the path
// space. Without them installed no overlay claims any path.

#include <functional>
#include <optional>
#include <string>

#include "files/provider.h"

namespace gq::files {

struct OverlayMatch {
  ProviderPtr Provider;
  std::string Rest;  // the path after the overlay's own name
};

// Answers which overlay, if any, claims a folder path.
using OverlayLookup = std::function<std::optional<OverlayMatch>(const std::string& path)>;
// Mounts an archive or image that a folder path runs through.
using BrowseableResolver = std::function<void(const std::string& path)>;

void SetOverlayLookup(OverlayLookup lookup);
void SetBrowseableResolver(BrowseableResolver resolver);

std::optional<OverlayMatch> hasOverlay(const std::string& path);
void ResolveBrowseable(const std::string& path);

}  // namespace gq::files
