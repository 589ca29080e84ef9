/*
 * Turns the bale words of the language into calls on the bale engine. Each primitive unpacks its
 * argument tokens with the small helpers, calls the engine with plain names and numbers, and
 * passes a failure on as the result of the statement. Several primitives share one function and
 * are told apart by the name they were called with, so a new word needs both a binding and a
 * branch here. The bales themselves live with the driver; this code keeps no state of its own.
 */
#include "core/dialect/logo/prims/agent/bale_primitives.h"

#include <string>
#include <vector>

#include "core/dialect/logo/exec/bale.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/types/lower_case.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "core/types/turtle/turtle_id.h"

namespace gq::logo {
namespace {

using types::TokenList;
using types::TokenPtr;
using types::TokenType;
using R = Result<TokenPtr>;

// A null token with no error means the primitive succeeded and outputs nothing.
R BpNone() { return TokenPtr{}; }
// Null past the end, so callers treat a missing argument and a null one alike.
TokenPtr BpArg(const TokenList& in, size_t i) {
  return i < in.Content.size() ? in.Content[i] : nullptr;
}
// Either mark is enough: a token may carry a list, or have the list type with no list attached.
bool BpIsList(const TokenPtr& t) { return t && (t->List || t->Type == TokenType::LIST); }
std::string BpText(const TokenPtr& t) {
  if (!t) return {};
  std::string s = types::AsString(t);
  // Takes off one leading quote only, so "ants with its quote and plain ants give the same name.
  if (s.starts_with('"')) s.erase(0, 1);
  return s;
}
TokenPtr BpNumber(int64_t n) { return types::NewToken(TokenType::NUMBER, std::to_string(n)); }
// Only for a status that has failed; reading the error of a successful one is undefined.
R BpFailed(const Status& s) { return std::unexpected(s.error()); }

// A name, or a list of exactly two items: the name and a second value.
struct BpNamePair {
  std::string Name;
  // Null when a plain name was given, which lets each caller choose its own default.
  TokenPtr Second;
};
// [odd concurrent] gives the name odd and the second value concurrent; a plain word gives the name
// and null. A list of any other length fails with the caller's message.
Result<BpNamePair> BpSplitPair(const TokenPtr& t, const char* message) {
  if (!BpIsList(t)) return BpNamePair{BpText(t), nullptr};
  // A list-typed token without a list counts as empty and so fails the length check instead of
  // being dereferenced.
  const auto& items = t->List ? t->List->Content : std::vector<TokenPtr>{};
  if (items.size() != 2 || !items[0]) return Fail(message);
  return BpNamePair{BpText(items[0]), items[1]};
}

R BpNewBale(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
            const TokenList& in) {
  auto spec = BpSplitPair(BpArg(in, 0), "expect list of 2");
  if (!spec) return std::unexpected(spec.error());
  // The mode is passed on unchecked; the test with "concurrent" shows that a wrong one surfaces
  // only when the members run.
  const std::string mode = spec->Second ? BpText(spec->Second) : std::string("consecutive");
  if (spec->Name.empty()) return Fail("expect list of 2");
  // Turtles and bales must not share a name. The lookup uses lower case because the bale is
  // selected under its lower-case name below.
  if (ServicesOf(d).World && ServicesOf(d).World->Exists(types::LowerCase(spec->Name)))
    return Fail("name already in use");
  // A workspace text being loaded brings its own definitions: no templates, no update.
  const bool loading = settings::TurtleCanCreate.load();
  if (auto made = CreateBale(d, spec->Name, mode, 1, !loading); !made) return BpFailed(made);
  // Sent after the creation, so that the workspace text already holds the new bale and its
  // templates.
  if (!loading)
    servicebus::SendServiceBusMessage(0, servicebus::LogoUpdateAll,
                                      servicebus::PayloadValue(GetWorkspaceBody(d)));
  // Done while loading too: the new bale becomes the driver's current one.
  BaleOf(d) = types::LowerCase(spec->Name);
  return BpNone();
}

R BpPopulate(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
             const TokenList& in) {
  // A missing count becomes 0 rather than an error.
  const int64_t count = BpArg(in, 0) ? types::AsInteger(BpArg(in, 0)) : 0;
  auto spec = BpSplitPair(BpArg(in, 1), "expect list of 2");
  if (!spec) return std::unexpected(spec.error());
  if (auto done = PopulateBale(d, spec->Name, count, spec->Second); !done) return BpFailed(done);
  return BpNone();
}

R StartBalePrim(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
                const TokenList& in) {
  auto spec = BpSplitPair(BpArg(in, 0), "expect list of 2");
  if (!spec) return std::unexpected(spec.error());
  const TokenPtr size = BpArg(in, 1);
  int64_t count = 0, workers = 1;
  // The size is a count or a pair: 4 means four members on one worker, [3 2] three members on two
  // workers.
  if (BpIsList(size)) {
    const auto& items = size->List ? size->List->Content : std::vector<TokenPtr>{};
    if (items.size() != 2) return Fail("Expect list of 2");
    count = types::AsInteger(items[0]);
    workers = types::AsInteger(items[1]);
  } else if (size) {
    count = types::AsInteger(size);
  }
  if (auto done = StartBale(d, spec->Name, count, spec->Second, workers); !done)
    return BpFailed(done);
  return BpNone();
}

// Never fails, for unknown names too.
R BpControl(LogoDriver& d, types::Turtle*, const std::string& called, const TokenList&,
            const TokenList& in) {
  const std::string name = BpText(BpArg(in, 0));
  if (called == "stopbale") {
    (void)StopBale(d, name);
  } else if (called == "pausebale" || called == "resumebale") {
    (void)PauseBale(d, name, called == "pausebale");
  } else if (auto b = FindBaleExact(d, types::LowerCase(name))) {
    // Reached by balesync and nobalesync alike: any name other than balesync switches the flag
    // off.
    b->SyncRender = called == "balesync";
  }
  return BpNone();
}

R BpBales(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&, const TokenList&) {
  std::vector<TokenPtr> items;
  // The flag is true only for a current turtle whose name begins with "system", compared in lower
  // case.
  for (const auto& name : GetBaleNames(d, types::LowerCase(GetTurtle(d)).starts_with("system")))
    items.push_back(types::NewToken(TokenType::WORD, name));
  return ListOfTokens(items);
}

R BpQuery(LogoDriver& d, types::Turtle*, const std::string& called, const TokenList&,
          const TokenList& in) {
  const std::string name = BpText(BpArg(in, 0));
  // The name is compared as typed, unlike in the queries below: with a bale ants, balep answers
  // FALSE for Ants.
  if (called == "balep") return CtlBool(FindBaleExact(d, name) != nullptr);
  if (called == "baleactivep" || called == "balepausedp") {
    auto on = called == "baleactivep" ? BaleActive(d, name) : BalePaused(d, name);
    // This tests for an error, not for the answer; a bale that is merely inactive passes and
    // yields FALSE.
    if (!on) return std::unexpected(on.error());
    return CtlBool(*on);
  }
  auto b = FindBaleExact(d, types::LowerCase(name));
  if (called == "balesyncp") {
    // The lookup used lower case, but the message repeats the name as typed.
    if (!b) return Fail("No such bale " + name);
    return CtlBool(b->SyncRender.load());
  }
  std::vector<int64_t> members;
  // Code running inside a pass gets the member list fixed for that pass, so a populate made there
  // does not show until later. An unknown bale leaves the list empty: count 0 and no members, with
  // no error.
  if (b) members = InPassOf(*b) ? b->View.List : b->getMemberList();
  if (called == "balecount") return BpNumber(static_cast<int64_t>(members.size()));
  std::vector<TokenPtr> items;
  for (int64_t n : members) items.push_back(BpNumber(n));
  return ListOfTokens(items);
}

R BpBaleIndexP(LogoDriver& d, types::Turtle*, const std::string&, const TokenList&,
               const TokenList& in) {
  const int64_t n = BpArg(in, 1) ? types::AsInteger(BpArg(in, 1)) : 0;
  auto on = BaleMemberActive(d, BpText(BpArg(in, 0)), n);
  if (!on) return std::unexpected(on.error());
  return CtlBool(*on);
}

R BpMembers(LogoDriver& d, types::Turtle*, const std::string& called, const TokenList&,
            const TokenList& in) {
  const std::string name = BpText(BpArg(in, 0));
  const int64_t n = BpArg(in, 1) ? types::AsInteger(BpArg(in, 1)) : 0;
  Status done;
  if (called == "depopulate") {
    done = DepopulateBale(d, name, n);
  } else if (called == "stopbalemember") {
    done = RemoveFromBale(d, name, n);
  } else {
    // Suspend and resume share this call: suspendbalemember sets the disable mark, and the other
    // name clears it.
    done = SetBaleMemberDisable(d, name, n, called == "suspendbalemember");
  }
  if (!done) return BpFailed(done);
  return BpNone();
}

R BpOwn(LogoDriver& d, types::Turtle* handed, const std::string& called, const TokenList&,
        const TokenList&) {
  std::string bale;
  int64_t index = 0;
  if (auto me = CallTurtle(d, handed); me && *me) {
    // Name and index are copied under one lock so that they belong together, and the tokens are
    // built after it is released.
    std::lock_guard lock(types::id::Lock(*(*me)));
    bale = types::id::BaleName(*(*me));
    index = types::id::BaleIndex(*(*me));
  }
  // A turtle in no bale answers index 0 and an empty name; members are numbered from 1.
  if (called == "baleindex") return BpNumber(bale.empty() ? 0 : index);
  return types::NewToken(TokenType::WORD, bale);
}

}  // namespace

void BindBalePrimitives(PrimitiveBindings& b) {
  b.Plain("newbale", BpNewBale)
      .Plain("populate", BpPopulate)
      .Plain("startbale", StartBalePrim)
      .Plain("stopbale", BpControl)
      .Plain("bales", BpBales)
      .Plain("balemembers", BpQuery)
      .Plain("baleindexp", BpBaleIndexP)
      .Plain("depopulate", BpMembers)
      .Plain("balename", BpOwn);
}

}  // namespace gq::logo
