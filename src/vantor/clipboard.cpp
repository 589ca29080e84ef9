/*
 * Passes clipboard text to and from GLFW through the window's native handle.
 */
#include "vantor/clipboard.h"

#include <GLFW/glfw3.h>

#include "vantor/window.h"

namespace gq::vantor {

void SetClipboardString(Window& window, const std::string& text) {
  auto* w = static_cast<GLFWwindow*>(window.GetGLFWWindow());
  if (w) glfwSetClipboardString(w, text.c_str());
}

std::string GetClipboardString(Window& window) {
  auto* w = static_cast<GLFWwindow*>(window.GetGLFWWindow());
  if (!w) return {};
  const char* text = glfwGetClipboardString(w);
  // GLFW owns this text and returns null on failure, so it is copied into a string here.
  return text ? text : "";
}

}  // namespace gq::vantor
