#pragma once
// Files dropped on the window or named with -launch: a song goes to the running tracker, a Logo
// file or a gyrodeck to the Logo driver, which loads it; a Logo file also becomes the start-up
// command. Only the first name is opened; all are printed.
//
// The handler runs on the window's thread and only queues bus messages, so it never waits on
// the machine.

#include <string>
#include <vector>

namespace gq::kelbrin {

// The window's last mouse position, kept for the printed line.
void NoteDropMousePosition(double x, double y);

void OnDropFiles(const std::vector<std::string>& names, bool launched);

// The path-space path of a host path: "C:" becomes "/fs", anything else gets "/fs" in front.
std::string DropVirtualPath(const std::string& name);

}  // namespace gq::kelbrin
