/*
 * Keeps turtle models in a store that many readers can use at once, and builds them by handing
 * their commands to an installed renderer. The renderer is a single process-wide function behind
 * its own mutex, separate from the lock of each store. Building the default models renders the
 * model table and the two markers and files the results; the variant without an argument first
 * makes sure that a renderer is installed.
 */
#include "core/types/world/vector_model.h"

#include <mutex>

#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

std::mutex& RendererMutex() {
  static std::mutex mu;
  return mu;
}
// Read or replace this only while holding RendererMutex().
ModelRenderer& Renderer() {
  static ModelRenderer r;
  return r;
}

TurtleCommandPtr Command(TurtleCommandType t) {
  auto c = std::make_shared<TurtleCommand>();
  c->Type = t;
  return c;
}

}  // namespace

// The returned pointer keeps the model alive even if it is replaced or removed meanwhile.
std::shared_ptr<VectorModel> VectorModelStore::Get(const std::string& name) const {
  std::shared_lock lock(mu_);
  auto it = Models.find(LowerCase(name));
  return it == Models.end() ? nullptr : it->second;
}

void VectorModelStore::Put(const std::string& name, std::shared_ptr<VectorModel> model) {
  const std::string key = LowerCase(name);
  {
    // This lock must be released before the exclusive one is taken: std::shared_mutex cannot
    // upgrade, and the thread would wait for itself. Another Put may come in between, in which
    // case the later write wins.
    std::shared_lock lock(mu_);
    auto it = Models.find(key);
    if (it != Models.end() && it->second == model) return;
  }
  std::unique_lock lock(mu_);
  Models[key] = std::move(model);
}

void VectorModelStore::Remove(const std::string& name) {
  std::unique_lock lock(mu_);
  Models.erase(LowerCase(name));
}

void VectorModelStore::Each(
    const std::function<void(const std::string&, const std::shared_ptr<VectorModel>&)>& action)
    const {
  if (!action) return;
  std::shared_lock lock(mu_);
  for (const auto& [name, model] : Models) action(name, model);
}

size_t VectorModelStore::Size() const {
  std::shared_lock lock(mu_);
  return Models.size();
}

std::shared_ptr<VectorModelStore> NewVectorModelStore() {
  return std::make_shared<VectorModelStore>();
}

VectorModelStore& ModelStore() {
  static VectorModelStore store;
  return store;
}

void SetModelRenderer(ModelRenderer r) {
  std::lock_guard lock(RendererMutex());
  Renderer() = std::move(r);
}

std::shared_ptr<VectorModel> NewVectorModel(const std::string& name, const TurtleTrack& commands,
                                            float scale) {
  ModelRenderer r;
  {
    std::lock_guard lock(RendererMutex());
    // The renderer is copied so that it runs without the mutex; it may then take long or build
    // another model itself.
    r = Renderer();
  }
  auto m = std::make_shared<VectorModel>();
  m->Name = name;
  if (r) m->Data = r("__" + name, commands, scale);
  return m;
}

TurtleTrack ArrowCommands() {
  // Commands are replayed in order, so pen and fill must be set before the shape.
  auto fill = Command(TURTLE_FILLCOL);
  fill->IValue = 15;
  auto tent = Command(TURTLE_TENT);
  tent->MutVValue() = Vec3{1, 1, 1};
  return {Command(TURTLE_PENUP), fill, tent};
}

TurtleTrack AnchorCommands() {
  auto fill = Command(TURTLE_FILLCOL);
  fill->IValue = 15;
  auto sphere = Command(TURTLE_SPHERE);
  sphere->MutVValue() = Vec3{1, 1, 0};
  return {fill, sphere};
}

void BuildDefaultModels(VectorModelStore& store) {
  for (const std::string& name : ListModels(true)) {
    auto model = GetModelByName(name);
    // A name whose lookup fails or yields no model is skipped, and the rest are still built.
    if (!model || !*model) continue;
    store.Put((*model)->Name.empty() ? name : (*model)->Name,
              NewVectorModel(name, (*model)->Commands, 1));
  }
  store.Put("arrow", NewVectorModel("arrow", ArrowCommands(), 1));
  store.Put("anchor", NewVectorModel("anchor", AnchorCommands(), 1));
}

void BuildDefaultModels() {
  {
    // The program's models are drawn by the command replay on a throw-away turtle.
    std::lock_guard lock(RendererMutex());
    // A renderer that the caller installed is kept. The mutex is released before the build,
    // because NewVectorModel locks it again.
    if (!Renderer()) {
      Renderer() = RenderModelVectors;
    }
  }
  BuildDefaultModels(ModelStore());
}

}  // namespace gq::types
