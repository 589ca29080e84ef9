#pragma once
// The primitive registry: the whole Logo vocabulary as rows of data, and the build of a driver's
// command table from them.
//
// A row is one registration: a primary name, its aliases ("~x" files a hidden twin under "x"),
// its input categories, the registration operation that sets its flags, and what runs it: an
// object of a command or function class made from the row's construction values, or a handler.
// The rows are filed in a fixed order; a later filing of a key replaces the earlier one, so the
// finished table is what the order makes of the rows.
//
// Handlers are bound by key through PrimitiveBindings. A row with nothing bound gets a handler
// that fails with a message naming the primitive, so the table is complete before its handlers
// are. The records are made once and shared by every driver; a command or function object keeps
// the state of its calls, so each driver makes its own (NewPrimitiveRegistry).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver_services.h"
#include "core/errors/error.h"

namespace gq::logo {

// The fourteen registration operations, by the flags they set.
enum class RegOp : uint8_t {
  LegacyFunc,       // function object; "~" aliases make a tracked hidden twin
  LegacyFuncAL,     // function object, AcceptLessParams
  LegacyFuncPR,     // function object, ResolveReturn
  LegacyFuncPRAL,   // function object, ResolveReturn and AdditionalList
  LegacyFuncNoRet,  // function object without output
  LegacyCmd,        // command object
  LegacyCmdTrk,     // command object, Tracked; "~" aliases make a tracked hidden twin
  LegacyCmdGNR,     // command object, Greedy and NoResolve
  LegacyCmdNR,      // command object, NoResolve
  FunctionRA,       // handler; "~" aliases make a hidden twin
  FunctionRAH,      // handler, Hidden; "~" aliases make a hidden twin
  FunctionGNR,      // handler, Greedy and NoResolve
  FunctionRANR,     // handler, NoResolve
  FunctionRAL,      // handler, AcceptLessParams
};

// Short names for the operations, as the row tables write them.
namespace regop {
inline constexpr RegOp Fn = RegOp::LegacyFunc;
inline constexpr RegOp FnAL = RegOp::LegacyFuncAL;
inline constexpr RegOp FnPR = RegOp::LegacyFuncPR;
inline constexpr RegOp FnPRAL = RegOp::LegacyFuncPRAL;
inline constexpr RegOp FnNoRet = RegOp::LegacyFuncNoRet;
inline constexpr RegOp Cmd = RegOp::LegacyCmd;
inline constexpr RegOp Trk = RegOp::LegacyCmdTrk;
inline constexpr RegOp CmdGNR = RegOp::LegacyCmdGNR;
inline constexpr RegOp CmdNR = RegOp::LegacyCmdNR;
inline constexpr RegOp RA = RegOp::FunctionRA;
inline constexpr RegOp RAH = RegOp::FunctionRAH;
inline constexpr RegOp GNR = RegOp::FunctionGNR;
inline constexpr RegOp RANR = RegOp::FunctionRANR;
inline constexpr RegOp RAL = RegOp::FunctionRAL;
}  // namespace regop

bool IsFunctionOp(RegOp op);  // files a function object
bool IsCommandOp(RegOp op);   // files a command object
bool IsHandlerOp(RegOp op);   // files a handler
bool MakesTwins(RegOp op);    // "~" aliases make a hidden twin

// What the filing of a row reads of its text, worked out where the row is written (at compile
// time for the row tables), so that a start does not scan the text of every row again.
struct RowFacts {
  // The input letters as two bits each (N 1, W 2, L 3, any other 0) under their count in the top
  // six bits; 0 for a row with more than 29 inputs, whose categories are read from the text.
  uint64_t InputCode = 0;
  bool KeysLower = false;  // the name and every alias are their own keys
  // The binding tables' hashes of the name (when it is its own key) and of the class.
  uint64_t NameHash = 0;
  uint64_t ClassHash = 0;
  bool LeavesRenderWaiting = false;
  bool KeepsHeldText = false;
  bool AcceptLess = false;  // "AcceptLess" is among the construction flags
  bool OwnErrors = false;   // "OwnErrors" is among the construction flags
  bool Known = false;       // the fields above are set
};

// One registration.
struct PrimitiveRow {
  std::string_view Name;
  std::string_view Aliases;  // blank-separated, in filing order
  std::string_view Inputs;   // one letter per right input: N number, W word, L list, A any
  RegOp Op = RegOp::FunctionRA;
  // Class rows: the class whose object runs the row and its construction values. Constant rows
  // keep the value text in Mode and the token type's name in Flags.
  std::string_view Class;
  std::string_view Mode;
  double Number = 0;
  std::string_view Flags;  // construction flags that are set, blank-separated
  // Handler rows: the record gives a value; the record is marked Tracked after filing.
  bool Output = false;
  bool MarkTracked = false;
  // Filed only outside the web build, which this program never is.
  bool DesktopOnly = false;
  // The object or handler its binding makes may be one whose calls wait for Logo code (Awaits).
  bool MayWait = false;
  RowFacts Facts;

