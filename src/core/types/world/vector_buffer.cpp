// The world container: making a world, its turtle lookups and lists, the vector-track table, the
// background of the current space and the JSON form of all turtles.
//
// A new world that is not temporary holds "snappy" (camera and light), "verire" (selected, pen
// colour 7) and "libby" (neither drawn nor rendered), replaces slot 0's world and takes over the
// old world's near-miss tables.

#include "core/types/world/vector_buffer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

#include "core/errors/error.h"
#include "core/hardware/servicebus/request_type.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle_world.h"
#include "utils/json_bounded.h"

namespace gq::types {
namespace {

// Pairs the current world with the mutex guarding it. VBuffer copies the pointer out under mu, so
// a caller's world stays alive even if SetVBuffer puts another in its place.
struct Slot {
  std::mutex mu;
  std::shared_ptr<VectorBuffer> buffer;
};

Slot& SlotZero() {
  static Slot s;
  return s;
}

// Counts from 1, so a reader that starts with 0 as its last seen version finds a difference on its
// first look.
std::atomic<uint64_t>& VersionCount() {
  static std::atomic<uint64_t> v{1};
  return v;
}

// Counts only the changes a kept render order depends on.
std::atomic<uint64_t>& OrderVersionCount() {
  static std::atomic<uint64_t> v{1};
  return v;
}

// Throws for a nonzero index, where VBuffer answers null for the same index.
void CheckSlot(int64_t index) {
  if (index != 0) throw Abort("vector buffer slot out of range");
}

// Tests the key as given, so ".system1" is not a system key here; PictureName strips the dots
// before it asks.
bool IsSystemKey(const std::string& k) { return k.size() >= 6 && k.compare(0, 6, "system") == 0; }

// Trims the ends and leaves inner dots: "..a.b." gives "a.b", and a name of dots alone gives an
// empty view. The result points into the argument's characters, so it must not outlive them.
std::string_view StripDots(std::string_view s) {
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

bool Live(const std::shared_ptr<Turtle>& t) { return t && !t->Delete; }

// Names alike but for their dots keep one order, so that a turtle placed into a kept order lands
// where a rebuild would put it.
bool OthersBefore(const std::string& a, const std::string& b) {
  // Both ".bob" and "bob" strip to "bob", so the full names decide and ".bob" comes first, '.'
  // being below the letters.
  const auto x = StripDots(a), y = StripDots(b);
  return x != y ? x < y : a < b;
}

}  // namespace

// System keys come first in plain string order, then the rest by OthersBefore: "zed", "system2",
// ".amy" become "system2", ".amy", "zed". GetTurtleIDsInto sorts by the same rule but moves the
// camera to the end, so a change to the order has to be made in both.
bool RenderOrderBefore(const std::string& a, const std::string& b) {
  const bool sa = IsSystemKey(a), sb = IsSystemKey(b);
  if (sa != sb) return sa;
  return sa ? a < b : OthersBefore(a, b);
}

std::shared_ptr<VectorBuffer> VBuffer(int64_t index) {
  if (index != 0) return nullptr;
  auto& s = SlotZero();
  std::lock_guard lock(s.mu);
  return s.buffer;
}

void SetVBuffer(std::shared_ptr<VectorBuffer> b, int64_t index) {
  CheckSlot(index);
  auto& s = SlotZero();
  {
    std::lock_guard lock(s.mu);
    s.buffer = std::move(b);
  }
  // The bump follows the store: a reader that sees the new version through WorldVersion also finds
  // the new world in the slot.
  BumpWorldVersion();
}

// The lock belongs to the process and not to a world, so a holder keeps the same lock while
// SetVBuffer exchanges the world.
std::shared_mutex& VBLock(int64_t index) {
  CheckSlot(index);
  static std::shared_mutex lock;
  return lock;
}

uint64_t WorldVersion() { return VersionCount().load(std::memory_order_acquire); }
void BumpWorldVersion() {
  // The order count rises first, so a reader that has seen the new world version also sees the new
  // order version and does not keep a stale order.
  OrderVersionCount().fetch_add(1, std::memory_order_acq_rel);
  VersionCount().fetch_add(1, std::memory_order_acq_rel);
}
uint64_t WorldOrderVersion() { return OrderVersionCount().load(std::memory_order_acquire); }
// For changes a kept order can absorb: Store and GetTurtleOrCreate call it once TurtleAdded has
// recorded the new name.
void BumpWorldVersionKeepOrder() { VersionCount().fetch_add(1, std::memory_order_acq_rel); }

std::string randomString(int64_t n) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  // Both bounds are inclusive: 0 to 61 covers the 62 letters and digits and leaves out the array's
  // closing null character.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string out;
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  // The generator is shared by all callers and changes with each draw, so the whole loop runs
  // under the lock.
  std::lock_guard lock(mu);
  for (int64_t i = 0; i < n; ++i) out.push_back(kChars[pick(gen)]);
  return out;
}

// A temporary world may carry any index because it is not put in the slot; a lasting one must pass
// CheckSlot before anything is built.
std::shared_ptr<VectorBuffer> NewVectorBufferMapped(int64_t index, bool temporary) {
  if (!temporary) CheckSlot(index);
  auto b = std::make_shared<VectorBuffer>();
  b->MissileThreshold = std::make_shared<std::map<std::string, double>>();
  b->MissileNearTrigger = std::make_shared<std::map<std::string, bool>>();
  b->Index = index;
  b->temp = temporary;
  b->lastPhysicsTime = b->Now();
  if (!temporary) {
    auto snappy = NewTurtle(b->GetVectorTrack("snappy"), b, true, true, "snappy");
    auto verire = NewTurtle(b->GetVectorTrack("verire"), b, false, false, "verire");
    auto libby = NewTurtle(b->GetVectorTrack("libby"), b, false, false, "libby");
    libby->NoDraw = true;
    libby->NoRender = true;
    {
      std::unique_lock lock(b->tm);
      // The table is filled in one assignment, without Store, because the world is not published
      // yet and SetVBuffer will raise the versions.
      b->turtle = {{"snappy", snappy}, {"verire", verire}, {"libby", libby}};
      b->TableChanged();
    }
    if (auto old = VBuffer(index)) {
      // The old world's missiles are switched off before the new world is published and the new
      // one's are switched on afterwards. The two tables are taken over by pointer, so both worlds
      // then refer to the same maps.
      old->RunMissiles = false;
      b->MissileNearTrigger = old->MissileNearTrigger;
      b->MissileThreshold = old->MissileThreshold;
    }
    // Published once its three turtles are in the table, so a thread calling VBuffer does not meet
    // a world without them.
    SetVBuffer(b, index);
    b->RunMissiles = true;
  }
  b->Turtle()->AddCommand(TURTLE_PENCOL, 0.0f, 7);
  (void)b->SetCamTurtle("snappy");
  (void)b->Render();
  b->SetSpaceName("home");
  b->Init();
  if (!temporary) b->ArmMissiles(SystemPacingClock());
  return b;
}

void VectorBuffer::Init() {
  if (temp) return;
  SubscribeMouse();
  if (settings::WASM.load()) {
    if (auto cam = GetCamera()) cam->CamInit();
  }
}

bool VectorBuffer::Exists(const std::string& name) const {
  std::shared_lock lock(tm);
  return turtle.contains(name);
}

// Gives the entry as stored, even when it is null or marked for deletion; the flag says just that
// the name is in the table. GetTurtle is the lookup that treats such entries as missing.
std::pair<std::shared_ptr<Turtle>, bool> VectorBuffer::Get(const std::string& name) const {
  std::shared_lock lock(tm);
  auto it = turtle.find(name);
  if (it == turtle.end()) return {nullptr, false};
  return {it->second, true};
}

Result<std::shared_ptr<Turtle>> VectorBuffer::GetTurtle(const std::string& name) const {
  auto [t, found] = Get(name);
  if (!found || !Live(t)) return std::unexpected(ErrNoSuchTurtle);
  return t;
}

// With replace false an existing entry stands, t is dropped and no version changes. With replace
// true the new record takes the name over.
void VectorBuffer::Store(const std::string& name, std::shared_ptr<types::Turtle> t, bool replace) {
  std::unique_lock lock(tm);
  bool added = false;
  if (replace) {
    // t is copied here, not moved, because the next line still needs it when the name was already
    // present.
    auto [it, inserted] = turtle.try_emplace(name, t);
    if (!inserted) it->second = std::move(t);
    added = inserted;
  } else {
    added = turtle.try_emplace(name, std::move(t)).second;
  }
  if (!added) {
    // A record replaced under its name: the kept order is worked out again.
    if (replace) TableChanged();
    lock.unlock();
    if (replace) BumpWorldVersion();
    return;
  }
  TurtleAdded(name);
  lock.unlock();
  if (!temp) BumpWorldVersionKeepOrder();
}

// The caller holds tm exclusively, since this changes passAdded and may call TableChanged.
void VectorBuffer::TurtleAdded(const std::string& name) {
  // A temporary world walks its whole table every pass; a list that outgrows what a pass could
  // place is dropped for one rebuild of the order.
  if (temp || passAdded.size() >= kMaxDirtyTurtles) {
    passAdded.clear();
    passAddedAny.store(false, std::memory_order_relaxed);
    TableChanged();
    return;
  }
  passAdded.push_back(name);
  passAddedAny.store(true, std::memory_order_release);
}

// An entry that is already stored comes back as it is, even if marked for deletion. A name
// starting with '.' gets no vector track; other names, the empty one included, get theirs from
// GetVectorTrack.
std::shared_ptr<Turtle> VectorBuffer::GetTurtleOrCreate(const std::string& name) {
  if (auto [t, found] = Get(name); found) return t;
  std::shared_ptr<VectorTrack> track;
  if (name.empty() || name[0] != '.') track = GetVectorTrack(name);
  auto t = NewTurtle(track, shared_from_this(), false, false, name);
  // Hidden before it enters the table, so another thread that finds it there does not see it
  // shown.
  t->Hide = true;
  t->AddCommand(TURTLE_HIDE, 0, 0);
  std::shared_ptr<types::Turtle> stored;
  {
    std::unique_lock lock(tm);
    // Get released its lock, so the name may have been stored since; try_emplace settles the race
    // under the exclusive lock.
    auto [it, inserted] = turtle.try_emplace(name, t);
    stored = it->second;
    if (!inserted) {
      // Another thread stored the name first: its turtle stands; the record made here is unused.
      return stored;
    }
    TurtleAdded(name);
  }
  if (!temp) BumpWorldVersionKeepOrder();
  // The model is loaded after tm is released, and a failed load still leaves the turtle in the
  // table.
  if (!name.starts_with("__")) (void)t->LoadModel("turtle");
  return t;
}

std::shared_ptr<Turtle> VectorBuffer::Turtle() {
  const std::string sel = Selected();
  if (auto [t, found] = Get(sel); found) return t;
  auto t = NewTurtle(GetVectorTrack(sel), shared_from_this(), false, false, sel);
  Store(sel, t, false);
  // Looked up again because Store keeps an entry another thread added first; both callers then
  // work on the same turtle.
  return Get(sel).first;
}

std::string VectorBuffer::Selected() const {
  std::lock_guard lock(sm);
  return selected;
}

// The name is not checked against the table: Turtle() creates a missing one on first use. The
// inner scope frees sm before Render runs.
void VectorBuffer::SelectTurtle(const std::string& name) {
  {
    std::lock_guard lock(sm);
    selected = name;
  }
  (void)Render();
}

// The name is checked before any flag changes, so a failed call leaves the present camera in its
// role. On success the loop clears the flag on all other turtles, which keeps a single camera.
Status VectorBuffer::SetCamTurtle(const std::string& name) {
  std::unique_lock lock(tm);
  // A turtle marked for deletion would take the role with it at the next purge.
  const auto it = turtle.find(name);
  if (it == turtle.end() || !it->second || it->second->Delete)
    return std::unexpected(ErrNoSuchTurtle);
  TableChanged();
  for (auto& [k, t] : turtle) {
    if (t) t->IsCamera = k == name;
  }
  return {};
}

// Returns the first entry with the flag in table order, including one marked for deletion; null
// when there is none.
std::shared_ptr<Turtle> VectorBuffer::GetCamera() const {
  std::shared_lock lock(tm);
  for (const auto& [k, t] : turtle) {
    if (t && t->IsCamera) return t;
  }
  return nullptr;
}

std::shared_ptr<Turtle> VectorBuffer::GetLight() const {
  std::shared_lock lock(tm);
  for (const auto& [k, t] : turtle) {
    if (t && t->IsLight) return t;
  }
  return nullptr;
}

// Live turtles in table order with the camera moved to the end. If several had the flag, the last
// one met would be listed and the others left out.
std::vector<std::shared_ptr<Turtle>> VectorBuffer::GetTurtles() const {
  std::shared_lock lock(tm);
  std::vector<std::shared_ptr<types::Turtle>> out;
  out.reserve(turtle.size());
  std::shared_ptr<types::Turtle> camera;
  for (const auto& [k, t] : turtle) {
    if (!Live(t)) continue;
    if (t->IsCamera) {
      camera = t;
      continue;
    }
    out.push_back(t);
  }
  if (camera) out.push_back(camera);
  return out;
}

// The exclusions go by the names "snappy" and "libby", not by role: after SetCamTurtle("bob"),
// exclCamera still drops "snappy" and keeps "bob". The camera is not moved to the end here.
std::vector<std::shared_ptr<Turtle>> VectorBuffer::GetTurtlesWithEx(bool exclCamera,
                                                                    bool exclLibrary) const {
  std::shared_lock lock(tm);
  std::vector<std::shared_ptr<types::Turtle>> out;
  out.reserve(turtle.size());
  for (const auto& [k, t] : turtle) {
    if (!Live(t)) continue;
    if (exclCamera && t->Name == "snappy") continue;
    if (exclLibrary && t->Name == "libby") continue;
    out.push_back(t);
  }
  return out;
}

std::vector<std::string> VectorBuffer::GetTurtleIDs() const {
  std::vector<std::string> out, others;
  GetTurtleIDsInto(out, others);
  return out;
}

namespace {

// Puts k at position n of v, reusing the string already there.
void PutAt(std::vector<std::string>& v, size_t n, const std::string& k) {
  // n may be at most v.size(); at exactly that size the string is appended.
  if (n < v.size()) {
    v[n].assign(k);
  } else {
    v.push_back(k);
  }
}

}  // namespace

// Fills out with system names, other names and the camera last: a camera "snappy" with "bob",
// "system2" and ".amy" gives "system2", ".amy", "bob", "snappy". Both vectors keep their strings
// between calls to save allocations, and they must be two different vectors.
void VectorBuffer::GetTurtleIDsInto(std::vector<std::string>& out,
                                    std::vector<std::string>& scratch) const {
  size_t nSystem = 0, nOthers = 0;
  // Points at a key inside the table, so it holds only while tm is held, which is until the
  // function returns.
  const std::string* camera = nullptr;
  std::shared_lock lock(tm);
  for (const auto& [k, t] : turtle) {
    if (!Live(t)) continue;
    if (t->IsCamera) {
      camera = &k;
    } else if (IsSystemKey(k)) {
      PutAt(out, nSystem++, k);
    } else {
      PutAt(scratch, nOthers++, k);
    }
  }
  // Cuts off names left from an earlier call: with five strings in out and two system names found,
  // the last three go.
  out.resize(nSystem);
  scratch.resize(nOthers);
  std::sort(out.begin(), out.end());
  const auto before = [](const std::string& a, const std::string& b) { return OthersBefore(a, b); };
  if (scratch.size() <= 16) {
    // An insertion sort: the usual few names need no merge buffer.
    for (size_t i = 1; i < scratch.size(); ++i) {
      for (size_t j = i; j > 0 && before(scratch[j], scratch[j - 1]); --j)
        std::swap(scratch[j], scratch[j - 1]);
    }
  } else {
    std::sort(scratch.begin(), scratch.end(), before);
  }
  for (const auto& k : scratch) out.push_back(k);
  if (camera) out.push_back(*camera);
}

std::vector<std::string> VectorBuffer::GetTurtleIDsWithEx(bool exclCamera, bool exclLibrary) const {
  std::vector<std::string> out;
  for (const auto& t : GetTurtlesWithEx(exclCamera, exclLibrary)) out.push_back(t->Name);
  return out;
}

std::vector<std::string> VectorBuffer::GetSpaceTurtleIDs(const std::string& space) const {
  std::shared_lock lock(tm);
  std::vector<std::string> out;
  std::string camera;
  bool hasCamera = false;
  for (const auto& [k, t] : turtle) {
    if (!Live(t) || t->Space != space) continue;
    if (t->IsCamera) {
      camera = k;
      hasCamera = true;
      continue;
    }
    out.push_back(k);
  }
  if (hasCamera) out.push_back(camera);
  return out;
}

std::vector<std::string> VectorBuffer::GetTurtleIDsByParent(const std::string& parent) const {
  std::shared_lock lock(tm);
  std::vector<std::string> out;
  for (const auto& [k, t] : turtle) {
    // The name test keeps a turtle that is its own parent out of its list of children.
    if (Live(t) && t->Parent == parent && t->Name != parent) out.push_back(k);
  }
  return out;
}

// The key is lower-cased, so "Bob" and "bob" share one track. A missing or null entry is filled on
// the spot, so the result is not null.
std::shared_ptr<VectorTrack> VectorBuffer::GetVectorTrack(const std::string& name) {
  const std::string key = LowerCase(name);
  std::lock_guard lock(vtm);
  auto& slot = Vectors[key];
  if (!slot) slot = std::make_shared<VectorTrack>();
  return slot;
}

void VectorBuffer::SetVectorTrack(const std::string& name, std::shared_ptr<VectorTrack> track) {
  std::lock_guard lock(vtm);
  Vectors[name] = std::move(track);
}

std::string VectorBuffer::GetSpaceName() const {
  std::lock_guard lock(sm);
  return Space;
}

void VectorBuffer::SetSpaceName(const std::string& s) {
  std::lock_guard lock(sm);
  Space = s;
}

// The space's background is read by the window every frame: it changes under the table's lock.
void VectorBuffer::SetBGColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!SetSpaceColor(GetSpaceName(), {r, g, b, a})) return;
  // Sent after the space has taken the colour, and not at all if it refused. The bytes are scaled
  // to 0..1, so 51 goes out as 0.2.
  servicebus::SendServiceBusMessage(
      0, servicebus::SetBGColor, std::vector<double>{r / 255.0, g / 255.0, b / 255.0, a / 255.0});
}

