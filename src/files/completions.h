#pragma once
// File-name completion for the line editor: the folders and files whose names begin with the last
// element of what was typed. Each folder's listing is kept for a minute.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace gq::files {

struct Completions {
  std::vector<std::string> Folders;  // sorted byte by byte
  std::vector<std::string> Files;
};

// "boot/ex" offers the entries of "boot/" beginning with "ex" in any letter case, as "boot/" +
// name; a text without a slash completes in the root ("/" + name).
Completions GetCompletions(const std::string& basepath);

// The clock the listing cache expires by; an empty function restores the steady clock.
using CompletionClock = std::function<std::chrono::steady_clock::time_point()>;
void SetCompletionClock(CompletionClock clock);

}  // namespace gq::files
