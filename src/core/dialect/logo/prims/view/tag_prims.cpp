/*
 * Turns a primitive's input into a tag name, refusing null, a list and an empty word, without
 * consulting a track.
 */
#include "core/dialect/logo/prims/view/tag_prims.h"

#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/token.h"

namespace gq::logo {

Result<std::string> TagNameOf(const types::TokenPtr& value) {
  if (!value || value->Type == types::TokenType::LIST) return Fail("no such tag");
  std::string name = types::AsString(value);
  if (name.empty()) return Fail("no such tag");
  return name;
}

}  // namespace gq::logo
