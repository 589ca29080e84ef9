#include "core/memory/inert_accessors.h"

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <unordered_set>

#include "log/log.h"

namespace gq::memory {

void DumpCaller(std::string_view accessor, Caller where) {
  static std::mutex mutex;
  static std::unordered_set<std::string> reported;
  std::string_view file = where.file_name();
  if (const auto slash = file.rfind('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  std::string site =
      fmt::format("{} ({}:{}) calls {}", where.function_name(), file, where.line(), accessor);
  {
    std::lock_guard lock(mutex);
    if (!reported.insert(site).second) return;
  }
  log::Printf("caller: %s", site.c_str());
}

}  // namespace gq::memory
