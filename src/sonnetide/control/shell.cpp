/*
 * Runs text commands against the mixer's object tree. ShellProcess trims and splits a line, finds
 * the command in the table from CommandList, checks the number of arguments and calls the handler
 * while holding the engine lock. Handlers that take a path resolve it to a field with
 * ResolveField, after get, set and adjust have put the shared context in front; new values go from
 * text through Convert into the attribute's setter. A handler reports a bad path or value as
 * verbose text and still returns 0, so the result code tells only of unknown commands, wrong
 * argument counts and quit.
 */
#include "sonnetide/control/shell.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/settings/settings.h"
#include "log/log.h"
#include "sonnetide/instrument.h"
#include "sonnetide/mixer.h"
#include "sonnetide/rinfo.h"

namespace gq::sonnetide::control {

namespace {

// Guards g_context. Handlers take it while the engine lock is held, so code that holds it must not
// go on to ask for the engine lock.
std::mutex g_contextMu;
std::string g_context;

bool Verbose() { return settings::Verbose.load(); }

// One output line of a handler: the text and a carriage return and line feed, while verbose.
void Out(const std::string& text) {
  if (!Verbose()) return;
  // The text is passed as an argument and not as the format, so a percent sign typed by the user
  // is printed as it is.
  log::Verbosef("%s\r\n", text.c_str());
}

void Err(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A context that is set goes in front of every path, full ones included: with mixer.voices.tone,
// "volume" becomes mixer.voices.tone.volume.
std::string Qualified(const std::string& path) {
  const std::string ctx = GetContext();
  return ctx.empty() ? path : ctx + "." + path;
}

// Reads an optional sign, then a base prefix, then digits that must fill the rest of the text; out
// is written only on success. "0x10" gives 16, "010" gives 8, and "08" fails because 8 is no octal
// digit.
bool ParseInt(const std::string& text, int64_t& out) {
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    // The length test lets a lone "0" stay decimal. A bare "0x" falls to the octal branch, where
    // the x makes it fail.
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // Fails on a value beyond 64 bits and on leftover characters. A second sign fails too, as an
  // unsigned from_chars takes none.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  if (neg) {
    if (v > uint64_t{1} << 63) return false;
    // The magnitude 2^63 fits only as a negative number and has no positive int64_t to negate, so
    // INT64_MIN is given directly.
    out = v == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(v);
  } else {
    if (v > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(v);
  }
  return true;
}

bool ParseBool(const std::string& s, bool& out) {
  static const char* const yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* w : yes) {
    if (s == w) {
      out = true;
      return true;
    }
  }
  for (const char* w : no) {
    if (s == w) {
      out = false;
      return true;
    }
  }
  return false;
}

// Invalid means that the text does not suit a known kind; Unknown means that the kind itself has
// no conversion.
enum class Conv { Ok, Invalid, Unknown };

// Stores the alternative of RValue that belongs to kind, which adjust relies on when it reads the
// amount back with std::get. out is left alone unless the result is Ok.
Conv Convert(const std::string& kind, const std::string& text, RValue& out) {
  if (kind == "int") {
    int64_t v;
    if (!ParseInt(text, v)) return Conv::Invalid;
    out = v;
  } else if (kind == "bool") {
    bool b;
    if (!ParseBool(text, b)) return Conv::Invalid;
    out = b;
  } else if (kind == "string") {
    out = text;
  } else if (kind == "float32" || kind == "float64") {
    double d;
    if (!ReadDouble(text, d)) return Conv::Invalid;
    if (kind == "float32") {
      out = static_cast<float>(d);
    } else {
      out = d;
    }
  } else if (kind == "WAVEFORM") {
    // There is no Invalid result for waveforms; whatever StringToWAVEFORM returns is stored.
    out = StringToWAVEFORM(text);
  } else {
    return Conv::Unknown;
  }
  return Conv::Ok;
}

// Only returns the code for quitting; ending the session is up to the caller of ShellProcess.
int shellQuit(Mixer&, const std::vector<std::string>&) { return 999; }

int shellShow(Mixer& m, const std::vector<std::string>&) {
  for (const auto& [key, obj] : QueryObjectTree("mixer", &m.Info())) Out(key);
  return 0;
}

int shellGet(Mixer& m, const std::vector<std::string>& args) {
  const std::string path = Qualified(args[0]);
  ResolvedField r = ResolveField(path, &m.Info());
  // A failed lookup is reported but does not stop the handler, so a line with type and content
  // follows it.
  if (!r.ok) Out(fmt::format("Object {} not found", path));
  const std::string content = r.object ? r.object->GetLabel() : ValueText(r.value);
  Out(fmt::format("Type: {}, Content: {}", r.kind, content));
  return 0;
}

int shellContext(Mixer& m, const std::vector<std::string>& args) {
  if (args.empty()) {
    SetContext("");
    return 0;
  }
  ResolvedField r = ResolveField(args[0], &m.Info());
  if (!r.ok || r.attribute) Out(fmt::format("Object {} not found", args[0]));
  // The path is stored even when it did not resolve or names an attribute; later commands then
  // build on it.
  SetContext(args[0]);
  return 0;
}

// Steps shared by set and adjust; the attribute, or null when the path names none.
const RAttribute* Prepare(Mixer& m, const std::string& path, ResolvedField& r) {
  r = ResolveField(path, &m.Info());
  if (!r.ok || !r.attribute) Out(fmt::format("Attribute {} not found", path));
  const std::string content = r.object ? r.object->GetLabel() : ValueText(r.value);
  Out(fmt::format("Type: {}, Content: {}", r.kind, content));
  return r.ok ? r.attribute : nullptr;
}

int shellSet(Mixer& m, const std::vector<std::string>& args) {
  ResolvedField r;
  const RAttribute* a = Prepare(m, Qualified(args[0]), r);
  RValue v;
  // A null attribute is sent to the Unknown case, so a is used only where it is set. For a path
  // that did not resolve the kind is empty and the message ends after the colon.
  switch (a ? Convert(r.kind, args[1], v) : Conv::Unknown) {
    case Conv::Ok:
      a->Set(0, v);
      break;
    case Conv::Invalid:
      Out(fmt::format("\"{}\" not a valid {}", args[1], r.kind));
      break;
    case Conv::Unknown:
      Out(fmt::format("unrecognised type: {}", r.kind));
      break;
  }
  return 0;
}

int shellAdjust(Mixer& m, const std::vector<std::string>& args) {
  ResolvedField r;
  const RAttribute* a = Prepare(m, Qualified(args[0]), r);
  // The kind is tested before the amount is converted, so a bool or string attribute is refused
  // even if the text would suit it.
  if (!a || (r.kind != "int" && r.kind != "float32" && r.kind != "float64")) {
    Out(fmt::format("unrecognised type: {}", r.kind));
    return 0;
  }
  RValue amount;
  if (Convert(r.kind, args[1], amount) != Conv::Ok) {
    Out(fmt::format("\"{}\" not a valid {}", args[1], r.kind));
    return 0;
  }
  if (r.kind == "int") {
    // Wraps like the attribute's own 64-bit type rather than overflowing.
    a->Set(0, RValue{static_cast<int64_t>(static_cast<uint64_t>(AsInt(r.value)) +
                                          static_cast<uint64_t>(AsInt(amount)))});
  } else if (r.kind == "float32") {
    // std::get throws if the alternative differs, so the value an attribute returns has to match
    // its declared kind. Adding 0.25 to a float64 of 0.5 stores 0.75.
    a->Set(0, RValue{std::get<float>(r.value) + std::get<float>(amount)});
  } else {
    a->Set(0, RValue{std::get<double>(r.value) + std::get<double>(amount)});
  }
  return 0;
}

int shellHelp(Mixer&, const std::vector<std::string>& args) {
  const auto& list = CommandList();
  if (!args.empty()) {
    const std::string name = Lower(args[0]);
    auto it = list.find(name);
    if (it == list.end() || it->second.Text.empty()) {
      Err("No help available for " + name);
      return 0;
    }
    if (Verbose()) {
      for (const std::string& line : it->second.Text) log::Verbosef("%s\n", line.c_str());
    }
    return 0;
  }
  if (Verbose()) {
    // The map is ordered by name, so the list comes out alphabetically; names are padded to ten
    // columns.
    for (const auto& [name, c] : list) {
      log::Verbosef("%-10s %s\n", name.c_str(), c.Description.c_str());
    }
  }
  return 0;
}

}  // namespace

const std::map<std::string, shellCommand>& CommandList() {
  // Built once, on the first call, and only read afterwards; the language makes that first
  // initialisation safe between threads.
  static const std::map<std::string, shellCommand> list = [] {
    std::map<std::string, shellCommand> m;
    auto add = [&m](std::string name, int minA, int maxA, std::string desc, std::string line1,
                    std::string line3, auto code) {
      shellCommand c;
      // Copied and not moved, as name is needed again as the map key. Keys must be lower case
      // because lookups fold what the user typed.
      c.Name = name;
      c.Description = std::move(desc);
      c.MinArgs = minA;
      c.MaxArgs = maxA;
      c.Code = code;
      c.Text = {std::move(line1), "", std::move(line3)};
      m[name] = std::move(c);
    };
    add("quit", 0, 1, "Exit the shell", "quit", "Exit this shell", shellQuit);
    add("show", 0, 0, "List current structure", "show", "show current param structure", shellShow);
    add("get", 1, 1, "Get field value", "get", "Get a field value", shellGet);
    add("use", 0, 1, "Set get/set target", "use", "Set get/set target", shellContext);
    add("set", 2, 2, "Set field value", "set", "Set a field value", shellSet);
    add("adjust", 2, 2, "Adjust field value", "adjust", "Adjust a field value", shellAdjust);
    add("help", 0, 1, "Shows this help", "help <command>",
        "Display specific help for command or list of commands", shellHelp);
    return m;
  }();
  return list;
}

std::string GetContext() {
  std::lock_guard lock(g_contextMu);
  return g_context;
}

void SetContext(const std::string& context) {
  std::lock_guard lock(g_contextMu);
  g_context = context;
}

// Double quotes and unescaped spaces end a word, and empty words are dropped. For example, a"b c"d
// gives a, then "b c" and d, while a pair of quotes with nothing inside gives no argument. Only
// the space character separates, so a tab stays within its word.
std::pair<std::string, std::vector<std::string>> smartSplit(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  bool inQuotes = false, escape = false;
  for (char c : line) {
    if (c == '"') {
      if (!cur.empty()) words.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      cur.clear();
      inQuotes = !inQuotes;
    } else if (c == ' ') {
      if (inQuotes || escape) {
        cur.push_back(c);
      } else if (!cur.empty()) {
        words.push_back(std::move(cur));
        cur.clear();
      }
      escape = false;
    } else if (c == '\\' && !inQuotes) {
      // The backslash itself is dropped, and the flag holds until the next space, not just for the
      // next character: a\bc d becomes the single word "abc d". Inside quotes a backslash is an
      // ordinary character.
      escape = true;
    } else {
      cur.push_back(c);
    }
  }
  // Takes the last word, including one whose closing quote never came.
  if (!cur.empty()) words.push_back(std::move(cur));
  if (words.empty()) return {};
  std::string first = std::move(words.front());
  words.erase(words.begin());
  return {std::move(first), std::move(words)};
}

int ShellProcess(Mixer& mixer, const std::string& line) {
  size_t b = 0, e = line.size();
  while (b < e && std::isspace(static_cast<unsigned char>(line[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(line[e - 1]))) --e;
  auto [cmd, args] = smartSplit(line.substr(b, e - b));
  if (cmd.empty()) return 0;
  cmd = Lower(cmd);
  const auto& list = CommandList();
  auto it = list.find(cmd);
  if (it == list.end()) {
    Err(fmt::format("Unrecognized command: {}\n", cmd));
    return -1;
  }
  if (Verbose()) log::Verbosef("\n");
  const shellCommand& c = it->second;
  bool bad = false;
  const int n = static_cast<int>(args.size());
  // -1 stands for no limit. Handlers index args without looking at its size, so the minimum in the
  // table must cover each argument they read unconditionally.
  if (c.MinArgs != -1 && n < c.MinArgs) {
    Err(fmt::format("{} expects at least {} arguments\n", cmd, c.MinArgs));
    bad = true;
  }
  if (c.MaxArgs != -1 && n > c.MaxArgs) {
    Err(fmt::format("{} expects at most {} arguments\n", cmd, c.MaxArgs));
    bad = true;
  }
  if (bad) return -1;
  int result;
  {
    // The tree is walked and changed under the engine lock, so no voice goes away meanwhile.
    auto lock = mixer.Lock();
    result = c.Code(mixer, args);
  }
  if (Verbose()) log::Verbosef("\n");
  return result;
}

}  // namespace gq::sonnetide::control
