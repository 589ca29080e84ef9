// The keyboard and text input primitives: keys (readchar, peekchar, readchars, keyp), lines
// (readword, readlist, input), the stored question and its answer, typing into the console, the
// Escape and key-click switches, and reading the text screen back.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/console/console_support.h"
#include "core/dialect/logo/prims/console/text_screen_primitives.h"
#include "core/dialect/logo/prims/files/file_channels.h"
#include "core/dialect/logo/prims/turtle/standardfunctionvec3.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/input.h"
#include "core/settings/screen.h"
#include "core/settings/settings.h"
#include "core/syncmanager/run_gate.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/types/turtle/turtle_file.h"
#include "log/log.h"
#include "runestring/runestring.h"
#include "utils/utf8.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using types::TokenPtr;
using types::TokenType;

// Shared by question, which stores the reply here, clearanswer, which empties it, and answer,
// which reads it.
constexpr const char* kAnswerVar = "__answer_var__";
constexpr int32_t kEscape = 27;

// A wait for input is over: the driver halts or reboots, or the machine is stopping.
bool InputOver(LogoDriver& d) {
  if (AbortAsked(d)) return true;
  // Without an entity there is no machine to ask, so only a halt or reboot of the driver ends the
  // wait.
  if (!EntOf(d)) return false;
  const auto vm = EntOf(d)->VM();
  return vm && vm->IsDying();
}

// readchar and rc (Peek false), peekchar (Peek true).
class StandardFunctionREADCHAR : public ConsoleFunction {
 public:
  // The flag is fixed when the primitive is built, from the Peek flag of its table row.
  explicit StandardFunctionREADCHAR(bool peek)
      : ConsoleFunction("READCHAR", 0, "READCHAR"), Peek(peek) {}
  const bool Peek;

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                           const std::string&) override {
    const int32_t code = ReadChar(d, Peek);
    // Asking for a key starts the page count again, for peekchar as well as readchar.
    settings::Paging.LineCount = 0;
    // Codes of zero or below are not characters and are all passed on as 0.
    return CharWordOf(code > 0 ? static_cast<char32_t>(code) : 0);
  }
};

// readchars and rcs: up to n characters, untranslated, ending early on Escape, at the reader's
// end, on a halt or when the machine stops; what was read so far is the output.
class StandardFunctionREADCHARS : public ConsoleFunction {
 public:
  StandardFunctionREADCHARS() : ConsoleFunction("READCHARS", 1, "READCHARS count") {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                           const std::string&) override {
    if (in.Size() == 0 || !in.Get(0)) return Fail("I NEED A VALUE");
    const int64_t n = in.Get(0)->AsInteger();
    std::string out;
    DriverFileSettings files(d);
    // A routine waiting for input lets others run.
    syncmanager::RunSlotReleased away(false);
    // The loop has no step of its own: got rises only when a character is accepted, so waits and
    // skipped codes do not use up the count. A count of zero or less gives an empty word at once.
    for (int64_t got = 0; got < n;) {
      int32_t code = 0;
      // The source is chosen again for each character, so if the file stops being the reader
      // midway, the rest comes from the keyboard.
      if (types::TurtleFileIsReading(files)) {
        auto read = types::TurtleFileReadData(files, 1);
        if (read.Err) break;
        if (read.Data.empty()) {
          // This is asked only when nothing is waiting, so keys already in the buffer are still
          // taken before a stop is noticed.
          if (InputOver(d)) break;
          away.Release();
          std::this_thread::sleep_for(5ms);
          continue;
        }
        code = read.Data[0];
      } else {
        const auto front = settings::KeyBuffer.Front();
        if (!front || *front == 0) {
          if (InputOver(d)) break;
          away.Release();
          std::this_thread::sleep_for(5ms);
          continue;
        }
        // Front and Pop are separate calls, and the buffer may have been emptied between them; the
        // 0 used then is skipped below.
        code = static_cast<int32_t>(settings::KeyBuffer.Pop().value_or(0));
      }
      // Escape has been taken from its source by now, but it is not part of the output.
      if (code == kEscape) break;
      if (code <= 0) continue;
      utils::AppendRune(out, static_cast<char32_t>(code));
      ++got;
    }
    return types::NewToken(TokenType::IDENTIFIER, out);
  }
};

// readword and rw: one line as typed.
class StandardFunctionREADWORD : public ConsoleFunction {
 public:
  StandardFunctionREADWORD() : ConsoleFunction("READWORD", 0, "READWORD") {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                           const std::string&) override {
    // The whole line becomes one word, spaces included; unlike readlist, nothing is parsed.
    return types::NewToken(TokenType::IDENTIFIER, PromptForInput(d, "", 0));
  }
};

