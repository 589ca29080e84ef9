#pragma once
// The slot services that give every machine slot a Logo dialect object. They wrap the services
// installed before them and pass every other request on.

#include <functional>
#include <memory>

#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/interfaces/slot_services.h"

namespace gq::logo {

class LogoSlotServices : public interfaces::SlotServices {
 public:
  // parts makes the parts of each new dialect object; none gives the inert defaults.
  LogoSlotServices(std::shared_ptr<interfaces::SlotServices> inner,
                   std::function<LogoDialectParts()> parts);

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
  std::function<LogoDialectParts()> parts_;
};

// Installs LogoSlotServices over the services installed now.
void InstallLogoDialectServices(std::function<LogoDialectParts()> parts = {});

}  // namespace gq::logo
