#pragma once
// The rendered mark of a turtle's track.

#include <atomic>

namespace gq::types {

class Turtle;
// Tells the turtle's world that its mark dropped (turtle.cpp).
void RenderMarkDropped(Turtle& t);

// Whether a turtle's track is rendered, read and written whole from several threads. When the
// mark of a turtle drops from rendered to unrendered, its world hears of it: the next render pass
// visits the turtles it heard of. A copy takes the value only, never the turtle it belongs to.
class RenderMark {
 public:
  constexpr RenderMark(bool v = false) noexcept : v_(v) {}
  RenderMark(const RenderMark& o) noexcept : v_(o.load()) {}
  RenderMark& operator=(const RenderMark& o) { return *this = o.load(); }
  RenderMark& operator=(bool v) {
    store(v);
    return *this;
  }
  operator bool() const noexcept { return load(); }
  bool load() const noexcept { return v_.load(); }
  void store(bool v) {
    if (v) {
      v_.store(true);
    } else if (v_.exchange(false) && owner_) {
      RenderMarkDropped(*owner_);
    }
  }
  // Set once, by the turtle that holds the mark.
  void SetOwner(Turtle* t) noexcept { owner_ = t; }

 private:
  std::atomic<bool> v_;
  Turtle* owner_ = nullptr;
};

}  // namespace gq::types
