#pragma once
// The file primitives: file streams, file management and data files, the catalog, clear-all
// and file test, the working folder and restart, bound to their rows of the registry.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;
class PrimitiveBindings;

// The zones of the world's spaces as YAML files need them; the default is the world's zone
// registry.
class ZoneFiles {
 public:
  virtual ~ZoneFiles() = default;
  // The zone as YAML text.
  virtual Result<std::string> SaveZoneInSpace(const std::string& space, const std::string& zone);
  // Decodes the YAML into the zone of that name, replacing one of the same name.
  virtual Status LoadZoneInSpace(const std::string& space, const std::string& zone,
                                 std::string_view yaml);
};

void BindFileStreamPrimitives(PrimitiveBindings& bindings);
void BindFileManagementPrimitives(PrimitiveBindings& bindings,
                                  std::shared_ptr<ZoneFiles> zones = nullptr);
void BindSystemFilePrimitives(PrimitiveBindings& bindings);
// All of the above.
void BindFilePrimitives(PrimitiveBindings& bindings, std::shared_ptr<ZoneFiles> zones = nullptr);

// Installs the file catalogue that cat, fileselect and the slot-interrupt key open, with songs it
// opens registered in the Logo music store.
void InstallFileCatalog();

enum class RestartAnswer { Yes, No, Gone };
// Asks once, then reads lines until one begins with "y" or "n" (any case). Gone when the driver
// halts or a reboot is pending, or the reader has nothing left.
RestartAnswer AskRestart(LogoDriver& d, const std::function<std::string()>& readLine);
// The restart itself: the slot-0 meta key, the clean-boot request, no active user, overlays and
// stickers cleared, the driver's reader, writer and every stream closed.
void RestartSlot(LogoDriver& d);

}  // namespace gq::logo
