#pragma once
// The control shell: a line-oriented command interpreter over the mixer's object tree, with the
// commands use, get, set, adjust, show, help and quit. Errors go to standard error always; all
// other output goes to the verbose sink, only while the verbose setting is on.
//
// The context path set by use is one for the whole process, shared by every caller; it is guarded.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gq::sonnetide {
class Mixer;
}

namespace gq::sonnetide::control {

enum ShellCommandContext : int { SCCNone = 1, SCCCommand = 2, SCCAny = 2 };

struct shellCommand {
  std::string Name;
  std::string Description;
  int MinArgs = -1;
  int MaxArgs = -1;
  std::function<int(Mixer&, const std::vector<std::string>&)> Code;
  bool NeedsMount = false;
  std::vector<std::string> Text;
  ShellCommandContext Context = SCCCommand;
};

const std::map<std::string, shellCommand>& CommandList();

// Runs one command line: 0 for an empty line, -1 for an unknown command or a wrong argument count,
// else the handler's result (999 for quit).
int ShellProcess(Mixer& mixer, const std::string& line);

// The first word and the others, with double quotes and backslash-escaped spaces.
std::pair<std::string, std::vector<std::string>> smartSplit(const std::string& line);

std::string GetContext();
void SetContext(const std::string& context);

}  // namespace gq::sonnetide::control
