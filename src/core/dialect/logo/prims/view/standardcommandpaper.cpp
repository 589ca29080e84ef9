// paper and nopaper: a white screen with black ink, and back.

#include <array>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/view/picture_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/video_palette.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

// Switches the screen between white paper and its dark colours by editing layer palettes and the
// background of the vector world. The command only forwards its flag to setPaperMode, which does
// the work and can be called from outside this file. One colour of the vector layer is kept in
// this struct when paper mode comes on, and put back from it when paper mode goes off.
struct Grey {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  int8_t Offset = 0;
  uint8_t Depth = 0;
  // All fields zero is the starting state and stands for "nothing saved yet", which setPaperMode
  // answers with a default grey.
  bool Zero() const { return R == 0 && G == 0 && B == 0 && A == 0 && Offset == 0 && Depth == 0; }
};

// The vector layer's colour 10 as it was when paper mode last came on.
std::mutex& GreyMu() {
  static std::mutex mu;
  return mu;
}
// One saved colour serves all callers in the process, so it must be read and written only while
// GreyMu is held.
Grey& OrigGrey() {
  static Grey g;
  return g;
}

// Alpha, offset and depth keep their values; a caller that wants them changed sets them itself.
void SetRGB(types::VideoColor& c, uint8_t v) {
  c.Red = v;
  c.Green = v;
  c.Blue = v;
}

class StandardCommandPAPER final : public ViewCommand {
 public:
  explicit StandardCommandPAPER(bool on) : On(on) {}
  const bool On;
  std::string Syntax() override { return "RETURN"; }

  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    setPaperMode(d, On);
    return 0;
  }
};

}  // namespace

// Without an interpreter the palettes are skipped, but the background and the PaperMode setting
// still change.
void setPaperMode(LogoDriver& d, bool on) {
  if (EntOf(d)) {
    interfaces::Interpretable& ent = *EntOf(d);
    const std::array layers{apple2helpers::GETHUD(ent, "TEXT"), apple2helpers::GETHUD(ent, "MONI"),
                            apple2helpers::GETGFX(ent, "VCTR")};
    for (size_t i = 0; i < layers.size(); ++i) {
      // A layer that is absent or has an empty palette is passed over, so one missing layer does
      // not stop the others.
      if (!layers[i]) continue;
      types::VideoPalette palette = layers[i]->GetPalette();
      if (palette.Size() == 0) continue;
      auto c0 = palette.Get(0), c15 = palette.Get(15);
      if (c0) SetRGB(*c0, on ? 255 : 0);
      if (c15) SetRGB(*c15, on ? 0 : 255);
      // Index 2 is "VCTR" in the array above; changing the order of the layers would move the grey
      // handling to another layer.
      if (i == 2) {
        if (auto grey = palette.Get(10)) {
          std::lock_guard lock(GreyMu());
          Grey& orig = OrigGrey();
          if (on) {
            // The colour is saved before it is changed, so the saved value is the one found on
            // entry. Only the exact grey 192, 192, 192 is lightened to 216; another colour is
            // saved but left as it is.
            orig = {grey->Red, grey->Green, grey->Blue, grey->Alpha, grey->Offset, grey->Depth};
            if (orig.R == 192 && orig.G == 192 && orig.B == 192) SetRGB(*grey, 216);
          } else if (orig.Zero()) {
            SetRGB(*grey, 192);
            grey->Alpha = 255;
            grey->Offset = 0;
            grey->Depth = 0;
          } else {
            grey->Red = orig.R;
            grey->Green = orig.G;
            grey->Blue = orig.B;
            grey->Alpha = orig.A;
            grey->Offset = orig.Offset;
            grey->Depth = orig.Depth;
          }
        }
      }
      // The edits were made on the local palette, which is handed back to the layer here.
      layers[i]->SetPalette(palette);
    }
  }
  if (auto world = types::VBuffer(ViewSlot(d))) {
    if (on) {
      world->SetBGColor(255, 255, 255, 255);
    } else {
      world->SetBGColor(0, 0, 0, 255);
    }
    world->SetBGShade(0);
  }
  settings::PaperMode = on;
}

LegacyCommandPtr NewStandardCommandPAPER(bool on) {
  return std::make_shared<StandardCommandPAPER>(on);
}

}  // namespace gq::logo
