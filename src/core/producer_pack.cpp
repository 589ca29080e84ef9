#include "core/producer.h"

namespace gq::core {

// Placeholders until pack boot and control programs are in.
Status Producer::BootStrap(const std::string&) { return Fail("pack boot is not available"); }
void Producer::PausePilotrigs() {}
void Producer::ResumePilotrigs() {}
void Producer::SetPState(int64_t, interfaces::PresentablePtr, const std::string&) {}
void Producer::SetPresentationSource(int64_t, const std::string&) {}
void Producer::StopPilotrigs() {}

}  // namespace gq::core
