// The JSON forms of turtle commands (with their texture and speckle records), tracks and models.

#include <charconv>
#include <map>

#include "core/types/turtle/turtle_json_io.h"
#include "core/types/turtle/turtle_world.h"

namespace gq::types {
namespace turtle_json {

namespace {

OJ TextureJ(const TextureInfo& t, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.UInt("textureId", t.TextureID);
  w.Bool("LoadedGL", t.LoadedGL, true);
  if (!t.TexCoords.empty()) {
    OJ m = OJ::object();
    // Keys in ascending text order, as a table's keys are written.
    std::map<std::string, std::array<float, 2>> byText;
    // Sorting the decimal text rather than the number puts keys 2, 10 and 1 out as "1", "10", "2".
    for (const auto& [k, uv] : t.TexCoords) byText[std::to_string(k)] = uv;
    for (const auto& [k, uv] : byText) m[k] = OJ::array({ShortFloat(uv[0]), ShortFloat(uv[1])});
    o["texCoords"] = std::move(m);
  }
  w.Bool("Publish", t.Publish, true);
  w.Str("WGLTex", t.WGLTex, true);
  return o;
}

OJ SpeckleJ(const SpeckleSettings& s, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Int("speckleStyle", s.SpeckleStyle);
  w.Num("speckleSize", s.SpeckleSize);
  // A null list and an empty one are both left out, so the text does not tell them apart.
  if (s.SpeckleColors && !s.SpeckleColors->empty()) o["speckleColors"] = *s.SpeckleColors;
  w.Int("speckleGridW", s.SpeckleGridW);
  w.Int("speckleGridH", s.SpeckleGridH);
  w.Int("speckleSeedID", s.SpeckleSeedID);
  w.Num("speckleTUWidth", s.SpeckleTUWidth);
  w.Num("speckleTUHeight", s.SpeckleTUHeight);
  if (!s.SpeckleDims.empty()) {
    OJ a = OJ::array();
    for (double d : s.SpeckleDims) {
      // A non-finite entry is reported through c.Bad and a 0 is written in its place, so the later
      // dimensions keep their positions in the list.
      if (!std::isfinite(d)) c.Bad("speckleDims");
      a.push_back(std::isfinite(d) ? d : 0.0);
    }
    o["speckleDims"] = std::move(a);
  }
  return o;
}

}  // namespace

// Each key written here has an entry in CommandFields, in the same order. A field added to one
// needs its counterpart in the other to survive a round trip. Parts that are unset or empty are
// tested for first, so an ordinary command does not carry keys for a glyph, texture or backup it
// lacks.
OJ CommandJ(const TurtleCommand& cmd, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Int("commandType", cmd.Type);
  w.F32("floatVal", cmd.FValue);
  w.Int("intVal", cmd.IValue);
  if (!cmd.Ex().IValues.empty()) o["intVals"] = cmd.Ex().IValues;
  if (cmd.VValue()) w.Vec("vecVal", *cmd.VValue());
  if (cmd.Ex().OValue) o["oriVal"] = Rec(WriteOrientation, *cmd.Ex().OValue, c);
  if (!cmd.PValue().empty()) {
    OJ a = OJ::array();
    for (const auto& p : cmd.PValue()) a.push_back(VecJ(p, c));
    o["pntVal"] = std::move(a);
  }
  if (cmd.Ex().GValue) o["glyphVal"] = Rec(WriteFont, *cmd.Ex().GValue, c);
  // The test is whether a string was set, not whether it has text: a set but empty string is still
  // written and is read back as set.
  if (cmd.Ex().SValue) o["strVal"] = *cmd.Ex().SValue;
  if (cmd.Ex().AValue) o["allVal"] = BackupJ(*cmd.Ex().AValue, c);
  if (!cmd.Ex().BValue.empty()) {
    OJ a = OJ::array();
    // A missing cube becomes a JSON null instead of being skipped, so the cubes after it keep
    // their index.
    for (const auto& b : cmd.Ex().BValue) a.push_back(b ? CubeJ(*b, c) : OJ());
    o["bVal"] = std::move(a);
  }
  w.Str("tag", cmd.Tag);
  w.Bool("hidden", cmd.Hidden);
  if (cmd.Ex().TexInfo) o["texture"] = TextureJ(*cmd.Ex().TexInfo, c);
  if (cmd.Ex().SpeckleInfo) o["speckle"] = SpeckleJ(*cmd.Ex().SpeckleInfo, c);
  if (cmd.CmdCtx) o["cmdCtxNew"] = TokenListJ(*cmd.CmdCtx, c, 0);
  w.Str("cmdCtx", cmd.Ex().CmdCtxLegacy);
  return o;
}

OJ TrackJ(const TurtleTrack& t, WCtx& c) {
  OJ a = OJ::array();
  // A null command also keeps its place, as a JSON null, so the array is as long as the track.
  for (const auto& cmd : t) a.push_back(cmd ? CommandJ(*cmd, c) : OJ());
  return a;
}

OJ ModelJ(const TurtleModel& m, WCtx& c) {
  OJ o = OJ::object();
  W w{o, c};
  w.Str("name", m.Name);
  if (!m.Commands.empty()) o["commands"] = TrackJ(m.Commands, c);
  w.Bool("immutable", m.Immutable);
  return o;
}

namespace {

// Null removes the texture. For an object, the loop goes on past a bad field and the record is
// handed out before the error is returned, so on failure the caller holds the fields that could be
// read.
Status GetTexture(const OJ& v, std::shared_ptr<TextureInfo>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_object()) return Wrong("texture", "an object");
  auto t = std::make_shared<TextureInfo>();
  RCtx c;
  for (auto it = v.begin(); it != v.end(); ++it) {
    // Keys are matched in lower case, so "textureId" and "TextureID" reach the same branch. A key
    // that matches no branch is skipped without an error.
    const std::string lk = LowerCase(it.key());
    const OJ& x = it.value();
    if (lk == "textureid") {
      c.Note(GetInt(x, t->TextureID, "textureId"));
    } else if (lk == "loadedgl") {
      c.Note(GetBool(x, t->LoadedGL, "LoadedGL"));
    } else if (lk == "texcoords") {
      if (x.is_null()) continue;
      if (!x.is_object()) {
        c.Note(Wrong("texCoords", "an object"));
        continue;
      }
      for (auto e = x.begin(); e != x.end(); ++e) {
        int64_t key = 0;
        const std::string& ks = e.key();
        auto r = std::from_chars(ks.data(), ks.data() + ks.size(), key);
        const OJ& uv = e.value();
        // The whole key has to be a decimal number: "12" passes, "12a" stops short of the end, and
        // an empty key or "+3" fails in from_chars. The size test on uv stands before the
        // indexing, so uv[1] is looked at only when there are two elements.
        if (r.ec != std::errc() || r.ptr != ks.data() + ks.size() || !uv.is_array() ||
            uv.size() != 2 || !uv[0].is_number() || !uv[1].is_number()) {
          c.Note(Wrong("texCoords", "face numbers to two numbers"));
          continue;
        }
        // Two spellings of one number, such as "1" and "01", land on the same key, and the later
        // one wins.
        t->TexCoords[key] = {uv[0].get<float>(), uv[1].get<float>()};
      }
    } else if (lk == "publish") {
      c.Note(GetBool(x, t->Publish, "Publish"));
    } else if (lk == "wgltex") {
      c.Note(GetStr(x, t->WGLTex, "WGLTex"));
    }
  }
  out = std::move(t);
  if (c.err) return std::unexpected(*c.err);
  return {};
}

// The table is built on the first call, which the language makes thread-safe for a local static,
// and callers share it by reference afterwards.
const std::vector<Field<SpeckleSettings>>& SpeckleFields() {
  static const std::vector<Field<SpeckleSettings>> f = {
      {"speckleStyle", ReadSpeckleStyle<SpeckleSettings>},
      GQ_NUM("speckleSize", SpeckleSize),
      {"speckleColors", ReadSpeckleColors<SpeckleSettings>},
      GQ_INT("speckleGridW", SpeckleGridW),
      GQ_INT("speckleGridH", SpeckleGridH),
      GQ_INT("speckleSeedID", SpeckleSeedID),
      GQ_NUM("speckleTUWidth", SpeckleTUWidth),
      GQ_NUM("speckleTUHeight", SpeckleTUHeight),
      {"speckleDims",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         if (!v.is_array()) return Wrong("speckleDims", "a list of numbers");
         // The numbers are gathered aside, so a bad element returns an error with SpeckleDims
         // still as it was.
         std::vector<double> d;
         for (const auto& e : v) {
           if (!e.is_number()) return Wrong("speckleDims", "a list of numbers");
           d.push_back(e.get<double>());
         }
         t.SpeckleDims = std::move(d);
         return {};
       }},
  };
  return f;
}

// Declared ahead because GetTrack reads each element through it, while its definition needs the
// CommandFields table that follows GetTrack.
Result<TurtleCommandPtr> CommandFromJ(const OJ& j);

}  // namespace