std::array<uint8_t, 4> VectorBuffer::GetBGColor() const {
  return GetSpaceBackground(GetSpaceName()).Color;
}

void VectorBuffer::SetBGShade(int64_t shade) {
  if (!SetSpaceShade(GetSpaceName(), shade)) return;
  servicebus::SendServiceBusMessage(0, servicebus::SetBGShade, shade);
}

int64_t VectorBuffer::GetBGShade() const { return GetSpaceBackground(GetSpaceName()).Shade; }

// Takes the turtle that has waited longest, as ReturnToPool adds at the back; null when the pool
// is empty. The pool shares tm with the table.
std::shared_ptr<Turtle> VectorBuffer::TakePooled() {
  std::unique_lock lock(tm);
  if (pool.empty()) return nullptr;
  auto t = std::move(pool.front());
  pool.pop_front();
  return t;
}

bool VectorBuffer::ReturnToPool(std::shared_ptr<types::Turtle> t) {
  if (!t) return true;
  std::unique_lock lock(tm);
  pool.push_back(std::move(t));
  return true;
}

size_t VectorBuffer::PoolSize() const {
  std::shared_lock lock(tm);
  return pool.size();
}

// ---- JSON of all turtles ----

Result<std::string> VectorBuffer::ToJSON() const {
  // Copying the pointers gives name order and lets tm go before any turtle's own lock is taken, so
  // a slow turtle does not hold up the table.
  std::map<std::string, std::shared_ptr<types::Turtle>> sorted;
  {
    std::shared_lock lock(tm);
    for (const auto& [k, t] : turtle) sorted[k] = t;
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [k, t] : sorted) {
    if (!t) {
      out[k] = "";
      continue;
    }
    Result<std::string> text = [&] {
      std::lock_guard lock(t->tm);
      return t->ToJSON();
    }();
    if (!text) return Fail("turtle " + k + ": " + text.error().Message);
    // Each value is a string that itself holds JSON text, the form FromJSON demands of its
    // members.
    out[k] = *text;
  }
  try {
    // Strict handling throws on text that is not valid UTF-8, and the catch turns that into a
    // failed result.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception& e) {
    return Fail(std::string("json: ") + e.what());
  }
}

