#pragma once
// Per-slot boot state and profile data handed between the producer, the slot and the window
// side. Shared records are references to const records: a writer publishes a new record.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/settings/decal_font.h"
#include "core/settings/locked.h"
#include "core/settings/records.h"
#include "core/settings/slots.h"

namespace gq::settings {

template <class T>
using SharedRef = Locked<std::shared_ptr<T>>;

// Pending launch, consumed by the producer when it selects or reboots the slot.
inline PerSlot<SharedRef<const VMLauncherConfig>> VMLaunch;
// Pending restart request, read and cleared by the producer's boot.
inline PerSlot<SharedRef<const RState>> ResetState;
// The text layers' current font.
inline PerSlot<SharedRef<DecalFont>> DefaultFont;
// Profile overrides, text to any value.
inline PerSlot<Locked<std::unordered_map<std::string, std::any>>> GlobalOverrides;
inline PerSlot<SharedRef<const Vec3>> FollowPoint;
// Memory address to word value, from the presentation state's hardware section.
inline PerSlot<Locked<std::unordered_map<int64_t, uint64_t>>> MemLocks;
inline PerSlot<SharedRef<const SpeakerRedirect>> SpeakerRedirects;

}  // namespace gq::settings
