/*
 * Forwards the driver's turtle calls to the vector buffer that types::VBuffer() returns, and
 * without one answers from fallback_ or with a neutral result such as zero, an empty list or
 * success. Restrictions, history and frozen tracks are read or written here under the turtle's own
 * tm, except that new restriction tables go in through SetRestrictions. The drawing calls append
 * to a turtle's track, render at once and take their commands back if the render fails. A caller
 * that caches lookups compares Version(), so code here that writes a turtle flag directly has to
 * bump the world version itself.
 */
#include "core/dialect/logo/exec/buffer_turtle_world.h"

#include <mutex>

#include "core/types/lower_case.h"
#include "core/types/pending_call.h"
#include "core/types/screen/video_palette.h"
#include "core/types/texture_store.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_command.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/spaces.h"
#include "core/types/world/vector_buffer.h"

namespace gq::logo {
namespace {

// Nothing recorded in fallback_ is carried over by this class once a buffer appears: from then on
// the same calls read and write the buffer's turtles instead.
class BufferTurtleWorld final : public TurtleWorld {
 public:
  // A name the buffer can't resolve gives a null table rather than an error, so callers must test
  // the pointer before using it.
  types::LogoVarTablePtr Globals(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.Globals(turtle);
    auto t = w->GetTurtle(turtle);
    return t ? (*t)->Globals : nullptr;
  }

  types::LogoVarTablePtr Properties(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.Properties(turtle);
    auto t = w->GetTurtle(turtle);
    return t ? (*t)->Properties : nullptr;
  }

  std::string CameraTurtle() override {
    auto w = types::VBuffer();
    if (!w) return fallback_.CameraTurtle();
    auto cam = w->GetCamera();
    return cam ? cam->Name : std::string("snappy");
  }

  TurtleLookup Lookup(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.Lookup(turtle);
    return LookupIn(*w, turtle);
  }

  // One search fills both results, so the flags and the table describe the same turtle object.
  // Without a buffer the two answers come from two separate fallback calls.
  TurtleLookup LookupWithGlobals(const std::string& turtle,
                                 types::LogoVarTablePtr& globals) override {
    auto w = types::VBuffer();
    if (!w) {
      globals = fallback_.Globals(turtle);
      return fallback_.Lookup(turtle);
    }
    // Live is set only after LookupIn has checked the pointer, so a live result can be
    // dereferenced without a second test.
    TurtleLookup out = LookupIn(*w, turtle);
    // As Globals: a deleted turtle has none.
    globals = out.Live ? out.Turtle->Globals : nullptr;
    return out;
  }

  // The world's count covers the fallback's changes too: it only grows.
  uint64_t Version() const override { return types::WorldVersion() + fallback_.Version(); }

  // The table is an allow-list, and an empty one means no limits. With {fd: true, bk: false}, "FD"
  // is lower-cased, found and allowed, "bk" is found but refused, and "rt" is missing and refused.
  // No buffer or an unknown turtle also allows the call.
  bool Allows(const std::string& turtle, const std::string& primitive) override {
    auto w = types::VBuffer();
    if (!w) return true;
    auto [t, found] = w->Get(turtle);
    if (!t) return true;
    std::lock_guard lock(t->tm);
    if (t->Restrictions.empty()) return true;
    auto it = t->Restrictions.find(types::LowerCase(primitive));
    return it != t->Restrictions.end() && it->second;
  }

  // The first call on an unrestricted turtle narrows it from everything to one primitive:
  // Restrict("bob", "FD") on an empty table stores {fd: true}, after which "rt" is refused. Later
  // calls add to the list.
  Status Restrict(const std::string& turtle, const std::string& primitive) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.Restrict(turtle, primitive);
    auto [t, found] = w->Get(turtle);
    if (!t) return Fail("no such turtle");
    std::map<std::string, bool> table;
    {
      // The lock covers just the copy. SetRestrictions is then called with tm free, and the change
      // goes through it rather than into the field because it also moves the world version.
      std::lock_guard lock(t->tm);
      table = t->Restrictions;
    }
    table[types::LowerCase(primitive)] = true;
    t->SetRestrictions(std::move(table));
    return {};
  }

