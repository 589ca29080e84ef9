/*
 * Turns workspace text into procedure and trigger records grouped by owner. WorkspaceToProcs takes
 * the code lock, fills the pre-scan table and feeds the lines one by one to a Reader, stopping at
 * the first failure or halt. The Reader gathers the lines of an open definition, and its end line
 * either brings back the stored record with the same checksum or builds a new one through
 * CreateProc or CreateTrigger. Section headers change the owner that later definitions are filed
 * under. Records and error share one result, and records read before a failure stay in it, so Err
 * has to be checked first.
 */
#include "core/dialect/logo/workspace/workspace_reader.h"

#include <shared_mutex>
#include <utility>

#include <fmt/format.h>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/proc_builder.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/settings/workspace.h"
#include "core/types/lower_case.h"
#include "core/types/token_list.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

using types::LogoProcPtr;

// A fixed set, so the answer does not depend on the locale and bytes of multi-byte characters
// never count as blanks.
bool WrBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits at runs of blanks, so the result holds no empty words; a text of blanks alone gives an
// empty list.
std::vector<std::string> WrWords(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && WrBlank(s[i])) ++i;
    const size_t b = i;
    while (i < s.size() && !WrBlank(s[i])) ++i;
    if (i > b) out.emplace_back(s.substr(b, i - b));
  }
  return out;
}

// The second argument is a set of characters to drop, not a suffix.
std::string WrRightTrim(std::string_view s, std::string_view chars) {
  const size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string WrLeftTrim(std::string_view s, std::string_view chars) {
  const size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string WrStripAll(std::string s, char c) {
  std::erase(s, c);
  return s;
}

// Takes at most one character from each end, unlike WrStripAll: ""a" becomes "a, and a lone quote
// becomes empty.
std::string WrStripEnds(std::string s, char c) {
  if (!s.empty() && s.front() == c) s.erase(0, 1);
  if (!s.empty() && s.back() == c) s.pop_back();
  return s;
}

// Whether the line holds anything but spaces, CR, tab and LF.
bool WrHasCode(std::string_view s) {
  // Narrower than WrBlank: a vertical tab or form feed counts as code here.
  return s.find_first_not_of(" \r\t\n") != std::string_view::npos;
}

// Whether the text, blanks around it aside, is "end" in any letter case.
bool WrIsEnd(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string_view::npos) return false;
  const size_t e = s.find_last_not_of(" \t\r\n\v\f");
  // Both positions are inclusive, so a distance of 2 means exactly three characters; "end x" and
  // "ending" fail here.
  if (e - b != 2) return false;
  return (s[b] | 0x20) == 'e' && (s[b + 1] | 0x20) == 'n' && (s[b + 2] | 0x20) == 'd';
}

// The first word of the text and how many words it holds, without building them.
std::string_view WrFirstWord(std::string_view s, size_t& count, std::string_view* second) {
  // The count is reset here, but the second word is written only if there is one, so the caller
  // must initialise it.
  count = 0;
  std::string_view first;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && WrBlank(s[i])) ++i;
    const size_t b = i;
    while (i < s.size() && !WrBlank(s[i])) ++i;
    if (i == b) break;
    if (count == 0) first = s.substr(b, i - b);
    if (count == 1 && second) *second = s.substr(b, i - b);
    ++count;
  }
  return first;
}

bool WrIsBaleKey(const std::string& key) { return key.starts_with("bale:"); }

// The bale's name of a bale key: without "bale:" and the concurrent mark.
std::string WrBaleName(const std::string& key) {
  // Call only for keys that pass WrIsBaleKey, since 5 is the length of "bale:". For example
  // "bale:*shop" gives "shop".
  std::string name = key.substr(5);
  if (name.starts_with('*')) name.erase(0, 1);
  return name;
}

