#include "core/interfaces/slot_services.h"

#include "core/hardware/sonnetide/audio_ports.h"

#include <utility>

#include "core/settings/locked.h"
#include "core/types/retro/cube_screen.h"
#include "core/types/turtle/turtle_glyphs.h"
#include "core/types/world/vector_buffer.h"

namespace gq::interfaces {

Result<InterpretablePtr> SlotServices::NewInterpreter(const InterpreterArgs& args) {
  if (!args.RAM) return Fail("memory is nil!");
  return Fail("no interpreter is installed");
}

DialecterPtr SlotServices::NewDialectLogo() { return nullptr; }

void SlotServices::StopLogoDriver(Dialecter&) {}

Result<std::shared_ptr<settings::DecalFont>> SlotServices::LoadFromFile(const std::string& path) {
  return Fail("no font loader is installed: " + path);
}

std::shared_ptr<types::TextBuffer> SlotServices::NewTextBufferMapped(
    bool, int64_t, int64_t, std::shared_ptr<memory::MappedRegion>, InterpretablePtr) {
  return nullptr;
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
  static settings::Locked<std::shared_ptr<SlotServices>> services;
  return services;
}

}  // namespace

// Turtles write with the fonts the installed services load.
const bool kGlyphFontsInstalled = [] {
  types::SetGlyphFontLoader(
      [](const std::string& path) { return GetSlotServices()->LoadFromFile(path); });
  return true;
}();

std::shared_ptr<SlotServices> GetSlotServices() {
  return Installed().Update([](std::shared_ptr<SlotServices>& services) {
    if (!services) services = std::make_shared<SlotServices>();
    return services;
  });
}

void SetSlotServices(std::shared_ptr<SlotServices> services) {
  Installed().Set(std::move(services));
}

}  // namespace gq::interfaces
