// The overlay commands: the scene as another turtle sees it, shown in a screen rectangle.

#include <algorithm>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/place_input.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/settings/overlays.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

// The frame buffer of an overlay is at most this high, whatever resolution is asked for.
constexpr double kMaxOverlayHeight = 4096;

// Manages the overlays held in settings, with the operation fixed by Mode at construction. Every
// mode first needs a current turtle, even "list", and returns that error before it looks at its
// inputs. Most branches turn their inputs into a lower-case key and a value, call one settings
// function and pass its error on; "place" also redraws the camera turtle.
class StandardCommandOVERLAYS final : public ViewCommand {
 public:
  explicit StandardCommandOVERLAYS(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto current = CurrentTurtle(d);
    if (!current) return std::unexpected(current.error());
    if (Mode == "add") {
      if (in.Size() == 0) return Fail("EXPECT OVERLAY NAME, TURTLE NAME");
      auto pair = PairInput(in, "EXPECT OVERLAY NAME, TURTLE NAME");
      if (!pair) return std::unexpected(pair.error());
      // Both names are folded to lower case, so "Top" and "TOP" mean the same overlay. The camera
      // turtle must exist when the overlay is added; WorldTurtle is called for that check alone.
      const std::string camera = types::LowerCase(types::AsString(pair->second));
      if (auto cam = WorldTurtle(d, camera); !cam) return std::unexpected(cam.error());
      if (auto r = settings::AddOverlay(types::LowerCase(types::AsString(pair->first)), camera,
                                        *current);
          !r)
        return std::unexpected(r.error());
      return 0;
    }
    if (Mode == "place") {
      auto p = PlacementInput(in);
      if (!p) return std::unexpected(p.error());
      const auto& c = p->Corners;
      if (auto r = settings::PlaceOverlay(p->Name, c[0], c[1], c[2], c[3]); !r)
        return std::unexpected(r.error());
      // The overlay is fetched again after placing because the input holds only its name and
      // corners, while the redraw needs its camera turtle.
      auto [overlay, found] = settings::GetOverlay(p->Name);
      if (!found || !overlay) return Fail("no such overlay");
      // The placement stays when the camera turtle has gone.
      auto cam = WorldTurtle(d, overlay->TurtleCamera);
      if (!cam) return std::unexpected(cam.error());
      // Clearing the flag marks the camera turtle as not yet rendered before RenderFor is called.
      // The render result is dropped, so a failed redraw does not turn a finished placement into
      // an error.
      types::track::Rendered(**cam) = false;
      (void)RenderFor(**cam);
      return 0;
    }
    if (Mode == "show" || Mode == "hide" || Mode == "delete") {
      auto name = WordOf(in, "EXPECT OVERLAY NAME");
      if (!name) return std::unexpected(name.error());
      const std::string key = types::LowerCase(types::AsString(*name));
      // "show" passes true and "hide" passes false; the three modes share the name parsing and the
      // error check.
      auto r = Mode == "delete" ? settings::RemoveOverlay(key)
                                : settings::SetOverlayVisibility(key, Mode == "show");
      if (!r) return std::unexpected(r.error());
      return 0;
    }
    if (Mode == "list") {
      for (const auto& o : settings::ListOverlays()) PutStr(d, o->Name + "\r\n");
      return 0;
    }
    if (Mode == "frames" || Mode == "height" || Mode == "transparent") {
      if (in.Size() == 0) return Fail("EXPECT LIST");
      auto pair = PairInput(in, "EXPECT LIST");
      if (!pair) return std::unexpected(pair.error());
      const std::string key = types::LowerCase(types::AsString(pair->first));
      // The three settings share one status, which is checked once after the branches. The second
      // input is read differently in each: a whole number, a fraction of the height, or a flag
      // where 0 is off and any other whole number is on.
      Status r;
      if (Mode == "frames") {
        r = settings::SetOverlayUpdate(key, types::AsInteger(pair->second));
      } else if (Mode == "height") {
        double res = types::AsExtended(pair->second);
        // The test is negated so that NaN, which fails every comparison, also falls back to 0.05,
        // as do zero and negative values.
        if (!(res >= 0.01)) res = 0.05;
        // An input of 1 gives 384 and 0.05 gives 19.2, cut to 19. An input of 20 would give 7680
        // and is held at 4096; the limit is applied while the value is still a double, so even
        // infinity converts to a valid integer.
        const double height = std::min(res * 384, kMaxOverlayHeight);
        r = settings::SetOverlayHeight(key, static_cast<int64_t>(height));
      } else {
        r = settings::SetOverlayTransparent(key, types::AsInteger(pair->second) != 0);
      }
      if (!r) return std::unexpected(r.error());
      return 0;
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandOVERLAYS(std::string mode) {
  return std::make_shared<StandardCommandOVERLAYS>(std::move(mode));
}

}  // namespace gq::logo
