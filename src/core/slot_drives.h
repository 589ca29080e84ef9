#pragma once
// The slot's disk drives. An image inserted into drive 0 or 1 (a Disk II drive, or the SmartPort
// for a large volume) is mounted in the path space, where its files are read and written at
// /disk0/ or /disk1/; an eject empties the drive. The slot's bus subscriber answers the insert
// and eject messages with these, so a drop on the window, the catalogue and the machine tasks
// all reach the same drives.

#include <cstdint>
#include <string>

#include "core/errors/error.h"

namespace gq::core {

// The path-space path of an image name: "local:" names a host file, reached under /fs.
std::string DriveImagePath(const std::string& name);

// Mounts the named image in drive 0 or 1 and gives the folder it is reached at. An image that
// cannot be read or is no disk leaves the drive as it was.
Result<std::string> InsertDisk(int64_t drive, const std::string& name);

// Empties drive 0 or 1; any other drive holds nothing already.
void EjectDisk(int64_t drive);

}  // namespace gq::core