  bool HasFlag(std::string_view flag) const;
  // The Output flag of the main record.
  bool Outputs() const;
};

inline constexpr bool kOutputs = true;
inline constexpr bool kNoOutput = false;
inline constexpr bool kTracked = true;

namespace rowfacts {

constexpr bool HasWord(std::string_view text, std::string_view word) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(' ', at);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > at && text.substr(at, stop - at) == word) return true;
    at = stop + 1;
  }
  return false;
}

// No upper-case letter and no byte above 0x7F.
constexpr bool IsLowerText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || byte >= 0x80) return false;
  }
  return true;
}

// The hash the binding tables file their keys under, eight bytes at a time.
constexpr uint64_t KeyHash(std::string_view text) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const size_t size = text.size();
  uint64_t h = 0xCBF29CE484222325ull ^ size;
  const auto mix = [&](uint64_t word) {
    h = (h ^ word) * kMul;
    h ^= h >> 29;
  };
  // The bytes of a word, the first lowest, as a little-endian load gives them.
  const auto bytes = [&](size_t at, size_t count) {
    uint64_t word = 0;
    for (size_t j = 0; j < count; ++j) {
      word |= static_cast<uint64_t>(static_cast<unsigned char>(text[at + j])) << (8 * j);
    }
    return word;
  };
  size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    if (std::is_constant_evaluated() || std::endian::native != std::endian::little) {
      mix(bytes(at, 8));
    } else {
      uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      mix(word);
    }
  }
  if (at < size) mix(bytes(at, size - at));
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

constexpr uint64_t InputCode(std::string_view inputs) {
  if (inputs.size() > 29) return 0;
  uint64_t code = static_cast<uint64_t>(inputs.size()) << 58;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const uint64_t letter = inputs[i] == 'N' ? 1 : inputs[i] == 'W' ? 2 : inputs[i] == 'L' ? 3 : 0;
    code |= letter << (2 * i);
  }
  return code;
}

// Reporters of numbers that run no Logo code and touch no turtle, screen, input or time.
inline constexpr std::string_view kPlainNumberReporters[] = {
    "StandardFunctionREPCOUNT",  "StandardFunctionRND",        "StandardFunctionSIN",
    "StandardFunctionCOS",       "StandardFunctionSQR",        "StandardFunctionABS",
    "StandardFunctionINT",       "StandardFunctionROUND",      "StandardFunctionSUM",
    "StandardFunctionPRODUCT",   "StandardFunctionDIFFERENCE", "StandardFunctionQUOTIENT",
    "StandardFunctionREMAINDER", "StandardFunctionATAN",
};

constexpr bool IsPlainNumberReporter(std::string_view cls) {
  return std::ranges::find(kPlainNumberReporters, cls) != std::end(kPlainNumberReporters);
}

