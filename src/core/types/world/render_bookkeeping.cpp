// The small operations around the render pass: the update flag and tick count the window side
// reads, bulk re-render marks, closing tags, clearing syncs, the explicit render lock, building
// vectors on a throw-away turtle and the recorded-statement queries.

#include "core/hardware/servicebus/request_type.h"
#include "core/types/turtle/turtle.h"
#include "core/types/turtle/turtle_world.h"
#include "core/types/world/turtle_stream.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {

// Counts only entries that carry a command context; null entries and entries without one are
// passed over, so the result can be smaller than Track.size().
int64_t Turtle::TrackSize() {
  std::lock_guard lock(tm);
  int64_t n = 0;
  for (const auto& c : Track) n += c && c->CmdCtx;
  return n;
}

// Counts back from the end, starting at 1: with five commands, 1 gives the newest and 5 the
// oldest, while 0 and 6 give null.
std::shared_ptr<TokenList> Turtle::TrackLatestItem(int64_t index) {
  const TurtleTrack cmds = TrackCmds();
  if (index < 1 || index > static_cast<int64_t>(cmds.size())) return nullptr;
  return cmds[cmds.size() - static_cast<size_t>(index)]->CmdCtx;
}

// Only raises the flag; nothing is drawn here. A render pass lowers it again when it starts.
Status VectorBuffer::RenderRequest() {
  NeedRender = true;
  return {};
}

std::pair<bool, int64_t> VectorBuffer::AccumulateDt() {
  const auto now = Now();
  std::lock_guard lock(dtm);
  const auto elapsed = now - lastPhysicsTime;
  lastPhysicsTime = now;
  // Whole steps of 100 ms since the previous call: 250 ms gives {true, 2} and 99 ms gives {false,
  // 0}. The time is read before the lock, so a caller overtaken by a later reading can see a
  // negative span, which is returned as 0.
  const int64_t ticks = elapsed / std::chrono::milliseconds(100);
  return {ticks > 0, ticks > 0 ? ticks : 0};
}

// The shared pointers keep the turtles alive after the table lock is released.
std::vector<std::shared_ptr<Turtle>> VectorBuffer::TurtlesWithUpdates() const {
  std::shared_lock lock(tm);
  std::vector<std::shared_ptr<types::Turtle>> out;
  for (const auto& [k, t] : turtle) {
    if (t && !t->Rendered && !t->NoRender && t->Name != "libby") out.push_back(t);
  }
  return out;
}

// Both calls must come from the same thread. A Render() between them would wait for itself if its
// slot is the same one.
void VectorBuffer::Lock() { VBLock(BaseAddress / 1048576).lock(); }
void VectorBuffer::Unlock() { VBLock(BaseAddress / 1048576).unlock(); }

namespace {

// Takes either the names starting with "system" or all the others. A turtle may vanish between
// listing and lookup, hence the null check.
void MarkFor(VectorBuffer& b, bool system) {
  for (const auto& id : b.GetTurtleIDs()) {
    if (id.starts_with("system") != system) continue;
    auto [t, found] = b.Get(id);
    if (!t) continue;
    t->Rendered = false;
    t->FullRender = true;
    t->ForceSync = true;
  }
}

}  // namespace

void VectorBuffer::MarkAllRenders(bool) { MarkFor(*this, false); }

// Names starting with "__" are skipped because a pass publishes nothing for them. FullRender is
// left alone: the existing vectors are sent again, not replayed.
Status VectorBuffer::Resync() {
  for (const auto& id : GetTurtleIDs()) {
    if (id.starts_with("__")) continue;
    auto [t, found] = Get(id);
    if (!t) continue;
    t->ForceSync = true;
    t->ForcePose = true;
    t->ForceCamera = true;  // read only by the camera
    t->Rendered = false;
    // The model each turtle wears was announced once, when it was put on.
    if (const auto model = t->TurtleDefinition; model && t->Batch && !model->Name.empty()) {
      t->Batch->SendServiceBusMessage(0, servicebus::TurtleSetModel,
                                      JSStreamTurtleModel{t->Name, model->Name});
    }
  }
  return Render();
}
void VectorBuffer::MarkAllRendersSys(bool) { MarkFor(*this, true); }

// Marks system turtles too, unlike the two calls built on MarkFor.
void VectorBuffer::SetSTLMode(bool b) {
  std::shared_lock lock(tm);
  for (const auto& [k, t] : turtle) {
    if (!t) continue;
    t->Rendered = false;
    t->FullRender = true;
    t->STLMode = b;
  }
}

// Holding the render lock keeps passes out while tags are closed. Each tag is copied under tm,
// which is released before the end command is recorded, and cleared only afterwards.
void VectorBuffer::EndAllTags() {
  std::unique_lock render(VBLock(Index));
  for (const auto& id : GetTurtleIDs()) {
    auto [t, found] = Get(id);
    if (!t) continue;
    std::string open;
    {
      std::lock_guard lock(t->tm);
      open = t->tag;
    }
    if (open.empty()) continue;
    t->AddCommandS(TURTLE_ENDTAG, open);
    std::lock_guard lock(t->tm);
    t->tag.clear();
  }
}

void VectorBuffer::ClearSyncs() {
  for (const auto& t : GetTurtles()) {
    if (t->Parent.empty() && t->SyncManager) t->SyncManager->ClearSync();
  }
}

VectorList RenderModelVectors(const std::string& turtleName, const TurtleTrack& commands,
                              float scale) {
  // A private turtle in no world that sends nothing: its list is the model.
  auto t = NewTurtle(std::make_shared<VectorTrack>(), nullptr, false, false, turtleName);
  t->NoSync = true;
  t->GradualDraw = false;
  t->Space = randomString(16);
  t->Stealth = false;
  t->AddCommand(TURTLE_SHOW, 0, 0);
  t->AddCommand(TURTLE_SCALE, scale, 0);
  t->Reset();
  t->FullRender = true;
  (void)t->render();
  t->FullRender = true;
  // Taken only now because render() locks tm itself, while RenderCommands is called with it held.
  std::lock_guard lock(t->tm);
  (void)t->RenderCommands(commands, true, 1);
  return t->vb ? t->vb->List : VectorList{};
}

// The track holds only the show and scale commands; the drawing comes from the model, which
// render() replays only during a capture or an STL export.
VectorList BuildVectors(const TurtleTrack& commands, double scale) {
  const std::string name = "__" + randomString(16);
  auto world = NewVectorBufferMapped(0, true);
  auto t = world->GetTurtleOrCreate(name);
  t->GradualDraw = false;
  t->Space = randomString(16);
  t->Stealth = false;
  t->AddCommand(TURTLE_SHOW, 0, 0);
  t->AddCommand(TURTLE_SCALE, static_cast<float>(scale), 0);
  auto model = std::make_shared<TurtleModel>();
  model->Name = name;
  model->Commands = commands;
  model->Immutable = true;
  t->TurtleDefinition = std::move(model);
  (void)t->render();
  std::lock_guard lock(t->tm);
  return t->vb ? t->vb->List : VectorList{};
}

}  // namespace gq::types
