// The two whole-scene writers of the world: the "vectorjs" document and the full-sync stream
// record. Both run as one exclusive pass under the slot's render lock, render pending commands,
// move the current space to the camera's and store the render order in TurtleOrder.

#include "core/types/world/scene_export.h"

#include <openssl/evp.h>

#include <cmath>

#include <fmt/format.h>

#include "core/settings/text.h"
#include "core/types/json_writer.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/turtle/vec3_ops.h"
#include "core/types/world/spaces.h"
#include "core/types/world/vector_buffer.h"
#include "core/types/world/vector_model.h"
#include "log/log.h"

namespace gq::types {
namespace {

// How far along a turtle's view direction ViewOf puts the camera target. A position of (0, 0, 0)
// looking along (0, 0, 1) gives a target of (0, 0, 170.8).
constexpr double kExportLookDistance = 170.8;

// The built-in salt: 32 picks from a table of 62 characters along a fixed curve.
std::string BuiltInSalt() {
  static constexpr char kTable[] = "z4RUVsYb5rIJpH1iuxmcXwjAMZDtGgoK0OhF7eTkfLaq2B9P8CSvQE3N6dWynl";
  // 62 characters plus the terminating zero. The modulus below must match the character count, or
  // picks would miss part of the table or land on the terminator.
  static_assert(sizeof kTable == 63);
  std::string salt;
  salt.reserve(32);
  // The first four picks come from indexes 5, 25, 59 and 45; for i = 3 the sum is 63 + 39 + 5 =
  // 107, and 107 % 62 = 45. Changing the table or the curve changes the salt, so documents signed
  // with the old one would stop verifying.
  for (int i = 0; i < 32; ++i) salt += kTable[static_cast<size_t>((i * i * 7 + i * 13 + 5) % 62)];
  return salt;
}

// An empty array passes, so a vector with no coordinates or colours is not rejected for that.
bool AllFinite(const FloatArray& v) {
  for (float f : v) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

// Covers the colour and coordinate arrays first, then the speckle numbers, which are checked only
// when the vector has speckle data. EncodeVectors calls this before it converts a vector, so that
// the error can name the turtle.
bool VectorFinite(const Vector& v) {
  if (!AllFinite(v.RGBA) || !AllFinite(v.RGBA2()) || !AllFinite(v.X) || !AllFinite(v.Y) ||
      !AllFinite(v.Z)) {
    return false;
  }
  if (!v.Speckle()) return true;
  const auto& s = *v.Speckle();
  if (!std::isfinite(s.SpeckleSize) || !std::isfinite(s.SpeckleTUWidth) ||
      !std::isfinite(s.SpeckleTUHeight)) {
    return false;
  }
  for (double d : s.SpeckleDims) {
    if (!std::isfinite(d)) return false;
  }
  return true;
}

// Widening keeps the single precision value exactly, so a component of 0.1f comes out as about
// 0.100000001490116 and not as 0.1.
std::array<double, 4> ToDoubles(const std::array<float, 4>& f) { return {f[0], f[1], f[2], f[3]}; }

// The current space's background in single precision, widened.
std::array<double, 4> ExportBackground(const VectorBuffer& b) {
  return ToDoubles(SpaceBackgroundRGBA(b.GetSpaceName()));
}

// What the exports read of a camera or light turtle, taken under its lock.
struct RoleView {
  TurtleOrientationState Pose;  // axes replaced by the view vectors when it has them
  Vec3 Eye{}, Target{};
  double Zoom = 0, FOV = 0, Near = 0, Far = 0;
  // May be null; both writers then skip the turtle as a light source, even when IsLight is set.
  std::shared_ptr<settings::LogoLightConfig> Lighting;
};

// Copies everything needed in one locked block, so the values belong to the same moment, and does
// the vector arithmetic after the lock is released. The shared pointer keeps the view vectors
// alive past that point.
RoleView ViewOf(Turtle& t) {
  RoleView r;
  std::shared_ptr<TurtleViewVectors> view;
  {
    std::lock_guard lock(t.tm);
    r.Pose = t.LastOrientation;
    view = t.ViewVectors;
    r.Lighting = t.Lighting;
    r.Eye = t.GetBackprojectedPos();
    r.Zoom = t.Zoom;
    r.FOV = t.FOV;
    r.Near = t.Near;
    r.Far = t.Far;
  }
  // Must run before the axes are replaced below: the target follows the turtle's own orientation,
  // while the exported axes follow the view vectors when there are any. The eye is the
  // backprojected position, not the pose position used here.
  r.Target = vec3::AddScaled(r.Pose.Position, r.Pose.ViewDir, kExportLookDistance);
  if (view) {
    r.Pose.ViewDir = view->ViewDir;
    r.Pose.UpDir = view->UpDir;
    r.Pose.RightDir = view->RightDir;
  }
  return r;
}

settings::CameraDefaults CameraStateOf(const RoleView& r) {
  settings::CameraDefaults c;
  c.Eye = r.Eye;
  c.Target = r.Target;
  c.Up = r.Pose.UpDir;
  // The exported forward axis points against the view direction: looking along (0, 0, 1) gives a
  // Fwd of (0, 0, -1). Up and Right are passed on unchanged.
  c.Fwd = vec3::Scale(r.Pose.ViewDir, -1);
  c.Right = r.Pose.RightDir;
  c.Zoom = r.Zoom;
  c.FOV = r.FOV;
  c.Near = r.Near;
  c.Far = r.Far;
  c.AnchorPoint = r.Pose.AnchorPoint;
  return c;
}

std::string VecText(const double* v, size_t n) {
  std::string s = "[";
  for (size_t i = 0; i < n; ++i) s += fmt::format("{}{}", i ? " " : "", v[i]);
  return s + "]";
}

// Fails naming the turtle when the record holds a number that is not finite.
template <class Write>
Status CheckFinite(const std::string& turtle, Write write) {
  JsonWriter w;
  write(w);
  if (w.Failed()) return Fail(fmt::format("turtle {} has a number that is not finite", turtle));
  return {};
}

void WriteExportLight(JsonWriter& w, const JSLightData& l) {
  w.BeginObject();
  w.Key("ambient");
  w.Doubles(l.Ambient.data(), 4);
  w.Key("diffuse");
  w.Doubles(l.Diffuse.data(), 4);
  w.Key("specular");
  w.Doubles(l.Specular.data(), 4);
  // A zero intensity is left out of the object. EncodeVectors sets 1 for a light it finds, so the
  // key is present in that case.
  if (l.SpecularIntensity != 0) {
    w.Key("specularIntensity");
    w.Double(l.SpecularIntensity);
  }
  w.Key("direction");
  w.Doubles(l.Direction.data(), 3);
  w.EndObject();
}

void WriteExportCamera(JsonWriter& w, const JSCameraData& c) {
  w.BeginObject();
  if (!c.SourceName.empty()) {
    w.Key("name");
    w.String(c.SourceName);
  }
  w.Key("state");
  WriteCameraState(w, c.State);
  w.EndObject();
}

void WriteExportVector(JsonWriter& w, const JSVector& v) {
  w.BeginObject();
  WriteVectorFields(w, v);
  w.EndObject();
}

// The palette as four doubles per colour.
std::vector<std::array<double, 4>> PaletteList(const VideoPalette& palette) {
  return palette.AsFloatList();
}

}  // namespace

// A salt from the settings replaces the built-in one. Signing and verifying both come through
// here, so a document verifies only while the same salt is in effect.
std::string JSSalt() {
  std::string s = settings::VectorExportSalt.Get();
  return s.empty() ? BuiltInSalt() : s;
}

// Hashes the salt followed by the bytes with SHA-224 and returns lowercase hex. The 28 digest
// bytes give 56 characters, the length VerifyExportChecksum expects. An empty string means the
// digest call failed.
std::string ExportChecksum(std::string_view bytes) {
  const std::string salted = JSSalt() + std::string(bytes);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(salted.data(), salted.size(), digest, &n, EVP_sha224(), nullptr) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    // High half first: a byte of 0xA7 becomes "a7".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

bool VerifyExportChecksum(std::string_view document) {
  // The header is the first member and the keys before "checksum" hold fixed texts, so its first
  // occurrence is the header's.
  static constexpr std::string_view kKey = "\"checksum\":\"";
  const size_t at = document.find(kKey);
  if (at == std::string_view::npos) return false;
  const size_t from = at + kKey.size();
  const size_t to = document.find('"', from);
  // Anything but 56 characters between the quotes is refused, which includes a document whose
  // checksum is still empty.
  if (to == std::string_view::npos || to - from != 56) return false;
  // Rebuilds the text that was hashed at export: everything up to the opening quote, then
  // everything from the closing quote on, leaving an empty checksum value. Any other changed byte,
  // even whitespace, gives a different digest.
  std::string blank(document.substr(0, from));
  blank.append(document.substr(to));
  return ExportChecksum(blank) == document.substr(from, 56);
}

// The order of members is part of the format, since the checksum is found by text search and
// covers the exact bytes. Empty creator, title, palette and source are omitted, while the
// description is written even when empty.
Result<std::string> EncodeJSON(const JSVectorPayload& p) {
  JsonWriter w;
  w.BeginObject();
  w.Key("header");
  {
    const auto& h = p.Header;
    w.BeginObject();
    w.Key("id");
    w.String(h.ID);
    w.Key("version");
    w.String(h.Version);
    w.Key("mode");
    w.String(h.Mode);
    // Must stay ahead of creator, title and description, which carry caller text; the search for
    // the first checksum key relies on only fixed texts coming before it.
    w.Key("checksum");
    w.String(h.Checksum);
    if (!h.Creator.empty()) {
      w.Key("creator");
      w.String(h.Creator);
    }
    if (!h.Title.empty()) {
      w.Key("title");
      w.String(h.Title);
    }
    w.Key("description");
    w.String(h.Description);
    w.Key("bgColor");
    w.Doubles(h.BGColor.data(), 4);
    if (h.HasSources) {
      w.Key("hasSource");
      w.Bool(true);
    }
    w.EndObject();
  }
  w.Key("data");
  w.BeginObject();
  w.Key("typeMap");
  w.BeginObject();
  for (const auto& [kind, list] : p.TypeMap) {
    w.Key(kind);
    w.BeginArray();
    for (const auto& v : list) WriteExportVector(w, v);
    w.EndArray();
  }
  w.EndObject();
  w.EndObject();
  w.Key("camera");
  WriteExportCamera(w, p.Camera);
  w.Key("light");
  WriteExportLight(w, p.Light);
  if (!p.Palette.empty()) {
    w.Key("palette");
    w.BeginArray();
    for (const auto& c : p.Palette) w.Doubles(c.data(), 4);
    w.EndArray();
  }
  if (!p.Source.empty()) {
    w.Key("source");
    w.BeginArray();
    for (const auto& line : p.Source) w.String(line);
    w.EndArray();
  }
  w.EndObject();
  return std::move(w).Finish();
}

Result<std::string> VectorBuffer::EncodeVectors(const VideoPalette& palette,
                                                const std::string& filter, const std::string& user,
                                                const std::string& title,
                                                const std::string& description,
                                                const std::vector<std::string>& source) {
  // Starts as an error and is replaced only at the end of the pass, so a pass that never reached
  // its last step cannot look like a finished document.
  Result<std::string> out = Fail("export did not run");
  auto status = RunExclusive([&]() -> Status {
    JSVectorPayload p;
    // Read before SetSpaceName below, so this is the background of the space that was current when
    // the pass began.
    p.Header.BGColor = ExportBackground(*this);
    p.Header.Creator = user;
    p.Header.Title = title;
    p.Header.Description = description;
    p.Header.HasSources = !source.empty();
    p.Source = source;

    const std::vector<std::string> ids = GetTurtleIDs();
    // A temporary buffer leaves the stored order alone; below, it also ignores camera and light
    // roles.
    if (!temp) settings::TurtleOrder.Set(ids);
    const auto camera = GetCamera();
    // Without a camera the pass falls back to the space "home".
    SetSpaceName(camera ? camera->Space : std::string("home"));
    p.Palette = PaletteList(palette);

    bool haveLight = false;
    for (const auto& id : ids) {
      if (id == "libby") continue;
      auto [t, found] = Get(id);
      if (!found || !t) continue;
      // A camera or light is visited even when the filter names another turtle, because the scene
      // still needs its view or lighting; its vectors are then left out. With an empty filter
      // every visited turtle's vectors are exported.
      const bool role = !temp && (t->IsLight || t->IsCamera);
      const bool exported = filter.empty() || filter == t->Name;
      if (!role && !exported) continue;
      if (!t->Rendered && !t->NoRender) {
        Updated = true;
        if (auto s = t->render(); !s) {
          // One failed render ends the whole export, unlike in EncodeFullSync, which skips the
          // turtle and goes on.
          return Fail(fmt::format("turtle {} did not render: {}", t->Name, s.error().Message));
        }
      }
      if (exported) {
        VectorList list;
        {
          std::lock_guard lock(t->tm);
          // Only the list is copied under the turtle's lock; checking and converting the vectors
          // happens after it is released.
          if (t->vb) list = t->vb->List;
        }
        for (const auto& v : list) {
          if (!v) continue;
          if (!VectorFinite(*v))
            return Fail(fmt::format("turtle {} has a number that is not finite", t->Name));
          // Groups vectors by the decimal text of their type number, so type 3 goes under "3".
          // Within a group they keep turtle order, then list order.
          p.TypeMap[std::to_string(static_cast<uint64_t>(v->Type))].push_back(NewJSStreamVector(v));
        }
      }
      if (!role) continue;
      const RoleView r = ViewOf(*t);
      if (t->IsCamera) {
        JSCameraData c{t->Name, CameraStateOf(r)};
        if (auto s = CheckFinite(t->Name, [&](JsonWriter& w) { WriteExportCamera(w, c); }); !s)
          return s;
        // Each camera turtle overwrites the one before, so the last in the order is exported. For
        // lights it is the reverse: haveLight keeps the first one that has a lighting
        // configuration.
        p.Camera = std::move(c);
      }
      if (t->IsLight && r.Lighting && !haveLight) {
        JSLightData l{r.Lighting->Ambient, r.Lighting->Diffuse, r.Lighting->Specular, 1,
                      r.Pose.ViewDir};
        if (auto s = CheckFinite(t->Name, [&](JsonWriter& w) { WriteExportLight(w, l); }); !s)
          return s;
        haveLight = true;
        p.Light = l;
        log::Printf(
            "Got a light: {Ambient:%s Diffuse:%s Specular:%s SpecularIntensity:1 Direction:%s}\n",
            VecText(l.Ambient.data(), 4).c_str(), VecText(l.Diffuse.data(), 4).c_str(),
            VecText(l.Specular.data(), 4).c_str(), VecText(l.Direction.data(), 3).c_str());
      }
    }

    auto blank = EncodeJSON(p);
    if (!blank) return std::unexpected(blank.error());
    // The document again with the digest in place of the empty checksum: the only difference
    // between the two writings.
    static constexpr std::string_view kKey = "\"checksum\":\"";
    const size_t at = blank->find(kKey);
    if (at == std::string::npos) return Fail("checksum missing");
    std::string doc = std::move(*blank);
    // Taken while the checksum value is still empty, because VerifyExportChecksum empties it again
    // before hashing. Inserting first would make every check fail.
    const std::string sum = ExportChecksum(doc);
    doc.insert(at + kKey.size(), sum);
    out = std::move(doc);
    return {};
  });
  if (!status) return std::unexpected(status.error());
  return out;
}

// Collects the scene into a payload instead of text: background, palette, models, turtle states,
// vectors, camera and light. It visits the turtles in the same order as EncodeVectors but has no
// name filter.
Result<JSStreamFullPayload> VectorBuffer::EncodeFullSync(const VideoPalette& palette) {
  JSStreamFullPayload p;
  auto status = RunExclusive([&]() -> Status {
    p.BGColor = ExportBackground(*this);
    const std::vector<std::string> ids = GetTurtleIDs();
    if (!temp) settings::TurtleOrder.Set(ids);
    const auto camera = GetCamera();
    SetSpaceName(camera ? camera->Space : std::string("home"));
    p.Palette = PaletteList(palette);
    // Both parts are created up front, so they are present in the record even when there are no
    // models or vectors to put in them.
    p.Models.emplace();
    p.Data.emplace();
    ModelStore().Each([&](const std::string& name, const std::shared_ptr<VectorModel>& m) {
      // A null model still gets an entry, with an empty list, so its name is not lost from the
      // record.
      p.Models->Data[name] = m ? m->Data : VectorList{};
    });

    for (const auto& id : ids) {
      if (id == "libby") continue;
      auto [t, found] = Get(id);
      if (!found || !t) continue;
      if (!t->Rendered && !t->NoRender) {
        Updated = true;
        // A turtle that does not render is left out of the record: a viewer keeps its old state.
        if (auto s = t->render(); !s) {
          log::Printf("full sync: turtle %s did not render: %s\n", t->Name.c_str(),
                      s.error().Message.c_str());
          continue;
        }
      }
      VectorList list;
      int64_t cursor = 0;
      {
        std::lock_guard lock(t->tm);
        // The streamed state uses the orientation from before the model is applied, whereas the
        // camera and light below use LastOrientation through ViewOf.
        const TurtleOrientationState& o = t->PremodelOrientation;
        JSStreamTurtleState st;
        st.Position = {t->Name, o.Position, t->Space};
        st.Orientation = {t->Name, o.ViewDir, o.UpDir, o.RightDir, t->ModelScale};
        st.Additional = t->GetTurtleAdditionalState(o);
        st.Name = t->Name;
        p.Turtles.push_back(std::move(st));
        p.TurtleModels.push_back(
            {t->Name, t->TurtleDefinition ? t->TurtleDefinition->Name : std::string()});
        if (t->vb) list = t->vb->List;
        // Read under the same lock as the list, so that the two match.
        cursor = t->NextVectorIndex;
      }
      size_t i = 0;
      for (const auto& v : list) {
        // Stops at the turtle's cursor: with a cursor of 2 and five vectors in the list, only
        // indexes 0 and 1 are sent, and with a cursor of 0 none are.
        if (static_cast<int64_t>(i++) >= cursor) break;
        p.Data->AddVector(v);
      }
      if (temp || !(t->IsLight || t->IsCamera)) continue;
      const RoleView r = ViewOf(*t);
      if (t->IsCamera) p.Camera = {t->Name, CameraStateOf(r)};
      // The intensity doubles as the "light already taken" mark: setting it to 1 below makes this
      // test fail for later lights, so the first one with a lighting configuration wins. The
      // camera has no such test, so the last one wins.
      if (t->IsLight && r.Lighting && p.Light.SpecularIntensity == 0) {
        p.Light.Ambient = r.Lighting->Ambient;
        p.Light.Diffuse = r.Lighting->Diffuse;
        p.Light.Specular = r.Lighting->Specular;
        p.Light.SpecularIntensity = 1;
        p.Light.Direction = r.Pose.ViewDir;
      }
    }
    return {};
  });
  if (!status) return std::unexpected(status.error());
  return p;
}

}  // namespace gq::types
