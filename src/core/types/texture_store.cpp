/*
 * Keeps a map from names to window ids and fills it by a request and reply exchange with whatever
 * serves settings::TextureRequests. RequestTexture queues a request that carries its own reply
 * queue, then polls for the answer against a single deadline; AddTexture does this first and takes
 * the mutex only to store the id. Turtles hold the map's key, not the id. Where both locks are
 * needed, TextureMutex is taken before the turtle's tm.
 */
#include "core/types/texture_store.h"

#include <mutex>
#include <unordered_map>

#include "core/settings/requests.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/turtle/turtle.h"
#include "core/types/world/vector_buffer.h"

namespace gq::types {
namespace {

std::mutex& TextureMutex() {
  static std::mutex mu;
  return mu;
}
// Callers hold TextureMutex for as long as they use the table.
std::unordered_map<std::string, uint32_t>& Textures() {
  static std::unordered_map<std::string, uint32_t> table;
  return table;
}
std::atomic<int64_t>& WaitMillis() {
  static std::atomic<int64_t> ms{2000};
  return ms;
}

// The waits are cut into short slices so that a raised halt flag ends them promptly.
constexpr std::chrono::milliseconds kSlice{20};

bool Halted(const std::atomic<bool>* halt) { return halt && halt->load(); }

}  // namespace

std::chrono::milliseconds TextureWait() { return std::chrono::milliseconds(WaitMillis().load()); }
// A negative wait counts as 0, and with 0 the deadline has passed at the first check, so a request
// times out before it is queued.
void SetTextureWait(std::chrono::milliseconds wait) {
  WaitMillis().store(wait.count() < 0 ? 0 : wait.count());
}

Result<uint32_t> RequestTexture(const std::string& source,
                                std::shared_ptr<const settings::RGBAImage> pixels,
                                const std::atomic<bool>* halt) {
  if (!settings::WindowDrawing.load()) return std::unexpected(ErrNoWindow);
  auto reply = settings::NewReplyQueue<settings::TextureResponse>();
  settings::TextureRequest request{source, std::move(pixels), reply, false};
  // One deadline covers queueing and waiting: of 2000 ms, 500 spent on a full queue leave 1500 for
  // the answer.
  const auto deadline = std::chrono::steady_clock::now() + TextureWait();
  bool sent = false;
  while (!sent) {
    if (Halted(halt) || std::chrono::steady_clock::now() >= deadline) {
      reply->Close();
      return std::unexpected(ErrTextureTimedOut);
    }
    sent = settings::TextureRequests.PushFor(std::move(request), kSlice);
  }
  for (;;) {
    // The reply is read before the limits are checked, so an answer that arrives in the last slice
    // still counts.
    if (auto answer = reply->PopFor(kSlice)) {
      reply->Close();
      if (answer->Err) return std::unexpected(*answer->Err);
      // Id 0 is treated as a failure, so AddTexture never stores it.
      if (answer->TextureID == 0) return Fail("no texture made");
      return answer->TextureID;
    }
    // The window may stop drawing meanwhile; the request then stays unanswered.
    if (Halted(halt) || std::chrono::steady_clock::now() >= deadline ||
        !settings::WindowDrawing.load()) {
      reply->Close();
      return std::unexpected(ErrTextureTimedOut);
    }
  }
}

bool ExistsTexture(const std::string& name) {
  std::lock_guard lock(TextureMutex());
  return Textures().contains(LowerCase(name));
}

Status SetTexture(Turtle& t, const std::string& name) {
  const std::string key = LowerCase(name);
  // Held across the check and the assignment, so the name cannot be removed from the table in
  // between.
  std::lock_guard lock(TextureMutex());
  if (!Textures().contains(key)) return std::unexpected(ErrNoSuchTexture);
  std::lock_guard tl(t.tm);
  t.Texture = key;
  return {};
}

Status AddTexture(const std::string& path, const std::string& name, const std::atomic<bool>* halt) {
  auto id = RequestTexture(path, nullptr, halt);
  if (!id) return std::unexpected(id.error());
  std::lock_guard lock(TextureMutex());
  Textures()[LowerCase(name)] = *id;
  return {};
}

Status RemoveTexture(VectorBuffer&, const std::string& name) {
  std::lock_guard lock(TextureMutex());
  if (Textures().erase(LowerCase(name)) == 0) return std::unexpected(ErrTextureNotDefined);
  return {};
}

std::map<std::string, std::vector<std::string>> ListTextures(VectorBuffer& vb) {
  std::map<std::string, std::vector<std::string>> out;
  std::lock_guard lock(TextureMutex());
  // Indexing alone creates an empty list, so a texture that no turtle uses is listed too.
  for (const auto& [name, id] : Textures()) out[name];
  for (const std::string& id : vb.GetTurtleIDs()) {
    auto [t, found] = vb.Get(id);
    if (!found || !t) continue;
    std::string texture;
    {
      std::lock_guard tl(t->tm);
      texture = t->Texture;
    }
    out[texture].push_back(id);
  }
  return out;
}

void ClearTextures(VectorBuffer& vb) {
  // Names and table are emptied under one lock, so SetTexture cannot hand out an old name halfway.
  std::lock_guard lock(TextureMutex());
  for (const auto& t : vb.GetTurtles()) {
    if (!t) continue;
    std::lock_guard tl(t->tm);
    t->Texture.clear();
  }
  Textures().clear();
  (void)vb.Render();
}

}  // namespace gq::types