namespace {

// What a picture may not choose for a turtle: its identity, roles and place in the world.
struct Identity {
  std::string Name;
  bool IsCamera, IsLight, System, Stealth, NoDraw, NoRender, Delete, IsMissile;
  std::map<std::string, bool> Restrictions;
  std::string Parent;

  static Identity Of(const Turtle& t) {
    // The values fill the struct by position, so this list must keep the order in which the
    // members are declared.
    return {t.Name,     t.IsCamera, t.IsLight,   t.System,       t.Stealth, t.NoDraw,
            t.NoRender, t.Delete,   t.IsMissile, t.Restrictions, t.Parent};
  }
  void Apply(Turtle& t) const {
    t.Name = Name;
    t.IsCamera = IsCamera;
    t.IsLight = IsLight;
    t.System = System;
    t.Stealth = Stealth;
    t.NoDraw = NoDraw;
    t.NoRender = NoRender;
    t.Delete = Delete;
    t.IsMissile = IsMissile;
    t.Restrictions = Restrictions;
    t.Parent = Parent;
  }
};

// A picture's turtle name, lower-cased; an error for names a picture may not use.
Result<std::string> PictureName(const std::string& raw) {
  // Lower-cases, then trims spaces and carriage returns at both ends: " Bob\r" becomes "bob". Dots
  // are removed just for the system test, so ".system1" is refused while ".bob" keeps its dot.
  std::string name = LowerCase(raw);
  const size_t a = name.find_first_not_of(" \r");
  if (a == std::string::npos) return Fail("picture: empty turtle name");
  name = name.substr(a, name.find_last_not_of(" \r") - a + 1);
  if (name.starts_with("__") || IsSystemKey(std::string(StripDots(name)))) {
    return Fail("picture: turtle name not allowed: " + name);
  }
  return name;
}

// Reads one member's text onto the turtle after a reset, keeping what a picture may not set.
Status ReadInto(Turtle& t, const std::string& text) {
  // Saved before Reset wipes the turtle and put back after the text is read, so the text cannot
  // override these fields; they return even when reading fails.
  const Identity keep = Identity::Of(t);
  t.Reset();
  auto s = t.FromJSON(text);
  keep.Apply(t);
  return s;
}

}  // namespace

