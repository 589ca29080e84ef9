/*
 * Runs control functions and supplies the token helpers they share. A run through FunctionExecute
 * leaves its result on the object's own stack, while Call hands the result straight back; both go
 * through the virtual Run and then drop the extra-inputs permission. The helpers turn tokens into
 * truth values, list bodies and print forms, and accept a null token without dereferencing it.
 */
#include "core/dialect/logo/prims/control/control_support.h"

#include <cstdio>

#include "core/dialect/logo/exec/package_tables.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/settings/switches.h"
#include "core/types/token.h"
#include "utils/numbers.h"

namespace gq::logo {

using types::TokenPtr;
using types::TokenType;

Status ControlFunction::FunctionExecute(LogoDriver& driver, types::Turtle*,
                                        types::TokenListPtr inputs, const std::string&) {
  // A stack that a caller still holds keeps the output it was given.
  if (stack_.use_count() == 1) {
    stack_->Clear();
  } else {
    stack_ = types::NewTokenList();
  }
  // Run takes the list by reference, so a null list becomes an empty one first.
  if (!inputs) inputs = types::NewTokenList();
  auto out = Run(driver, *inputs);
  // Cleared before the error check, so the permission lasts for one run even when that run fails.
  allowMore_ = false;
  if (!out) return std::unexpected(out.error());
  // A null token means no output and leaves the stack empty.
  if (*out) stack_->Push(std::move(*out));
  return {};
}

Result<TokenPtr> ControlFunction::Call(LogoDriver& driver, types::TokenList& inputs) {
  auto out = Run(driver, inputs);
  allowMore_ = false;
  return out;
}

bool CtlTruth(const TokenPtr& t) {
  if (!t) return false;
  // The two words comparisons give, told without folding their case.
  if (t->Type == TokenType::BOOLEAN && !t->List) {
    // Only the exact upper-case words are settled here; "true", for example, falls through to
    // ConditionTruth.
    const std::string& text = t->Content;
    if (text.size() == 4 && text[0] == 'T' && text[1] == 'R' && text[2] == 'U' && text[3] == 'E')
      return true;
    if (text.size() == 5 && text[0] == 'F' && text.compare(1, 4, "ALSE") == 0) return false;
  }
  return types::ConditionTruth(t);
}

TokenPtr CtlBool(bool on) { return types::NewToken(TokenType::BOOLEAN, on ? "TRUE" : "FALSE"); }

const TokenPtr& CtlSharedBool(bool on) {
  // Built once on first use and kept for the program's life, so the returned reference stays
  // valid.
  static const TokenPtr kTrue = CtlBool(true);
  static const TokenPtr kFalse = CtlBool(false);
  return on ? kTrue : kFalse;
}

TokenPtr CtlEmptyList() {
  auto t = types::NewToken(TokenType::LIST, "");
  t->List = types::NewTokenList();
  return t;
}

types::TokenListPtr CtlBody(const TokenPtr& t) {
  // Tests the list pointer, not the type, so a plain word or a null token gives a fresh empty
  // list.
  if (!t || !t->List) return types::NewTokenList();
  return types::Copy(t->List);
}

namespace {

bool CtlIsNumber(const TokenPtr& t) {
  return t && !t->List && (t->Type == TokenType::NUMBER || t->Type == TokenType::INTEGER);
}

// A number's print form, from the formatter print uses, so that a case matches what prints alike.
std::string CtlNumberForm(const types::Token& t) {
  return utils::StrToFloatStrAppleLogo(t.Content);
}

}  // namespace

std::string CtlPrintForm(LogoDriver& d, const TokenPtr& t) {
  if (CtlIsNumber(t)) return CtlNumberForm(*t);
  if (!t || !t->List) return ServicesOf(d).Host->DumpObjectStruct(d, t, true);
  std::string out;
  for (const auto& item : t->List->Content) {
    // The blank depends on text already written, so leading items that print as nothing add none.
    if (!out.empty()) out += ' ';
    // Only direct items get the number form here: in [1 [2 3]] the 1 does, while the inner list
    // goes whole to the host.
    out += CtlIsNumber(item) ? CtlNumberForm(*item)
                             : ServicesOf(d).Host->DumpObjectStruct(d, item, false);
  }
  return out;
}

TokenPtr CtlTake(types::TokenList& inputs) { return inputs.Size() > 0 ? inputs.Shift() : nullptr; }

Status CtlPushBlock(LogoDriver& d, const std::string& kind, const TokenPtr& list) {
  return CreateCustomScope(d, kind, CtlBody(list));
}

void CtlReportJoinError(const Error& e, bool always) {
  // Relaxed order is enough because the flag is read alone and guards no other data.
  if (always || settings::Verbose.load(std::memory_order_relaxed)) {
    std::fprintf(stdout, "error = %s\n", e.Message.c_str());
  }
}

}  // namespace gq::logo
