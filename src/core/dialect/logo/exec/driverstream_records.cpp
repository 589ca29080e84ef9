// Signature records: the argument categories and the adapters around command and function objects.

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/inplace_function.h"
#include "core/dialect/logo/exec/native_stack.h"
#include "core/dialect/logo/exec/package_tables.h"

namespace gq::logo {
namespace {

using types::TokenType;

const CommandArgType kRecCatAny{};
const CommandArgType kRecCatNumber{{TokenType::NUMBER, TokenType::INTEGER}, 0, 0, false};
const CommandArgType kRecCatString{{TokenType::WORD, TokenType::STRING}, 0, 0, false};
const CommandArgType kRecCatBoolean{
    {TokenType::BOOLEAN, TokenType::NUMBER, TokenType::INTEGER}, 0, 0, false};
const CommandArgType kRecCatList{{TokenType::LIST}, 0, 0, false};
const CommandArgType kRecCatOptList{{TokenType::LIST}, 0, 0, true};

}  // namespace

// Addresses are constant: these are set before any dynamic initialisation runs.
const ArgCat CatAny = &kRecCatAny;
const ArgCat CatNumber = &kRecCatNumber;
const ArgCat CatString = &kRecCatString;
const ArgCat CatBoolean = &kRecCatBoolean;
const ArgCat CatList = &kRecCatList;
const ArgCat CatOptList = &kRecCatOptList;

Result<types::TokenPtr> RunPrimTaskNow(LogoDriver& d, PrimTask task) {
  if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
  RunDepthGuard depth;
  if (!depth.Ok()) return std::unexpected(depth.Check().error());
  auto out = RunEvalTask(std::move(task));
  if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
  return out;
}

Result<types::TokenPtr> SuspendingHandler::operator()(LogoDriver& d, types::Turtle*,
                                                      const std::string& name,
                                                      const types::TokenList&,
                                                      const types::TokenList& right) const {
  return RunPrimTaskNow(d, task(d, name, right));
}

PrimTaskFn SuspendingTaskOf(const CommandContextFunc& handler) {
  const SuspendingHandler* suspending = handler.target<SuspendingHandler>();
  return suspending ? suspending->task : nullptr;
}

PrimPlainFn SuspendingPlainOf(const CommandContextFunc& handler) {
  const SuspendingHandler* suspending = handler.target<SuspendingHandler>();
  return suspending ? suspending->plain : nullptr;
}

void TakeSuspendingParts(CommandSpec& spec) {
  // The handler's type is asked for once: most rows' handlers are neither kind.
  const std::type_info& type = spec.Handler.target_type();
  const SuspendingHandler* suspending =
      type == typeid(SuspendingHandler) ? spec.Handler.target<SuspendingHandler>() : nullptr;
  spec.Task = suspending ? suspending->task : nullptr;
  spec.Plain = suspending ? suspending->plain : nullptr;
  const TakingCallHandler* taking =
      type == typeid(TakingCallHandler) ? spec.Handler.target<TakingCallHandler>() : nullptr;
  spec.Taker = taking ? taking->function : nullptr;
}

Result<types::TokenPtr> RunTaking(LogoDriver& d, TakingFunction& function,
                                  types::TokenList& inputs) {
  if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
  // No input is never too many: a reporter such as repcount is called without asking.
  if (!inputs.Content.empty() && inputs.Size() > function.GetMaxParams())
    function.SetAllowMoreParams(true);
  // One named result, built where the caller takes it.
  Result<types::TokenPtr> out = function.Call(d, inputs);
  if (d.HaltImmediate.load(std::memory_order_relaxed)) [[unlikely]]
    out = std::unexpected(ErrHalt);
  return out;
}

namespace {

// In a build with checks, the facets an object gives must be those its classes have: a class that
// adds a protocol and gives no Facets of its own would lose its handler's kind without a word.
template <class Object>
void CheckFacets([[maybe_unused]] Object* object, [[maybe_unused]] const PrimitiveFacets& facets) {
#ifndef NDEBUG
  const auto* suspending = dynamic_cast<const SuspendingPrimitive*>(object);
  auto* direct = dynamic_cast<DirectFunction*>(object);
  auto* inplace = dynamic_cast<InPlaceFunction*>(object);
  auto* taking = dynamic_cast<TakingFunction*>(object);
  if (facets.Suspending != suspending || facets.Direct != direct || facets.InPlace != inplace ||
      facets.Taking != taking) {
    std::fprintf(stderr, "primitive object of class %s gives facets its classes do not have\n",
                 typeid(*object).name());
    std::abort();
  }
#endif
}

}  // namespace

CommandContextFunc CommandAdapter(LegacyCommandPtr command) {
  const PrimitiveFacets facets = command->Facets();
  CheckFacets(command.get(), facets);
  if (const SuspendingPrimitive* suspending = facets.Suspending) {
    if (PrimTaskFn task = suspending->Task()) return SuspendingHandler{task, suspending->Plain()};
  }
  return CommandObjectHandler{std::move(command)};
}

Result<types::TokenPtr> CommandObjectHandler::operator()(LogoDriver& d, types::Turtle* turtle,
                                                         const std::string& name,
                                                         const types::TokenList&,
                                                         const types::TokenList& right) const {
  if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
  auto done = command->Execute(d, turtle, right, name);
  if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
  if (!done) return std::unexpected(done.error());
  return types::TokenPtr{};
}

Result<types::TokenPtr> InPlaceCallHandler::operator()(LogoDriver& d, types::Turtle* turtle,
                                                       const std::string& name,
                                                       const types::TokenList&,
                                                       const types::TokenList& right) const {
  if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
  if (right.Size() > function->GetMaxParams()) function->SetAllowMoreParams(true);
  Result<types::TokenPtr> output = direct->CallDirect(d, turtle, right, name);
  if (d.HaltImmediate.load(std::memory_order_relaxed)) [[unlikely]]
    output = std::unexpected(ErrHalt);
  return output;
}

CommandContextFunc FunctionAdapter(LegacyFunctionPtr function) {
  // Its output comes straight back: no inputs list of its own and no stack in between.
  const PrimitiveFacets facets = function->Facets();
  CheckFacets(function.get(), facets);
  if (facets.Taking) {
    return TakingCallHandler{std::shared_ptr<TakingFunction>(std::move(function), facets.Taking)};
  }
  if (const SuspendingPrimitive* suspending = facets.Suspending) {
    if (PrimTaskFn task = suspending->Task()) return SuspendingHandler{task, suspending->Plain()};
  }
  if (facets.Direct) {
    return InPlaceCallHandler{std::move(function), facets.Direct, facets.InPlace};
  }
  // spare: the inputs list of an earlier call that nobody kept, emptied for the next call. A call
  // made while another runs (a nested one) takes a list of its own.
  return [function = std::move(function), spare = types::TokenListPtr()](
             LogoDriver& d, types::Turtle* turtle, const std::string& name, const types::TokenList&,
             const types::TokenList& right) mutable -> Result<types::TokenPtr> {
    if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
    if (right.Size() > function->GetMaxParams()) function->SetAllowMoreParams(true);
    types::TokenListPtr inputs = std::move(spare);
    if (inputs) {
      *inputs = right;
    } else {
      inputs = std::make_shared<types::TokenList>(right);
    }
    auto done = function->FunctionExecute(d, turtle, inputs, name);
    if (inputs.use_count() == 1 && inputs->Content.capacity() <= 64) {
      inputs->Content.clear();
      spare = std::move(inputs);
    }
    if (d.HaltImmediate.load(std::memory_order_relaxed)) return std::unexpected(ErrHalt);
    // The output is the first token the object left; the others stay on its stack. With an
    // error the output goes nowhere, so the error alone is reported.
    const auto stack = function->GetStack();
    types::TokenPtr output = types::Size(stack) > 0 ? stack->Shift() : nullptr;
    if (!done) return std::unexpected(done.error());
    return output;
  };
}

MutableCommandSpecPtr BuildCommandSpec(const std::string& name, LegacyCommandPtr command,
                                       std::vector<ArgCat> categories) {
  auto spec = std::make_shared<CommandSpec>();
  spec->Name = name;
  spec->RightArgs = std::move(categories);
  spec->Handler = CommandAdapter(std::move(command));
  TakeSuspendingParts(*spec);
  return spec;
}

MutableCommandSpecPtr BuildFunctionSpec(const std::string& name, LegacyFunctionPtr function,
                                        std::vector<ArgCat> categories) {
  auto spec = std::make_shared<CommandSpec>();
  spec->Name = name;
  spec->Output = true;
  spec->RightArgs = std::move(categories);
  spec->Handler = FunctionAdapter(std::move(function));
  TakeSuspendingParts(*spec);
  return spec;
}

}  // namespace gq::logo