// Names and value types are checked first, then each text is tried on a scratch turtle, and only
// then does the world change. Turtles the picture does not name are left as they are.
Status VectorBuffer::FromJSON(const std::string& bytes) {
  const auto doc = utils::ParseJsonBounded(bytes);
  if (doc.is_discarded()) return Fail("json: invalid JSON");
  if (!doc.is_object()) return Fail("json: a picture is an object of turtles");
  std::vector<std::pair<std::string, std::string>> members;
  std::map<std::string, bool> seen;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    auto name = PictureName(it.key());
    if (!name) return std::unexpected(name.error());
    if (!it.value().is_string()) return Fail("json: turtle " + *name + " is not a string");
    // Compared after PictureName, so "Bob" and " bob" in one picture count as the same turtle.
    if (seen[*name]) return Fail("picture: turtle " + *name + " given twice");
    seen[*name] = true;
    members.emplace_back(*name, it.value().get<std::string>());
  }
  // Every member is read onto a scratch turtle first, so that a bad one changes nothing.
  for (const auto& [name, text] : members) {
    auto scratch = NewTurtle(nullptr, nullptr, false, false, name);
    if (auto s = ReadInto(*scratch, text); !s)
      return Fail("turtle " + name + ": " + s.error().Message);
  }
  for (const auto& [name, text] : members) {
    auto [t, found] = Get(name);
    if (!found || !t) {
      // A new turtle is read in full before Store makes it visible, and its own lock is released
      // before Store takes the table's.
      t = NewTurtle(GetVectorTrack(name), shared_from_this(), false, false, name);
      {
        std::lock_guard lock(t->tm);
        (void)ReadInto(*t, text);
      }
      Store(name, t, false);
      continue;
    }
    std::lock_guard lock(t->tm);
    (void)ReadInto(*t, text);
    // An existing turtle is changed in place, so pointers held elsewhere stay good; these flags
    // mark what was rendered from its former content as out of date.
    t->Rendered = false;
    t->FullRender = true;
    t->ForceSync = true;
  }
  return {};
}

}  // namespace gq::types
