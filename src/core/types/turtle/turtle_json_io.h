#pragma once
// What the turtle's JSON files share: the writer's context and its field writer, the reader's
// typed getters and field tables, and the forms of the records one file writes and another
// nests (states, tokens, commands, models). Only the turtle_json*.cpp files include it.

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_command.h"
#include "core/types/turtle/turtle_json.h"
#include "core/types/turtle/turtle_state.h"
#include "core/types/world/texture_info.h"

namespace gq::types {

class Token;
class TokenList;
struct TurtleModel;

namespace turtle_json {

using OJ = nlohmann::ordered_json;

// ---------------------------------------------------------------- writing

// Collects the first value JSON cannot hold.
struct WCtx {
  std::optional<Error> err;
  void Bad(const char* key) {
    if (!err) err = Error{fmt::format("json: unsupported value for \"{}\"", key)};
  }
};

// The double whose shortest text is the float's own shortest text.
double ShortFloat(float f);

// Writes members of o: a zero, false or empty value is left out unless `always` is set, and a
// value JSON cannot hold is noted in c.
struct W {
  OJ& o;
  WCtx& c;
  void Num(const char* k, double v, bool always = false) {
    if (!always && v == 0) return;
    if (!std::isfinite(v)) return c.Bad(k);
    o[k] = v;
  }
  void F32(const char* k, float v, bool always = false) {
    if (!always && v == 0) return;
    if (!std::isfinite(v)) return c.Bad(k);
    o[k] = ShortFloat(v);
  }
  void Int(const char* k, int64_t v, bool always = false) {
    if (always || v != 0) o[k] = v;
  }
  void UInt(const char* k, uint64_t v, bool always = false) {
    if (always || v != 0) o[k] = v;
  }
  void Bool(const char* k, bool v, bool always = false) {
    if (always || v) o[k] = v;
  }
  void Str(const char* k, const std::string& v, bool always = false) {
    if (always || !v.empty()) o[k] = v;
  }
  void Vec(const char* k, const Vec3& v) {
    OJ a = OJ::array();
    for (double x : v) {
      if (!std::isfinite(x)) c.Bad(k);
      a.push_back(std::isfinite(x) ? x : 0.0);
    }
    o[k] = std::move(a);
  }
  template <size_t N>
  void Vecs(const char* k, const std::array<Vec3, N>& vs) {
    OJ a = OJ::array();
    for (const auto& v : vs) {
      OJ e;
      W{e, c}.Vec("v", v);
      a.push_back(std::move(e["v"]));
    }
    o[k] = std::move(a);
  }
};

OJ VecJ(const Vec3& v, WCtx& c);
OJ CubeJ(const BoundingCube& b, WCtx& c);

template <class S>
OJ Rec(void (*f)(OJ&, const S&, WCtx&), const S& s, WCtx& c) {
  OJ o = OJ::object();
  f(o, s, c);
  return o;
}

template <class F>
Result<std::string> Dump(F&& build) {
  WCtx c;
  OJ o = build(c);
  if (c.err) return std::unexpected(*c.err);
  return o.dump();
}

// The sub-records of a turtle's state (turtle_json_state.cpp), written into o.
void WriteOrientation(OJ& o, const TurtleOrientationState& s, WCtx& c);
void WriteBounds(OJ& o, const TurtleBoundsState& s, WCtx& c);
void WriteFont(OJ& o, const TurtleFontState& s, WCtx& c);
void WriteFluid(OJ& o, const TurtleFluidState& s, WCtx& c);
void WritePen(OJ& o, const TurtlePenState& s, WCtx& c);
OJ BackupJ(const TurtleBackupState& s, WCtx& c);

// Token lists (turtle_json_tokens.cpp), nested at most kMaxStoredNesting deep.
OJ TokenListJ(const TokenList& l, WCtx& c, int depth);

// Commands, tracks and models (turtle_json_track.cpp).
OJ CommandJ(const TurtleCommand& cmd, WCtx& c);
OJ TrackJ(const TurtleTrack& t, WCtx& c);
OJ ModelJ(const TurtleModel& m, WCtx& c);

// ---------------------------------------------------------------- reading

// The first error of a read; later keys are still read.
struct RCtx {
  std::optional<Error> err;
  void Note(Status s) {
    if (!s && !err) err = s.error();
  }
};

Status Wrong(std::string_view key, const char* want);

Status GetNum(const OJ& v, double& out, std::string_view k);
Status GetF32(const OJ& v, float& out, std::string_view k);
template <class I>
Status GetInt(const OJ& v, I& out, std::string_view k) {
  if (v.is_null()) return {};
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<I>::max()))
        return Wrong(k, "an integer in range");
      out = static_cast<I>(u);
      return {};
    }
    const int64_t i = v.get<int64_t>();
    if (i < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
        (i > 0 &&
         static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<I>::max()))) {
      return Wrong(k, "an integer in range");
    }
    out = static_cast<I>(i);
    return {};
  }
  return Wrong(k, "an integer");
}
Status GetBool(const OJ& v, bool& out, std::string_view k);
Status GetStr(const OJ& v, std::string& out, std::string_view k);
Status GetVec(const OJ& v, Vec3& out, std::string_view k);
template <size_t N>
Status GetVecs(const OJ& v, std::array<Vec3, N>& out, std::string_view k) {
  if (v.is_null()) return {};
  if (!v.is_array() || v.size() != N) return Wrong(k, "a list of points");
  std::array<Vec3, N> r{};
  for (size_t i = 0; i < N; ++i) {
    if (auto s = GetVec(v[i], r[i], k); !s) return s;
  }
  out = r;
  return {};
}
Status GetNanos(const OJ& v, std::chrono::nanoseconds& out, std::string_view k);
Status GetInts(const OJ& v, std::vector<int64_t>& out, std::string_view k);

