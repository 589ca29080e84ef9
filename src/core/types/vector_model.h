#pragma once
// Rendered turtle models by name, shared by the machine side (which files them) and the window
// side (which draws turtles with them). Names are lower-cased before lookup.

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "core/types/vector.h"

namespace gq::types {

struct VectorModel {
  std::string Name;
  VectorList Data;
};

class VectorModelStore {
 public:
  std::shared_ptr<VectorModel> Get(const std::string& name) const;
  void Put(const std::string& name, std::shared_ptr<VectorModel> model);
  void Remove(const std::string& name);

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<VectorModel>> Models;
};

std::shared_ptr<VectorModelStore> NewVectorModelStore();

// The process-wide store of turtle models.
VectorModelStore& ModelStore();

}  // namespace gq::types