// The classes whose calls leave a waiting render waiting: the plain moves and turns, which take
// it over, and the plain reporters of numbers. The move variants (rope, jump, mark, line) render
// at once.
constexpr bool LeavesRenderWaiting(std::string_view cls, std::string_view flags) {
  constexpr std::string_view kMoves[] = {
      "StandardCommandBK", "StandardCommandLT", "StandardCommandRT", "StandardCommandUP",
      "StandardCommandDN", "StandardCommandRL", "StandardCommandRR",
  };
  if (cls == "StandardCommandFD") return flags.empty();
  return std::ranges::find(kMoves, cls) != std::end(kMoves) || IsPlainNumberReporter(cls);
}

// The classes whose calls let a statement hold its text: the prints, the plain reporters of
// numbers, and reporters of words and lists that run no Logo code.
constexpr bool KeepsHeldText(std::string_view cls, std::string_view flags) {
  constexpr std::string_view kWordsAndLists[] = {
      "StandardFunctionFIRST", "StandardFunctionLAST",     "StandardFunctionBUTFIRST",
      "StandardFunctionCOUNT", "StandardFunctionFPUT",     "StandardFunctionLPUT",
      "StandardFunctionLIST",  "StandardFunctionSENTENCE", "StandardFunctionWORD",
      "StandardFunctionCHAR",
  };
  // The viewer opens the editor.
  if (cls == "StandardCommandSHOW") return !HasWord(flags, "ViewMode");
  return IsPlainNumberReporter(cls) ||
         std::ranges::find(kWordsAndLists, cls) != std::end(kWordsAndLists);
}

}  // namespace rowfacts

// The facts of a row as its text gives them.
constexpr RowFacts FactsOf(const PrimitiveRow& row) {
  RowFacts facts;
  facts.InputCode = rowfacts::InputCode(row.Inputs);
  facts.KeysLower = rowfacts::IsLowerText(row.Name) && rowfacts::IsLowerText(row.Aliases);
  facts.NameHash = facts.KeysLower ? rowfacts::KeyHash(row.Name) : 0;
  facts.ClassHash = rowfacts::KeyHash(row.Class);
  facts.LeavesRenderWaiting =
      !row.Class.empty() && rowfacts::LeavesRenderWaiting(row.Class, row.Flags);
  facts.KeepsHeldText = !row.Class.empty() && rowfacts::KeepsHeldText(row.Class, row.Flags);
  facts.AcceptLess = rowfacts::HasWord(row.Flags, "AcceptLess");
  facts.OwnErrors = rowfacts::HasWord(row.Flags, "OwnErrors");
  facts.Known = true;
  return facts;
}

constexpr PrimitiveRow WithFacts(PrimitiveRow row) {
  row.Facts = FactsOf(row);
  return row;
}

constexpr PrimitiveRow Cls(std::string_view name, std::string_view aliases, std::string_view inputs,
                           RegOp op, std::string_view cls, std::string_view mode = {},
                           double number = 0, std::string_view flags = {}) {
  return WithFacts(PrimitiveRow{
      name, aliases, inputs, op, cls, mode, number, flags, false, false, false, false, {}});
}

constexpr PrimitiveRow Hnd(std::string_view name, std::string_view aliases, std::string_view inputs,
                           bool output, RegOp op = RegOp::FunctionRA, bool tracked = false) {
  return WithFacts(
      PrimitiveRow{name, aliases, inputs, op, {}, {}, 0, {}, output, tracked, false, false, {}});
}

// A handler row whose errors reach the user as they stand.
constexpr PrimitiveRow OwnErrors(PrimitiveRow row) {
  row.Flags = "OwnErrors";
  return WithFacts(row);
}

constexpr PrimitiveRow Desktop(PrimitiveRow row) {
  row.DesktopOnly = true;
  return row;
}

// A row whose calls may wait for Logo code (run, catch, map, ...): a table prepared ahead of its
// first driver makes the handlers of these rows, and of no other, to see whether they wait. A
// binding that gives an unmarked row a waiting object still runs, nested on the native stack.
constexpr PrimitiveRow Awaits(PrimitiveRow row) {
  row.MayWait = true;
  return row;
}

