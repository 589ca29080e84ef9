// orbitvector and orv: the turtle orbits its anchor point about an axis of its own choosing.

#include <cmath>
#include <memory>

#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/camera_support.h"
#include "core/types/turtle/turtle_motion.h"

namespace gq::logo {
namespace {

// Turns the turtle about an axis given as a nested list, such as [[0 1 0] 45], where the second
// item is the amount. The shape and the numbers are checked completely before the display is
// brought up or a turtle is looked up, so refused input changes nothing. This helper accepts both
// number token types and treats a null token as no number.
bool IsNumberToken(const types::TokenPtr& t) {
  return t && (t->Type == types::TokenType::NUMBER || t->Type == types::TokenType::INTEGER);
}

class StandardCommandORBITVEC final : public TurtleCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const types::TokenPtr& v = *value;
    // A null token, a token of another type and a list token without a list all end up as a null
    // pair, so one test below refuses them together with lists of the wrong length.
    const types::TokenList* pair = v && v->Type == types::TokenType::LIST ? v->List.get() : nullptr;
    if (!pair || pair->Size() != 2) return Fail(std::string(kExpectVectorNumber));
    const types::TokenPtr& axisItem = pair->Get(0);
    const types::TokenPtr& amountItem = pair->Get(1);
    if (!axisItem || axisItem->Type != types::TokenType::LIST || !axisItem->List ||
        axisItem->List->Size() != 3 || !IsNumberToken(amountItem)) {
      return Fail(std::string(kExpectVectorNumber));
    }
    const Vec3Read axis = Vec3FromList(axisItem, true);
    if (!axis) return std::unexpected(*axis.Err);
    const double amount = amountItem->AsExtended();
    // Each value is tested again as a float because the amount is narrowed for OrbitVec: 1e39 is
    // finite as a double but becomes infinite as a float.
    for (double c : {axis.V[0], axis.V[1], axis.V[2], amount}) {
      if (!std::isfinite(c) || !std::isfinite(static_cast<float>(c)))
        return Fail(std::string(kNeedFinite));
    }
    BringUpDisplay(d);
    auto held = CallTurtle(d, handed);
    if (!held) return std::unexpected(held.error());
    types::Turtle& t = **held;
    types::motion::OrbitVec(t, static_cast<float>(amount), axis.V);
    return CameraReport(RenderFor(t), false);
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandORBITVEC() {
  return std::make_shared<StandardCommandORBITVEC>();
}

}  // namespace gq::logo