  // Storing an empty table is what lifts the limits, since Allows reads empty as unrestricted. An
  // unknown turtle is ignored.
  void Unrestrict(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.Unrestrict(turtle);
    auto [t, found] = w->Get(turtle);
    if (t) t->SetRestrictions({});
  }

  void AddStatementHistory(const std::string& turtle, const std::string& text) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.AddStatementHistory(turtle, text);
    auto [t, found] = w->Get(turtle);
    if (!t) return;
    std::lock_guard lock(t->tm);
    t->AddToHistory(text);
  }

  // The returned copy is made while the guard still holds tm, so the caller can walk it without a
  // lock.
  std::vector<std::string> StatementHistory(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.StatementHistory(turtle);
    auto [t, found] = w->Get(turtle);
    if (!t) return {};
    std::lock_guard lock(t->tm);
    return t->History;
  }

  bool TracksContext() const override { return true; }

  // Null inputs mean "clear", and the turtle and name arguments then play no part. Otherwise a
  // command added later picks up the call only if it is for the same turtle.
  void SetPendingCtx(const std::string& turtle, const std::string& name,
                     const types::TokenList* inputs) override {
    if (!inputs) {
      types::ClearThreadPendingCall();
      return;
    }
    types::SetThreadPendingCall(turtle, name, inputs);
  }

  // Without a buffer this succeeds and records nothing, whatever the kind. With one, the kind is
  // checked before it is cast to the enum, so an unknown number never reaches the track.
  Status AddCommand(const std::string& turtle, int32_t kind, float floatValue,
                    int64_t intValue) override {
    auto w = types::VBuffer();
    if (!w) return {};
    if (!types::ValidCommandType(kind)) return Fail("bad turtle command");
    auto t = w->GetTurtle(turtle);
    if (!t) return std::unexpected(t.error());
    (*t)->AddCommand(static_cast<types::TurtleCommandType>(kind), floatValue,
                     static_cast<int32_t>(intValue));
    // Rendering straight away is how a refused move comes to light: under FENCE a forward of 5000
    // is appended without complaint, and the render then reports "TURTLE OUT OF BOUNDS".
    auto s = w->RenderTurtle(**t);
    if (!s) {
      // The command that failed is withdrawn and the world drawn again without it.
      (*t)->RemoveLastCommand();
      (*t)->FullRender = true;
      (void)w->RenderTurtle(**t);
    }
    // This is still the first render's status. The result of the redraw is dropped, so the caller
    // sees why its command was refused.
    return s;
  }

  Status AddCommands(const std::string& turtle, std::span<const int32_t> kinds) override {
    auto w = types::VBuffer();
    if (!w) return {};
    // The whole list is checked before anything is appended, so a bad kind in any position leaves
    // the track as it was.
    for (const int32_t kind : kinds) {
      if (!types::ValidCommandType(kind)) return Fail("bad turtle command");
    }
    auto t = w->GetTurtle(turtle);
    if (!t) return std::unexpected(t.error());
    for (const int32_t kind : kinds)
      (*t)->AddCommand(static_cast<types::TurtleCommandType>(kind), 0, 0);
    auto s = w->RenderTurtle(**t);
    if (!s) {
      // One removal for each command appended above, so two kinds mean two removals. This relies
      // on those commands still being the last ones in the track.
      for (size_t i = 0; i < kinds.size(); ++i) (*t)->RemoveLastCommand();
      (*t)->FullRender = true;
      (void)w->RenderTurtle(**t);
    }
    return s;
  }

  // This is not the number of commands in Track: a command added without a pending statement
  // leaves it unchanged.
  int64_t TrackSize(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return 0;
    auto t = w->GetTurtle(turtle);
    return t ? (*t)->TrackSize() : 0;
  }

