/*
 * Answers three questions about users, chosen by Mode: the active name, whether a name exists, or
 * otherwise the sorted list of names. A missing user manager is not an error; the answers are then
 * an empty word, false and an empty list.
 */
#include <algorithm>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/types/lower_case.h"
#include "files/users.h"

namespace gq::logo {

Result<types::TokenPtr> StandardFunctionUSERSELECT::Compute(LogoDriver&,
                                                            const types::TokenPtr& input) {
  auto users = files::USERS();
  if (Mode == "current") {
    auto user = users ? users->ActiveUser() : nullptr;
    return types::NewToken(types::TokenType::WORD, user ? user->Name : "");
  }
  if (Mode == "isuser") {
    if (!input) return Fail("I NEED AN OBJECT");
    return types::NewBoolToken(users && users->Exists(types::LowerCase(input->Content)));
  }
  std::vector<std::string> names;
  if (users) {
    (void)users->Load();
    // Asked whether or not Load succeeded, since its result is dropped.
    names = users->Names();
  }
  std::sort(names.begin(), names.end());
  return wsprims::WordList(names);
}

}  // namespace gq::logo
