#pragma once
// The structural workspace loader: a workspace text read whole by the reader (nothing of it runs)
// and installed into the live procedure and trigger tables.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors/error.h"
#include "core/hardware/servicebus/payloads.h"

namespace gq::logo {

class LogoDriver;

enum LoadCleanMode : int64_t {
  LCMEraseAll = 0,
  LCMEraseProcsOnly = 1,
  LCMEraseProcsAndMissing = 2,
  LCMEraseProcsAndMissingIgnoreHidden = 3,
  LCMEraseNone = 4,
  LCMEraseProcsAndMissingIgnoreSystem = 5,
};

struct LoadResult {
  std::optional<Error> Err;
  std::optional<servicebus::LogoErrorDetails> Details;
};

// Holds the code-update lock for its run; the flags it raises are lowered on every way out.
LoadResult LoadWorkspaceNew(LogoDriver& d, std::string_view data, bool performAutoStart, bool noEcho,
                            LoadCleanMode cleanMode);

}  // namespace gq::logo
