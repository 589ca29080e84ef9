#pragma once
// The system clipboard, reached through the window's windowing library. Main thread only.

#include <string>

namespace gq::vantor {

class Window;

// Puts text on the clipboard of the window's display; does nothing without a native window.
void SetClipboardString(Window& window, const std::string& text);
// The clipboard's text; empty when it holds none or there is no native window.
std::string GetClipboardString(Window& window);

}  // namespace gq::vantor
