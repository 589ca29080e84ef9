#pragma once
// The process's editor server and its installation: the ide primitive's hooks, the form answers
// of alert, and whether a browser session exists (for the window's screen pictures).

#include <functional>
#include <string>

#include "kelbrin/webworker/server.h"

namespace gq::webworker {

// The address ide starts the server on; "localhost:1967" unless set.
std::string EditorAddress();
void SetEditorAddress(std::string address);

// The process's server, made on first use.
EditorServer& EDITOR();
// Whether a browser is connected, without making the server.
bool EditorSessionExists();

// Installs the hooks into the system primitives, leaving those already set; openURL replaces
// the desktop opener.
void InstallEditorHooks(std::function<void(const std::string& url)> openURL = {});

// Ends the server's connections and joins its threads (the server may start again).
void ShutdownEditor();

}  // namespace gq::webworker