// The key a bracketed or plain bale header gives.
std::string WrBaleKey(const std::vector<std::string>& words) {
  // Without a name the bare prefix comes back, which Reader::Line recognises and refuses.
  if (words.size() < 2) return "bale:";
  if (words[1].starts_with('[')) {
    std::string joined;
    // The header was split at blanks, so the bracketed part is joined again first: newbale [shop
    // concurrent] gives "bale:*shop", while newbale "shop gives "bale:shop".
    for (size_t i = 1; i < words.size(); ++i) joined += (i > 1 ? " " : "") + words[i];
    const std::string inner = joined.size() >= 2 ? joined.substr(1, joined.size() - 2) : "";
    const auto parts = WrWords(inner);
    const std::string name = parts.empty() ? "" : parts[0];
    return (parts.size() > 1 && parts[1] == "concurrent" ? "bale:*" : "bale:") + name;
  }
  return "bale:" + WrStripAll(words[1], '"');
}

// The line cut at single spaces into at most n pieces (the last holds the rest).
std::vector<std::string> WrCut(const std::string& line, size_t n) {
  // Unlike WrWords this does not merge blanks: two spaces in a row produce an empty piece. With n
  // = 5, a line such as on "a "b "c [1 2 3] keeps "[1 2 3]" whole as its last piece.
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() + 1 < n) {
    const size_t sp = line.find(' ', start);
    if (sp == std::string::npos) break;
    out.push_back(line.substr(start, sp - start));
    start = sp + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

struct DefBuffer {
  std::vector<std::string> Args;
  std::vector<std::string> Lines;  // header, body lines, end line
  int64_t StartLine = 0;
  std::vector<std::string> Body() const {
    // With fewer than two lines the range below would run backwards. A header and an end line
    // alone give an empty body.
    if (Lines.size() < 2) return {};
    return std::vector<std::string>(Lines.begin() + 1, Lines.end() - 1);
  }
};

// Records the argument count of each procedure by owner and lower-cased name: "to box :w :h" holds
// four words, less the keyword and the name, so 2. A later header with the same name and owner
// overwrites the count.
settings::PreScanTable WrPreScan(const std::vector<std::string>& lines,
                                 const std::string& current) {
  settings::PreScanTable table;
  std::string owner = current;
  for (const auto& raw : lines) {
    size_t count = 0;
    std::string_view second;
    const std::string_view first = WrFirstWord(raw, count, &second);
    // The longest keyword, newturtle, has nine letters, so longer first words are passed over
    // without being lower-cased.
    if (count < 2 || first.size() > 9) continue;
    const std::string word = types::LowerCase(first);
    if (word == "newturtle") {
      owner = std::string(second.starts_with('"') ? second.substr(1) : second);
      // Merely naming the key creates an empty entry, so an owner without procedures is in the
      // table too.
      table[owner];
    } else if (word == "newbale") {
      owner = "bale:" + WrStripAll(std::string(second), '"');
      table[owner];
    } else if (word == "to") {
      table[owner][types::LowerCase(second)] = static_cast<int64_t>(count - 2);
    }
  }
  return table;
}

class Reader {
 public:
  // Definitions ahead of the first section header go to the turtle that is current when the
  // reading starts.
  Reader(LogoDriver& d, WorkspaceRead& out) : d_(d), out_(out), owner_(GetTurtle(d)) {}

  // False once the read failed (out_ then holds the error).
  bool Line(int64_t index, const std::string& raw);
  void Finish(int64_t lastIndex);

 private:
  // Returns false so that callers can return the call itself and end the read. The description is
  // cleared, but the records gathered so far remain.
  bool Fail(std::string error, int64_t line, std::string message) {
    out_.Err = gq::Error{std::move(error)};
    out_.Details = servicebus::LogoErrorDetails{line, 0, std::move(message)};
    out_.Description.clear();
    return false;
  }
  // A halt while a definition was built ends the read as the halt, not as a bad line.
  bool Halted(const gq::Error& e) {
    if (!IsHalt(e)) return false;
    out_.Err = e;
    out_.Details.reset();
    out_.Description.clear();
    return true;
  }
  bool Open() const { return procOpen_ || trigOpen_; }
  bool FinishProc();
  bool FinishTrigger();

  LogoDriver& d_;
  WorkspaceRead& out_;
  std::string owner_;
  bool procOpen_ = false, trigOpen_ = false;
  std::string procName_, trigName_;
  DefBuffer proc_, trig_;
  // headers_ and ends_ count the two halves of definitions and must match at the end. rank_
  // becomes a definition's SortOrder; it rises at the end line before the record is made, so the
  // first definition of a section gets 2.
  int64_t headers_ = 0, ends_ = 0, rank_ = 1;
  // Positions for error details: lastAccepted_ for a header that arrives too early, lastHeader_
  // for a text that ends too early.
  int64_t lastAccepted_ = 0, lastHeader_ = 0;
};

bool Reader::Line(int64_t index, const std::string& raw) {
  // Only trailing spaces go; indentation stays in the body. As the trimmed line is what gets
  // summed, spaces added at a line's end do not make a definition look changed.
  std::string stored = WrRightTrim(raw, " ");
  // Inside a definition every line is body but the one that ends it.
  if (Open() && !WrIsEnd(stored)) {
    (procOpen_ ? proc_ : trig_).Lines.push_back(std::move(stored));
    lastAccepted_ = index;
    return true;
  }
  const auto words = WrWords(WrLeftTrim(stored, " "));
  if (words.empty()) {
    // No words, yet code: this happens for a line holding only vertical tabs or form feeds, which
    // WrWords skips but WrHasCode does not.
    if (WrHasCode(stored)) {
      return Fail(fmt::format("unexpected code outside proc def, at line: [{}] {}", stored, index),
                  index, "unexpected code outside proc def");
    }
    return true;
  }
  const std::string first = types::LowerCase(words[0]);
  if (first == "to" || first == "on") {
    if (headers_ > ends_) {
      return Fail(fmt::format("unmatched end/{} at line {}", first, index), lastAccepted_,
                  "previous proc not ended");
    }
    // A bare "to" or "on" opens nothing but is still counted below. The read then fails at the
    // next header, at an "end" with nothing open, or in Finish.
    if (words.size() > 1) {
      DefBuffer b;
      b.Lines.push_back(stored);
      b.StartLine = index;
      if (first == "to") {
        procName_ = words[1];
        b.Args.assign(words.begin() + 2, words.end());
        proc_ = std::move(b);
        procOpen_ = true;
      } else {
        // Cut from the line rather than taken from words, so the spacing inside the argument text
        // survives. The pieces after the name are kind, mode and argument text.
        const auto pieces = WrCut(WrLeftTrim(stored, " "), 5);
        trigName_ = WrStripEnds(pieces.size() > 1 ? pieces[1] : "", '"');
        for (size_t i = 2; i < pieces.size(); ++i) b.Args.push_back(pieces[i]);
        trig_ = std::move(b);
        trigOpen_ = true;
      }
    }
    ++headers_;
    lastHeader_ = index;
    return true;
  }
  if (first == "end") {
    ++rank_;
    if (procOpen_) {
      // The end line is stored as well, because Body drops the last line along with the header.
      proc_.Lines.push_back(stored);
      if (!FinishProc()) return false;
    } else if (trigOpen_) {
      trig_.Lines.push_back(stored);
      if (!FinishTrigger()) return false;
    } else {
      return Fail(fmt::format("unmatched end/to at line {}", index), index,
                  "unmatched end/to pair");
    }
    // Counted only after the definition was finished without error.
    ++ends_;
    if (ends_ > headers_)
      return Fail(fmt::format("unmatched end/to at line {}", index), index,
                  "unmatched end/to pair");
    return true;
  }
  if (first == "setabout") {
    if (words.size() > 1) {
      const std::string line = WrLeftTrim(stored, " ");
      const size_t sp = line.find(' ');
      std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
      // Bars and spaces are dropped from both ends but kept inside: setabout |My world| gives "My
      // world". A later setabout replaces an earlier one, while one without text leaves it alone.
      const size_t b = rest.find_first_not_of("| ");
      rest = b == std::string::npos ? "" : rest.substr(b, rest.find_last_not_of("| ") - b + 1);
      out_.Description = rest;
    }
    lastAccepted_ = index;
    return true;
  }
  // Accepted so that it does not count as stray code; its content is not kept.
  if (first == "creators") {
    lastAccepted_ = index;
    return true;
  }
  if (first == "bury") {
    // An autosave marks each buried procedure after its block: BURY "name.
    const std::string name = words.size() == 2 ? WrStripEnds(words[1], '"') : std::string();
    // Only the exact form of two words with a quoted name passes; anything else starting with bury
    // is treated as stray code.
    if (name.empty() || !words[1].starts_with('"')) {
      return Fail(fmt::format("unexpected code outside proc def, at line: [{}] {}", stored, index),
                  index, "unexpected code outside proc def");
    }
    // Filed by name only, under the section's owner; whether such a procedure was read is not
    // checked here.
    out_.Buried[owner_].insert(types::LowerCase(name));
    lastAccepted_ = index;
    return true;
  }
  if (first == "newturtle" || first == "newbale") {
    // A section without a name would make a turtle or bale the world cannot hold.
    const std::string owner = words.size() < 2       ? std::string()
                              : first == "newturtle" ? WrStripAll(words[1], '"')
                                                     : WrBaleKey(words);
    if (owner.empty() || owner == "bale:" || owner == "bale:*") {
      return Fail(fmt::format("missing {} name, at line: [{}] {}",
                              first == "newturtle" ? "turtle" : "bale", stored, index),
                  index, first == "newturtle" ? "missing turtle name" : "missing bale name");
    }
    owner_ = owner;
    // Creates the owner's entries even if the section defines nothing. If the same owner appears
    // again, the definitions from its earlier section are discarded.
    out_.Procs[owner_].clear();
    out_.Triggers[owner_].clear();
    rank_ = 1;
    return true;
  }
  if (WrHasCode(stored)) {
    return Fail(fmt::format("unexpected code outside proc def, at line: [{}] {}", stored, index),
                index, "unexpected code outside proc def");
  }
  return true;
}

bool Reader::FinishProc() {
  procOpen_ = false;
  auto& table = out_.Procs[owner_];
  const std::vector<std::string> body = proc_.Body();
  // The sum covers the arguments and then the body, but not the name, since the stored record is
  // looked up by name anyway.
  std::vector<std::string> summed = proc_.Args;
  summed.insert(summed.end(), body.begin(), body.end());
  const auto sum = types::StringsChecksum(summed);
  const bool bale = WrIsBaleKey(owner_);
  LogoProcPtr stored;
  if (bale) {
    const std::string name = types::LowerCase(procName_);
    // The loop walks the family's tables directly, so it needs the shared lock until the block
    // ends; the other branch goes through GetProcTurtleOnly.
    std::shared_lock lock(*FamilyOf(d_)->procMutex);
    // The bale's own procedure comes first and libby's second, and the first hit wins. libby is
    // found among the ordinary tables, every other name among the bale tables, which may not
    // exist.
    for (const std::string& t : {WrBaleName(owner_), std::string("libby")}) {
      const auto* tables = t == "libby" ? FamilyOf(d_)->Procs.get() : FamilyOf(d_)->BaleProcs.get();
      if (!tables) continue;
      const auto it = tables->find(t);
      if (it == tables->end() || !it->second) continue;
      if (auto p = it->second->find(name); p != it->second->end()) {
        stored = p->second;
        break;
      }
    }
  } else {
    stored = GetProcTurtleOnly(d_, owner_, procName_);
  }
  // The stored record itself goes into the result, not a copy, so the flags and order set here
  // also show on the procedure in use.
  if (stored && stored->CheckSum() == sum) {
    stored->NewFlag = false;
    stored->PreExisting = true;
    stored->SortOrder = rank_;
    table[procName_] = stored;
    return true;
  }
  int64_t errorLine = 0;
  // A placeholder that lets the result outlive the block below; CreateProc's answer replaces it.
  Result<LogoProcPtr> built = gq::Fail("");
  {
    const std::string previous = GetTurtle(d_);
    // Set up before the owner becomes current, so the previous turtle returns when the block ends,
    // also if the build throws.
    utils::ScopeExit back([&] { SetTurtle(d_, previous); });
    SetTurtle(d_, owner_);
    // A long definition is built with an eye on the halt.
    built = CreateProc(d_, procName_, proc_.Args, body, &errorLine, nullptr, &HaltImmediateOf(d_));
  }
  // Has to come before the general failure test, or a halt would be reported as an error in the
  // definition.
  if (!built && Halted(built.error())) return false;
  if (!built)
    return Fail(built.error().Message, proc_.StartLine + errorLine - 1, built.error().Message);
  auto p = *built;
  p->Turtle = bale ? owner_.substr(5) : owner_;
  // Together the two flags tell three cases apart: new (false, true), changed (true, true) and,
  // from the early return above, unchanged (true, false).
  p->PreExisting = stored != nullptr;
  p->NewFlag = true;
  p->SortOrder = rank_;
  // A second definition with the same name in one section replaces the first.
  table[procName_] = p;
  return true;
}

bool Reader::FinishTrigger() {
  trigOpen_ = false;
  auto& table = out_.Triggers[owner_];
  const std::vector<std::string> body = trig_.Body();
  // Name and header pieces are summed with the body, so changing only a trigger's mode or
  // arguments also makes it count as changed.
  std::vector<std::string> summed{trigName_};
  summed.insert(summed.end(), trig_.Args.begin(), trig_.Args.end());
  summed.insert(summed.end(), body.begin(), body.end());
  const auto sum = types::StringsChecksum(summed);
  const bool bale = WrIsBaleKey(owner_);
  const std::string kind = trig_.Args.empty() ? "" : WrStripEnds(trig_.Args[0], '"');
  // Bale triggers are registered under the bare name, so the prefix and concurrent mark come off
  // before the lookup.
  TriggerPtr stored = bale ? BALETRIGGERS()->GetTrigger(WrBaleName(owner_), kind, trigName_)
                           : TRIGGERS()->GetTrigger(owner_, kind, trigName_);
  if (stored && stored->Action && stored->Action->CheckSum() == sum) {
    stored->Action->PreExisting = true;
    stored->Action->NewFlag = false;
    stored->Action->SortOrder = rank_;
    table[trigName_] = stored;
    return true;
  }
  // The writer puts the argument list in brackets; a header cut short lost them.
  if (trig_.Args.size() >= 3 && (trig_.Args[2].size() < 2 || !trig_.Args[2].starts_with('[') ||
                                 !trig_.Args[2].ends_with(']'))) {
    return Fail("invalid trigger params", trig_.StartLine, "invalid trigger params");
  }
  // A header with fewer than three pieces passes the bracket test above and is refused in here.
  auto made = CreateTrigger(d_, bale ? WrBaleName(owner_) : owner_, trigName_, trig_.Args, body,
                            &HaltImmediateOf(d_));
  if (made.Err && Halted(*made.Err)) return false;
  if (made.Err) return Fail(made.Err->Message, trig_.StartLine + made.Line - 1, made.Err->Message);
  auto& action = made.Trigger->Action;
  {
    // The trigger's own checksum (name and header pieces with the body) replaces the action's.
    auto holder = std::make_shared<types::LogoProc>();
    // The comparison above sums this same list. Were the sum from CreateProc left in place, the
    // next read would compare sums taken over different strings.
    holder->Arguments = summed;
    holder->CalcCheckSum();
    action->TakeCheckSum(*holder);
  }
  action->PreExisting = stored != nullptr;
  action->NewFlag = true;
  action->SortOrder = rank_;
  table[trigName_] = made.Trigger;
  return true;
}

// Reached only when every line was accepted. It catches a definition still open at the end of the
// text and a header that had no name.
void Reader::Finish(int64_t lastIndex) {
  if (headers_ != ends_) {
    (void)Fail(fmt::format("unmatched end/to at line {}", lastIndex), lastHeader_,
               "unmatched end/to");
  }
}

}  // namespace

