// The models a turtle wears: putting one on by name or the default one, making models from
// commands or from a tag's commands and publishing them, and the pre-model commands.

#include <memory>

#include "core/hardware/servicebus/request_type.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/vector_model.h"

namespace gq::types {
namespace {

const char* DefaultModelName(const std::string& turtle) {
  return turtle == "verire" ? "verire" : "turtle";
}

}  // namespace

// A model put on is drawn by name; its commands are read when a capture or a save needs them.
Status Turtle::LoadModel(const std::string& name) {
  auto m = PeekModelByName(name);
  if (!m) return std::unexpected(m.error());
  if (!*m) return Fail("MODEL IS EMPTY");
  ApplyModel(name, *m);
  return {};
}

void Turtle::ApplyModel(const std::string& name, std::shared_ptr<TurtleModel> model) {
  // A render pass on another thread may be reading the model while it is replaced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  std::atomic_store(&TurtleDefinition, std::move(model));
#pragma GCC diagnostic pop
  Rendered = false;
  if (Name.starts_with("__") || !Batch) return;
  Batch->SendServiceBusMessage(0, servicebus::TurtleSetModel, JSStreamTurtleModel{Name, name});
}

Status Turtle::ResetModel() {
  const char* name = DefaultModelName(Name);
  if (auto m = PeekModelByName(name); m && *m) ApplyModel(name, *m);
  return {};
}

void Turtle::ClearModel() {
  (void)ResetModel();
  FullRender = true;
}

Status Turtle::CreateModelFromCommands(TurtleTrack commands, const std::string& name) {
  auto m = std::make_shared<TurtleModel>();
  m->Name = name;
  m->Commands = std::move(commands);
  m->Immutable = false;
  if (auto s = SetModelByName(name, m); !s) return s;
  PublishModel(name, m);
  return {};
}

Status Turtle::CreateModelFromTag(const std::string& tagName, const std::string& name) {
  TurtleTrack commands;
  {
    std::lock_guard lock(tm);
    tag.clear();
    for (const auto& c : Track) {
      if (!c || !EqualsFold(c->Tag.str(), tagName)) continue;
      auto copy = std::make_shared<TurtleCommand>(*c);
      copy->Tag.clear();
      commands.push_back(std::move(copy));
    }
  }
  return CreateModelFromCommands(std::move(commands), name);
}

void Turtle::PublishModel(const std::string& name, const std::shared_ptr<TurtleModel>& model) {
  if (Name.starts_with("__") || !model) return;
  auto vm = NewVectorModel(name, model->Commands, 1.0f);
  ModelStore().Put(name, vm);
  if (!Batch) return;
  JSStreamModelData data;
  if (vm) data.Data[name] = vm->Data;
  Batch->SendServiceBusMessage(0, servicebus::TurtlePublishModel, std::move(data));
}

void Turtle::ClearPreModel() {
  std::lock_guard lock(tm);
  PreModel.clear();
  PreModelCommands.reset();
}

}  // namespace gq::types
