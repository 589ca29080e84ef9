/*
 * Lists, clears, defines, deletes and selects the spaces of the turtle world, switched by Mode.
 * The current turtle must be live whatever the Mode. List and clear need no argument; the other
 * three take a word, lower-case it and pass on the error of the world if it refuses.
 */
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "fmt/printf.h"

namespace gq::logo {

Result<int64_t> StandardCommandSPACES::Execute(LogoDriver& d, types::Turtle*,
                                               const types::TokenList& in, const std::string&) {
  auto& world = *ServicesOf(d).World;
  const std::string turtle = GetTurtle(d);
  if (!world.Lookup(turtle).Live) return Fail("no such turtle");
  const types::TokenPtr value = in.Content.empty() ? nullptr : in.Content.front();
  const bool word = value && !(value->List || value->Type == types::TokenType::LIST);
  if (Mode == "list") {
    const auto row = [&](const std::string& a, const std::string& b) {
      // Short cells are padded to 20 and 30 characters; a longer one is not cut and pushes the
      // rest of its row to the right.
      PutStr(d, fmt::sprintf("%-20s %-30s\r\n", a, b));
    };
    row("SPACE", "TURTLES");
    row("-----", "-------");
    for (const auto& space : world.ListSpaces()) {
      std::string names;
      for (const auto& t : space.Turtles) names += (names.empty() ? "" : ", ") + t;
      row(space.Name, names);
    }
    return 0;
  }
  if (Mode == "clear") {
    world.ClearSpaces();
    return 0;
  }
  if (Mode != "define" && Mode != "delete" && Mode != "select") return 0;
  if (!word) return Fail("EXPECT SPACE NAME");
  // Lower-casing makes "Garden" and "GARDEN" the same space.
  const std::string name = types::LowerCase(value->Content);
  Status st;
  if (Mode == "define") st = world.AddSpace(name);
  if (Mode == "delete") st = world.RemoveSpace(name);
  if (Mode == "select") {
    st = world.SetSpace(turtle, name);
    // The cache is dropped only after a successful move of the camera's turtle; moving another
    // turtle does not set the flag.
    if (st && turtle == world.CameraTurtle()) settings::InvalidateSceneCache = true;
  }
  if (!st) return std::unexpected(st.error());
  return 0;
}

}  // namespace gq::logo
