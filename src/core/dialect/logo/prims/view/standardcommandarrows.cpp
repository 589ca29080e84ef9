// The arrow shown ahead of the current turtle (showarrow, hidearrow, setarrowcolor,
// setarrowdistance, setarrowsize) and the marker of its anchor (showanchor, hideanchor).

#include <cmath>
#include <memory>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/types/turtle/turtle_track.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// One class serves all the arrow and anchor commands, told apart by Mode. The result of RenderFor
// is dropped on purpose, so a setting that was stored still reports success when drawing fails.
class StandardCommandARROWS final : public ViewCommand {
 public:
  explicit StandardCommandARROWS(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    // Only these modes read a number, and they do so before the turtle is looked up, so bad input
    // is reported first and changes nothing.
    const bool valued = Mode == "color" || Mode == "distance" || Mode == "size";
    double value = 0;
    if (valued) {
      auto v = OneNumberInput(in);
      if (!v) return std::unexpected(v.error());
      value = types::AsExtended(*v);
    }
    auto found = CurrentTurtle(d);
    if (!found) return std::unexpected(found.error());
    types::Turtle& t = **found;
    // The anchor modes write straight to the turtle's state and return before the arrow code.
    // Rendered is cleared and ForceSync set before RenderFor runs, so the pass sees the change.
    if (Mode == "showanchor" || Mode == "hideanchor") {
      types::view::ShowAnchor(t) = Mode == "showanchor";
      types::view::ArrowStateChanged(t) = true;
      types::track::ForceSync(t) = true;
      types::track::Rendered(t) = false;
      (void)RenderFor(t);
      return 0;
    }
    // UpdateArrow takes all four values at once, so the present ones are read first and the chosen
    // mode replaces just one of them.
    double distance = types::view::ArrowDistance(t), size = types::view::ArrowSize(t);
    uint32_t colour = types::view::ArrowColor(t);
    bool enabled = types::view::ArrowEnabled(t);
    if (Mode == "show" || Mode == "hide") {
      enabled = Mode == "show";
    } else if (Mode == "color") {
      // Floored first, so 7.9 gives colour 7; the range from 0 keeps the cast to unsigned away
      // from negative numbers.
      colour = static_cast<uint32_t>(Within(std::floor(value), 0, 15));
    } else if (Mode == "distance") {
      distance = Within(value, 2, 100);
    } else if (Mode == "size") {
      size = Within(value, 2, 100);
    }
    types::view::UpdateArrow(t, distance, size, colour, enabled);
    (void)RenderFor(t);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandARROWS(std::string mode) {
  return std::make_shared<StandardCommandARROWS>(std::move(mode));
}

}  // namespace gq::logo
