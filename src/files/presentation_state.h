#pragma once
// A machine's presentation state as files: one OGDL text file per section, named section + ".cfg",
// in a folder of the path space or at the top of a pack. The defaults are the section files under
// "/boot/defaults"; the user's own defaults live under "/settings/default".
//
// Every read and write goes through the active user's path space. The interpreter arguments are
// accepted for the callers' sake and not used.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/error.h"

namespace gq::interfaces {
class Interpretable;
}
namespace gq::presentation {
class Presentation;
}

namespace gq::files {

class ZipFileProvider;

using PresentationPtr = std::shared_ptr<presentation::Presentation>;

// The known sections that exist in the folder; never fails, even when none is found.
PresentationPtr OpenPresentationState(const std::string& folder);
// The defaults with the folder's sections laid over them; "Not found" when the folder has none.
Result<PresentationPtr> OpenPresentationStateSoft(interfaces::Interpretable* ent,
                                                  const std::string& folder);
// The sections under "/boot/defaults", with the given file path.
PresentationPtr NewPresentationStateDefault(interfaces::Interpretable* ent,
                                            const std::string& path);

// Writes every section the state holds into the pack (the whole archive is written back each
// time); stops at the first failure, keeping what was written.
Status SavePresentationState(presentation::Presentation& p, ZipFileProvider& pack);
// Writes every section into the folder, creating it first when missing.
Status SavePresentationStateToFolder(presentation::Presentation& p, const std::string& folder);

// The user's default state: the sections of "/settings/default" over the embedded defaults. A
// fresh user area gets the folder, and none of the unchanged defaults is written into it. A
// call without an interpreter takes the state a read ahead made, when one is pending for the
// same user area.
PresentationPtr LoadDefaultState(interfaces::Interpretable* ent);

// A read of the default state started ahead of the LoadDefaultState that takes it, on a thread
// of its own: a start reads it while the rest of the start runs. One is pending at a time. What
// the read found, a failure included, is what the taking call gives. Dropping the handle
// withdraws a read that nobody took: it is waited for and forgotten.
class DefaultStateAhead {
 public:
  DefaultStateAhead() = default;
  DefaultStateAhead(DefaultStateAhead&& other) noexcept;
  DefaultStateAhead& operator=(DefaultStateAhead&& other) noexcept;
  DefaultStateAhead(const DefaultStateAhead&) = delete;
  DefaultStateAhead& operator=(const DefaultStateAhead&) = delete;
  ~DefaultStateAhead();

  // Whether this handle started a read (none is started while another is pending).
  bool Started() const { return id_ != 0; }
  // Waits until the read this handle started has ended, taken or not.
  void Finish() const;

 private:
  friend DefaultStateAhead ReadDefaultStateAhead();
  uint64_t id_ = 0;  // the read this handle started; 0 for none
};

// Starts reading the default state of the active user area, as LoadDefaultState(nullptr) reads
// it, for the next such call. Call once the path space is set up and nothing changes it. A
// verbose start reads nothing ahead: its traces stay where the slot's creation writes them.
DefaultStateAhead ReadDefaultStateAhead();

// Whether a read ahead is pending that LoadDefaultState(nullptr) would take as it stands (the same
// user area and verbose switch): such a call only waits for that read, and needs no thread of its
// own to overlap it with other work.
bool DefaultStateReadAhead();

// Replaces $HOME/gyroquill/settings/default/palette.cfg with the embedded default when its MD5
// digest is that of a default palette an earlier release installed. A user's own palette is left
// alone. No earlier release exists yet, so the list of outdated digests is empty.
void CheckPaletteCfg();
// The same with a given list of outdated digests (32 lower-case hexadecimal digits each).
void ReplaceOutdatedPalette(std::span<const std::string_view> outdated);

}  // namespace gq::files
