// The texture table commands: list, delete and clear; loading and selecting a texture are modes
// no name reaches.

#include <fmt/format.h>

#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/texture_store.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

// Works on the texture table of the world in the driver's view slot, with one Execute that
// branches on the mode given at construction. A current turtle and a world are looked up first, so
// every mode fails without them, even listing. The list mode prints rows directly to the driver;
// the other modes hand their inputs to the texture store and pass on its error.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    // The separator goes before a name once there is text: two names a and b give "a, b", and no
    // names give an empty string.
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

class StandardCommandTEXTURES final : public ViewCommand {
 public:
  explicit StandardCommandTEXTURES(std::string mode) : Mode(std::move(mode)) {}
  // Compared letter for letter with the lower-case words in Execute.
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto found = CurrentTurtle(d);
    if (!found) return std::unexpected(found.error());
    auto world = types::VBuffer(ViewSlot(d));
    if (!world) return Fail("no such turtle");
    if (Mode == "list") {
      // The widths are minimums: a name longer than 20 characters is not cut but pushes the second
      // column to the right.
      PutStr(d, fmt::format("{:<20} {:<30}\r\n", "TEXTURE", "TURTLES"));
      PutStr(d, fmt::format("{:<20} {:<30}\r\n", "-----", "-------"));
      for (const auto& [name, turtles] : types::ListTextures(*world)) {
        PutStr(d, fmt::format("{:<20} {:<30}\r\n", name, Joined(turtles)));
      }
      return 0;
    }
    if (Mode == "clear") {
      types::ClearTextures(*world);
      return 0;
    }
    if (Mode == "delete") {
      auto name = WordOf(in, "EXPECT TEXTURE NAME");
      if (!name) return std::unexpected(name.error());
      if (auto r = types::RemoveTexture(*world, types::AsString(*name)); !r)
        return std::unexpected(r.error());
      return 0;
    }
    if (Mode == "define") {
      auto pair = PairInput(in, "EXPECT PATH AND TEXTURE NAME");
      if (!pair) return std::unexpected(pair.error());
      if (auto r = types::AddTexture(types::AsString(pair->first), types::AsString(pair->second),
                                     &HaltImmediateOf(d));
          !r)
        return std::unexpected(r.error());
      return 0;
    }
    // This branch alone uses the turtle found above; the list, clear and delete branches work on
    // the world.
    if (Mode == "select") {
      auto name = WordOf(in, "EXPECT TEXTURE NAME");
      if (!name) return std::unexpected(name.error());
      if (auto r = types::SetTexture(**found, types::AsString(*name)); !r)
        return std::unexpected(r.error());
      return 0;
    }
    // A mode that matches no branch does nothing and still succeeds.
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTEXTURES(std::string mode) {
  return std::make_shared<StandardCommandTEXTURES>(std::move(mode));
}

}  // namespace gq::logo
