// The writer's and reader's helpers the turtle's JSON files share.

#include <charconv>

#include "core/types/turtle/turtle_json_io.h"

namespace gq::types::turtle_json {

// Gives the double whose decimal form is as short as the float's own. A plain cast of 0.1f would
// be written as 0.10000000149011612; going through the shortest text that still identifies the
// float gives 0.1.
double ShortFloat(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

// Writes the vector under a passing key and lifts the value out, so a bare vector takes the same
// path as one written under a key.
OJ VecJ(const Vec3& v, WCtx& c) {
  OJ e;
  W{e, c}.Vec("v", v);
  return std::move(e["v"]);
}

OJ CubeJ(const BoundingCube& b, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Num("X1", b.X1, true);
  w.Num("Y1", b.Y1, true);
  w.Num("Z1", b.Z1, true);
  w.Num("X2", b.X2, true);
  w.Num("Y2", b.Y2, true);
  w.Num("Z2", b.Z2, true);
  return o;
}

Status Wrong(std::string_view key, const char* want) {
  return Fail(fmt::format("json: cannot read \"{}\": expected {}", key, want));
}

// Sets the pattern for the single-value readers below: null keeps the present value without an
// error, and a wrong type reports the key and leaves the output untouched.
Status GetNum(const OJ& v, double& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_number()) return Wrong(k, "a number");
  out = v.get<double>();
  return {};
}
Status GetF32(const OJ& v, float& out, std::string_view k) {
  // Starts from the present value so that a null, which GetNum accepts without writing, hands the
  // same number back.
  double d = out;
  auto s = GetNum(v, d, k);
  if (s) out = static_cast<float>(d);
  return s;
}
Status GetBool(const OJ& v, bool& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_boolean()) return Wrong(k, "true or false");
  out = v.get<bool>();
  return {};
}
Status GetStr(const OJ& v, std::string& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_string()) return Wrong(k, "a text");
  out = v.get<std::string>();
  return {};
}
Status GetVec(const OJ& v, Vec3& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_array() || v.size() != 3) return Wrong(k, "three numbers");
  Vec3 r{};
  for (size_t i = 0; i < 3; ++i) {
    if (!v[i].is_number()) return Wrong(k, "three numbers");
    r[i] = v[i].get<double>();
  }
  out = r;
  return {};
}
Status GetNanos(const OJ& v, std::chrono::nanoseconds& out, std::string_view k) {
  int64_t n = out.count();
  auto s = GetInt(v, n, k);
  if (s) out = std::chrono::nanoseconds(n);
  return s;
}
// Unlike the single-value readers, null empties the list here.
Status GetInts(const OJ& v, std::vector<int64_t>& out, std::string_view k) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) return Wrong(k, "a list of integers");
  // Checked before reserve, so the length of a stored list cannot ask for unbounded memory.
  if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) return Wrong(k, "a shorter list");
  std::vector<int64_t> r;
  r.reserve(v.size());
  for (const auto& e : v) {
    int64_t i = 0;
    if (auto s = GetInt(e, i, k); !s) return s;
    r.push_back(i);
  }
  out = std::move(r);
  return {};
}

namespace {

const std::vector<Field<BoundingCube>>& CubeFields() {
  static const std::vector<Field<BoundingCube>> f = {
      GQ_NUM("X1", X1), GQ_NUM("Y1", Y1), GQ_NUM("Z1", Z1),
      GQ_NUM("X2", X2), GQ_NUM("Y2", Y2), GQ_NUM("Z2", Z2),
  };
  return f;
}

}  // namespace

Status GetCube(const OJ& v, BoundingCube& out, std::string_view k) {
  if (v.is_null()) return {};
  BoundingCube b = out;
  auto s = ReadFields(b, v, CubeFields(), 0, k);
  // Assigned even after an error, so the good sides are kept: {"X1":5,"Y1":"a"} sets X1 to 5,
  // leaves Y1 alone and returns the error.
  out = b;
  return s;
}

Status GetCubes(const OJ& v, std::vector<std::shared_ptr<BoundingCube>>& out, std::string_view k) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) return Wrong(k, "a list of boxes");
  if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) return Wrong(k, "a shorter list");
  std::vector<std::shared_ptr<BoundingCube>> r;
  for (const auto& e : v) {
    auto b = std::make_shared<BoundingCube>();
    // One bad box drops the whole new list and keeps the old one. A null element passes and gives
    // a box with its starting values.
    if (auto s = GetCube(e, *b, k); !s) return s;
    r.push_back(std::move(b));
  }
  out = std::move(r);
  return {};
}

Result<OJ> Parse(const std::string& text) {
  // The last argument turns exceptions off, so bad text comes back as a discarded value, which the
  // next line turns into an ordinary error.
  OJ j = OJ::parse(text, nullptr, false);
  if (j.is_discarded()) return Fail("json: invalid JSON");
  return j;
}

}  // namespace gq::types::turtle_json
