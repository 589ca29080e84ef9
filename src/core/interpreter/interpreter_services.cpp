/*
 * Puts a layer over an existing set of slot services that builds interpreters itself and hands
 * other requests to the wrapped services. Each interpreter made is remembered through a weak
 * pointer, so the list does not keep it alive. Stopping the Logo driver uses that list to find the
 * interpreters whose current dialect is the one being stopped. The list is guarded by mu_, which
 * is held only while the list is read or changed.
 */
#include "core/interpreter/interpreter_services.h"

#include <utility>

#include "core/interfaces/dialecter.h"
#include "core/interpreter/interpreter.h"

namespace gq::interpreter {

// A null argument is replaced by a plain SlotServices object, so inner_ is never null and the
// forwarding methods need no check.
InterpreterSlotServices::InterpreterSlotServices(std::shared_ptr<interfaces::SlotServices> inner)
    : inner_(inner ? std::move(inner) : std::make_shared<interfaces::SlotServices>()) {}

Result<interfaces::InterpretablePtr> InterpreterSlotServices::NewInterpreter(
    const interfaces::InterpreterArgs& args) {
  // Memory is the one argument that is checked; without it nothing is built or recorded.
  if (!args.RAM) return Fail("memory is nil!");
  NewInterpreterArgs made;
  made.Name = args.Name;
  made.Dialect = args.Dialect;
  made.Parent = args.Parent;
  made.Memory = args.RAM;
  made.MemIndex = args.Slot;
  made.SpecFile = args.SpecFile;
  made.Previous = args.Previous;
  made.VM = args.VM;
  auto e = interpreter::NewInterpreter(made);
  std::lock_guard lock(mu_);
  // Drops the interpreters that are gone before adding the new one, so the list does not grow with
  // each interpreter ever made.
  std::erase_if(made_, [](const std::weak_ptr<Interpreter>& w) { return w.expired(); });
  made_.push_back(e);
  return interfaces::InterpretablePtr(e);
}

interfaces::DialecterPtr InterpreterSlotServices::NewDialectLogo() {
  return inner_->NewDialectLogo();
}

void InterpreterSlotServices::StopLogoDriver(interfaces::Dialecter& dialect) {
  inner_->StopLogoDriver(dialect);
  std::vector<std::shared_ptr<Interpreter>> owners;
  {
    std::lock_guard lock(mu_);
    for (const auto& w : made_) {
      // Dialects are compared by address, so only interpreters that hold this very object match,
      // not others with the same kind of dialect.
      if (auto e = w.lock(); e && e->GetDialect().get() == &dialect) owners.push_back(std::move(e));
    }
  }
  // The threads are stopped after mu_ is released, so NewInterpreter is not blocked meanwhile. The
  // shared pointers in owners keep the interpreters alive until this is done.
  for (const auto& e : owners) e->StopThreads();
}

Result<std::shared_ptr<settings::DecalFont>> InterpreterSlotServices::LoadFromFile(
    const std::string& path) {
  return inner_->LoadFromFile(path);
}
std::shared_ptr<types::TextBuffer> InterpreterSlotServices::NewTextBufferMapped(
    bool linear, int64_t base, int64_t csize, std::shared_ptr<memory::MappedRegion> region,
    interfaces::InterpretablePtr publisher) {
  return inner_->NewTextBufferMapped(linear, base, csize, std::move(region), std::move(publisher));
}
std::shared_ptr<types::VectorBuffer> InterpreterSlotServices::NewVectorBufferMapped(
    int slot, bool temporary, const types::VideoPalette& palette) {
  return inner_->NewVectorBufferMapped(slot, temporary, palette);
}
std::shared_ptr<types::CubeScreen> InterpreterSlotServices::NewCubeScreen(
    int64_t base, int64_t size, std::shared_ptr<memory::MemoryControlBlock> block) {
  return inner_->NewCubeScreen(base, size, std::move(block));
}
void InterpreterSlotServices::ClearAudioPorts() { inner_->ClearAudioPorts(); }
void InterpreterSlotServices::CreateVoice(int64_t port, const std::string& label,
                                          const std::string& inst) {
  inner_->CreateVoice(port, label, inst);
}
std::string InterpreterSlotServices::StackTrace(std::size_t max) { return inner_->StackTrace(max); }

// The services in place are fetched first and become the inner ones. Calling this twice wraps the
// first layer in a second.
void InstallInterpreterServices() {
  interfaces::SetSlotServices(
      std::make_shared<InterpreterSlotServices>(interfaces::GetSlotServices()));
}

}  // namespace gq::interpreter