// Restores the text cursor's visibility however the read ends.
struct CursorVisibility {
  // The push here and the pop in the destructor must stay paired. With no entity both are skipped.
  explicit CursorVisibility(interfaces::Interpretable* ent) : ent_(ent) {
    if (ent_) apple2helpers::TextPushCursorVis(*ent_);
  }
  ~CursorVisibility() {
    if (ent_) apple2helpers::TextPopCursorVis(*ent_);
  }
  // A copy would pop the saved visibility a second time.
  CursorVisibility(const CursorVisibility&) = delete;
  CursorVisibility& operator=(const CursorVisibility&) = delete;

 private:
  // Borrowed, not owned: the entity has to outlive this object.
  interfaces::Interpretable* ent_;
};

// readlist: one line, parsed.
class StandardFunctionREADLIST : public ConsoleFunction {
 public:
  StandardFunctionREADLIST() : ConsoleFunction("READLIST", 0, "READLIST") {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                           const std::string&) override {
    std::string line;
    {
      // The inner block ends before the line is parsed, so the cursor's visibility is already
      // restored when a parse error returns.
      CursorVisibility keep(EntOf(d));
      line = PromptForInput(d, "", 0);
    }
    auto parsed = Parse(d, line);
    if (!parsed) return std::unexpected(parsed.error());
    // A parse that yields no token gives an empty list, not an error.
    return ListOfTokens(*parsed ? (*parsed)->Content : std::vector<TokenPtr>{});
  }
};

// Looks at the key buffer without waiting and without taking a key, so the key is still there for
// readchar.
class StandardFunctionKEYP : public ConsoleFunction {
 public:
  StandardFunctionKEYP() : ConsoleFunction("KEYP", 0, "KEYP") {}

 protected:
  Result<TokenPtr> Compute(LogoDriver&, types::Turtle*, const types::TokenList&,
                           const std::string&) override {
    return types::NewToken(TokenType::BOOLEAN, settings::KeyBuffer.Empty() ? "FALSE" : "TRUE");
  }
};

// True when the text is a number as answer gives it back: only digits, signs, points and
// exponent letters, not a lone exponent letter, and read whole as a number.
bool NumberText(const std::string& text) {
  // Empty text has to be refused first: strtod would stop at its start, which is also its end, and
  // the last test would pass.
  if (text.empty() || text == "E" || text == "e") return false;
  // strtod also accepts forms such as inf, nan and 0x1F, which this filter keeps as words.
  if (text.find_first_not_of("0123456789+-.Ee") != std::string::npos) return false;
  char* end = nullptr;
  (void)std::strtod(text.c_str(), &end);
  // Text with the right characters may still not be a number: 1e5 is read whole, but for 1-2 the
  // read stops at the minus sign and the result is a word.
  return end == text.c_str() + text.size();
}

class StandardFunctionANSWER : public ConsoleFunction {
 public:
  StandardFunctionANSWER() : ConsoleFunction("ANSWER", 0, "ANSWER") {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                           const std::string&) override {
    const VarFound found = GetVar(d, std::string_view(kAnswerVar));
    // A variable that was never set reads as empty text, so answer gives an empty word and no
    // error.
    const std::string text = found.Value ? found.Value->Content : "";
    return types::NewToken(NumberText(text) ? TokenType::NUMBER : TokenType::IDENTIFIER, text);
  }
};

class StandardCommandCLEARANSWER : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    // The variable is set to empty text and not removed, so answer gives an empty word afterwards.
    SetVarLocal(d, kAnswerVar, types::NewToken(TokenType::STRING, ""));
    return 0;
  }
};

// The items of a list at every depth in print form, separated by single spaces, without
// brackets. The walk keeps its own stack, so the depth of the list does not reach the native one.
std::string FlatText(LogoDriver& d, const TokenPtr& list) {
  std::string out;
  struct Level {
    const types::TokenList* items;
    int64_t next;
  };
  // Each level remembers its next item, so the walk resumes after a sublist: [a [b c] d] becomes a
  // b c d.
  std::vector<Level> stack{{list->List.get(), 0}};
  while (!stack.empty()) {
    Level& top = stack.back();
    // A list token without a list behind it is treated as an empty list.
    if (!top.items || top.next >= top.items->Size()) {
      stack.pop_back();
      continue;
    }
    // The index must advance before a sublist is pushed: the push may move the stack's storage,
    // after which top is no longer valid.
    const TokenPtr& item = top.items->Get(top.next++);
    if (!item) continue;
    if (IsListToken(item)) {
      stack.push_back({item->List.get(), 0});
      continue;
    }
    if (!out.empty()) out += ' ';
    out += ServicesOf(d).Host->DumpObjectStruct(d, item, true);
  }
  return out;
}

