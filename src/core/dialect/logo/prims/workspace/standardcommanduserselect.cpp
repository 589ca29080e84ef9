/*
 * Creates, selects or clears the active user and moves the command history along with the change.
 * A switch saves the history in the folder of the user being left, and a select then loads that of
 * the new user. With no user manager the command fails in every Mode.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/interfaces/interpretable.h"
#include "files/users.h"

namespace gq::logo {

Result<int64_t> StandardCommandUSERSELECT::Execute(LogoDriver& d, types::Turtle*,
                                                   const types::TokenList& in, const std::string&) {
  auto users = files::USERS();
  if (!users) return Fail(std::string(files::ErrNoSuchUser));
  std::string name;
  if (Mode != "clear") {
    if (in.Content.empty() || !in.Content[0]) return Fail("value expected");
    name = in.Content[0]->Content;
  }
  // Worked out anew at each call because the active user changes in between: in select the first
  // call names the old user's file, the second the new user's.
  const auto historyPath = [&] {
    auto user = users->ActiveUser();
    return (user ? user->CurrentSpace().second : std::string()) + "/interactive_history.txt";
  };
  if (Mode == "create") {
    if (auto st = users->Add(name); !st) return std::unexpected(st.error());
    return 0;
  }
  if (Mode == "clear") {
    // Has to come before ClearActive, while the path still belongs to the user being left.
    if (EntOf(d)) (void)EntOf(d)->SaveHistory(historyPath());
    // The manager swaps the active record under its lock; the mount table follows the guest.
    users->ClearActive();
    return 0;
  }
  if (Mode == "select") {
    if (EntOf(d)) (void)EntOf(d)->SaveHistory(historyPath());
    // When this fails, the history has been saved but none is loaded.
    if (auto st = users->Select(name); !st) return std::unexpected(st.error());
    if (EntOf(d)) (void)EntOf(d)->LoadHistory(historyPath());
    return 0;
  }
  return 0;
}

}  // namespace gq::logo