// Null empties the track. Otherwise the read is all or nothing: commands collect in a local track
// and out is replaced only once each of them has been read, so an error leaves out untouched. k is
// the key named in the error text.
Status GetTrack(const OJ& v, TurtleTrack& out, std::string_view k) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_array()) return Wrong(k, "a list of commands");
  // The limit is checked on the array's size before any command is built, so an oversized list is
  // refused without the cost of reading it. A list of exactly MaxStoredTrack commands still
  // passes.
  if (v.size() > static_cast<size_t>(MaxStoredTrack.load())) {
    return Fail(fmt::format("json: \"{}\" holds more than {} commands", k, MaxStoredTrack.load()));
  }
  TurtleTrack t;
  for (const auto& e : v) {
    auto c = CommandFromJ(e);
    if (!c) return std::unexpected(c.error());
    // Commands read beside one another with one tag share it, as recorded ones do.
    if (!t.empty() && (*c)->Tag == t.back()->Tag) (*c)->Tag = t.back()->Tag;
    // CommandFromJ never succeeds with a null pointer, so a track read here has no null commands
    // and the tag test above can dereference t.back().
    t.push_back(std::move(*c));
  }
  out = std::move(t);
  return {};
}

namespace {

const std::vector<Field<TurtleCommand>>& CommandFields() {
  static const std::vector<Field<TurtleCommand>> f = {
      {"commandType",
       [](auto& t, const OJ& v, int) -> Status {
         // Starting from the present type means the type stays as it is if GetInt succeeds without
         // assigning.
         int64_t i = t.Type;
         if (auto s = GetInt(v, i, "commandType"); !s) return s;
         // The check is made on the 64-bit value before the cast, so a number outside the known
         // kinds never reaches Type.
         if (!ValidCommandType(i)) return Fail(fmt::format("json: unknown command kind {}", i));
         t.Type = static_cast<TurtleCommandType>(i);
         return {};
       }},
      GQ_F32("floatVal", FValue),
      GQ_INT("intVal", IValue),
      {"intVals",
       [](auto& t, const OJ& v, int) -> Status {
         std::vector<int64_t> l = t.Ex().IValues;
         auto s = GetInts(v, l, "intVals");
         // An empty list on a command without extras is dropped, so MutEx is not called just to
         // store nothing. When extras exist the empty list is stored, because it may have to
         // replace a filled one. bVal and cmdCtx follow the same pattern.
         if (!l.empty() || t.HasExtras()) t.MutEx().IValues = std::move(l);
         return s;
       }},
      {"vecVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         Vec3 x{};
         if (auto s = GetVec(v, x, "vecVal"); !s) return s;
         t.MutVValue() = x;
         return {};
       }},
      {"oriVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         auto o = std::make_shared<TurtleOrientationState>();
         auto s = GetOrientation(v, *o, "oriVal");
         // The record is attached even when reading it failed, and the error is returned after
         // that. glyphVal and speckle do likewise, whereas vecVal and pntVal leave the command
         // unchanged on an error.
         t.MutEx().OValue = std::move(o);
         return s;
       }},
      {"pntVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         if (!v.is_array()) return Wrong("pntVal", "a list of points");
         // Points share the cap on stored commands. It is tested before the vector below is sized
         // from the input, so a huge list does not cause a huge allocation.
         if (v.size() > static_cast<size_t>(MaxStoredTrack.load()))
           return Wrong("pntVal", "fewer points");
         std::vector<Vec3> p(v.size());
         for (size_t i = 0; i < v.size(); ++i) {
           if (auto s = GetVec(v[i], p[i], "pntVal"); !s) return s;
         }
         t.MutPValue() = std::move(p);
         return {};
       }},
      {"glyphVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         auto g = std::make_shared<TurtleFontState>();
         auto s = GetRecord(v, *g, FontFields(), "glyphVal");
         t.MutEx().GValue = std::move(g);
         return s;
       }},
      {"strVal",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         std::string s;
         if (auto st = GetStr(v, s, "strVal"); !st) return st;
         t.MutEx().SValue = std::move(s);
         return {};
       }},
      {"allVal",
       [](auto& t, const OJ& v, int) { return GetBackup(v, t.MutEx().AValue, "allVal"); }},
      {"bVal",
       [](auto& t, const OJ& v, int) -> Status {
         std::vector<std::shared_ptr<BoundingCube>> l = t.Ex().BValue;
         auto s = GetCubes(v, l, "bVal");
         if (!l.empty() || t.HasExtras()) t.MutEx().BValue = std::move(l);
         return s;
       }},
      {"tag",
       [](auto& t, const OJ& v, int) -> Status {
         std::string text = t.Tag;
         auto s = GetStr(v, text, "tag");
         t.Tag = std::move(text);
         return s;
       }},
      GQ_BOOL("hidden", Hidden),
      {"texture", [](auto& t, const OJ& v, int) { return GetTexture(v, t.MutEx().TexInfo); }},
      {"speckle",
       [](auto& t, const OJ& v, int) -> Status {
         if (v.is_null()) return {};
         auto s = std::make_shared<SpeckleSettings>();
         auto st = ReadFields(*s, v, SpeckleFields(), 0, "speckle");
         t.MutEx().SpeckleInfo = std::move(s);
         return st;
       }},
      {"cmdCtxNew",
       [](auto& t, const OJ& v, int) {
         // Either context key sets this flag, and does so before its value is read, so the flag is
         // set even when the value turns out to be bad.
         t.CtxFromFile = true;
         std::shared_ptr<TokenList> list;
         auto s = GetTokenList(v, list, "cmdCtxNew", 0);
         t.CmdCtx = std::move(list);
         return s;
       }},
      {"cmdCtx",
       [](auto& t, const OJ& v, int) {
         t.CtxFromFile = true;
         std::string text = t.Ex().CmdCtxLegacy;
         auto s = GetStr(v, text, "cmdCtx");
         if (!text.empty() || t.HasExtras()) t.MutEx().CmdCtxLegacy = std::move(text);
         return s;
       }},
  };
  return f;
}

