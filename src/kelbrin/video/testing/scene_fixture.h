/*
 * Runs the scene code against recorders in place of real GL. The fixture installs two recorders,
 * puts shared settings back to known values and builds a 64 by 40 vector layer. A test hands
 * vectors to the layer through Translate or sends them as bus messages, then reads the recorded
 * calls or the layer's cache entries.
 */
#pragma once
// A vector graphics layer with the GL calls recorded, the scene settings restored after each
// test, and makers of vectors as the machine side publishes them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/scene.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/order_cache.h"
#include "kelbrin/video/scene_gl.h"
#include "kelbrin/video/testing/graphics_layer_fixture.h"
#include "vantor/recording_gl_test_util.h"

namespace gq::video::scenetest {

// Scene GL state calls, as text in call order.
class RecordingSceneGL final : public SceneGL {
 public:
  std::vector<std::string> calls;
  void LightModelTwoSide(bool on) override { calls.push_back(on ? "TwoSide(1)" : "TwoSide(0)"); }
  void ColorMaterialBoth() override { calls.push_back("ColorMaterial"); }
  void PolygonFillBoth() override { calls.push_back("PolygonFill"); }
  // std::to_string prints six decimals, so a width of 2 is recorded as "LineWidth(2.000000)".
  void LineWidth(float w) override { calls.push_back("LineWidth(" + std::to_string(w) + ")"); }
  // Compares whole entries, arguments included: counting "TwoSide" finds nothing, while
  // "TwoSide(1)" finds the calls that switched it on.
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

inline types::VectorPtr MakeVector(types::VectorType t, std::vector<vantor::Vec3f> slots,
                                   std::vector<float> rgba = {1, 0, 0, 1},
                                   std::vector<float> rgba2 = {0, 0, 1, 1}, bool twosided = false) {
  auto v = std::make_shared<types::Vector>();
  v->Type = t;
  v->TwoSided = twosided;
  v->RGBA = std::move(rgba);
  v->SetColorAlt(std::move(rgba2));
  // Each slot is split over three parallel lists, so slot i is X[i], Y[i], Z[i].
  for (const auto& s : slots) {
    v->X.push_back(s.X);
    v->Y.push_back(s.Y);
    v->Z.push_back(s.Z);
  }
  return v;
}

// A turtle-frame vector at centre with the turtle facing +y, up +z, right +x.
inline types::VectorPtr FrameVector(types::VectorType t, vantor::Vec3f centre,
                                    std::vector<vantor::Vec3f> params,
                                    std::vector<float> rgba = {1, 0, 0, 1},
                                    std::vector<float> rgba2 = {0, 0, 1, 1}) {
  // Slots 0 to 3 hold the centre and the three directions; the caller's parameters start at slot
  // 4.
  std::vector<vantor::Vec3f> slots = {centre, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  slots.insert(slots.end(), params.begin(), params.end());
  return MakeVector(t, std::move(slots), std::move(rgba), std::move(rgba2));
}

inline types::VectorList Track(std::vector<types::VectorPtr> vs) { return types::VectorList(vs); }

inline void Send(servicebus::ServiceBusRequestType kind, const servicebus::PayloadValue& p) {
  servicebus::SendServiceBusMessage(0, kind, p);
}

inline void SyncTrack(const std::string& turtle, const std::string& space,
                      std::vector<types::VectorPtr> vs) {
  Send(servicebus::SyncTurtleTrack, types::TurtleTrackSync{turtle, space, Track(std::move(vs))});
}

inline void SendCamera(const std::string& space) {
  settings::CameraDefaults c;
  c.Space = space;
  Send(servicebus::UpdateCamera, c);
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are reset before the layer is made, so its construction sees the same values in
    // each test. If the assertion fails, gtest skips the test body, which is why layer() can
    // dereference without a check.
    Reset();
    t_ = testsupport::MakeTestLayer(types::LF_VECTOR, 64, 40);
    ASSERT_TRUE(t_.layer);
  }
  void TearDown() override { Reset(); }

  // These settings outlive a test, so a value left behind would reach the next one. A test that
  // changes a setting not listed here has to restore it itself.
  static void Reset() {
    settings::LightLines = false;
    settings::LinesNormal.Set({0, 0, 1});
    settings::InvalidateSceneCache = false;
    settings::STLExportRequested = false;
    settings::STLExportMono = false;
    settings::NoRenderNextFrame = false;
    settings::LogoSuspendRender[0] = false;
    settings::LineWidth[0] = 0;
    settings::DefaultLineWidth = 2;
    settings::GraphicsNewFrame = false;
    settings::PurgeModelCache = false;
    settings::MainCameraView.Set(nullptr);
  }

  GraphicsLayer& layer() { return *t_.layer; }
  std::vector<OrderCacheEntry>& entries() { return t_.layer->meshCache->Data; }

  // Translates a one-sided table of the given vectors.
  void Translate(std::vector<types::VectorPtr> vs, bool twosided = false) {
    VectorTable table;
    // Groups the vectors by type and keeps their given order within a type.
    for (auto& v : vs) table[v->Type].push_back(v);
    layer().DrawVectorData(twosided, table, false, nullptr);
  }

  // The order of these members matters. Each recorder is declared before the scope that holds its
  // address, and the layer comes last, so it is destroyed first, while both recorders are still
  // installed.
  vantor::RecordingGL gl_;
  vantor::ScopedGL scopedGL_{&gl_};
  RecordingSceneGL sgl_;
  ScopedSceneGL scopedSGL_{&sgl_};
  testsupport::TestLayer t_;
};

}  // namespace gq::video::scenetest
