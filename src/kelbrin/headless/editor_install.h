#pragma once
// The browser editor as the headless console installs it: the ide hooks and alert's answers.

namespace gq::logo::headless {

void InstallHeadlessEditor();

}  // namespace gq::logo::headless