// The row tables, each in filing order.
std::span<const PrimitiveRow> LanguageFunctionRows();
std::span<const PrimitiveRow> TurtleFunctionRows();
std::span<const PrimitiveRow> WorkspaceFunctionRows();
std::span<const PrimitiveRow> CommandRowsFirstTurtle();
std::span<const PrimitiveRow> CommandRowsFirstOther();
std::span<const PrimitiveRow> CommandRowsSecondTurtle();
std::span<const PrimitiveRow> CommandRowsSecondOther();
std::span<const PrimitiveRow> CommandRowsThirdTurtle();
std::span<const PrimitiveRow> CommandRowsThirdOther();
std::span<const PrimitiveRow> TurtleHandlerRows();
std::span<const PrimitiveRow> ViewHandlerRows();
std::span<const PrimitiveRow> LanguageHandlerRows();
std::span<const PrimitiveRow> AgentHandlerRows();
std::span<const PrimitiveRow> WorkspaceHandlerRows();
std::span<const PrimitiveRow> MediaHandlerRows();
std::span<const PrimitiveRow> TriggerRows();

// Every row in filing order: the function classes, the command classes, the handler pass, the
// trigger rows.
std::span<const PrimitiveRow* const> AllPrimitiveRows();

// The categories of an input string; an unknown letter is CatAny.
std::vector<ArgCat> RowCategories(std::string_view inputs);

// The message of a primitive whose handler is not built.
std::string UnbuiltPrimitiveMessage(const std::string& name);

// The making of one driver's handlers: the driver they are made for, and helpers made once for
// the driver and shared by the handlers that ask for them by name.
class PrimitiveBuild {
 public:
  using Helpers = std::unordered_map<std::string, std::shared_ptr<void>>;
  PrimitiveBuild(LogoDriver& driver, Helpers& helpers) : Driver(driver), helpers_(helpers) {}
  LogoDriver& Driver;
  std::shared_ptr<void> Helper(const std::string& name,
                               const std::function<std::shared_ptr<void>()>& make);

 private:
  Helpers& helpers_;
};

// What a binding makes for one row for one driver; nothing (an empty handler or object) leaves
// the row unbuilt. Drivers on several threads run the makers concurrently, each for itself.
using HandlerMaker = std::function<CommandContextFunc(PrimitiveBuild&, const PrimitiveRow&)>;
using CommandMaker = std::function<LegacyCommandPtr(PrimitiveBuild&, const PrimitiveRow&)>;
using FunctionMaker = std::function<LegacyFunctionPtr(PrimitiveBuild&, const PrimitiveRow&)>;

// Makers of primitive classes that need nothing of the row.
template <class T>
LegacyCommandPtr MakeCommandOf(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}
template <class T>
LegacyFunctionPtr MakeFunctionOf(PrimitiveBuild&, const PrimitiveRow&) {
  return std::make_shared<T>();
}

// Which code runs which rows. A key is a row's lower-case primary name; a binding by key applies
// to the rows of that name and kind, a binding by class to every row of the class not bound by
// key. Unbound rows keep a handler that fails with UnbuiltPrimitiveMessage.
//   bindings.Handler("nextframe", MakeNextFrame);      // a handler made per driver
//   bindings.Plain("fill", FillHandler);               // one handler shared by every driver
//   bindings.CommandClass("StandardCommandCYLINDER", MakeCylinder);
class PrimitiveBindings {
 public:
  PrimitiveBindings() = default;
  PrimitiveBindings(PrimitiveBindings&&) = default;
  PrimitiveBindings(const PrimitiveBindings&) = default;
  // Assigning would leave the tables on the memory of the bindings assigned over.
  PrimitiveBindings& operator=(PrimitiveBindings&&) = delete;
  PrimitiveBindings& operator=(const PrimitiveBindings&) = delete;

