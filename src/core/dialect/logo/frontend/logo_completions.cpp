// Completions for the console: file names after a file command and a quote, variables after a
// colon, otherwise primitives, library procedures, turtle names and the turtle's procedures.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <utility>

#include "core/dialect/logo/exec/name_index.h"
#include "core/dialect/logo/frontend/completion_context.h"
#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "files/completions.h"
#include "runestring/runestring.h"

namespace gq::logo {

namespace {

bool LogoOwnField(char c) { return c == ':' || c == '=' || c == '+' || c == '*'; }

// Appends the names of the turtle's procedures; the caller holds procMutex.
void AppendProcNames(const LogoDriver& d, const std::string& turtle,
                     std::vector<std::string>& names) {
  const auto it = d.Family->Procs->find(types::LowerCase(turtle));
  if (it == d.Family->Procs->end() || !it->second) return;
  for (const auto& [key, proc] : *it->second) names.push_back(proc ? proc->Name : key);
}

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

std::pair<int64_t, interfaces::TokenListPtr> LogoFileCompletions(interfaces::Interpretable& ent,
                                                                 const std::string& w) {
  auto out = types::NewTokenList();
  std::string b = w;
  std::erase(b, '"');
  const bool absolute = b.starts_with("/");
  const std::string work = ent.GetWorkDir();
  const std::string base = absolute ? b : work + "/" + b;
  if (settings::Verbose.load()) {
    std::printf("I will try autocomplete for files based on a path of [%s]\n", base.c_str());
  }
  const files::Completions found = files::GetCompletions(base);
  auto relative = [&](std::string p) {
    if (absolute) return p;
    const std::string front = work + "/";
    if (p.size() >= front.size() && p.compare(0, front.size(), front) == 0)
      p.erase(0, front.size());
    return p;
  };
  auto skip = [&](const std::string& p) {
    return p.empty() || p == "/" || p.ends_with("..") || p == b;
  };
  for (const auto& folder : found.Folders) {
    std::string p = relative(folder);
    if (skip(p)) continue;
    if (p.ends_with(".gqp")) {
      ReplaceAll(p, ".gqp", "");
    } else {
      p += "/";
    }
    if (settings::Verbose.load()) std::printf("dir: %s\n", p.c_str());
    out->Push(types::NewToken(types::TokenType::STRING, p));
  }
  for (const auto& file : found.Files) {
    const std::string p = relative(file);
    if (skip(p)) continue;
    if (settings::Verbose.load()) std::printf("file: %s\n", p.c_str());
    out->Push(types::NewToken(types::TokenType::STRING, p));
  }
  return {static_cast<int64_t>(b.size()), out};
}

}  // namespace

std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> fields;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) fields.push_back(std::move(current));
    current.clear();
  };
  for (const char c : text) {
    if (c == ' ') {
      flush();
    } else if (LogoOwnField(c)) {
      flush();
      current = std::string(1, c);
    } else {
      if (current.size() == 1 && LogoOwnField(current[0])) flush();
      current += c;
    }
  }
  flush();
  return fields;
}

bool In(std::string_view text, const std::vector<std::string>& list) {
  const std::string lower = types::LowerCase(text);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return types::LowerCase(s) == lower; });
}

uint64_t DialectLogo::CompletionParses() {
  std::lock_guard lock(completion_mu_);
  return completion_.Context.FullParses();
}

uint64_t DialectLogo::CompletionRunesLexed() {
  std::lock_guard lock(completion_mu_);
  return completion_.Context.RunesLexed();
}

std::pair<int64_t, interfaces::TokenListPtr> DialectLogo::GetCompletions(
    interfaces::Interpretable& ent, const runestring::RuneString& line, int64_t index) {
  return CompletionsKept(ent, line, index, -1);
}

std::optional<std::pair<int64_t, interfaces::TokenListPtr>> DialectLogo::CompletionsAfterEdit(
    interfaces::Interpretable& ent, const runestring::RuneString& line, int64_t index,
    int64_t kept) {
  return CompletionsKept(ent, line, index, kept);
}

