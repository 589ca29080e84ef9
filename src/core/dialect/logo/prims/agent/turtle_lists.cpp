// The turtle lists and queries: turtles, everyone, listturtles, turtlep, turtle, sinceactive and
// query. Only query changes anything: the caller's current turtle, for its evaluation alone.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/logo_coroutine.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/agent/agent_classes.h"
#include "core/dialect/logo/prims/agent/agent_primitives.h"
#include "core/dialect/logo/prims/agent/between_turtles.h"
#include "core/dialect/logo/prims/agent/turtle_naming.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "utils/scope_exit.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// Pads the name to at least 16 columns and the state to at least 10. A longer name is not cut and
// pushes the state to the right. The row ends in a carriage return with no line feed.
std::string LsRow(const std::string& name, const std::string& state) {
  return fmt::format("{:<16} {:<10}\r", name, state);
}

// Outputs the turtle names as a sorted list. With noHidden_ set, names starting with "." or "__"
// are dropped, and system names too unless the caller is itself a system turtle. Without it just
// "snappy" and "libby" are dropped, so dotted names stay in the list.
class StandardFunctionTURTLES : public ControlFunction {
 public:
  explicit StandardFunctionTURTLES(bool noHidden) : ControlFunction(0), noHidden_(noHidden) {}

 protected:
  R Run(LogoDriver& d, TokenList&) override {
    std::vector<std::string> names;
    const bool system = IsSystemTurtleName(GetTurtle(d));
    for (auto& name : ServicesOf(d).World->GetTurtleIDs()) {
      if (noHidden_) {
        if (name.starts_with(".") || name.starts_with("__")) continue;
        if (!system && IsSystemTurtleName(name)) continue;
      } else if (name == "snappy" || name == "libby") {
        continue;
      }
      names.push_back(std::move(name));
    }
    // Sorts by bytes and not by value, so "10" comes before "9".
    std::sort(names.begin(), names.end());
    std::vector<TokenPtr> items;
    items.reserve(names.size());
    // A name such as "12" becomes a NUMBER token and "bob" an IDENTIFIER.
    for (const auto& name : names)
      items.push_back(types::NewToken(
          NumberLikeTurtleName(name) ? TokenType::NUMBER : TokenType::IDENTIFIER, name));
    return ListOfTokens(items);
  }

 private:
  bool noHidden_;
};

// Prints a table of turtles with their state. The names that have a running routine are gathered
// in a set first, so a turtle with several routines still gets one row. System routines are not
// counted: a turtle that runs nothing else shows as idle.
class StandardCommandTURTLES : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const TokenList&,
                          const std::string&) override {
    std::set<std::string> running;
    for (const auto& r : CoroutineInfos(d))
      if (!r.System && r.State == "running") running.insert(r.Turtle);
    std::string out = LsRow("TURTLE", "STATE") + LsRow("======", "=====");
    for (const auto& name : ServicesOf(d).World->GetTurtleIDs()) {
      if (name.starts_with(".")) continue;
      out += LsRow(name, running.contains(name) ? "running" : "idle");
    }
    PutStr(d, out);
    return 0;
  }
};

class StandardFunctionTURTLEP : public ControlFunction {
 public:
  StandardFunctionTURTLEP() : ControlFunction(1) {}

 protected:
  R Run(LogoDriver& d, TokenList& in) override {
    const TokenPtr arg = CtlTake(in);
    if (!arg) return std::unexpected(Error{"I NEED AN OBJECT"});
    // The lookup compares bytes, so the input is lowered first to match the lower-case keys.
    return CtlBool(TurtleInTable(d, types::LowerCase(arg->Content)));
  }
};

class StandardFunctionWHOAMI : public ControlFunction {
 public:
  StandardFunctionWHOAMI() : ControlFunction(0) {}

 protected:
  R Run(LogoDriver& d, TokenList&) override {
    return types::NewToken(TokenType::WORD, GetTurtle(d));
  }
};

