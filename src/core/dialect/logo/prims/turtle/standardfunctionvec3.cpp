/*
 * Does three-component vector arithmetic on Logo lists. The readers at the top turn list tokens
 * into vectors or number slices and report a wrong shape as an error value. One function class
 * covers all the operations: its mode string, fixed at construction, sets how many inputs it takes
 * and which branch of Compute runs, and FunctionExecute moves operands and result through the
 * shared Stack.
 */
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"

#include <cmath>

#include "core/dialect/logo/exec/tokens.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using types::TokenPtr;
using types::TokenType;

// Gives null for a missing token, a token of another type and a list token without a list, so
// callers need one test only. The pointer is borrowed and valid only while the token keeps its
// list.
const types::TokenList* ListOf(const TokenPtr& t) {
  return t && t->Type == TokenType::LIST && t->List ? t->List.get() : nullptr;
}

double Item(const types::TokenList& l, int64_t i) {
  const TokenPtr& t = l.Get(i);
  return t ? t->AsExtended() : 0;
}

double Length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 Scaled(const Vec3& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }

TokenPtr VecToken(const Vec3& v) { return ListOfFloat64s({v[0], v[1], v[2]}); }

}  // namespace

// The zero-length error still leaves the components in V, whereas a wrong shape returns an empty
// vector.
Vec3Read Vec3FromList(const TokenPtr& from, bool errOnZeroLen) {
  const types::TokenList* l = ListOf(from);
  if (!l || l->Size() != 3) return {{}, Error{"EXPECT LIST"}};
  Vec3Read r{{Item(*l, 0), Item(*l, 1), Item(*l, 2)}, std::nullopt};
  // A NaN length is not 0 and passes.
  if (errOnZeroLen && Length(r.V) == 0) r.Err = WarnVectorHasZeroLength;
  return r;
}

// A two-item list is a point in the plane: [3 4] reads as (3, 4, 0).
Vec3Read Vec3FromList2or3(const TokenPtr& from) {
  const types::TokenList* l = ListOf(from);
  if (!l || l->Size() < 2 || l->Size() > 3) return {{}, Error{"EXPECT LIST"}};
  return {{Item(*l, 0), Item(*l, 1), l->Size() == 3 ? Item(*l, 2) : 0}, std::nullopt};
}

// An item may itself be a list, in which case its first element counts, or 0 if it is empty, and
// AnyList is set: [[5 1] 2 3] gives (5, 2, 3) with AnyList true.
Vec3ElevationRead Vec3ElevationValue(const TokenPtr& from) {
  const types::TokenList* l = ListOf(from);
  if (!l || l->Size() != 3) return {{}, false, Error{"EXPECT LIST"}};
  Vec3ElevationRead r;
  for (int64_t i = 0; i < 3; ++i) {
    const TokenPtr& item = l->Get(i);
    if (const types::TokenList* inner = ListOf(item)) {
      r.AnyList = true;
      r.V[static_cast<size_t>(i)] = inner->Size() > 0 ? Item(*inner, 0) : 0;
    } else {
      r.V[static_cast<size_t>(i)] = item ? item->AsExtended() : 0;
    }
  }
  return r;
}

Result<std::vector<double>> Float64SliceFromList(const TokenPtr& from) {
  const types::TokenList* l = ListOf(from);
  if (!l) return Fail("EXPECT LIST");
  std::vector<double> out;
  out.reserve(static_cast<size_t>(l->Size()));
  for (int64_t i = 0; i < l->Size(); ++i) out.push_back(Item(*l, i));
  return out;
}

Result<std::vector<float>> Float32SliceFromList(const TokenPtr& from) {
  auto wide = Float64SliceFromList(from);
  if (!wide) return std::unexpected(wide.error());
  return std::vector<float>(wide->begin(), wide->end());
}

StandardFunctionVEC3::StandardFunctionVEC3(std::string mode) : Mode(std::move(mode)) {
  Name = "VEC3";
  MinParams = MaxParams = (Mode == "len" || Mode == "norm") ? 1 : 2;
}