  PrimitiveBindings& Handler(std::string_view key, HandlerMaker make);
  PrimitiveBindings& Plain(std::string_view key, CommandContextFunc handler);
  PrimitiveBindings& Command(std::string_view key, CommandMaker make);
  PrimitiveBindings& Function(std::string_view key, FunctionMaker make);
  PrimitiveBindings& CommandClass(std::string_view cls, CommandMaker make);
  PrimitiveBindings& FunctionClass(std::string_view cls, FunctionMaker make);
  // Room for about this many bindings by key and by class, made before they are added.
  void Reserve(size_t keys, size_t classes);

 private:
  friend class PrimitiveTableRegistry;
  // A key with its hash worked out already: the rows' hashes are written with them.
  struct HashedKey {
    std::string_view Text;
    size_t Hash = 0;
    friend bool operator==(const HashedKey& a, std::string_view b) { return a.Text == b; }
  };
  // Looked up by the rows' views without making strings. Not noexcept, so that the tables keep
  // each key's hash as they do for std::hash<std::string>.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return rowfacts::KeyHash(key); }
    size_t operator()(const HashedKey& key) const { return key.Hash; }
  };
  // The keys and nodes are carved from one growing block that the bindings hold: a vocabulary
  // binds some eight hundred of them at every start.
  template <class Maker>
  using Table = std::pmr::unordered_map<std::pmr::string, Maker, KeyHash, std::equal_to<>>;
  std::pmr::string KeyOf(std::string_view name, bool lower) const;
  struct HandlerBinding {
    HandlerMaker Make;
    CommandContextFunc Plain;   // the one handler that serves every driver
    bool Shared = false;        // bound by Plain
    mutable bool Used = false;  // some row looked it up (NewPrimitiveRegistry)
  };
  template <class Maker>
  struct Bound {
    Maker Make;
    mutable bool Used = false;
  };
  // Made before the tables and gone after them. A copy's tables allocate as usual.
  std::shared_ptr<std::pmr::monotonic_buffer_resource> memory_ =
      std::make_shared<std::pmr::monotonic_buffer_resource>(kBlockBytes);
  static constexpr size_t kBlockBytes = 16 * 1024;
  Table<HandlerBinding> handlers_{memory_.get()};
  Table<Bound<CommandMaker>> commands_{memory_.get()}, commandClasses_{memory_.get()};
  Table<Bound<FunctionMaker>> functions_{memory_.get()}, functionClasses_{memory_.get()};
};

// Files one row into a table as a driver's table build files each of its rows, with the handler
// given (none files the unbuilt one), and gives its main record. For tables of rows outside the
// vocabulary, such as a test's few primitives; the row's views are read here only.
MutableCommandSpecPtr FilePrimitiveRow(CommandTable& table, const PrimitiveRow& row,
                                       CommandContextFunc handler);

// The registry every driver gets its table from: the rows with their bindings resolved once, and
// one table of them made at the first driver's build and shared read-only by every driver after.
// Its records hold the shared handlers (plain ones and those of primitives whose calls wait for
// Logo code, which keep no state); a command or function object, or a handler made per driver,
// is made by each driver for itself at its first call of the record (OwnHandler). A driver that
// writes to its table (a test's own primitives, say) writes to a copy of its own. Fails when a
// binding names no row of its kind. The registry keeps the bindings: given by move, no maker is
// copied.
Result<std::shared_ptr<PrimitiveRegistry>> NewPrimitiveRegistry(PrimitiveBindings bindings = {});

// Start-up work that may run on threads of its own before the first driver is made. The rows'
// plans, which every registry files from, worked out once per process, and the records and keys
// of the first shared table filed from them: all of a table that no binding decides.
void PreparePrimitiveRows();
// Builds a registry's shared table before its first driver, with scratch, a driver made for the
// build alone: the first driver then makes its own handlers at their first call, as every later
// driver does. Of the handlers that are not plain, only those of rows marked Awaits are made, to
// see whether their calls wait. Does nothing to a registry not made by NewPrimitiveRegistry or one
// whose table is built already; a driver made meanwhile waits for the build.
void PrepareSharedTable(PrimitiveRegistry& registry, LogoDriver& scratch);

}  // namespace gq::logo
