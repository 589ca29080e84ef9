/*
 * Turns live vectors into stream records and writes those records, along with turtle, camera,
 * light and whole-scene records, as JSON. Vectors enter through AddVector or AsJSStreamVectorData,
 * which group them by turtle and tag in a sorted table. EncodeJSON then picks the WriteJSON
 * overload for the record, the overloads call one another for nested records, and Finish yields
 * the text or an error. The stream vectors hold aliases into their source vectors, so those must
 * not change between building a record and writing it. Key order and the choice between a missing
 * key, null and an empty container are part of the format.
 */
#include "core/types/world/stream_vectors.h"

#include <chrono>
#include <ctime>

#include "core/types/json_writer.h"
#include "core/types/world/texture_info.h"
#include "core/types/world/vector_model.h"

namespace gq::types {
namespace {

// An alias of one of the vector's lists, or none when the list is empty.
FloatListRef StreamAlias(const VectorPtr& v, const FloatArray& list) {
  // Null stands for "no list" from here on: StreamFloats writes it as null, and WriteVectorFields
  // leaves the alternate colours out.
  if (list.empty()) return nullptr;
  // The aliasing constructor points at the list but shares ownership of the whole vector, so no
  // numbers are copied and the vector lives as long as any record made from it. The list must
  // therefore belong to v.
  return FloatListRef(v, &list);
}

// A list of numbers, or null when the list is absent.
void StreamFloats(JsonWriter& w, const FloatArray* list) {
  if (!list) {
    w.Null();
    return;
  }
  w.BeginArray();
  // Writing in single precision keeps the text short: 0.2f comes out as 0.2 and not as the longer
  // decimal of its double value.
  for (float f : *list) w.Float(f);
  w.EndArray();
}

void StreamVec3(JsonWriter& w, std::string_view key, const std::array<double, 3>& v) {
  w.Key(key);
  w.Doubles(v.data(), v.size());
}

void StreamVec4(JsonWriter& w, std::string_view key, const std::array<double, 4>& v) {
  w.Key(key);
  w.Doubles(v.data(), v.size());
}

// Drops the key together with the value when the text is empty. Fields whose key must always be
// present, such as the name of a full turtle state, call Key and String directly instead.
void StreamText(JsonWriter& w, std::string_view key, const std::string& s) {
  if (s.empty()) return;
  w.Key(key);
  w.String(s);
}

// "0001-01-01T00:00:00Z" for the zero time; otherwise the wall-clock time the steady time
// stands for, in UTC.
std::string StreamTimeText(settings::TimePoint t) {
  if (t == settings::TimePoint{}) return "0001-01-01T00:00:00Z";
  // A steady time has no calendar meaning, so its distance from the steady clock's now is added to
  // the wall clock's now. A time five seconds in the past becomes the wall time five seconds ago.
  const auto wall = std::chrono::system_clock::now() +
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        t - std::chrono::steady_clock::now());
  // Floor rounds towards the past even before 1970, so the remainder in nanos is never negative
  // and can be printed as a fraction.
  const auto secs = std::chrono::floor<std::chrono::seconds>(wall);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(wall - secs).count();
  const std::time_t tt = std::chrono::system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  // Trailing zeros are trimmed: 250000000 ns prints as ".250000000" and ends as ".25". A whole
  // second gets no fraction at all, and since nanos is above zero here, the trimming loop meets a
  // non-zero digit before it reaches the point.
  if (nanos > 0) {
    char frac[32];
    std::snprintf(frac, sizeof frac, ".%09lld", static_cast<long long>(nanos));
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out + "Z";
}

}  // namespace

// Copies the plain fields and aliases the lists. A null vector gives a default record, which
// writes as type 0 with null lists, whereas AddVector skips a null vector altogether.
JSStreamVector NewJSStreamVector(const VectorPtr& v) {
  JSStreamVector s;
  if (!v) return s;
  s.Type = static_cast<int64_t>(v->Type);
  s.VectorCount = v->VectorCount;
  s.RGBA = StreamAlias(v, v->RGBA);
  s.RGBA2 = StreamAlias(v, v->RGBA2());
  s.TwoSided = v->TwoSided;
  s.X = StreamAlias(v, v->X);
  s.Y = StreamAlias(v, v->Y);
  s.Z = StreamAlias(v, v->Z);
  s.Speckle = v->Speckle();
  s.TexString = v->TexString();
  s.Invert = v->Invert;
  s.N = v->N;
  return s;
}

void JSStreamVectorData::AddVector(const VectorPtr& v) {
  if (!v) return;
  AddJSSVector(v->Source[0], v->Source[1], NewJSStreamVector(v));
}

void JSStreamVectorData::AddJSSVector(const std::string& turtle, const std::string& tag,
                                      JSStreamVector v) {
  // The table is made on the first add, which is what separates "never had a vector" (null in
  // JSON) from "emptied later" (an empty object).
  if (!Vectors) Vectors.emplace();
  (*Vectors)[turtle][tag].push_back(std::move(v));
}

void JSStreamVectorData::Merge(const JSStreamVectorData& other) {
  if (!other.Vectors) return;
  // Merging a record into itself appends a copy of what it held before.
  const JSStreamVectorTable from = *other.Vectors;
  // Only vectors are carried over, through AddJSSVector. A turtle or tag with no vectors in other
  // is not created here, and a missing table stays missing if other's table holds none. The copied
  // records still share their number lists with the source vectors.
  for (const auto& [turtle, tags] : from) {
    for (const auto& [tag, list] : tags) {
      for (const auto& v : list) AddJSSVector(turtle, tag, v);
    }
  }
}

void JSStreamVectorData::RemoveTurtle(const std::string& name) {
  if (!Vectors) return;
  if (name == "*") {
    Vectors->clear();
  } else if (name == "!") {
    // The test is on the prefix, so "systemlib" survives as well as "system".
    std::erase_if(*Vectors, [](const auto& e) { return !e.first.starts_with("system"); });
  } else {
    Vectors->erase(name);
  }
}

void JSStreamVectorData::RemoveTurtleTag(const std::string& turtle, const std::string& tag) {
  if (!Vectors) return;
  auto it = Vectors->find(turtle);
  // Only the tag goes. A turtle that loses its last tag keeps its entry and is written as an empty
  // object.
  if (it != Vectors->end()) it->second.erase(tag);
}

JSStreamVectorData AsJSStreamVectorData(const VectorList& list) {
  JSStreamVectorData d;
  // Null entries are skipped by AddVector, so a list that is empty or holds only nulls leaves the
  // table unset and is written as null.
  for (const auto& v : list) d.AddVector(v);
  return d;
}

JSStreamVectorData AsJSStreamVectorData(const VectorModel& model) {
  return AsJSStreamVectorData(model.Data);
}

// ---- JSON ----

void WriteSpeckle(JsonWriter& w, const SpeckleSettings& s) {
  w.BeginObject();
  if (s.SpeckleStyle != 0) {
    w.Key("speckleStyle");
    w.Int(static_cast<int64_t>(s.SpeckleStyle));
  }
  if (s.SpeckleSize != 0) {
    w.Key("speckleSize");
    w.Double(s.SpeckleSize);
  }
  if (s.SpeckleColors && !s.SpeckleColors->empty()) {
    w.Key("speckleColors");
    w.BeginArray();
    for (int64_t c : *s.SpeckleColors) w.Int(c);
    w.EndArray();
  }
  // The three integer settings share one rule, skip when zero, and the array order fixes their
  // order in the output.
  const std::pair<const char*, int64_t> ints[] = {{"speckleGridW", s.SpeckleGridW},
                                                  {"speckleGridH", s.SpeckleGridH},
                                                  {"speckleSeedID", s.SpeckleSeedID}};
  for (const auto& [key, v] : ints) {
    if (v == 0) continue;
    w.Key(key);
    w.Int(v);
  }
  if (s.SpeckleTUWidth != 0) {
    w.Key("speckleTUWidth");
    w.Double(s.SpeckleTUWidth);
  }
  if (s.SpeckleTUHeight != 0) {
    w.Key("speckleTUHeight");
    w.Double(s.SpeckleTUHeight);
  }
  if (!s.SpeckleDims.empty()) {
    w.Key("speckleDims");
    w.Doubles(s.SpeckleDims.data(), s.SpeckleDims.size());
  }
  w.EndObject();
}

// The keys for type, count, main colours and coordinates are always written, with null for an
// absent list; the others appear only when set. The caller opens and closes the object, which lets
// it add fields of its own, as WriteJSON does with "n".
void WriteVectorFields(JsonWriter& w, const JSStreamVector& v) {
  w.Key("type");
  w.Int(v.Type);
  w.Key("numVectors");
  w.Int(v.VectorCount);
  w.Key("rgba");
  StreamFloats(w, v.RGBA.get());
  // The second test covers a record filled by hand with a list that exists but is empty;
  // StreamAlias itself never yields one.
  if (v.RGBA2 && !v.RGBA2->empty()) {
    w.Key("rgbaAlt");
    StreamFloats(w, v.RGBA2.get());
  }
  if (v.TwoSided) {
    w.Key("twoSided");
    w.Bool(true);
  }
  w.Key("x");
  StreamFloats(w, v.X.get());
  w.Key("y");
  StreamFloats(w, v.Y.get());
  w.Key("z");
  StreamFloats(w, v.Z.get());
  if (v.Speckle) {
    w.Key("speckle");
    WriteSpeckle(w, *v.Speckle);
  }
  StreamText(w, "textString", v.TexString);
  if (v.Invert) {
    w.Key("invert");
    w.Bool(true);
  }
}

void WriteJSON(JsonWriter& w, const JSStreamVector& v) {
  w.BeginObject();
  WriteVectorFields(w, v);
  w.Key("n");
  w.Int(v.N);
  w.EndObject();
}

// The maps are sorted, so turtles and tags come out in key order whatever the order of adding,
// while vectors under one tag keep the order in which they were added.
void WriteJSON(JsonWriter& w, const JSStreamVectorData& d) {
  w.BeginObject();
  w.Key("vectors");
  if (!d.Vectors) {
    w.Null();
  } else {
    w.BeginObject();
    for (const auto& [turtle, tags] : *d.Vectors) {
      w.Key(turtle);
      w.BeginObject();
      for (const auto& [tag, list] : tags) {
        w.Key(tag);
        w.BeginArray();
        for (const auto& v : list) WriteJSON(w, v);
        w.EndArray();
      }
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamModelData& m) {
  w.BeginObject();
  if (!m.Data.empty()) {
    w.Key("data");
    w.BeginObject();
    for (const auto& [name, list] : m.Data) {
      w.Key(name);
      // Each model's list is regrouped by its vectors' own source and tag, so the model name is
      // the outer key and the turtle names inside may differ from it. A model without vectors
      // still appears, with null vectors.
      WriteJSON(w, AsJSStreamVectorData(list));
    }
    w.EndObject();
  }
  if (!m.RemoveList.empty()) {
    w.Key("remove");
    w.BeginArray();
    for (const auto& n : m.RemoveList) w.String(n);
    w.EndArray();
  }
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamTurtleModel& m) {
  w.BeginObject();
  StreamText(w, "name", m.Name);
  StreamText(w, "model", m.Model);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamVisibility& v) {
  w.BeginObject();
  StreamText(w, "name", v.Name);
  w.Key("hidden");
  w.Bool(v.Hidden);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamOffsetModelState& b) {
  w.BeginObject();
  w.Key("id");
  w.String(b.ID);
  w.Key("model");
  w.String(b.Model);
  w.Key("enabled");
  w.Bool(b.Enabled);
  StreamVec3(w, "size", b.Scale);
  w.Key("color");
  w.Int(b.Color);
  StreamVec3(w, "offset", b.Offset);
  StreamVec3(w, "pos", b.AbsolutePos);
  w.EndObject();
}

namespace {

// The three field writers below leave out the name and the enclosing object, so the separate
// records and the combined turtle state can share them.
void StreamPositionFields(JsonWriter& w, const JSStreamTurtlePositionState& s) {
  StreamVec3(w, "pos", s.Position);
  StreamText(w, "space", s.Space);
}

void StreamOrientationFields(JsonWriter& w, const JSStreamTurtleOrientationState& s) {
  StreamVec3(w, "fwd", s.Fwd);
  StreamVec3(w, "up", s.Up);
  StreamVec3(w, "right", s.Right);
  w.Key("scale");
  w.Double(s.Scale);
}

void StreamAdditionalFields(JsonWriter& w, const JSStreamTurtleAdditionalState& s) {
  w.Key("boltons");
  // An empty list is written as null, not as an empty array. A null entry inside a filled list is
  // written as null too, so the other entries keep their index.
  if (s.Boltons.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const auto& b : s.Boltons) {
      if (b) {
        WriteJSON(w, *b);
      } else {
        w.Null();
      }
    }
    w.EndArray();
  }
  w.Key("pencolor");
  w.Uint(s.PenColor);
  w.Key("fillcolor");
  w.Uint(s.FillColor);
  w.Key("hidden");
  w.Bool(s.Hidden);
}

}  // namespace

void WriteJSON(JsonWriter& w, const JSStreamTurtlePositionState& s) {
  w.BeginObject();
  StreamText(w, "name", s.Name);
  StreamPositionFields(w, s);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamTurtleOrientationState& s) {
  w.BeginObject();
  StreamText(w, "name", s.Name);
  StreamOrientationFields(w, s);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamTurtleAdditionalState& s) {
  w.BeginObject();
  StreamText(w, "name", s.Name);
  StreamAdditionalFields(w, s);
  w.EndObject();
}

// Flattens the three part records into one object. The names inside the parts are not used; the
// outer name is written last, and even when empty, unlike in the separate records.
void WriteJSON(JsonWriter& w, const JSStreamTurtleState& s) {
  w.BeginObject();
  StreamPositionFields(w, s.Position);
  StreamOrientationFields(w, s.Orientation);
  StreamAdditionalFields(w, s.Additional);
  w.Key("name");
  w.String(s.Name);
  w.EndObject();
}

void WriteCameraState(JsonWriter& w, const settings::CameraDefaults& c) {
  w.BeginObject();
  w.Key("FOV");
  w.Double(c.FOV);
  w.Key("Near");
  w.Double(c.Near);
  w.Key("Far");
  w.Double(c.Far);
  w.Key("Aspect");
  w.Double(c.Aspect);
  StreamVec3(w, "Eye", c.Eye);
  StreamVec3(w, "Target", c.Target);
  StreamVec3(w, "Angle", c.Angle);
  w.Key("Zoom");
  w.Double(c.Zoom);
  w.Key("PivotLock");
  w.Bool(c.PivotLock);
  StreamVec3(w, "Fwd", c.Fwd);
  StreamVec3(w, "Right", c.Right);
  StreamVec3(w, "Up", c.Up);
  StreamVec3(w, "AnchorPoint", c.AnchorPoint);
  w.Key("ID");
  w.String(c.ID);
  w.Key("Space");
  w.String(c.Space);
  w.Key("W");
  // An unset time must stay equal to the default TimePoint to be written as the fixed zero text;
  // another value goes through the clock conversion.
  w.String(StreamTimeText(c.W));
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamCameraData& c) {
  w.BeginObject();
  StreamText(w, "id", c.ID);
  w.Key("state");
  WriteCameraState(w, c.State);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamLightData& l) {
  w.BeginObject();
  StreamText(w, "id", l.ID);
  StreamVec4(w, "ambient", l.Ambient);
  StreamVec4(w, "diffuse", l.Diffuse);
  StreamVec4(w, "specular", l.Specular);
  // Zero intensity is left out, while the colours and vectors are written even when all zero.
  if (l.SpecularIntensity != 0) {
    w.Key("specularIntensity");
    w.Double(l.SpecularIntensity);
  }
  StreamVec3(w, "direction", l.Direction);
  StreamVec3(w, "position", l.Position);
  StreamVec3(w, "target", l.Target);
  StreamText(w, "space", l.Space);
  StreamText(w, "turtle", l.Turtle);
  w.Key("enabled");
  w.Bool(l.Enabled);
  w.EndObject();
}

void WriteJSON(JsonWriter& w, const JSStreamFullPayload& p) {
  w.BeginObject();
  StreamVec4(w, "bgColor", p.BGColor);
  // An unset Data drops the key, while a Data without a table writes "data":{"vectors":null}.
  // Camera and light are always present, even with default values.
  if (p.Data) {
    w.Key("data");
    WriteJSON(w, *p.Data);
  }
  w.Key("camera");
  WriteJSON(w, p.Camera);
  w.Key("light");
  WriteJSON(w, p.Light);
  if (!p.Palette.empty()) {
    w.Key("palette");
    w.BeginArray();
    for (const auto& c : p.Palette) w.Doubles(c.data(), c.size());
    w.EndArray();
  }
  if (p.Models) {
    w.Key("models");
    WriteJSON(w, *p.Models);
  }
  if (!p.Turtles.empty()) {
    w.Key("turtles");
    w.BeginArray();
    for (const auto& t : p.Turtles) WriteJSON(w, t);
    w.EndArray();
  }
  if (!p.TurtleModels.empty()) {
    w.Key("turtleModels");
    w.BeginArray();
    for (const auto& m : p.TurtleModels) WriteJSON(w, m);
    w.EndArray();
  }
  w.EndObject();
}

template <class T>
Result<std::string> EncodeJSON(const T& record) {
  JsonWriter w;
  WriteJSON(w, record);
  return std::move(w).Finish();
}

// The template's body is visible only in this source file, so each record type that other files
// encode needs a line here. A new record without one compiles but fails to link.
template Result<std::string> EncodeJSON(const JSStreamVector&);
template Result<std::string> EncodeJSON(const JSStreamVectorData&);
template Result<std::string> EncodeJSON(const JSStreamModelData&);
template Result<std::string> EncodeJSON(const JSStreamTurtleModel&);
template Result<std::string> EncodeJSON(const JSStreamVisibility&);
template Result<std::string> EncodeJSON(const JSStreamOffsetModelState&);
template Result<std::string> EncodeJSON(const JSStreamTurtlePositionState&);
template Result<std::string> EncodeJSON(const JSStreamTurtleOrientationState&);
template Result<std::string> EncodeJSON(const JSStreamTurtleAdditionalState&);
template Result<std::string> EncodeJSON(const JSStreamTurtleState&);
template Result<std::string> EncodeJSON(const JSStreamCameraData&);
template Result<std::string> EncodeJSON(const JSStreamLightData&);
template Result<std::string> EncodeJSON(const JSStreamFullPayload&);

}  // namespace gq::types
