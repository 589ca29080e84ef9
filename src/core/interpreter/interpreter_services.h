#pragma once
// The slot services that make the real interpreter. They wrap the services installed before
// them and pass every other request on; stopping the Logo driver also stops the threads of the
// interpreters made here with that dialect.

#include <memory>
#include <mutex>
#include <vector>

#include "core/interfaces/slot_services.h"

namespace gq::interpreter {

class Interpreter;

class InterpreterSlotServices : public interfaces::SlotServices {
 public:
  explicit InterpreterSlotServices(std::shared_ptr<interfaces::SlotServices> inner);

  Result<interfaces::InterpretablePtr> NewInterpreter(
      const interfaces::InterpreterArgs& args) override;
  interfaces::DialecterPtr NewDialectLogo() override;
  void StopLogoDriver(interfaces::Dialecter& dialect) override;
  Result<std::shared_ptr<settings::DecalFont>> LoadFromFile(const std::string& path) override;
  std::shared_ptr<types::TextBuffer> NewTextBufferMapped(
      bool linear, int64_t base, int64_t csize, std::shared_ptr<memory::MappedRegion> region,
      interfaces::InterpretablePtr publisher) override;
  std::shared_ptr<types::VectorBuffer> NewVectorBufferMapped(
      int slot, bool temporary, const types::VideoPalette& palette) override;
  std::shared_ptr<types::CubeScreen> NewCubeScreen(
      int64_t base, int64_t size, std::shared_ptr<memory::MemoryControlBlock> block) override;
  void ClearAudioPorts() override;
  void CreateVoice(int64_t port, const std::string& label, const std::string& inst) override;
  std::string StackTrace(std::size_t max) override;

 private:
  std::shared_ptr<interfaces::SlotServices> inner_;
  std::mutex mu_;
  std::vector<std::weak_ptr<Interpreter>> made_;
};

// Installs InterpreterSlotServices over the services installed now.
void InstallInterpreterServices();

}  // namespace gq::interpreter
