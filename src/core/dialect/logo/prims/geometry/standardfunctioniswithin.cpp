// withinp: whether two numbers, or two lists item by item, agree within a tolerance. For lists
// only the items the tolerance list has are compared.

#include <cmath>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/prims/geometry/geometry_function.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

// An item past the end of the list, or a null one, counts as 0, so lists of unequal length can
// still be compared.
double ItemOf(const types::TokenList& l, int64_t i) {
  if (i >= l.Size()) return 0;
  const types::TokenPtr& t = l.Get(i);
  return t ? t->AsExtended() : 0;
}

class StandardFunctionISWITHIN final : public GeometryFunction {
 public:
  StandardFunctionISWITHIN() : GeometryFunction("withinp", 3) {}

 protected:
  Result<types::TokenPtr> Compute(LogoDriver&, const std::vector<types::TokenPtr>& in) override {
    const types::TokenList* a = GeoList(in[0]);
    const types::TokenList* b = GeoList(in[1]);
    const types::TokenList* t = GeoList(in[2]);
    if (a) {
      if (!b || !t) return std::unexpected(UniformTypeError);
      // The tolerance list sets how many items are looked at: [1 2] and [1 5] with [0.5] agree,
      // since the second pair is never reached, and an empty tolerance list gives true.
      for (int64_t i = 0; i < t->Size(); ++i) {
        if (std::fabs(ItemOf(*a, i) - ItemOf(*b, i)) > ItemOf(*t, i))
          return types::NewBoolToken(false);
      }
      return types::NewBoolToken(true);
    }
    // The first input is no list here, so a list in either other place is a mixed call and fails.
    if (b || t) return std::unexpected(UniformTypeError);
    const double x = in[0] ? in[0]->AsExtended() : 0;
    const double y = in[1] ? in[1]->AsExtended() : 0;
    const double tol = in[2] ? in[2]->AsExtended() : 0;
    // A difference equal to the tolerance still agrees, as in the list case: 5 and 7 within 2 is
    // true.
    return types::NewBoolToken(tol >= std::fabs(x - y));
  }
};

}  // namespace

LegacyFunctionPtr NewStandardFunctionISWITHIN() {
  return std::make_shared<StandardFunctionISWITHIN>();
}

}  // namespace gq::logo
