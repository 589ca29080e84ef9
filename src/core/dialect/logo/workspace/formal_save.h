#pragma once
// Formal saves of the gyrodeck (the main text, the previous one kept in "oldsaves", a snapshot
// picture), the window picture they take, and the project's title and description.
//
// Nothing waits for a window that is not there: without a drawing window the picture is skipped,
// and otherwise every wait on the window ends after kCaptureWait or on the driver's halt. A
// skipped picture is logged; the save still succeeds.

#include <chrono>
#include <string>
#include <utility>

#include "core/errors/error.h"

namespace gq::logo {

class LogoDriver;

inline constexpr auto kCaptureWait = std::chrono::seconds(5);

Status FormalSaveSpace(LogoDriver& d);
Status FormalSnapShot(LogoDriver& d);
// The active user's gyrodeck and true; "untitled" and false without one.
std::pair<std::string, bool> WorkspaceTitle(LogoDriver& d);
Status SetTitle(LogoDriver& d, const std::string& n);
Status SetDescription(LogoDriver& d, const std::string& n);
// Hands the mapping to the inline image manager of the driver's slot, which keeps nothing.
void ImageMapAdd(LogoDriver& d, int ch, const std::string& file);
// The inline image map has nothing to clear.
void ImageMapClear(LogoDriver& d);

// The window picture as PNG bytes, with the "CTRL" layer and the overlays hidden while it is
// taken and restored on every way out; an error when no window draws, on a time-out or a halt.
Result<std::string> ScreenShot(LogoDriver& d);

}  // namespace gq::logo
