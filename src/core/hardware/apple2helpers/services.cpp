/*
 * Keeps the installed services in process-wide locked holders. Getters return shared pointers, so
 * a service in use outlives its replacement.
 */
#include "core/hardware/apple2helpers/services.h"

#include <utility>

#include "core/settings/locked.h"

namespace gq::apple2helpers {

namespace {
settings::Locked<std::shared_ptr<ConsoleFiles>> files;
settings::Locked<std::shared_ptr<ConsoleAudio>> audio;
settings::Locked<std::shared_ptr<WebEditorBridge>> bridge;
settings::Locked<std::shared_ptr<const SoundLookup>> sounds;
}  // namespace

void SetConsoleFiles(std::shared_ptr<ConsoleFiles> f) { files.Set(std::move(f)); }
void SetConsoleAudio(std::shared_ptr<ConsoleAudio> a) { audio.Set(std::move(a)); }
void SetWebEditorBridge(std::shared_ptr<WebEditorBridge> b) { bridge.Set(std::move(b)); }
// The holder is read only when Changed() is true; otherwise the caller gets nullptr, as if no
// files were installed.
std::shared_ptr<ConsoleFiles> GetConsoleFiles() { return files.Changed() ? files.Get() : nullptr; }
std::shared_ptr<ConsoleAudio> GetConsoleAudio() { return audio.Get(); }
std::shared_ptr<WebEditorBridge> GetWebEditorBridge() { return bridge.Get(); }

void SetSoundLookup(SoundLookup lookup) {
  // An empty function is stored as a null pointer, so one test in LookupSound covers both cases.
  sounds.Set(lookup ? std::make_shared<const SoundLookup>(std::move(lookup)) : nullptr);
}

Result<ByteList> LookupSound(const std::string& name) {
  const auto lookup = sounds.Get();
  if (!lookup) return Fail("no sound store");
  return (*lookup)(name);
}

}  // namespace gq::apple2helpers
