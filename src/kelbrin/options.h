#pragma once
// The program's command-line options: the option table, the parser, the start-up command line
// they build and the processing that turns them into process-wide settings, with its early exits.
//
// Options take one dash (two are accepted too); a value follows as the next argument or after
// "="; a boolean option given alone is on and "=false" turns it off. Parsing stops at the first
// argument that is not an option.

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors/error.h"

namespace gq::kelbrin {

enum class OptionKind { Text, Bool, Int, Float };

struct OptionSpec {
  std::string_view Name;  // without the dash
  OptionKind Kind;
  std::string_view Default;  // as text
  std::string_view Help;
};

// Every option: the shell's own, the slot's memory-share pair and the web editor bridge's three,
// in name order.
const std::vector<OptionSpec>& OptionTable();

// The usage listing: every option with its kind, help text and default, in name order.
std::string UsageText();

// Parsed values, every option present (its default when not given).
class Options {
 public:
  using Value = std::variant<std::string, bool, int64_t, double>;

  const std::string& Text(std::string_view name) const;
  bool Bool(std::string_view name) const;
  int64_t Int(std::string_view name) const;
  double Float(std::string_view name) const;

  void Set(std::string_view name, Value value);

 private:
  const Value& Get(std::string_view name) const;
  std::map<std::string, Value, std::less<>> values_;
};

// Why parsing stopped; an empty message asks for the usage alone (-h, -help).
struct ParseError {
  std::string Message;
};

// Parses the arguments after the program name.
std::expected<Options, ParseError> ParseOptions(const std::vector<std::string>& args);

// -load's host path as a path of the virtual file system: backslashes become slashes; a path
// starting with "C:" has every "C:" replaced by "/fs"; any other path is made absolute against
// the working folder and gets "/fs" in front.
std::string LoadPathToVFS(std::string_view path);

// The start-up command line from -enable-api, -login, -open and (without -open) -load. Every
// value goes in as one Logo word literal; a value no literal can hold ("|" or a control
// character) is refused, so no value can run as commands of its own.
Result<std::string> BuildStartupCommand(const Options& options);

// The network client record that -server makes at start-up.
struct ClientRecord {
  std::string Hostname;
  std::string Port;
  std::string Username;
  std::string Session;
  std::size_t MessageCapacity = 0;
};

// What option processing calls outside the settings store.
struct OptionServices {
  // The machine profiles: file name without ".yaml" and display name, in listing order.
  std::function<std::vector<std::pair<std::string, std::string>>()> Profiles;
  // Extracts a network file cache object into the working folder.
  std::function<Status(const std::string& path)> ExtractFromCache;
  // Receives the client record of -server.
  std::function<void(const ClientRecord&)> SetClientRecord;
};

// The client's session token at start-up; empty by default, so no secret lives in the program.
std::string SessionToken();
void SetSessionToken(std::string token);

// Processes parsed options in the fixed order: start-up command line, settings, early exits.
// Returns the exit status when the process must end now (an early exit, or a start-up value
// that cannot be used, reported on err). Early-exit output goes to out.
std::optional<int> ProcessOptions(const Options& options, const OptionServices& services,
                                  std::ostream& out, std::ostream& err);

}  // namespace gq::kelbrin
