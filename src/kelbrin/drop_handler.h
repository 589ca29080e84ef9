#pragma once
// Files dropped on the window or named with -launch: a song goes to the running tracker, a Logo
// file or a gyrodeck to the Logo driver, which loads it; a Logo file also becomes the start-up
// command; a disk image is given to slot 0 as a media change (drive 1), which mounts it.
// Only the first name is opened; all are printed.
//
// The handler runs on the window's thread and queues bus messages, so it never waits on the
// machine; a media change only writes settings and mounts the image.

#include <functional>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::kelbrin {

// The window's last mouse position, kept for the printed line.
void NoteDropMousePosition(double x, double y);

void OnDropFiles(const std::vector<std::string>& names, bool launched);

// What a dropped disk image is handed to, with its host path; by default the producer's media
// change for slot 0, drive 1. Tests replace it.
using DropMediaChange = std::function<Status(const std::string& host)>;
void SetDropMediaChange(DropMediaChange change);

// The path-space path of a host path: "C:" becomes "/fs", anything else gets "/fs" in front.
std::string DropVirtualPath(const std::string& name);

}  // namespace gq::kelbrin
