#pragma once
// Settings of the network client and of slot sharing.

#include <atomic>
#include <cstdint>

#include "core/settings/text.h"

namespace gq::settings {

// The longest line the network transport keeps; a longer one closes the connection.
inline std::atomic<int64_t> WirelaceMaxLine{int64_t{64} << 20};
// The network API client's session before a login, the session put into an empty one, and the
// access token of hosts on the local network; all empty unless configured.
inline Text APIInitialSession;
inline Text APIPlaceholderSession;
inline Text APILocalAccessToken;
// Slot sharing: the address it listens on, the token peers add to their name (empty: one made
// at random at each start, never none), and whether peers from other machines are let in.
inline Text ShareAddress{"127.0.0.1"};
inline Text ShareToken;
inline std::atomic<bool> ShareAllowRemote{false};
// The port of the service's legacy file server over HTTP, and the largest body it may answer.
inline Text LegacyFilePort{"6582"};
inline std::atomic<int64_t> LegacyFileMaxBody{int64_t{256} << 20};
// The most rows one database statement holds; rows the service pushes beyond it are dropped.
inline std::atomic<int64_t> DBMaxStatementRows{100'000};

}  // namespace gq::settings
