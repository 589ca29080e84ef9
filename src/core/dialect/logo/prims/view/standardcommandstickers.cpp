// The sticker commands: a stored picture pinned at a screen rectangle over the scene.

#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/place_input.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/settings/overlays.h"
#include "core/types/lower_case.h"

namespace gq::logo {
namespace {

// One class serves all the sticker commands, with the mode fixed at creation choosing the branch.
// Each branch reads its own inputs and calls the sticker functions in settings, which hold the
// stickers; no turtle is involved and no render is requested here. Errors from those functions are
// returned to the caller.
class StandardCommandSTICKERS final : public ViewCommand {
 public:
  explicit StandardCommandSTICKERS(std::string mode) : Mode(std::move(mode)) {}
  const std::string Mode;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (Mode == "add") {
      if (in.Size() == 0) return Fail("EXPECT LIST");
      auto pair = PairInput(in, "EXPECT LIST");
      if (!pair) return std::unexpected(pair.error());
      auto id = MEDIASTORE()->GetImageTexture(types::AsString(pair->second), &HaltImmediateOf(d));
      // The store's own error is replaced by this one message, whatever the cause.
      if (!id) return Fail("no such image");
      // The name is lowered here just as it is for show, hide and delete, so a sticker added as
      // Logo is found again as logo. The two places must stay in step.
      if (auto r = settings::AddSticker(types::LowerCase(types::AsString(pair->first)), *id); !r)
        return std::unexpected(r.error());
      return 0;
    }
    if (Mode == "place") {
      auto p = PlacementInput(in);
      if (!p) return std::unexpected(p.error());
      const auto& c = p->Corners;
      // The name and the four corner values go on exactly as PlacementInput returned them, in the
      // same order.
      if (auto r = settings::PlaceSticker(p->Name, c[0], c[1], c[2], c[3]); !r)
        return std::unexpected(r.error());
      return 0;
    }
    if (Mode == "show" || Mode == "hide" || Mode == "delete") {
      auto name = WordOf(in, "EXPECT OVERLAY NAME");
      if (!name) return std::unexpected(name.error());
      const std::string key = types::LowerCase(types::AsString(*name));
      // Hide needs no test of its own: whatever is neither delete nor show here can only be hide,
      // and it passes false.
      auto r = Mode == "delete" ? settings::RemoveSticker(key)
                                : settings::SetStickerVisibility(key, Mode == "show");
      if (!r) return std::unexpected(r.error());
      return 0;
    }
    if (Mode == "list") {
      // Prints one name to a line, and nothing at all when there are no stickers.
      for (const auto& s : settings::ListStickers()) PutStr(d, s->Name + "\r\n");
      return 0;
    }
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandSTICKERS(std::string mode) {
  return std::make_shared<StandardCommandSTICKERS>(std::move(mode));
}

}  // namespace gq::logo
