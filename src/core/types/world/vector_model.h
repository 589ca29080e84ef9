#pragma once
// Rendered turtle models by name, shared by the machine side (which files them) and the window
// side (which draws turtles with them). Names are lower-cased before lookup; a model is never
// changed once built, a new build replaces it.

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "core/types/turtle/turtle_command.h"
#include "core/types/world/vector.h"

namespace gq::types {

struct VectorModel {
  std::string Name;  // in the letter case the caller used
  VectorList Data;
};

class VectorModelStore {
 public:
  // The model under the lower-cased name, or none.
  std::shared_ptr<VectorModel> Get(const std::string& name) const;
  // Files the model under the lower-cased name, replacing another; the very model already
  // filed changes nothing.
  void Put(const std::string& name, std::shared_ptr<VectorModel> model);
  void Remove(const std::string& name);
  // Calls action with each lower-cased name and model under the read lock: the action must
  // not Put. An empty action does nothing.
  void Each(const std::function<void(const std::string&, const std::shared_ptr<VectorModel>&)>&
                action) const;
  size_t Size() const;

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<VectorModel>> Models;
};

std::shared_ptr<VectorModelStore> NewVectorModelStore();

// The process-wide store of turtle models.
VectorModelStore& ModelStore();

// Replays a model's commands on a temporary turtle ("__" + name, shown, at the scale) and
// returns the vectors it drew. The program's store (BuildDefaultModels()) installs the command
// replay when none is installed; without one models have no vectors.
using ModelRenderer = std::function<VectorList(const std::string& turtleName,
                                               const TurtleTrack& commands, float scale)>;
void SetModelRenderer(ModelRenderer r);

// The model of the commands at the scale, rendered by the installed renderer.
std::shared_ptr<VectorModel> NewVectorModel(const std::string& name, const TurtleTrack& commands,
                                            float scale);

// The commands of the two marker shapes, "arrow" and "anchor".
TurtleTrack ArrowCommands();
TurtleTrack AnchorCommands();

// Files a model for every turtle model in the model table, then "arrow" and "anchor".
void BuildDefaultModels(VectorModelStore& store);
void BuildDefaultModels();

}  // namespace gq::types