Result<TurtleCommandPtr> CommandFromJ(const OJ& j) {
  auto c = std::make_shared<TurtleCommand>();
  if (auto s = ReadFields(*c, j, CommandFields(), 0, "command"); !s) {
    return std::unexpected(s.error());
  }
  // The number of points depends on the kind, and the two keys may come in any order, so the check
  // waits until the whole object has been read.
  size_t need = MinPoints(c->Type);
  // A cropped sphere with a sector range carries the range in a fourth point.
  if (c->Type == TURTLE_CROPSPHERE && c->PValue().size() >= 3 && c->PValue()[2][0] == -1) need = 4;
  if (c->PValue().size() < need) {
    return Fail(fmt::format("json: command kind {} needs {} points, has {}", int64_t(c->Type), need,
                            c->PValue().size()));
  }
  return c;
}

}  // namespace

const std::vector<Field<TurtleModel>>& ModelFields() {
  static const std::vector<Field<TurtleModel>> f = {
      GQ_STR("name", Name),
      {"commands", [](auto& t, const OJ& v, int) { return GetTrack(v, t.Commands, "commands"); }},
      GQ_BOOL("immutable", Immutable),
  };
  return f;
}

}  // namespace turtle_json

Result<std::string> CommandToJSON(const TurtleCommand& c) {
  return turtle_json::Dump([&](turtle_json::WCtx& w) { return turtle_json::CommandJ(c, w); });
}

