#pragma once
// The slot's file catalogue run as a file manager or as a file picker. The catalogue is made on
// first use and kept for the life of the process; it is configured afresh for the form asked
// for on every call, so the picker never shows the manager's title or pattern (and the other
// way round). The entry last chosen is where the catalogue opens next time.
//
// Both run on the caller's thread and block it until the user leaves the catalogue.

#include <cstdint>
#include <string>
#include <vector>

#include "core/hardware/control/services.h"

namespace gq::control {

// The settings of each form.
FileCatalogSettings ManagerSettings();
FileCatalogSettings PickerSettings(const std::vector<std::string>& extensions);

// The chosen index, -1 when nothing was chosen.
int64_t CatalogPresent(Interpretable& slot);
// The chosen path with every "//" made "/"; empty when nothing was chosen.
std::string CatalogPresentCustomExts(Interpretable& slot,
                                     const std::vector<std::string>& extensions);

// Forgets every slot's catalogue and last index (for tests).
void ResetCatalogs();

}  // namespace gq::control
