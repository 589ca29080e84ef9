#pragma once
// A machine's presentation state as files: one OGDL text file per section, named section + ".cfg",
// in a folder of the path space or at the top of a pack. The defaults are the section files under
// "/boot/defaults"; the user's own defaults live under "/settings/default".
//
// Every read and write goes through the active user's path space. The interpreter arguments are
// accepted for the callers' sake and not used.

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
// fresh user area gets the folder, and none of the unchanged defaults is written into it.
PresentationPtr LoadDefaultState(interfaces::Interpretable* ent);

// Replaces $HOME/gyroquill/settings/default/palette.cfg with the embedded default when its MD5
// digest is that of a default palette an earlier release installed. A user's own palette is left
// alone. No earlier release exists yet, so the list of outdated digests is empty.
void CheckPaletteCfg();
// The same with a given list of outdated digests (32 lower-case hexadecimal digits each).
void ReplaceOutdatedPalette(std::span<const std::string_view> outdated);

}  // namespace gq::files