Result<TurtleCommandPtr> CommandFromJSON(const std::string& text) {
  auto j = turtle_json::Parse(text);
  if (!j) return std::unexpected(j.error());
  return turtle_json::CommandFromJ(*j);
}

Result<std::string> TrackToJSON(const TurtleTrack& track) {
  return turtle_json::Dump([&](turtle_json::WCtx& w) { return turtle_json::TrackJ(track, w); });
}

Result<TurtleTrack> TrackFromJSON(const std::string& text) {
  auto j = turtle_json::Parse(text);
  if (!j) return std::unexpected(j.error());
  TurtleTrack t;
  // The text null is accepted here and gives an empty track, as GetTrack treats null as no
  // commands.
  if (auto s = turtle_json::GetTrack(*j, t, "track"); !s) return std::unexpected(s.error());
  return t;
}

Result<std::string> ModelToJSON(const TurtleModel& m) {
  return turtle_json::Dump([&](turtle_json::WCtx& w) { return turtle_json::ModelJ(m, w); });
}

// Text that PlainModelCommands accepts replaces only the commands and leaves the name and the
// immutable flag as they were. Anything else is parsed as a JSON object. In that case m itself is
// filled, not a scratch copy, so this function does not roll back a read that fails part way.
Status ModelFromJSON(TurtleModel& m, const std::string& text) {
  if (auto plain = PlainModelCommands(text)) {
    m.Commands = std::move(*plain);
    return {};
  }
  auto j = turtle_json::Parse(text);
  if (!j) return std::unexpected(j.error());
  return turtle_json::ReadFields(m, *j, turtle_json::ModelFields(), 0, "model");
}

}  // namespace gq::types