// keys: the text typed into the console, one character per paste interval.
class StandardCommandKEYS : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value) return Fail("EXPECT EXPRESSION");
    if (!EntOf(d)) return Fail("no console");
    // A word goes in exactly as it is; only lists are flattened.
    const std::string text = IsListToken(value) ? FlatText(d, value) : value->Content;
    runestring::RuneString runes;
    runes.Assign(text);
    // The text is only queued here, so the command returns without waiting for it to be typed.
    EntOf(d)->AddPasteBuffer(runes);
    return 0;
  }
};

// input "name length: a line of at most length characters into the variable.
class StandardCommandINPUT : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() == 0) return Fail("EXPECT EXPRESSION");
    if (in.Size() != 2 || !in.Get(0) || !in.Get(1)) return Fail("EXPECT 2 ARGUMENTS");
    const std::string name = in.Get(0)->Content;
    const int64_t limit = in.Get(1)->AsInteger();
    // Negative lengths are refused along with zero, before anything is asked.
    if (limit < 1) return Fail("length must not be zero");
    const std::string line = PromptForInput(d, "", limit);
    // After a halt the line may be incomplete, so the variable keeps its old value.
    if (InputOver(d)) return std::unexpected(ErrHalt);
    const TokenPtr value = types::NewToken(TokenType::IDENTIFIER, line);
    // An existing variable is changed in the table where it was found. Failing that, a shared one
    // is used if no global has the name, and otherwise SetVar stores it. Testing in another order
    // could leave a second variable of the same name hiding the first.
    const VarFound found = GetVar(d, std::string_view(name));
    if (found.Value && found.Table) {
      found.Table->Set(name, value);
    } else if (!HasGlobal(d, name) && HasShared(d, name)) {
      SetVarShared(d, name, value);
    } else {
      SetVar(d, name, value, true);
    }
    return 0;
  }
};

std::string Trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  // For text that is all blanks there is no first character to cut from, so it returns before the
  // positions are used.
  if (a == std::string::npos) return "";
  const size_t b = text.find_last_not_of(" \t\r\n");
  // Only the ends are cut: two spaces, New York and a line break give New York with its inner
  // space.
  return text.substr(a, b - a + 1);
}

// question prompt: asks, and keeps the reply for answer.
class StandardCommandQUESTION : public dialect::Command, public LegacyCommand {
 public:
  using dialect::Command::Execute;
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    const TokenPtr value = OneValue(in);
    if (!value) return Fail("EXPECT EXPRESSION");
    const bool api = HasAPI(d);
    const bool verbose = settings::Verbose.load();
    if (verbose) log::Printf("drv hasapi = %s", api ? "true" : "false");
    std::string prompt = ServicesOf(d).Host->DumpObjectStruct(d, value, true) + " ";
    if (api) prompt += "\r\n\r\n";
    const std::string reply = PromptForInput(d, prompt, 0);
    // Leaving here keeps the reply to the previous question in place.
    if (InputOver(d)) return std::unexpected(ErrHalt);
    // The reply may be a secret: only its length reaches the log.
    if (verbose) log::Printf("question gave a response of %zu bytes", reply.size());
    ServicesOf(d).Host->TsOut(d, prompt + reply + "\r\n");
    // Trimming lets answer see a reply of 42 followed by a space as a number, since NumberText
    // refuses spaces.
    SetVarLocal(d, kAnswerVar, types::NewToken(TokenType::WORD, Trimmed(reply)));
    return 0;
  }
};

Result<TokenPtr> EscapeHandler(LogoDriver&, types::Turtle*, const std::string& name,
                               const types::TokenList&, const types::TokenList&) {
  // The setting is negative: noescape sets it, and any other name bound to this handler clears it.
  settings::NoEscape = name == "noescape";
  return TokenPtr{};
}

Result<TokenPtr> KeyClickHandler(LogoDriver&, types::Turtle*, const std::string& name,
                                 const types::TokenList&, const types::TokenList&) {
  const bool on = name == "keyclick";
  // Changes only the Enabled field and leaves the other key-click settings as they are.
  settings::KeyClick.Update([on](settings::KeyClickSettings& k) { k.Enabled = on; });
  return TokenPtr{};
}

