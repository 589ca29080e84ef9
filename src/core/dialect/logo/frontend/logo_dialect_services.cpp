/*
 * Puts a Logo layer over the slot services in force when it is installed. A request for a Logo
 * dialect is answered here from parts made for that call, and a stop request first shuts down what
 * the Logo driver started before it goes on to the wrapped services. Both parties share one chain,
 * so installing again nests a further layer over this one.
 */
#include "core/dialect/logo/frontend/logo_dialect_services.h"

#include <utility>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/socketmode/socket_server.h"
#include "core/dialect/logo/workspace/workspace_services.h"

namespace gq::logo {

// A null inner becomes a plain SlotServices, so the forwarding methods can use inner_ without a
// check.
LogoSlotServices::LogoSlotServices(std::shared_ptr<interfaces::SlotServices> inner,
                                   std::function<LogoDialectParts()> parts)
    : inner_(inner ? std::move(inner) : std::make_shared<interfaces::SlotServices>()),
      parts_(std::move(parts)) {}

interfaces::DialecterPtr LogoSlotServices::NewDialectLogo() {
  // parts_ is called anew for each dialect; an empty function would throw if called, hence the
  // test.
  return logo::NewDialectLogo(parts_ ? parts_() : LogoDialectParts{});
}

void LogoSlotServices::StopLogoDriver(interfaces::Dialecter& dialect) {
  // A dialect of another kind skips this block but still reaches the wrapped services below.
  if (auto* logo = dynamic_cast<DialectLogo*>(&dialect)) {
    logo->StopNotifications();
    logo->CancelTimers();
    // Every logoroutine of the slot's driver is stopped and its thread joined.
    if (logo->Driver) StopAndJoinAllCoroutines(*logo->Driver);
    // The socket clients run on the dialect's drivers, and what was written is kept.
    StopSocketClients();
    CloseFileChannels();
  }
  inner_->StopLogoDriver(dialect);
}

Result<interfaces::InterpretablePtr> LogoSlotServices::NewInterpreter(
    const interfaces::InterpreterArgs& args) {
  return inner_->NewInterpreter(args);
}
Result<std::shared_ptr<settings::DecalFont>> LogoSlotServices::LoadFromFile(
    const std::string& path) {
  return inner_->LoadFromFile(path);
}
std::shared_ptr<types::TextBuffer> LogoSlotServices::NewTextBufferMapped(
    bool linear, int64_t base, int64_t csize, std::shared_ptr<memory::MappedRegion> region,
    interfaces::InterpretablePtr publisher) {
  return inner_->NewTextBufferMapped(linear, base, csize, std::move(region), std::move(publisher));
}
std::shared_ptr<types::VectorBuffer> LogoSlotServices::NewVectorBufferMapped(
    int slot, bool temporary, const types::VideoPalette& palette) {
  return inner_->NewVectorBufferMapped(slot, temporary, palette);
}
std::shared_ptr<types::CubeScreen> LogoSlotServices::NewCubeScreen(
    int64_t base, int64_t size, std::shared_ptr<memory::MemoryControlBlock> block) {
  return inner_->NewCubeScreen(base, size, std::move(block));
}
void LogoSlotServices::ClearAudioPorts() { inner_->ClearAudioPorts(); }
void LogoSlotServices::CreateVoice(int64_t port, const std::string& label,
                                   const std::string& inst) {
  inner_->CreateVoice(port, label, inst);
}
std::string LogoSlotServices::StackTrace(std::size_t max) { return inner_->StackTrace(max); }

void InstallLogoDialectServices(std::function<LogoDialectParts()> parts) {
  // File channels and workspace services are in place before the new slot services can hand out a
  // dialect.
  InstallFileChannels();
  SetWorkspaceServices(std::make_shared<ConcurrencyWorkspaceServices>());
  // The current services are read as an argument, before SetSlotServices replaces them.
  interfaces::SetSlotServices(
      std::make_shared<LogoSlotServices>(interfaces::GetSlotServices(), std::move(parts)));
}

}  // namespace gq::logo