std::pair<int64_t, interfaces::TokenListPtr> DialectLogo::CompletionsKept(
    interfaces::Interpretable& ent, const runestring::RuneString& line, int64_t index,
    int64_t kept) {
  auto none = types::NewTokenList();
  if (index < 0 || index > static_cast<int64_t>(line.Runes.size())) return {0, none};
  const auto at = [&](int64_t i) { return line.Runes[static_cast<size_t>(i)]; };
  if (index == 0 || at(index - 1) == ' ') return {0, none};
  // The last field of the text before the cursor, found from its end (see Fields): a field
  // character alone, or the run back to a blank or a field character.
  const auto own = [](int32_t r) { return r < 128 && LogoOwnField(static_cast<char>(r)); };
  // No name is longer than this: a longer word has nothing to complete, and looking at it whole
  // at every key would make typing a long word cost its length squared.
  constexpr int64_t kLongestCompleted = 256;
  int64_t from = index - 1;
  if (!own(at(from))) {
    while (from > 0 && at(from - 1) != ' ' && !own(at(from - 1))) {
      if (index - from > kLongestCompleted) return {0, none};
      --from;
    }
  }
  const std::string w =
      types::LowerCase(line.SubString(static_cast<int>(from), static_cast<int>(index)).String());
  const auto n = static_cast<int64_t>(w.size());

  LogoDriver& d = *Driver;
  std::unique_lock cacheLock(completion_mu_);
  CompletionCache& cache = completion_;
  if (cache.Driver != &d) {
    cache = CompletionCache{};
    cache.Driver = &d;
  }

  // The text before the word is read only when the answer depends on it, and then from the
  // context kept since the last keystroke: typing at the end lexes only what changed.
  d.HaltImmediate = false;  // as a parse does
  bool haveBefore = false;
  BeforeWord before;
  auto parsed = [&]() -> const BeforeWord& {
    if (!haveBefore) {
      before = cache.Context.Read(d, line, from, kept);
      haveBefore = true;
    }
    return before;
  };
  auto out = types::NewTokenList();
  if (w.starts_with('"') || w.starts_with(':')) {
    if (!parsed().Ok) return {0, none};
    const bool words = before.Words;
    if (words && before.FileCommand && w.starts_with('"')) {
      cacheLock.unlock();
      return LogoFileCompletions(ent, w);
    }
    if (words && w.starts_with('"')) return {n, out};
    if (words && w.starts_with(':')) {
      cacheLock.unlock();
      const std::string turtle = d.S ? d.S->Turtle.Text() : d.turtleId;
      (void)d.WithGlobals(turtle, [&](const types::LogoVarTablePtr& table) -> Status {
        if (table) {
          for (const auto& name : table->GetNames()) {
            out->Push(types::NewToken(types::TokenType::VARIABLE, ":" + name));
          }
        }
        return {};
      });
      return {n, out};
    }
  }

  std::string headText;
  if (n > 1 && (w[0] == '[' || w[0] == '(' || w[0] == '{')) {
    headText = w.substr(0, 1);
  } else if (const size_t dot = w.rfind('.'); dot != std::string::npos) {
    headText = w.substr(0, dot + 1);
  }
  const std::string prefix = w.substr(headText.size());
  // The names with the prefix are one run of each sorted index; two runs are merged.
  auto offer = [&](std::span<const std::string> first, std::span<const std::string> second,
                   types::TokenType kind) {
    auto a = first.begin(), b = second.begin();
    while (a != first.end() || b != second.end()) {
      const bool fromA = b == second.end() || (a != first.end() && !(*b < *a));
      const std::string& name = *(fromA ? a++ : b++);
      out->Push(headText.empty() ? types::NewToken(kind, name)
                                 : types::NewToken(kind, headText + name));
    }
  };

  // Every write to the command table takes a fresh stamp, so an unchanged stamp means the
  // shown names are still those of the table.
  const uint64_t tableStamp = d.CommandTable.Stamp();
  const std::string turtle = d.GetTurtle();
  if (cache.TableStamp != tableStamp || !cache.TableValid) {
    std::vector<std::string> names;
    names.reserve(d.CommandTable.size());
    for (const auto& [name, spec] : d.CommandTable) {
      if (!spec || !spec->Hidden) names.push_back(name);
    }
    cache.Commands.Assign(std::move(names));
    cache.TableStamp = tableStamp;
    cache.TableValid = true;
  }
  {
    std::shared_lock lock(*d.Family->procMutex);
    const uint64_t writes = d.Family->procMutex->Writes();
    if (cache.Procs != d.Family->Procs.get() || cache.ProcMutex != d.Family->procMutex.get() ||
        cache.ProcWrites != writes) {
      cache.LibraryValid = false;
      cache.TurtleValid = false;
      cache.Procs = d.Family->Procs.get();
      cache.ProcMutex = d.Family->procMutex.get();
      cache.ProcWrites = writes;
    }
    if (!cache.LibraryValid) {
      std::vector<std::string> names;
      for (const char* library : {"libby", "systemlib"}) AppendProcNames(d, library, names);
      cache.Library.Assign(std::move(names));
      cache.LibraryValid = true;
    }
    if (!cache.TurtleValid || cache.Turtle != turtle) {
      std::vector<std::string> names;
      AppendProcNames(d, turtle, names);
      cache.TurtleProcs.Assign(std::move(names));
      cache.Turtle = turtle;
      cache.TurtleValid = true;
    }
  }
  // Commands and library procedures are offered as one sorted list.
  offer(cache.Commands.WithPrefix(prefix), cache.Library.WithPrefix(prefix),
        types::TokenType::KEYWORD);

  std::vector<std::string> turtleNames;
  {
    std::shared_lock lock(*d.Family->vf);
    for (const auto& [name, token] : d.VirtualFunc) turtleNames.push_back(name);
  }
  std::sort(turtleNames.begin(), turtleNames.end());
  offer(PrefixRun(turtleNames, prefix), {}, types::TokenType::VIRTUALFUNC);
  offer(cache.TurtleProcs.WithPrefix(prefix), {}, types::TokenType::DYNAMICKEYWORD);
  // No name to offer whatever the text before says; a text that does not parse offers none.
  if (out->Size() > 0 && !parsed().Ok) return {0, none};
  return {n, out};
}

}  // namespace gq::logo
