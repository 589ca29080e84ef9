#pragma once
// Presentable: a presentation state that applies its sections to a slot for a context ("init").

#include <string>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::interfaces {

class Presentable {
 public:
  virtual ~Presentable() = default;

  virtual Status Apply(const std::string& context, Interpretable& ent) = 0;
};

}  // namespace gq::interfaces
