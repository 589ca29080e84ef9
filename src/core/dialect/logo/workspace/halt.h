#pragma once
// The workspace halt: stops every program, logoroutine, bale, hatchling, trigger instance and
// sound, keeps what the workspace holds, and leaves the console at a prompt. What it stops is
// reached through WorkspaceServices (workspace_services.h).

namespace gq::logo {

class LogoDriver;

// Where the halt is asked from. Only a driver's own thread touches its scope stack: a halt from
// another thread raises the flags and leaves the stack to the driver, which empties it when it
// stops, and the flag is cleared only once the driver has stopped.
enum class HaltFrom { OwnThread, OtherThread };

// The full halt. main is the dialect's main driver (the halting driver itself when none).
void HaltWorkspace(LogoDriver& d, LogoDriver* main = nullptr, HaltFrom from = HaltFrom::OwnThread);
// The shorter halt; isSystem: system bales and hatchlings stop too. HaltImmediate stays set
// until the driver's next line.
void HaltWorkspaceIncSys(LogoDriver& d, bool isSystem, LogoDriver* main = nullptr,
                         HaltFrom from = HaltFrom::OwnThread);

}  // namespace gq::logo
