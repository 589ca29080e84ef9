#pragma once
// The workspace loaders: the structural loader (a text read whole by the reader, nothing of it
// run, then installed), the line-running loader (each line typed into the console's line entry)
// and the import (only the differences to the live workspace applied); and execute, indentLogo
// and DumpContext beside them.
//
// All three hold the code-update lock for their run, and every flag they raise is lowered again
// on every way out. A text is taken only up to the file layer's read cap, and a read accepts at
// most MaxLoadLines lines and MaxLoadOwners owners.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::types {
class Turtle;
class LogoProc;
}  // namespace gq::types

namespace gq::logo {

class LogoDriver;

enum LoadCleanMode : int64_t {
  LCMEraseAll = 0,
  LCMEraseProcsOnly = 1,
  LCMEraseProcsAndMissing = 2,
  LCMEraseProcsAndMissingIgnoreHidden = 3,
  LCMEraseNone = 4,
  LCMEraseProcsAndMissingIgnoreSystem = 5,
};

struct LoadResult {
  std::optional<Error> Err;
  std::optional<servicebus::LogoErrorDetails> Details;
};

// Limits of one load; settings of the process.
inline std::atomic<int64_t> MaxLoadLines{1'000'000};
inline std::atomic<int64_t> MaxLoadOwners{10'000};

LoadResult LoadWorkspaceNew(LogoDriver& d, std::string_view data, bool performAutoStart,
                            bool noEcho, LoadCleanMode cleanMode);
// Each line through the console's line entry. ignoreMeta skips the ABOUT, SETABOUT and CREATORS
// lines. A failing line gives "line %d: %s\r\n%v"; the lines before it have run.
Status LoadWorkspace(LogoDriver& d, std::string_view data, bool ignoreMeta);
LoadResult ImportWorkspace(LogoDriver& d, std::string_view data);

// The primitive of that exact name (letter case unchanged) called with the arguments.
Result<types::TokenPtr> execute(LogoDriver& d, const std::string& command, types::Turtle* turtle,
                                const types::TokenList* args);
// The lines re-indented by two spaces per open bracket and inside definitions.
std::vector<std::string> indentLogo(LogoDriver& d, const std::vector<std::string>& lines);
inline void DumpContext() {}

// The text split at every LF, as the loaders see it.
std::vector<std::string> SplitLoadLines(std::string_view data);
// Files a record read for a bale under its bare name.
void StoreProcForBalePB(LogoDriver& d, const std::string& bale, const std::string& name,
                        const std::shared_ptr<types::LogoProc>& proc);

}  // namespace gq::logo