Status StandardFunctionVEC3::FunctionExecute(LogoDriver&, types::Turtle*,
                                             types::TokenListPtr inputs, const std::string&) {
  if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
  // The operands are held here because Stack is replaced below. A missing one becomes null, which
  // the list readers refuse with "EXPECT LIST".
  const TokenPtr a = types::Size(Stack) > 0 ? Stack->Content[0] : nullptr;
  const TokenPtr b = types::Size(Stack) > 1 ? Stack->Content[1] : nullptr;
  auto out = Compute(a, b);
  // Replaced before the error test, so a failed computation leaves an empty Stack and not the
  // inputs.
  Stack = types::NewTokenList();
  if (!out) return std::unexpected(out.error());
  Stack->Push(*out);
  return {};
}

// Takes [p q] and [r] style nested lists for "divergence" and plain vectors for the rest; "len"
// and "norm" ignore b.
Result<TokenPtr> StandardFunctionVEC3::Compute(const TokenPtr& a, const TokenPtr& b) const {
  if (Mode == "divergence") {
    const types::TokenList* first = ListOf(a);
    const types::TokenList* second = ListOf(b);
    if (!first || !second) return Fail("Expect LIST, LIST");
    if (second->Size() != 2 || first->Size() != 2) return Fail("Expect LIST size 2");
    const Vec3Read p = Vec3FromList(first->Get(0), true);
    if (!p) return std::unexpected(*p.Err);
    const Vec3Read q = Vec3FromList(first->Get(1), true);
    if (!q) return std::unexpected(*q.Err);
    const Vec3Read r = Vec3FromList(second->Get(0), true);
    if (!r) return std::unexpected(*r.Err);
    const double theta =
        std::atan2(Dot(q.V, Cross(p.V, r.V)), Dot(p.V, r.V)) * 180 / 3.141592653589793;
    // Maps the signed angle to 0 up to 360 with the direction reversed. With p (0, 1, 0), q (0, 0,
    // 1) and r (1, 0, 0), theta is -90 and the answer 90; with r (-1, 0, 0), theta is 90 and the
    // answer 270.
    const double out = theta < 0 ? -theta : (theta > 0 ? 360 - theta : 0);
    return Float64Token(out);
  }
  // These modes refuse a zero vector in either operand; "norm" needs that because it divides by
  // the length.
  const bool zeroTest = Mode == "dot" || Mode == "cross" || Mode == "norm";
  const Vec3Read va = Vec3FromList(a, zeroTest);
  if (!va) return std::unexpected(*va.Err);
  if (Mode == "len") return Float64Token(Length(va.V));
  if (Mode == "norm") return VecToken(Scaled(va.V, 1 / Length(va.V)));
  if (Mode == "mul") return VecToken(Scaled(va.V, b ? b->AsExtended() : 0));
  const Vec3Read vb = Vec3FromList(b, zeroTest);
  if (!vb) return std::unexpected(*vb.Err);
  const Vec3& x = va.V;
  const Vec3& y = vb.V;
  if (Mode == "add") return VecToken({x[0] + y[0], x[1] + y[1], x[2] + y[2]});
  // The first operand is taken from the second: [1 0 0] and [3 0 0] give [2 0 0].
  if (Mode == "sub") return VecToken({y[0] - x[0], y[1] - x[1], y[2] - x[2]});
  if (Mode == "dot") return Float64Token(Dot(x, y));
  if (Mode == "cross") return VecToken(Cross(x, y));
  if (Mode == "towards") {
    const Vec3 d{y[0] - x[0], y[1] - x[1], y[2] - x[2]};
    return VecToken(Scaled(d, 1 / Length(d)));
  }
  return Fail("unknown vector mode " + Mode);
}

LegacyFunctionPtr NewStandardFunctionVEC3(std::string mode) {
  return std::make_shared<StandardFunctionVEC3>(std::move(mode));
}

}  // namespace gq::logo