class StandardFunctionTURTLEACTIVE : public ControlFunction {
 public:
  StandardFunctionTURTLEACTIVE() : ControlFunction(0) {}

 protected:
  R Run(LogoDriver& d, TokenList&) override {
    const auto& found = LookupTurtle(d, GetTurtle(d));
    if (!found.Live) return std::unexpected(Error{"no such turtle"});
    // Without a turtle record this stays at the clock's epoch, and the result is then the whole
    // time since that epoch.
    std::chrono::steady_clock::time_point last{};
    if (found.Turtle) {
      // The render time is read under the turtle's own lock, which is released before the clock is
      // asked.
      std::lock_guard lock(types::id::Lock(*found.Turtle));
      last = types::motion::LastTurtleRender(*found.Turtle);
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - last)
                        .count();
    return types::NewToken(TokenType::NUMBER, std::to_string(ms));
  }
};

// Evaluates a list as another turtle, within the caller's own routine, and outputs the value.
class StandardFunctionQUERY : public ControlFunction {
 public:
  StandardFunctionQUERY() : ControlFunction(2) {}

 protected:
  R Run(LogoDriver& d, TokenList& in) override {
    // Inputs are taken off the front in order, the turtle and then the list, so these two lines
    // cannot change places.
    const TokenPtr who = CtlTake(in);
    const TokenPtr list = CtlTake(in);
    const std::string name = who ? who->Content : std::string();
    if (!who || !TurtleReachable(d, name)) return std::unexpected(Error{"TURTLE NOT FOUND"});
    if (!list || !list->List) return std::unexpected(Error{"EXPECT LIST"});
    const std::string caller = GetTurtle(d);
    // Runs on every return below, errors included. It reads caller by reference, so caller has to
    // be declared before it.
    utils::ScopeExit restore([&] { SetTurtle(d, caller); });
    SetTurtle(d, name);
    auto values = SolveStreamExpr(d, types::Copy(list->List), false);
    if (!values) return std::unexpected(values.error());
    // A list that yields several values outputs the first; one that yields none is an error.
    if (!*values || (*values)->Size() == 0 || !(*values)->Get(0))
      return std::unexpected(Error{"I NEED A VALUE"});
    return (*values)->Get(0);
  }
};

}  // namespace

// A test of characters, not a number parse: "12", "-3.5" and "1e5" pass, and so does "-" alone,
// while "t12" fails. The single letters "e" and "E" are kept as ordinary names. Besides choosing
// the token type above, it decides which missing turtles ask may create.
bool NumberLikeTurtleName(const std::string& name) {
  if (name.empty() || name == "E" || name == "e") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
  });
}

// The answer depends on the turtle current at the time of the call, so callers ask before they
// switch to the target. After the switch a system name would be measured against itself and pass.
bool TurtleReachable(LogoDriver& d, const std::string& name) {
  if (!TurtleInTable(d, name)) return false;
  // A worker started as a system turtle is out of reach of every halt: only system turtles may
  // make one current.
  return !IsSystemTurtleName(name) || IsSystemTurtleName(GetTurtle(d));
}

LegacyFunctionPtr NewStandardFunctionTURTLES(bool noHidden) {
  return std::make_shared<StandardFunctionTURTLES>(noHidden);
}
LegacyCommandPtr NewStandardCommandTURTLES() { return std::make_shared<StandardCommandTURTLES>(); }
LegacyFunctionPtr NewStandardFunctionTURTLEP() {
  return std::make_shared<StandardFunctionTURTLEP>();
}
LegacyFunctionPtr NewStandardFunctionWHOAMI() { return std::make_shared<StandardFunctionWHOAMI>(); }
LegacyFunctionPtr NewStandardFunctionTURTLEACTIVE() {
  return std::make_shared<StandardFunctionTURTLEACTIVE>();
}
LegacyFunctionPtr NewStandardFunctionQUERY() { return std::make_shared<StandardFunctionQUERY>(); }

}  // namespace gq::logo
