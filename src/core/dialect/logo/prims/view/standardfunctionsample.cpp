// images and sample: the stored pictures with their sizes, oldest first, and one pixel of a
// picture read at a position given in percent (x from the left, y up from the bottom).

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "accelimage/image.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/dialect/logo/prims/view/model_prims.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/workspace/bus/media_store.h"

namespace gq::logo {
namespace {

// Reads the shared media store in two ways: one reporter lists each picture, the other finds a
// picture by name and turns a percent position into an offset in its pixel bytes. Neither needs a
// turtle. A missing name, an unknown picture or a malformed position is an error, while a picture
// without pixels gives four zeros.
class StandardFunctionIMAGES final : public GeometryFunction {
 public:
  StandardFunctionIMAGES() : GeometryFunction("IMAGES", 0) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver&, const std::vector<types::TokenPtr>&) override {
    std::vector<types::TokenPtr> items;
    for (const TurtleImage& i : MEDIASTORE()->ListImages()) {
      // Each entry is itself a list, such as [sky 640 480] for a picture 640 wide and 480 high.
      items.push_back(ListOfTokens({types::NewToken(types::TokenType::WORD, i.Name),
                                    IntToken(i.Width), IntToken(i.Height)}));
    }
    return ListOfTokens(items);
  }
};

class StandardFunctionSAMPLE final : public GeometryFunction {
 public:
  StandardFunctionSAMPLE() : GeometryFunction("SAMPLE", 2) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver&, const std::vector<types::TokenPtr>& in) override {
    const std::string name = in.size() > 0 && in[0] ? types::AsString(in[0]) : std::string();
    if (name.empty()) return Fail("EXPECT IMAGE");
    auto img = MEDIASTORE()->GetImage(name);
    if (!img) return Fail("NO SUCH IMAGE");
    const types::TokenPtr at = in.size() > 1 ? in[1] : nullptr;
    // The null and type tests come first, so the size is taken only from a list.
    if (!at || at->Type != types::TokenType::LIST || types::Size(at->List) != 2)
      return Fail("expect 2 values in list");
    const double xp = Within(types::AsFloat(at->List->Get(0)), 0, 100);
    const double yp = Within(types::AsFloat(at->List->Get(1)), 0, 100);
    const auto r = img->Bounds();
    // Bounds need not start at 0, so the size is a difference and Min is added back for the offset
    // below.
    const int64_t w = r.Max.X - r.Min.X, h = r.Max.Y - r.Min.Y;
    // Without this test w - 1 or h - 1 would be negative and so would the position.
    if (w <= 0 || h <= 0) return ListOfInts({0, 0, 0, 0});
    // The right and bottom edges read the last column and row, not one past them.
    const int64_t x = std::min<int64_t>(static_cast<int64_t>(std::trunc(w * xp / 100)), w - 1);
    // Rows count down from the top while yp counts up, hence 100 - yp. With h of 200, yp 100 gives
    // row 0, yp 25 gives row 150, and yp 0 gives 200, which is held to 199.
    const int64_t y =
        std::min<int64_t>(static_cast<int64_t>(std::trunc(h * (100 - yp) / 100)), h - 1);
    const size_t o = img->PixOffset(static_cast<int>(x + r.Min.X), static_cast<int>(y + r.Min.Y));
    // Four bytes are read from o on, so the last of them, o + 3, has to lie inside the buffer.
    if (o + 3 >= img->Pix.size()) return ListOfInts({0, 0, 0, 0});
    return ListOfInts({img->Pix[o], img->Pix[o + 1], img->Pix[o + 2], img->Pix[o + 3]});
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionIMAGES() { return std::make_shared<StandardFunctionIMAGES>(); }
LegacyFunctionPtr NewStandardFunctionSAMPLE() { return std::make_shared<StandardFunctionSAMPLE>(); }

}  // namespace gq::logo
