// insidep: whether a point lies in the box of two corners (in any order, faces included).

#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_bounds.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {
namespace {

// Takes the point as its first input and a list of two corner points as its second, so [1 1 1]
// with [[0 0 0] [2 2 2]] gives true.
class StandardFunctionISINSIDE final : public GeometryFunction {
 public:
  StandardFunctionISINSIDE() : GeometryFunction("insidep", 2) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver&, const std::vector<types::TokenPtr>& in) override {
    const types::TokenList* box = GeoList(in[1]);
    // The size has to be known to be 2 before Get(0) and Get(1) are called below.
    if (!box || box->Size() != 2) return Fail("EXPECT LIST");
    const types::TokenPtr& c1 = box->Get(0);
    const types::TokenPtr& c2 = box->Get(1);
    const types::TokenList* point = GeoList(in[0]);
    const types::TokenList* first = GeoList(c1);
    const types::TokenList* second = GeoList(c2);
    if (!point || !first || !second) return Fail("EXPECT LIST");
    // Every point needs exactly three items, and a wrong length gets its own message, apart from
    // the one for an input that is no list.
    if (point->Size() != 3 || first->Size() != 3 || second->Size() != 3)
      return Fail("EXPECT LIST SIZE 3");
    const GeoVec p = *GeoPoint(in[0]);
    const GeoVec a = *GeoPoint(c1);
    const GeoVec b = *GeoPoint(c2);
    const auto cube = types::NewBoundingCube(a[0], a[1], a[2], b[0], b[1], b[2]);
    // Contains returns a pair, and only its first half is the answer here.
    return types::NewBoolToken(types::Contains(*cube, p).first);
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionISINSIDE() {
  return std::make_shared<StandardFunctionISINSIDE>();
}

}  // namespace gq::logo
