/*
 * Installs the headless console's editor by forwarding to the webworker hooks.
 */
#include "kelbrin/headless/editor_install.h"

#include "kelbrin/webworker/editor.h"

namespace gq::logo::headless {

void InstallHeadlessEditor() { webworker::InstallEditorHooks(); }

}  // namespace gq::logo::headless