// Built on first use, which the language makes thread-safe. It is recursive because a load that
// already holds it may call WorkspaceToProcs, which locks it again.
std::recursive_mutex& CodeUpdateMutex() {
  static std::recursive_mutex mu;
  return mu;
}

WorkspaceRead WorkspaceToProcs(LogoDriver& d, const std::vector<std::string>& rawLines) {
  std::lock_guard code(CodeUpdateMutex());
  WorkspaceRead out;
  // Texts split at LF keep the CR of each CR LF; one is removed before anything else.
  std::vector<std::string> lines;
  lines.reserve(rawLines.size());
  for (const auto& l : rawLines) lines.push_back(l.ends_with('\r') ? l.substr(0, l.size() - 1) : l);

  // Placed before the table is filled, so every return empties it. Being declared after the lock,
  // it also runs before the lock is released, and no other read can see leftover entries.
  utils::ScopeExit emptied([] { settings::PreScanProcs.Set({}); });
  // The whole text is scanned before the first definition is built, so the argument counts of
  // procedures further down are already known.
  settings::PreScanProcs.Set(WrPreScan(lines, GetTurtle(d)));
  Reader reader(d, out);
  for (size_t i = 0; i < lines.size(); ++i) {
    // A halt ends the reading; nothing read is installed.
    if (HaltImmediateOf(d).load(std::memory_order_relaxed)) {
      // Lines read so far are left in the result, but the error marks it as not to be used.
      out.Err = ErrHalt;
      return out;
    }
    if (!reader.Line(static_cast<int64_t>(i), lines[i])) return out;
  }
  // An empty text passes index 0 rather than -1.
  reader.Finish(lines.empty() ? 0 : static_cast<int64_t>(lines.size()) - 1);
  return out;
}