// A key of a record's table and how its value is read into the record.
template <class T>
struct Field {
  const char* key;
  std::function<Status(T&, const OJ&, int depth)> set;
};

// Applies every member of j to the field whose key matches it, an exact match first.
template <class T>
Status ReadFields(T& target, const OJ& j, const std::vector<Field<T>>& fields, int depth,
                  std::string_view what) {
  if (!j.is_object()) return Fail(fmt::format("json: cannot read {}: expected an object", what));
  RCtx c;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Field<T>* hit = nullptr;
    for (const auto& f : fields) {
      if (k == f.key) {
        hit = &f;
        break;
      }
    }
    if (!hit) {
      const std::string lk = LowerCase(k);
      for (const auto& f : fields) {
        if (lk == LowerCase(f.key)) {
          hit = &f;
          break;
        }
      }
    }
    if (hit) c.Note(hit->set(target, it.value(), depth));
  }
  if (c.err) return std::unexpected(*c.err);
  return {};
}

#define GQ_NUM(K, F)                                               \
  {                                                                \
    K, [](auto& t, const OJ& v, int) { return GetNum(v, t.F, K); } \
  }
#define GQ_F32(K, F)                                               \
  {                                                                \
    K, [](auto& t, const OJ& v, int) { return GetF32(v, t.F, K); } \
  }
#define GQ_INT(K, F)                                               \
  {                                                                \
    K, [](auto& t, const OJ& v, int) { return GetInt(v, t.F, K); } \
  }
#define GQ_BOOL(K, F)                                               \
  {                                                                 \
    K, [](auto& t, const OJ& v, int) { return GetBool(v, t.F, K); } \
  }
#define GQ_STR(K, F)                                               \
  {                                                                \
    K, [](auto& t, const OJ& v, int) { return GetStr(v, t.F, K); } \
  }
#define GQ_VEC(K, F)                                               \
  {                                                                \
    K, [](auto& t, const OJ& v, int) { return GetVec(v, t.F, K); } \
  }
#define GQ_VECS(K, F)                                               \
  {                                                                 \
    K, [](auto& t, const OJ& v, int) { return GetVecs(v, t.F, K); } \
  }
#define GQ_NANOS(K, F)                                               \
  {                                                                  \
    K, [](auto& t, const OJ& v, int) { return GetNanos(v, t.F, K); } \
  }

template <class E>
Status GetEnum(const OJ& v, E& out, std::string_view k, int64_t lo, int64_t hi) {
  int64_t i = out;
  if (auto s = GetInt(v, i, k); !s) return s;
  if (i < lo || i > hi) return Wrong(k, "a known mode");
  out = static_cast<E>(i);
  return {};
}

Status GetCube(const OJ& v, BoundingCube& out, std::string_view k);
Status GetCubes(const OJ& v, std::vector<std::shared_ptr<BoundingCube>>& out, std::string_view k);

// Reads a sub-record through its table; null leaves it as it is.
template <class T>
Status GetRecord(const OJ& v, T& out, const std::vector<Field<T>>& table, std::string_view k) {
  if (v.is_null()) return {};
  return ReadFields(out, v, table, 0, k);
}

// The speckle style and colours, read alike into a command's speckle record and a turtle.
template <class T>
Status ReadSpeckleStyle(T& t, const OJ& v, int) {
  int64_t i = t.SpeckleStyle;
  auto s = GetInt(v, i, "speckleStyle");
  t.SpeckleStyle = static_cast<TurtleSpeckleStyle>(i);
  return s;
}

template <class T>
Status ReadSpeckleColors(T& t, const OJ& v, int) {
  auto l = std::make_shared<std::vector<int64_t>>();
  auto s = GetInts(v, *l, "speckleColors");
  if (s) t.SpeckleColors = std::move(l);
  return s;
}

// The field tables of a turtle's sub-records (turtle_json_state.cpp); a turtle's own table takes
// them in, as does a saved state.
const std::vector<Field<TurtleOrientationState>>& OrientationFields();
const std::vector<Field<TurtleBoundsState>>& BoundsFields();
const std::vector<Field<TurtleFontState>>& FontFields();
const std::vector<Field<TurtleFluidState>>& FluidFields();
const std::vector<Field<TurtlePenState>>& PenFields();
Status GetOrientation(const OJ& v, TurtleOrientationState& out, std::string_view k);
Status GetBackup(const OJ& v, std::shared_ptr<TurtleBackupState>& out, std::string_view k);

Status GetTokenList(const OJ& v, std::shared_ptr<TokenList>& out, std::string_view k, int depth);

Status GetTrack(const OJ& v, TurtleTrack& out, std::string_view k);
const std::vector<Field<TurtleModel>>& ModelFields();

Result<OJ> Parse(const std::string& text);

}  // namespace turtle_json
}  // namespace gq::types
