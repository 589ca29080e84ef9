/*
 * Holds the constant tables, shared patterns and fixed errors of the Logo package, along with its
 * start time and random seed. Lookups by name answer 0 for a name they do not hold. The patterns
 * and the clock live in function-local statics, so a caller gets a finished object however early
 * in the program it asks. Apart from the start time, which can be reset, nothing here changes once
 * made.
 */
#include "core/dialect/logo/exec/package_tables.h"

#include <re2/re2.h>

#include <atomic>
#include <mutex>

namespace gq::logo {

const std::unordered_map<std::string, int> precTable = {
    {"^", 100}, {"*", 50}, {"/", 50}, {"%", 50}, {"+", 30},  {"-", 30},  {"=", 10},  {"==", 10},
    {"!=", 10}, {"~", 10}, {">", 10}, {"<", 10}, {"<>", 10}, {"<=", 10}, {">=", 10},
};

// Repeats precTable without hashing or building a string, so a change to an operator must be made
// in both places. Any other text gives 0, the empty one included, and no operator has precedence
// 0.
int Precedence(std::string_view op) {
  // The table's operators by hand: this runs for every operator the evaluator meets.
  if (op.size() == 1) {
    switch (op[0]) {
      case '^':
        return 100;
      case '*':
      case '/':
      case '%':
        return 50;
      case '+':
      case '-':
        return 30;
      case '=':
      case '~':
      case '>':
      case '<':
        return 10;
      default:
        return 0;
    }
  }
  if (op == "==" || op == "!=" || op == "<>" || op == "<=" || op == ">=") return 10;
  return 0;
}

const WordSet LibraryCommandsOk = {"to",   "end",   "newtu", "newturtle", "turtle", "tu",
                                   "pots", "erase", "bury",  "unbury",    "ed",     "edit"};
const WordSet filterWords = {"initialize", "init", "render", "norender", "haltall", "erasetag",
                             "ed",         "edit", "count",  "show",     "pr",      "print"};
const WordSet ScopeCreators = {"run", "dosleep"};
const WordSet TidyKWNewLineBefore = {
    "repeat",  "while",   "dowhile", "dountil", "until",     "run",      "pick",
    "control", "forever", "if",      "iftrue",  "iffalse",   "ift",      "iff",
    "else",    "foreach", "for",     "hatch",   "newworker", "setmodel", "newmodel"};
// Every word here is also in TidyKWNewLineBefore.
const WordSet OnlyLastList = {"foreach", "for", "while", "dowhile", "dountil", "until"};

const std::unordered_map<std::string, int64_t> funcArgMapMin = {
    {"longword", 1},    {"modelp", 1},      {"stickerp", 1},  {"overlayp", 1},
    {"tag", 1},         {"viewp", 1},       {"clamp", 3},     {"truncate", 2},
    {"evenp", 1},       {"oddp", 1},        {"longwordp", 1}, {"trackitem", 1},
    {"historyitem", 1}, {"historylist", 1}, {"leading", 2},   {"trailing", 2},
};
// Has the same keys as funcArgMapMin, and a new name belongs in both. Only "longword" has a range,
// 1 to 999; the others take a fixed number, such as 3 for "clamp".
const std::unordered_map<std::string, int64_t> funcArgMapMax = {
    {"longword", 999},  {"modelp", 1},      {"stickerp", 1},  {"overlayp", 1},
    {"tag", 1},         {"viewp", 1},       {"clamp", 3},     {"truncate", 2},
    {"evenp", 1},       {"oddp", 1},        {"longwordp", 1}, {"trackitem", 1},
    {"historyitem", 1}, {"historylist", 1}, {"leading", 2},   {"trailing", 2},
};

// The map is keyed by std::string, so the view is copied for the search. Keys are lower case and
// matched exactly: "Clamp" gives 0, like an unknown name.
int64_t FuncArgMin(std::string_view name) {
  const auto it = funcArgMapMin.find(std::string(name));
  return it == funcArgMapMin.end() ? 0 : it->second;
}

int64_t FuncArgMax(std::string_view name) {
  const auto it = funcArgMapMax.find(std::string(name));
  return it == funcArgMapMax.end() ? 0 : it->second;
}

// Compiled once, at the first call, even if several threads arrive together; later calls share it.
// The pattern is passed with its length, so it needs no terminating null.
const re2::RE2& reColCode() {
  static const re2::RE2 re{re2::StringPiece(kColCodePattern.data(), kColCodePattern.size())};
  return re;
}

const re2::RE2& reMapPlaceHolder() {
  static const re2::RE2 re{
      re2::StringPiece(kMapPlaceHolderPattern.data(), kMapPlaceHolderPattern.size())};
  return re;
}

namespace {
// Only the address is used, as a mark no other object shares; the value 0 means nothing.
const char haltIdentity = 0;
}  // namespace
const Error ErrHalt{"HALT", &haltIdentity};
const Error ErrAPINotConnect{"API not connected"};
const Error LogoErrorAlreadyExists{"already exists"};
const Error ErrMissingVarName{"var name expected in assign"};
const Error ErrMissingValue{"value expected in assign"};
const Error ErrNotATable{"var is not a table"};
const Error ErrNoUser{"no user selected"};
const Error ErrNeedTitle{"untitled gyrodeck. use settitle to name"};
const Error ErrNoSuchSpace{"no such gyrodeck"};
const Error ErrNoUndo{"no undo"};
const Error ErrNoRedo{"no redo"};
const Error ErrNoSuchImage{"no such image"};
const Error ErrInvalidPlanName{"invalid plan name"};
const Error ErrExpect2Params{"Expect 2 params"};
const Error ErrApplyProcTemplateInvalid{"apply proc template expects list of 2"};
const Error UniformTypeError{"ALL ARGUMENTS MUST BE SAME TYPE"};
const Error WarnVectorHasZeroLength{"vector has zero length"};

namespace {

// start is atomic because a reset may run while other threads read it. It holds raw steady_clock
// ticks, which wall clock changes do not move; the seed comes from the wall clock, in nanoseconds.
struct StartClock {
  std::atomic<int64_t> start;
  int64_t seed;
  StartClock()
      : start(std::chrono::steady_clock::now().time_since_epoch().count()),
        seed(std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count()) {}
};

// A static inside the function lets another file's initializer ask for the time before kClockMade
// below has been set.
StartClock& Clock() {
  static StartClock clock;
  return clock;
}

// Made with the package, not at the first reading.
[[maybe_unused]] const bool kClockMade = (Clock(), true);

}  // namespace

// Rebuilds the time point from the same tick unit that was stored. Relaxed order is enough, as the
// value publishes no other data.
std::chrono::steady_clock::time_point LogoStartTime() {
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(Clock().start.load(std::memory_order_relaxed)));
}

// Moves the start time only; RandomSeed keeps its value for the life of the process.
void ResetLogoStartTime() {
  Clock().start.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                      std::memory_order_relaxed);
}

int64_t RandomSeed() { return Clock().seed; }

}  // namespace gq::logo
