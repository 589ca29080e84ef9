// The turtle pass: every shown turtle of the drawn space replays its model's meshes under the
// transform of its pose.
#include <algorithm>
#include <vector>

#include "core/types/lower_case.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector_model.h"
#include "kelbrin/video/frame_batch.h"
#include "kelbrin/video/graphics_layer.h"
#include "kelbrin/video/order_cache.h"

namespace gq::video {

std::shared_ptr<OrderCache> GraphicsLayer::GetModel(const std::string& model) {
  // The store ignores letter case, so the cache does too: one model is never cached twice and
  // a model republished under other letters replaces the one in use.
  const std::string key = types::LowerCase(model);
  if (auto it = turtleModelData.find(key); it != turtleModelData.end()) return it->second;
  auto stored = types::ModelStore().Get(key);
  if (!stored) return nullptr;
  auto cache = BuildModel(*stored);
  turtleModelData[key] = cache;
  return cache;
}

std::shared_ptr<OrderCache> GraphicsLayer::BuildModel(const types::VectorModel& model) {
  VectorTable table;
  for (const auto& v : model.Data) {
    if (v) table[v->Type].push_back(v);
  }
  auto fresh = std::make_shared<OrderCache>();
  auto kept = meshCache;
  struct Restore {
    GraphicsLayer& l;
    std::shared_ptr<OrderCache> c;
    ~Restore() { l.meshCache = std::move(c); }
  } restore{*this, kept};
  meshCache = fresh;
  DrawVectorData(false, table, false, nullptr);
  return fresh;
}

std::array<float, 16> GraphicsLayer::GetWorldToLocalTransform(float sc, std::array<float, 3> pos,
                                                              std::array<float, 3> v,
                                                              std::array<float, 3> u,
                                                              std::array<float, 3> r) {
  // Columns: right · sc, forward · sc, up · sc, then the position.
  return {r[0] * sc, r[1] * sc, r[2] * sc, 0, v[0] * sc, v[1] * sc, v[2] * sc, 0,
          u[0] * sc, u[1] * sc, u[2] * sc, 0, pos[0],    pos[1],    pos[2],    1};
}

void GraphicsLayer::DrawTurtles(const std::string& space) {
  if (!lastBatch) return;
  const FrameBatch& b = *lastBatch;
  for (const std::string& name : b.PurgeModels) turtleModelData.erase(types::LowerCase(name));
  auto f = [](const std::array<double, 3>& d) {
    return std::array<float, 3>{static_cast<float>(d[0]), static_cast<float>(d[1]),
                                static_cast<float>(d[2])};
  };
  // The pose records are read where they stand: the tables are ordered by name, so one pass
  // walks each of them alongside the position table (in name byte order, as drawn).
  auto rot = b.TurtleStateRotation.begin();
  auto more = b.TurtleStateAdditional.begin();
  auto look = b.TurtleModels.begin();
  auto seek = [](auto& it, const auto& table, const std::string& name) {
    while (it != table.end() && it->first < name) ++it;
    return it != table.end() && it->first == name ? it : table.end();
  };
  // Turtles in a row mostly share a model: the last one looked up is kept, and the poses of a
  // run of turtles with one model are drawn together.
  const std::string* lastModel = nullptr;
  std::shared_ptr<OrderCache> lastCache;
  static const std::string kDefaultModel = "turtle";
  std::vector<std::array<float, 16>>& poses = turtlePoses_;
  poses.clear();
  auto flush = [&] {
    if (lastCache && !poses.empty()) lastCache->ReplayPosed(poses);
    poses.clear();
  };
  for (const auto& [name, pos] : b.TurtleStatePosition) {
    if (name == "snappy" || !pos || pos->Space != space) continue;
    const auto extra = seek(more, b.TurtleStateAdditional, name);
    if (extra != b.TurtleStateAdditional.end() && extra->second && extra->second->Hidden) continue;
    const std::string* model = &kDefaultModel;
    if (auto it = seek(look, b.TurtleModels, name);
        it != b.TurtleModels.end() && !it->second.empty()) {
      model = &it->second;
    }
    if (!lastModel || *lastModel != *model) {
      flush();  // before a model is built, so the runs keep their order
      lastCache = GetModel(*model);
      lastModel = model;
    }
    if (!lastCache) continue;
    // A turtle without an orientation record stands in the home frame.
    const auto turned = seek(rot, b.TurtleStateRotation, name);
    const types::JSStreamTurtleOrientationState* o =
        turned != b.TurtleStateRotation.end() ? turned->second.get() : nullptr;
    const double scale = o && o->Scale > 0 ? o->Scale : 1;
    const std::array<double, 3> fwd = o ? o->Fwd : std::array<double, 3>{0, 1, 0};
    const std::array<double, 3> up = o ? o->Up : std::array<double, 3>{0, 0, 1};
    const std::array<double, 3> right = o ? o->Right : std::array<double, 3>{1, 0, 0};
    const auto m = GetWorldToLocalTransform(static_cast<float>(scale), f(pos->Position), f(fwd),
                                            f(up), f(right));
    poses.push_back(m);
  }
  flush();
}

}  // namespace gq::video
