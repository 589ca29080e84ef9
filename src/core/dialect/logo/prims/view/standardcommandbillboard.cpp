// billboard: a stored picture on the current turtle that always faces the viewer.

#include <string>

#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/types/turtle/turtle_view.h"

namespace gq::logo {
namespace {

// The second input is either a list of width and height or a single scale applied to the stored
// picture's own size. The turtle is changed only after the sizes and the picture have been
// checked, so a refused call leaves it as it was.
class StandardCommandBILLBOARD final : public ViewCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    auto found = CurrentTurtle(d);
    if (!found) return std::unexpected(found.error());
    auto pair = PairInput(in, "EXPECT 2 VALUES");
    if (!pair) return std::unexpected(pair.error());
    const std::string name = types::AsString(pair->first);
    auto store = MEDIASTORE();
    double w = 0, h = 0;
    if (pair->second->Type == types::TokenType::LIST) {
      const auto& size = pair->second->List;
      if (!size || size->Size() != 2) return Fail("expect list of size 2");
      w = types::AsExtended(size->Get(0));
      h = types::AsExtended(size->Get(1));
    } else {
      const double scale = types::AsExtended(pair->second);
      auto wh = store->GetImageSize(name);
      // No size means no stored picture of that name, so the scale has nothing to work on.
      if (!wh) return std::unexpected(ErrNoSuchStoredImage);
      // A tenth of the picture's size times the scale: 320 by 200 at scale 0.5 gives 16 by 10.
      w = static_cast<double>(wh->first) / 10 * scale;
      h = static_cast<double>(wh->second) / 10 * scale;
    }
    // Checks both ways of giving the size; height is tested only if width passed, so the first
    // failure is the one reported.
    auto finite = FiniteNumber(w);
    if (finite) finite = FiniteNumber(h);
    if (!finite) return std::unexpected(finite.error());
    // With an explicit size, this is the first point at which an unknown name is noticed.
    auto img = store->GetImage(name);
    if (!img) return std::unexpected(ErrNoSuchStoredImage);
    types::view::Billboard(**found, 0, std::move(img), w, h);
    (void)RenderFor(**found);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandBILLBOARD() {
  return std::make_shared<StandardCommandBILLBOARD>();
}

}  // namespace gq::logo