CreatedTrigger CreateTrigger(LogoDriver& d, const std::string& turtle, const std::string& name,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& lines, const std::atomic<bool>* stop) {
  CreatedTrigger out;
  // Kind, mode and argument text are all read by position below, so fewer than three pieces cannot
  // be used.
  if (args.size() < 3) {
    out.Err = gq::Error{"invalid trigger params"};
    return out;
  }
  int64_t errorLine = 0;
  // The trigger's name serves twice, as the procedure's name and as its only argument.
  auto action = CreateProc(d, name, {name}, lines, &errorLine, nullptr, stop);
  if (!action) {
    out.Err = action.error();
    out.Line = errorLine;
    return out;
  }
  std::string text = args[2];
  // One bracket comes off each side, so inner lists survive: "[[a] b]" becomes "[a] b". The text
  // may also come without brackets.
  if (text.starts_with('[')) text.erase(0, 1);
  if (text.ends_with(']')) text.pop_back();
  // The arguments are only parsed here; the resulting tokens become the list of TriggerArgs.
  auto parsed = ParseText(d, text);
  if (!parsed) {
    out.Err = parsed.error();
    return out;
  }
  auto t = std::make_shared<TurtleTriggerState>();
  t->Turtle = turtle;
  t->Action = *action;
  t->Disabled = false;
  t->TriggerArgs = types::NewToken(types::TokenType::LIST, "");
  t->TriggerArgs->List = *parsed;
  t->Mode = WrStripEnds(args[1], '"');
  t->Type = WrStripEnds(args[0], '"');
  t->Name = name;
  t->Args = {name};
  // The record is handed over only when all steps succeeded; on each earlier return Trigger stays
  // empty and Err is set.
  out.Trigger = std::move(t);
  return out;
}

}  // namespace gq::logo
