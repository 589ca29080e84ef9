/*
 * Keeps models in a map under lower-cased names, where lookups share the lock and changes hold it
 * alone.
 */
#include "core/types/vector_model.h"

#include <mutex>

#include "core/types/lower_case.h"

namespace gq::types {

std::shared_ptr<VectorModel> VectorModelStore::Get(const std::string& name) const {
  std::shared_lock lock(mu_);
  auto it = Models.find(LowerCase(name));
  // The caller shares ownership, so a later Put or Remove of the name does not end its model.
  return it == Models.end() ? nullptr : it->second;
}

void VectorModelStore::Put(const std::string& name, std::shared_ptr<VectorModel> model) {
  std::unique_lock lock(mu_);
  Models[LowerCase(name)] = std::move(model);
}

void VectorModelStore::Remove(const std::string& name) {
  std::unique_lock lock(mu_);
  Models.erase(LowerCase(name));
}

std::shared_ptr<VectorModelStore> NewVectorModelStore() {
  return std::make_shared<VectorModelStore>();
}

VectorModelStore& ModelStore() {
  static VectorModelStore store;
  return store;
}

}  // namespace gq::types
