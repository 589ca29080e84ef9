/*
 * Implements the default services and holds the instance that every caller shares. The
 * interpreter, dialect and font members answer with an error or none, while the screen and audio
 * members pass the work on to the factories and port functions of their own modules.
 * GetSlotServices creates the defaults when nothing is installed, and SetSlotServices replaces
 * them. The glyph loader registered at static initialisation goes through the same access point.
 */
#include "core/interfaces/slot_services.h"

#include "core/hardware/sonnetide/audio_ports.h"

#include <utility>

#include "core/interfaces/interpretable.h"
#include "core/memory/region.h"
#include "core/settings/locked.h"
#include "core/types/retro/cube_screen.h"
#include "core/types/screen/memory_publisher.h"
#include "core/types/screen/text_buffer.h"
#include "core/types/turtle/turtle_glyphs.h"
#include "core/types/world/vector_buffer.h"

namespace gq::interfaces {

Result<InterpretablePtr> SlotServices::NewInterpreter(const InterpreterArgs& args) {
  // Checked first, so a missing memory map is told apart from the absence of an interpreter,
  // although both fail here.
  if (!args.RAM) return Fail("memory is nil!");
  return Fail("no interpreter is installed");
}

DialecterPtr SlotServices::NewDialectLogo() { return nullptr; }

void SlotServices::StopLogoDriver(Dialecter&) {}

Result<std::shared_ptr<settings::DecalFont>> SlotServices::LoadFromFile(const std::string& path) {
  return Fail("no font loader is installed: " + path);
}

namespace {

// The screen reaches the slot's words through its interpreter, which holds the slot that owns
// the screen's layer: the screen keeps it only weakly.
class WeakPublisher final : public types::MemoryPublisher {
 public:
  explicit WeakPublisher(const InterpretablePtr& e) : e_(e) {}
  uint64_t GetMemory(int64_t address) override {
    // Locked for each access, so the interpreter is held only while the call lasts. Once it is
    // gone, reads give 0 and writes are dropped.
    auto e = e_.lock();
    return e ? e->GetMemory(address) : 0;
  }
  void SetMemory(int64_t address, uint64_t value) override {
    if (auto e = e_.lock()) e->SetMemory(address, value);
  }

 private:
  std::weak_ptr<Interpretable> e_;
};

}  // namespace

std::shared_ptr<types::TextBuffer> SlotServices::NewTextBufferMapped(
    bool linear, int64_t base, int64_t csize, std::shared_ptr<memory::MappedRegion> region,
    InterpretablePtr publisher) {
  // Without mapped words there is nothing to draw on, so the caller gets none and has to test for
  // it.
  if (!region || !region->Data) return nullptr;
  // Only the low four bits of csize select the glyph size: 0x13 gives 3.
  const auto font = static_cast<types::TextSize>(csize & 0xF);
  return types::NewTextBufferMapped(
      linear, base, font, region, publisher ? std::make_shared<WeakPublisher>(publisher) : nullptr);
}

std::shared_ptr<types::VectorBuffer> SlotServices::NewVectorBufferMapped(
    int slot, bool temporary, const types::VideoPalette& palette) {
  auto buffer = types::NewVectorBufferMapped(slot, temporary);
  buffer->Palette = palette.Copy();
  return buffer;
}

std::shared_ptr<types::CubeScreen> SlotServices::NewCubeScreen(
    int64_t base, int64_t size, std::shared_ptr<memory::MemoryControlBlock> block) {
  return types::NewCubeScreen(base, size, std::move(block));
}

void SlotServices::ClearAudioPorts() { hardware::sonnetide::ClearAudioPorts(); }

void SlotServices::CreateVoice(int64_t port, const std::string& label, const std::string& inst) {
  hardware::sonnetide::CreateVoice(port, label, inst);
}

std::string SlotServices::StackTrace(std::size_t) { return {}; }

namespace {

// Made on first use, so the defaults exist before any slot asks.
settings::Locked<std::shared_ptr<SlotServices>>& Installed() {
  // A local static is built on the first call, so the initialiser below and those of other source
  // files can use it in any order.
  static settings::Locked<std::shared_ptr<SlotServices>> services;
  return services;
}

}  // namespace

// Turtles write with the fonts the installed services load.
const bool kGlyphFontsInstalled = [] {
  // The lambda looks the services up at each load and does not capture them, so services installed
  // later are used too. The constant exists to make this registration run before main.
  types::SetGlyphFontLoader(
      [](const std::string& path) { return GetSlotServices()->LoadFromFile(path); });
  return true;
}();

std::shared_ptr<SlotServices> GetSlotServices() {
  // Test and creation share one Update; a separate read and write could hand two first callers
  // different instances.
  return Installed().Update([](std::shared_ptr<SlotServices>& services) {
    if (!services) services = std::make_shared<SlotServices>();
    return services;
  });
}

void SetSlotServices(std::shared_ptr<SlotServices> services) {
  // Holders of the previous pointer keep that instance alive. Passing none makes the next
  // GetSlotServices create new defaults.
  Installed().Set(std::move(services));
}

}  // namespace gq::interfaces
