// Console output and cursor (through the dialect), sample pass-through, layer positions and
// access, the run-state image and the interpreter's memory words.

#include <cstring>
#include <ostream>

#include "core/interfaces/dialecter.h"
#include "core/interfaces/producable.h"
#include "core/interfaces/vm.h"
#include "core/interpreter/interpreter.h"
#include "core/memory/memory_map.h"
#include "core/types/screen/layer_spec.h"
#include "log/log.h"

namespace gq::interpreter {

namespace {

// Hands console output, cursor queries, samples and layer changes on to the dialect, the memory
// map and the layers of the VM, and builds the byte image of memory. Without a dialect, text calls
// do nothing and cursor queries give 0; without Memory, samples are dropped. Layer access begins
// with FetchLayers, which fills the two lists from the VM when needed, and positions are then
// changed on copies of the lists, outside mu_.
constexpr size_t kImageWords = 1048576;

// Each sample keeps its exact bit pattern in the low 32 bits of its own word, with the high half
// zero: 1.0f becomes 0x3F800000. A plain conversion to an integer would lose the fraction.
std::vector<uint64_t> SampleWords(const std::vector<float>& samples) {
  std::vector<uint64_t> words;
  words.reserve(samples.size());
  for (const float s : samples) {
    uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    words.push_back(bits);
  }
  return words;
}

// Changes the first layer whose GetID() equals id and gives false when there is none. With
// relative set, x, y and z are offsets: a layer at (1, 2, 3) moved by (0, 5, 0) ends at (1, 7, 3).
bool MoveLayer(const LayerList& layers, const std::string& id, double x, double y, double z,
               bool relative) {
  for (const auto& layer : layers) {
    if (!layer || layer->GetID() != id) continue;
    auto pos = layer->GetPos();
    if (relative) {
      layer->SetPos(pos[0] + x, pos[1] + y, pos[2] + z);
    } else {
      layer->SetPos(x, y, z);
    }
    return true;
  }
  return false;
}

}  // namespace

// ---- Text and cursor through the dialect ----

void Interpreter::PutStr(const std::string& text) {
  if (Dialect) Dialect->PutStr(*this, text);
}
void Interpreter::PutPieces(const std::string& text, std::span<const uint32_t> ends) {
  if (Dialect) Dialect->PutPieces(*this, text, ends);
}
void Interpreter::Backspace() {
  if (Dialect) Dialect->Backspace(*this);
}
void Interpreter::RealPut(int32_t ch) {
  if (Dialect) Dialect->RealPut(*this, ch);
}
int64_t Interpreter::GetColumns() { return Dialect ? Dialect->GetColumns(*this) : 0; }
int64_t Interpreter::GetCursorX() { return Dialect ? Dialect->GetCursorX(*this) : 0; }
int64_t Interpreter::GetCursorY() { return Dialect ? Dialect->GetCursorY(*this) : 0; }

void Interpreter::SaveCPOS() {
  // Both coordinates are taken from one call, so they belong to the same moment. Without a dialect
  // Px and Py keep their earlier values.
  if (Dialect) std::tie(Px, Py) = Dialect->GetRealCursorPos(*this);
}

void Interpreter::Post() {
  if (auto producer = GetProducer()) producer->Post(MemIndex.load());
}

// ---- Samples ----

void Interpreter::PassWaveBufferNB(int64_t channel, const std::vector<float>& samples, bool loop,
                                   int64_t rate) {
  if (!Memory) return;
  const int slot = static_cast<int>(MemIndex.load());
  auto words = SampleWords(samples);
  // This send has to come before the recording below, which moves the words away.
  Memory->DirectSendAudio(slot, static_cast<int>(channel), words, rate, loop);
  // Peers of a shared slot hear its sounds as one stream, whatever channel plays them here.
  const auto count = static_cast<int64_t>(words.size());
  (void)Memory->RecordSendAudioPacked(slot, 0, count, std::move(words), rate, false);
}

void Interpreter::PassMusicBufferNB(const std::vector<float>& samples, bool, int64_t rate,
                                    int64_t channels) {
  if (!Memory) return;
  Memory->DirectSendDigitalMusic(static_cast<int>(MemIndex.load()), SampleWords(samples), rate,
                                 channels);
}

void Interpreter::PassEngineBufferNB(const std::string& text) {
  if (Memory) Memory->DirectSendSonnetideCmd(static_cast<int>(MemIndex.load()), text);
}
void Interpreter::PassWaveBuffer(int64_t, const std::vector<float>&, bool, int64_t) {}
void Interpreter::PassWaveBufferCompressed(int64_t, const std::vector<uint64_t>&, bool, int64_t,
                                           bool) {}

// ---- Layers ----

void Interpreter::FetchLayers() {
  VMPtr vm;
  {
    std::lock_guard lock(mu_);
    // Both lists must hold something to count as fetched. If the VM has HUD layers but no GFX
    // layers, every lookup asks it again and raises the generation again.
    if (!HUDLayers.empty() && !GFXLayers.empty()) return;
    // vmMu_ is taken while mu_ is held; code that needs both must keep this order or risk a
    // deadlock.
    std::lock_guard vmLock(vmMu_);
    vm = vm_;
  }
  if (!vm) return;
  // The VM is asked with both locks released, so its work cannot hold up other users of the lists.
  auto [hud, gfx] = vm->GetLayers();
  {
    std::lock_guard lock(mu_);
    HUDLayers = std::move(hud);
    GFXLayers = std::move(gfx);
  }
  // Raised only after the new lists are stored, so whoever notices the new number finds the new
  // layers.
  types::BumpLayerGeneration();
}

uint64_t Interpreter::HUDLayerGeneration() { return types::LayerGeneration(); }

std::pair<LayerPtr, bool> Interpreter::GetHUDLayerByID(const std::string& id) {
  // Called before mu_ is taken, because FetchLayers locks it itself and calls the VM.
  FetchLayers();
  std::lock_guard lock(mu_);
  for (const auto& layer : HUDLayers) {
    if (layer && layer->HasID(id)) return {layer, true};
  }
  return {nullptr, false};
}
std::pair<LayerPtr, bool> Interpreter::GetGFXLayerByID(const std::string& id) {
  FetchLayers();
  std::lock_guard lock(mu_);
  for (const auto& layer : GFXLayers) {
    if (layer && layer->HasID(id)) return {layer, true};
  }
  return {nullptr, false};
}
LayerList Interpreter::GetHUDLayerSet() {
  FetchLayers();
  std::lock_guard lock(mu_);
  // The caller gets its own list and can walk it without mu_, even while a fetch replaces the
  // stored one.
  return HUDLayers;
}
LayerList Interpreter::GetGFXLayerSet() {
  FetchLayers();
  std::lock_guard lock(mu_);
  return GFXLayers;
}
std::vector<bool> Interpreter::GetGFXLayerState() {
  const LayerList layers = GetGFXLayerSet();
  std::vector<bool> active;
  active.reserve(layers.size());
  // An empty entry is reported as inactive rather than skipped, so positions still match when the
  // result is given to SetGFXLayerState.
  for (const auto& layer : layers) active.push_back(layer && layer->GetActive());
  return active;
}
void Interpreter::SetGFXLayerState(const std::vector<bool>& active) {
  const LayerList layers = GetGFXLayerSet();
  // The shorter list decides: three flags for five layers set the first three and leave the other
  // two as they were.
  for (size_t i = 0; i < active.size() && i < layers.size(); ++i) {
    if (layers[i]) layers[i]->SetActive(active[i]);
  }
}

bool Interpreter::HUDLayerSetPos(const std::string& id, double x, double y, double z) {
  return MoveLayer(GetHUDLayerSet(), id, x, y, z, false);
}
bool Interpreter::GFXLayerSetPos(const std::string& id, double x, double y, double z) {
  return MoveLayer(GetGFXLayerSet(), id, x, y, z, false);
}
bool Interpreter::HUDLayerMovePos(const std::string& id, double x, double y, double z) {
  return MoveLayer(GetHUDLayerSet(), id, x, y, z, true);
}
bool Interpreter::GFXLayerMovePos(const std::string& id, double x, double y, double z) {
  return MoveLayer(GetGFXLayerSet(), id, x, y, z, true);
}
void Interpreter::PositionAllLayers(double x, double y, double z) {
  for (const auto& set : {GetHUDLayerSet(), GetGFXLayerSet()}) {
    for (const auto& layer : set) {
      if (layer) layer->SetPos(x, y, z);
    }
  }
}
void Interpreter::MoveAllLayers(double x, double y, double z) {
  for (const auto& set : {GetHUDLayerSet(), GetGFXLayerSet()}) {
    for (const auto& layer : set) {
      if (!layer) continue;
      auto pos = layer->GetPos();
      // Each layer is shifted from its own position, so the distances between layers stay the
      // same, unlike in PositionAllLayers, which puts them all at one point.
      layer->SetPos(pos[0] + x, pos[1] + y, pos[2] + z);
    }
  }
}
void Interpreter::MarkLayersDirty(const StringList& ids) {
  for (const auto& id : ids) {
    // Only GFX layers are searched; an id that is not found is passed over and the rest are still
    // marked.
    if (auto [layer, found] = GetGFXLayerByID(id); found) layer->SetDirty(true);
  }
}

// ---- Run-state image ----

Result<Bytes> Interpreter::FreezeBytes() {
  // With a child present its image is returned instead, and as the child asks the same question,
  // the innermost one is frozen.
  if (auto child = Child()) return child->FreezeBytes();
  Bytes image;
  image.reserve(kImageWords * 8);
  for (size_t address = 0; address < kImageWords; ++address) {
    const uint64_t word = GetMemory(static_cast<int64_t>(address));
    // Lowest byte first whatever the host's byte order: the word at address 3 fills bytes 24 to
    // 31, and 0x0102 begins 02 01. Any reader of the image must use the same order.
    for (int b = 0; b < 8; ++b) image.push_back(static_cast<uint8_t>(word >> (8 * b)));
  }
  return image;
}

}  // namespace gq::interpreter