  std::vector<types::TokenListPtr> StatementContexts(const std::string& turtle,
                                                     int64_t n) override {
    auto w = types::VBuffer();
    if (!w) return {};
    auto t = w->GetTurtle(turtle);
    if (!t) return {};
    return (*t)->GetHistoryLastN(n);
  }

  std::vector<std::string> GetTurtleIDs() override {
    auto w = types::VBuffer();
    return w ? w->GetTurtleIDs() : fallback_.GetTurtleIDs();
  }

  bool Exists(const std::string& turtle) override {
    auto w = types::VBuffer();
    return w ? w->Exists(types::LowerCase(turtle)) : fallback_.Exists(turtle);
  }

  std::vector<std::string> ListGrids() override { return types::ListGrids(); }

  Status GetTurtleOrCreate(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.GetTurtleOrCreate(turtle);
    if (!w->GetTurtleOrCreate(types::LowerCase(turtle))) return Fail("no such turtle");
    return {};
  }

  // Same answer as GetTurtleIDs while a buffer exists. Without one this list is empty, whereas
  // GetTurtleIDs names the fallback's turtles.
  std::vector<std::string> TurtleNames() override {
    auto w = types::VBuffer();
    return w ? w->GetTurtleIDs() : std::vector<std::string>{};
  }

  std::optional<std::array<uint8_t, 4>> BGColor() override {
    auto w = types::VBuffer();
    if (!w) return std::nullopt;
    return w->GetBGColor();
  }

  void SetBGColor(std::array<uint8_t, 4> rgba) override {
    if (auto w = types::VBuffer()) w->SetBGColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  }

  void ClearTextures() override {
    if (auto w = types::VBuffer()) types::ClearTextures(*w);
  }

  // Remakes the turtles that were listed before the reset. Names starting with "." or "__" (the
  // prefix of the track builder's scratch turtles) are not remade, nor are "system" names unless
  // system is set. From joe, __abc, system1 and snappy, ResetAll(false) remakes only joe.
  void ResetAll(bool system) override {
    auto w = types::VBuffer();
    if (!w) return;
    // The names must be read before the reset, which replaces the turtles they belong to.
    const std::vector<std::string> ids = w->GetTurtleIDs();
    types::VectorBuffer::FrozenTracks frozen = w->ResetAll(system);
    for (const std::string& name : ids) {
      // The camera and the library turtle come fresh from the reset, their models their own.
      if (name.starts_with(".") || name.starts_with("__") || name == "snappy" || name == "libby")
        continue;
      if (!system && name.starts_with("system")) continue;
      auto t = w->GetTurtleOrCreate(name);
      if (!t) continue;
      // The frozen tracks outlive the old turtle by being moved into the new one of the same name.
      // The lock ends with this block, before the model is loaded.
      if (auto it = frozen.find(name); it != frozen.end()) {
        std::lock_guard lock(t->tm);
        t->FrozenTrack = std::move(it->second);
      }
      (void)t->LoadModel(name == "verire" ? "verire" : "turtle");
    }
  }

  void FinishReset() override {
    auto w = types::VBuffer();
    if (!w) return;
    if (auto cam = w->GetCamera()) {
      cam->ClearScreen();
      (void)cam->Publish();
    }
    // The screen is cleared and ForceSync set before Publish, so the published state is the
    // cleared one. A missing turtle is skipped, not created.
    if (auto verire = w->GetTurtle("verire")) {
      (void)(*verire)->LoadModel("verire");
      (*verire)->ClearScreen();
      (*verire)->ForceSync = true;
      (void)(*verire)->Publish();
    }
  }

  // Only marks the turtle. It stays in the table, so Lookup still reports that it exists but no
  // longer that it is live.
  void EraseTurtle(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.EraseTurtle(turtle);
    auto [t, found] = w->Get(types::LowerCase(turtle));
    if (!t) return;
    t->Delete = true;
    // Setting the flag alone would leave Version() unchanged, and a caller holding an earlier
    // lookup would go on treating the turtle as live.
    types::BumpWorldVersion();
  }

