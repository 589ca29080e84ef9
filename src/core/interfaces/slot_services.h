#pragma once
// What the machine slot asks of the subsystems built around it: the interpreter and the Logo
// dialect, the display layers' screens and fonts, the audio engine's voices and the
// stack dump of its failure guard. The program installs the real services at start-up; every
// member has a harmless default, so a slot built without them still runs (no interpreter, no
// voices, no screens beyond the wide text screens the slot makes itself). The bus clock is the
// one the file system keeps (files::GetBusClock).
//
// Calls arrive on the slot's threads and on the producer's; implementations must be thread-safe.
// The services sit with the operation sets, below the slot, so that the interpreter and the
// dialects implement them without reaching up to the slot.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/errors/error.h"
#include "core/interfaces/forward.h"

namespace gq::memory {
class MemoryMap;
class MemoryControlBlock;
class MappedRegion;
}  // namespace gq::memory

namespace gq::settings {
class DecalFont;
}  // namespace gq::settings

namespace gq::types {
class TextBuffer;
class VectorBuffer;
class CubeScreen;
class VideoPalette;
}  // namespace gq::types

namespace gq::interfaces {

// The arguments of a new interpreter.
struct InterpreterArgs {
  std::string Name;
  DialecterPtr Dialect;
  InterpretablePtr Parent;
  std::shared_ptr<memory::MemoryMap> RAM;
  int Slot = 0;
  std::string SpecFile;
  InterpretablePtr Previous;
  VMPtr VM;
};

class SlotServices {
 public:
  virtual ~SlotServices() = default;

  // ---- Interpreter and dialect ----
  // A new interpreter bound to the memory map, the slot and the VM; an error without a memory
  // map ("memory is nil!"). The default makes none.
  virtual Result<InterpretablePtr> NewInterpreter(const InterpreterArgs& args);
  // A new Logo dialect with its main driver; the default makes none.
  virtual DialecterPtr NewDialectLogo();
  // Turns the Logo driver's notifications off and stops its logoroutines, the user's first and
  // then the system's with their errors suppressed. Called only for a dialect whose short name is
  // "logo".
  virtual void StopLogoDriver(Dialecter& dialect);

  // ---- Display layers ----
  // The bitmap font at an embedded-asset path.
  virtual Result<std::shared_ptr<settings::DecalFont>> LoadFromFile(const std::string& path);
  // An 80 by 48 text screen over the region (interleaved unless linear), in glyphs of size csize.
  virtual std::shared_ptr<types::TextBuffer> NewTextBufferMapped(
      bool linear, int64_t base, int64_t csize, std::shared_ptr<memory::MappedRegion> region,
      InterpretablePtr publisher);
  // The slot's vector buffer (a new world), with a copy of the layer's palette.
  virtual std::shared_ptr<types::VectorBuffer> NewVectorBufferMapped(
      int slot, bool temporary, const types::VideoPalette& palette);
  // A voxel screen over the block, already cleared.
  virtual std::shared_ptr<types::CubeScreen> NewCubeScreen(
      int64_t base, int64_t size, std::shared_ptr<memory::MemoryControlBlock> block);

  // ---- Audio ----
  virtual void ClearAudioPorts();
  virtual void CreateVoice(int64_t port, const std::string& label, const std::string& inst);

  // ---- Failure guard ----
  // The calling thread's stack as text, at most max bytes.
  virtual std::string StackTrace(std::size_t max);

  // ---- Boot ----
  // The update check of slot 0's boot, printing on its text screen; none by default.
  virtual void CheckForUpdate(Interpretable&) {}
};

// The services installed for every slot; the defaults until the program installs its own.
std::shared_ptr<SlotServices> GetSlotServices();
void SetSlotServices(std::shared_ptr<SlotServices> services);

}  // namespace gq::interfaces
