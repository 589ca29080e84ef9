#pragma once
// Test support: a console that keeps what is printed and whose vector layer is already shown,
// so that turtle commands draw without a text screen to split.

#include <memory>
#include <string>

#include "core/dialect/logo/testing/driver_testutil.h"
#include "core/memory/layout.h"
#include "core/types/screen/layer_spec.h"

namespace gq::logo::testsupport {

struct VectorLayerConsole : CapturingConsole {
  interfaces::LayerPtr vctr = [] {
    types::LayerSpec spec;
    spec.ID = "VCTR";
    spec.Format = types::LF_VECTOR;
    spec.Active = 1;
    return types::NewLayerSpecMapped(nullptr, spec, 0, memory::KELBRIN_GFX_BASE);
  }();
  std::pair<interfaces::LayerPtr, bool> GetGFXLayerByID(const std::string& id) override {
    if (id == "VCTR") return {vctr, true};
    return {};
  }
};

}  // namespace gq::logo::testsupport