// The character of a cell; empty for an empty cell.
std::string CellText(const types::WideTextBuffer& s, int64_t x, int64_t y, int64_t* width) {
  const auto cell = s.GetCharXY(x, y);
  // A width of at least 1 is what keeps the loop in ReadTextLineHandler moving; with a 0 it would
  // stay on the same cell for good.
  if (width) *width = std::max<int64_t>(1, static_cast<int64_t>(cell[1]));
  std::string text;
  if (cell[0] != 0) utils::AppendRune(text, static_cast<char32_t>(cell[0]));
  return text;
}

Result<TokenPtr> ReadTextPosHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                    const types::TokenList&, const types::TokenList& right) {
  const TokenPtr value = OneValue(right);
  const Vec3Read v = Vec3FromList2or3(value);
  if (!IsListToken(value) || !v) return Fail("EXPECT LIST");
  // Fractions are dropped towards zero, so 5.9 reads column 5 and -0.5 still counts as column 0.
  const double x = std::trunc(v.V[0]);
  const double y = std::trunc(v.V[1]);
  // Written as a negated range so that NaN, which fails every comparison, is refused too. It has
  // to come before the casts, which are undefined for values that do not fit.
  if (!(x >= 0 && x < types::wideBufferWidth && y >= 0 && y < types::wideBufferHeight))
    return Fail("out of bounds");
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  return types::NewToken(TokenType::IDENTIFIER, CellText(**text, static_cast<int64_t>(x),
                                                         static_cast<int64_t>(y), nullptr));
}

Result<TokenPtr> ReadTextLineHandler(LogoDriver& d, types::Turtle*, const std::string&,
                                     const types::TokenList&, const types::TokenList& right) {
  const TokenPtr value = OneValue(right);
  // A missing input becomes -1 and so fails the same range test as a bad row.
  const int64_t row = value ? value->AsInteger() : -1;
  if (row < 0 || row >= types::wideBufferHeight) return Fail("out of bounds");
  auto text = ConsoleText(d);
  if (!text) return std::unexpected(text.error());
  std::string line;
  // Reads the full buffer row, not just the text window. Stepping by the character's width takes a
  // two-cell character once, and empty cells add nothing, so characters on either side of a gap
  // end up next to each other.
  for (int64_t x = 0; x < types::wideBufferWidth;) {
    int64_t width = 1;
    line += CellText(**text, x, row, &width);
    x += width;
  }
  return types::NewToken(TokenType::IDENTIFIER, line);
}

}  // namespace

void BindTextInputPrimitives(PrimitiveBindings& b) {
  // READCHAR needs its own builder because its constructor takes the Peek flag; the other classes
  // are built without arguments.
  b.FunctionClass("StandardFunctionREADCHAR",
                  [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyFunctionPtr {
                    return std::make_shared<StandardFunctionREADCHAR>(row.HasFlag("Peek"));
                  })
      .FunctionClass("StandardFunctionREADCHARS", MakeFunctionOf<StandardFunctionREADCHARS>)
      .FunctionClass("StandardFunctionREADWORD", MakeFunctionOf<StandardFunctionREADWORD>)
      .FunctionClass("StandardFunctionREADLIST", MakeFunctionOf<StandardFunctionREADLIST>)
      .FunctionClass("StandardFunctionKEYP", MakeFunctionOf<StandardFunctionKEYP>)
      .FunctionClass("StandardFunctionANSWER", MakeFunctionOf<StandardFunctionANSWER>)
      .CommandClass("StandardCommandCLEARANSWER", MakeCommandOf<StandardCommandCLEARANSWER>)
      .CommandClass("StandardCommandKEYS", MakeCommandOf<StandardCommandKEYS>)
      .CommandClass("StandardCommandINPUT", MakeCommandOf<StandardCommandINPUT>)
      .CommandClass("StandardCommandQUESTION", MakeCommandOf<StandardCommandQUESTION>)
      .Plain("escape", EscapeHandler)
      .Plain("keyclick", KeyClickHandler)
      .Plain("readtextpos", ReadTextPosHandler)
      .Plain("readtextline", ReadTextLineHandler);
}

// Adds the four groups of text-screen primitives to the same set of bindings, so a caller needs
// only this one function.
void BindTextScreenPrimitives(PrimitiveBindings& b) {
  BindTextCursorPrimitives(b);
  BindScreenModePrimitives(b);
  BindWindowPrimitives(b);
  BindTextInputPrimitives(b);
}

}  // namespace gq::logo
