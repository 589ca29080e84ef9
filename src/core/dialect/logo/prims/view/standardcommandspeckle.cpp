// The speckles of the current turtle's solids: on and off, colours, plot, size and style, each
// recorded on the track so that it applies to what is drawn after it.

#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_shapes.h"

namespace gq::logo {
namespace {

// Turns a mode and its input into one speckle setting on the current turtle and then renders for
// it. The mode is fixed when the command is created, so one class serves several commands. Record
// chooses the setter by mode and checks the input, and Execute renders only if that succeeded.
struct StyleWord {
  std::string_view word;
  types::TurtleSpeckleStyle style;
};
// The words must be in lower case, because the input is lowered before it is compared with them.
// The word and the style differ in one entry: plot selects TSSGrid.
constexpr std::array<StyleWord, 4> kStyles{{{"repeat", types::TSSRepeat},
                                            {"dither", types::TSSDither},
                                            {"random", types::TSSRandom},
                                            {"plot", types::TSSGrid}}};

// The one value, refused with the message when missing or a list.
Result<types::TokenPtr> WordInput(const types::TokenList& in, const char* refusal) {
  // Tested before parsing so that a missing input gets the caller's own message.
  if (in.Size() == 0) return Fail(refusal);
  auto v = ParseTokensForResult(in);
  // A parse error is passed on unchanged rather than replaced by the refusal.
  if (!v) return v;
  if (!*v || (*v)->Type == types::TokenType::LIST) return Fail(refusal);
  return v;
}

// The handed turtle is ignored in favour of the driver's current one. A render failure is dropped,
// since the setting has been made by then.
class StandardCommandSPECKLE final : public ViewCommand {
 public:
  explicit StandardCommandSPECKLE(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto found = CurrentTurtle(d);
    if (!found) return std::unexpected(found.error());
    types::Turtle& t = **found;
    if (auto s = Record(t, in); !s) return std::unexpected(s.error());
    (void)RenderFor(t);
    return 0;
  }

 private:
  Status Record(types::Turtle& t, const types::TokenList& in) const {
    if (Mode == "on" || Mode == "off") {
      // Only on and off reach this line, so the comparison yields the flag. Any inputs are
      // ignored.
      types::shapes::SetSpeckleEnabled(t, Mode == "on");
      return {};
    }
    if (Mode == "grid") {
      auto v = WordInput(in, "EXPECT GRID NAME");
      if (!v) return std::unexpected(v.error());
      return types::shapes::SetSpeckleGrid(t, types::AsString(*v));
    }
    if (Mode == "size") {
      auto v = WordInput(in, "EXPECT NUMBER");
      if (!v) return std::unexpected(v.error());
      // The size is held between 1 and 100 while still a double, and only then narrowed to a
      // float.
      types::shapes::SetSpeckleSize(t, static_cast<float>(Within(types::AsExtended(*v), 1, 100)));
      return {};
    }
    if (Mode == "type") {
      auto v = WordInput(in, "EXPECT STRING");
      if (!v) return std::unexpected(v.error());
      const std::string word = types::LowerCase(types::AsString(*v));
      for (const StyleWord& s : kStyles) {
        if (word == s.word) {
          types::shapes::SetSpeckleStyle(t, s.style);
          return {};
        }
      }
      return Fail("NO SUCH SPECKLE STYLE");
    }
    if (Mode == "colors") {
      auto v =
          in.Size() == 0 ? Result<types::TokenPtr>(Fail("EXPECT LIST")) : ParseTokensForResult(in);
      if (!v) return std::unexpected(v.error());
      // The order matters: the token may be null, and a token of list type may still carry a null
      // List, which is dereferenced just below.
      if (!*v || (*v)->Type != types::TokenType::LIST || !(*v)->List) return Fail("EXPECT LIST");
      std::vector<int64_t> colours;
      const types::TokenList& items = *(*v)->List;
      colours.reserve(static_cast<size_t>(items.Size()));
      for (int64_t i = 0; i < items.Size(); ++i) {
        // Each item is floored and held to the signed 32-bit range before the cast, because
        // converting a double that does not fit the integer type is undefined. So 3.9 gives 3,
        // -0.5 gives -1 and 3e9 gives 2147483647.
        colours.push_back(static_cast<int64_t>(
            Within(std::floor(types::AsExtended(items.Get(i))), -2147483648.0, 2147483647.0)));
      }
      // An empty list is accepted and passes on an empty set of colours.
      types::shapes::SetSpeckleColors(t, std::move(colours));
      return {};
    }
    // A mode that matches no branch records nothing and counts as success, so Execute still
    // renders.
    return {};
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSPECKLE(std::string mode) {
  return std::make_shared<StandardCommandSPECKLE>(std::move(mode));
}

}  // namespace gq::logo