  void PurgeTurtles(bool redraw) override {
    if (auto w = types::VBuffer()) w->PurgeTurtles(redraw);
  }

  void ClearSpaces() override {
    auto w = types::VBuffer();
    if (!w) return fallback_.ClearSpaces();
    types::ClearSpaces(*w);
  }

  std::vector<SpaceRow> ListSpaces() override {
    auto w = types::VBuffer();
    if (!w) return fallback_.ListSpaces();
    std::vector<SpaceRow> out;
    for (auto& [name, turtles] : types::ListSpaces(*w)) out.push_back({name, std::move(turtles)});
    return out;
  }

  Status AddSpace(const std::string& name) override {
    // The buffer only decides which side answers here; types::AddSpace is given the name alone.
    if (!types::VBuffer()) return fallback_.AddSpace(name);
    return types::AddSpace(name);
  }

  Status RemoveSpace(const std::string& name) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.RemoveSpace(name);
    return types::RemoveSpace(*w, name);
  }

  Status SetSpace(const std::string& turtle, const std::string& name) override {
    auto w = types::VBuffer();
    if (!w) return fallback_.SetSpace(turtle, name);
    auto t = w->GetTurtle(turtle);
    if (!t) return std::unexpected(t.error());
    return types::SetSpace(*w, **t, name);
  }

  void ResetModel(const std::string& turtle) override {
    auto w = types::VBuffer();
    if (!w) return;
    if (auto t = w->GetTurtle(turtle))
      (void)(*t)->LoadModel(turtle == "verire" ? "verire" : "turtle");
  }

  void SetMissileNearTrigger(const std::string& owner, bool on) override {
    if (auto w = types::VBuffer()) w->SetMissileNearTrigger(owner, on);
  }
  // Zero stands both for no buffer and for an owner without a threshold, so callers can't tell the
  // two apart.
  double MissileThreshold(const std::string& owner) override {
    auto w = types::VBuffer();
    return w ? w->GetMissileThreshold(owner) : 0;
  }
  void SetMissileThreshold(const std::string& owner, double threshold) override {
    if (auto w = types::VBuffer()) w->SetMissileThreshold(owner, threshold);
  }

  void ResetSpace(const std::string& space, bool system) override {
    if (auto w = types::VBuffer()) w->ResetSpace(space, system);
  }
  Result<std::string> EncodeVectors(const VectorsDocument& doc) override {
    auto w = types::VBuffer();
    if (!w) return Fail("vector export not available");
    // A document without a palette is encoded with a default-constructed one.
    return w->EncodeVectors(doc.Palette ? *doc.Palette : types::VideoPalette{}, doc.Filter,
                            doc.Creator, doc.Title, doc.Description, doc.Sources);
  }
  // No buffer counts as settled, so a caller waiting for this to turn true isn't held up before
  // the slot has its world.
  bool Settled(bool allowSystemLib) override {
    auto w = types::VBuffer();
    return !w || w->Settled(allowSystemLib);
  }
  void RemoveMissiles() override {
    if (auto w = types::VBuffer()) w->RemoveMissilesAll();
  }

 private:
  // A deleted turtle comes back with Exists true, Live false and Turtle still set, so callers must
  // test Live and not just the pointer.
  static TurtleLookup LookupIn(const types::VectorBuffer& w, const std::string& turtle) {
    TurtleLookup out;
    auto [t, found] = w.Get(turtle);
    out.Exists = found;
    if (!found || !t) return out;
    out.Live = !t->Delete;
    {
      std::lock_guard lock(t->tm);
      out.Restricted = !t->Restrictions.empty();
    }
    // The move empties t, so it has to follow the last read through it.
    out.Turtle = std::move(t);
    return out;
  }

  SimpleTurtleWorld fallback_;
};

}  // namespace

std::shared_ptr<TurtleWorld> NewBufferTurtleWorld() {
  return std::make_shared<BufferTurtleWorld>();
}

}  // namespace gq::logo
