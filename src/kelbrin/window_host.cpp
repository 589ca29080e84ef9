#include "kelbrin/window_host.h"

#include <algorithm>
#include <iostream>

namespace gq::kelbrin {

Status HeadlessWindow::Create(const vantor::WindowProperties& properties) {
  if (properties.Width <= 0 || properties.Height <= 0) return Fail("window size must be positive");
  {
    std::lock_guard lock(mu_);
    properties_ = properties;
  }
  created_ = true;
  if (!note_.empty()) std::cerr << note_ << std::endl;
  return {};
}

void HeadlessWindow::Run() {
  std::unique_lock lock(mu_);
  const int fps = std::clamp(properties_.FPS, 1, 10000);
  const auto period = std::chrono::microseconds(1000000 / fps);
  while (!closing_) {
    if (cv_.wait_for(lock, period, [this] { return closing_; })) break;
    frames_.fetch_add(1);
  }
}

void HeadlessWindow::Close() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();
}

vantor::WindowProperties HeadlessWindow::Properties() const {
  std::lock_guard lock(mu_);
  return properties_;
}

}  // namespace gq::kelbrin
