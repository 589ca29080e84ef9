#pragma once
// The JSON forms of turtle commands, saved states, models and token lists. The turtle's own form
// is Turtle::ToJSON / FromJSON. Reading matches keys ignoring letter case (an exact match wins),
// skips unknown keys, and lets a wrong-typed value stop no other key: its error is reported after
// the rest was read. What comes from a file is checked: command kinds, point counts, list lengths
// and nesting depth.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/error.h"
#include "core/types/turtle/turtle_command.h"

namespace gq::types {

struct TurtleModel;

// Most commands one stored track may bring.
inline std::atomic<int64_t> MaxStoredTrack{2'000'000};
// Deepest nesting of lists a stored context may hold.
inline constexpr int kMaxStoredNesting = 64;

Result<std::string> CommandToJSON(const TurtleCommand& c);
Result<TurtleCommandPtr> CommandFromJSON(const std::string& text);

Result<std::string> TrackToJSON(const TurtleTrack& track);
Result<TurtleTrack> TrackFromJSON(const std::string& text);

Result<std::string> BackupStateToJSON(const TurtleBackupState& s);
Status BackupStateFromJSON(TurtleBackupState& s, const std::string& text);

Result<std::string> ModelToJSON(const TurtleModel& m);
// Fills the model from its form; keys absent keep their values.
Status ModelFromJSON(TurtleModel& m, const std::string& text);
// The commands of a form that is only {"commands":[...]} of commands holding no more than
// "commandType", "floatVal", "intVal" and "vecVal", as the full reader would read them, read
// without a JSON tree; none for any other form, which only the full reader reads and reports on.
std::optional<TurtleTrack> PlainModelCommands(std::string_view text);

Result<std::string> TokenListToJSON(const TokenList& l);
Result<std::shared_ptr<TokenList>> TokenListFromJSON(const std::string& text);

}  // namespace gq::types
