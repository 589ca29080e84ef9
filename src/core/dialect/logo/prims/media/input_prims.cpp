/*
 * Implements the Logo words that read the mouse, paddles and game controller, simulate a click,
 * and switch pointer visibility and drag selection. The functions derive from one base that checks
 * and unpacks the inputs, calls the subclass's Compute and puts the output on the stack; the
 * commands act directly. State lives in process-wide settings, part of it indexed by the driver's
 * slot, so these objects keep nothing but the variant they were built for. Reading the pointer or
 * a paddle also switches the slot's camera control off, which the button and game controller
 * functions do not do. BindInputPrimitives ties class names to factories and has to run on the
 * bindings before a registry is built from them.
 */
#include "core/dialect/logo/prims/media/input_prims.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/tokens.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {
namespace {

using namespace std::chrono_literals;
using types::TokenPtr;
using types::TokenType;

constexpr const char* kInputOutOfBounds = "out of bounds";

// A driver with no entity uses slot 0, so the result can index the per-slot settings either way.
int64_t InputSlot(LogoDriver& d) { return EntOf(d) ? EntOf(d)->GetMemIndex() : 0; }

// Reading the pointer or a paddle hands the mouse to the program until a halt or reset.
void TakeMouseFromCamera(LogoDriver& d) { settings::LogoCameraControl[InputSlot(d)].store(false); }

TokenPtr InputTruth(bool on) { return types::NewToken(TokenType::BOOLEAN, on ? "TRUE" : "FALSE"); }

// The shape every input function shares: the declared input count, then Compute on the inputs
// left on the stack; the output replaces them.
class InputFunction : public dialect::CoreFunction, public LegacyFunction {
 public:
  // The least and greatest counts are the same, so a function takes a fixed number of inputs.
  InputFunction(const char* name, int64_t inputs) {
    Name = name;
    MinParams = inputs;
    MaxParams = inputs;
  }
  using dialect::CoreFunction::FunctionExecute;
  // These three overrides answer from the CoreFunction base, which holds the counts and the stack
  // that the constructor and FunctionExecute fill in.
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }

  Status FunctionExecute(LogoDriver& d, types::Turtle*, types::TokenListPtr inputs,
                         const std::string&) override {
    // The base has to run first, because it takes over the inputs and leaves the stack that
    // Compute's arguments are read from. The inputs pointer is moved away here and must not be
    // used afterwards.
    if (auto ok = dialect::CoreFunction::FunctionExecute(std::move(inputs)); !ok) return ok;
    std::vector<TokenPtr> args;
    // The tokens are copied out, so replacing the stack below does not disturb them.
    if (Stack) args = Stack->Content;
    auto out = Compute(d, args);
    // The stack is replaced before the error check, so a failed Compute leaves an empty stack and
    // not the old inputs.
    Stack = types::NewTokenList();
    if (!out) return std::unexpected(out.error());
    Stack->Push(std::move(*out));
    return {};
  }

 protected:
  // Returns the one output token or an error. It gets the inputs in the order of the stack and
  // need not touch the stack itself.
  virtual Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>& args) = 0;

  // The first input's integer value, or the error of a missing input.
  static Result<int64_t> Number(const std::vector<TokenPtr>& args) {
    // Both no input and a null input end here, so the conversion below has a token to work on.
    if (args.empty() || !args.front()) return Fail("I NEED AN OBJECT");
    return types::AsInteger(args.front());
  }
};

// Serves both coordinates, chosen by the flag given at construction. The setting is a fraction of
// the window and the output a percentage, so 0.25 reads as 25.
class StandardFunctionMOUSEX final : public InputFunction {
 public:
  explicit StandardFunctionMOUSEX(bool y) : InputFunction(y ? "MOUSEY" : "MOUSEX", 0), y_(y) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>&) override {
    TakeMouseFromCamera(d);
    const double f = y_ ? settings::MouseYWindowPC.load() : settings::MouseXWindowPC.load();
    return Float64Token(100 * f);
  }

 private:
  bool y_;
};

class StandardFunctionMOUSEBUTTONS final : public InputFunction {
 public:
  StandardFunctionMOUSEBUTTONS() : InputFunction("MOUSEBUTTON", 0) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>&) override {
    TakeMouseFromCamera(d);
    // Left counts 1 and right 2, so both together give 3. The middle button sets 3 outright,
    // whatever the others do, so 3 alone does not tell the middle button from left and right
    // together.
    int64_t v = settings::MouseButtons[0].load() ? 1 : 0;
    if (settings::MouseButtons[1].load()) v += 2;
    if (settings::MouseButtons[2].load()) v = 3;
    return IntToken(v);
  }
};

class StandardFunctionPDL final : public InputFunction {
 public:
  StandardFunctionPDL() : InputFunction("PADDLE", 1) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>& args) override {
    auto n = Number(args);
    if (!n) return std::unexpected(n.error());
    // Camera control ends once the input has been read as a number, even if the index is then
    // refused.
    TakeMouseFromCamera(d);
    // Paddle numbers wrap round at four, so 5 reads paddle 1 and 8 reads paddle 0. The remainder
    // keeps the sign of the input in C++: -1 stays -1 and is refused by the next line, before it
    // can index the array.
    const int64_t index = *n % 4;
    if (index < 0) return Fail(kInputOutOfBounds);
    return IntToken(static_cast<int64_t>(settings::PaddleStates[index].Value.load()));
  }
};

class StandardFunctionBUTTONP final : public InputFunction {
 public:
  StandardFunctionBUTTONP() : InputFunction("BUTTONP", 1) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>& args) override {
    auto n = Number(args);
    if (!n) return std::unexpected(n.error());
    // Button numbers do not wrap as paddle numbers do: paddle 5 is read as paddle 1, but buttonp 5
    // is an error.
    if (*n < 0 || *n >= settings::MaxPaddles) return Fail(kInputOutOfBounds);
    return InputTruth(settings::IntGetPaddleButton(InputSlot(d), *n));
  }
};

// Entry n of the first game controller, or the bounds error.
Result<settings::GameControlState*> GameControl(LogoDriver& d, Result<int64_t> n) {
  // Taking the Result of Number as it is lets callers nest the two calls, and an error in the
  // input comes out unchanged.
  if (!n) return std::unexpected(n.error());
  if (*n < 0 || *n >= settings::MaxControls) return Fail(kInputOutOfBounds);
  // The range check comes before the cast, which would turn -1 into a huge index. The pointer
  // leads into the process-wide array, so callers read and change the live entry and do not own
  // it.
  return &settings::GamePad[InputSlot(d)][0][static_cast<size_t>(*n)];
}

class StandardFunctionGAMEAXIS final : public InputFunction {
 public:
  StandardFunctionGAMEAXIS() : InputFunction("GAMEAXIS", 1) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>& args) override {
    auto c = GameControl(d, Number(args));
    if (!c) return std::unexpected(c.error());
    const float v = (*c)->AxisValue.load();
    // Anything short of half way either side is 0 and the limits themselves count: 0.5 gives 1,
    // -0.5 gives -1 and -0.49 gives 0. Because the test is negated, a NaN also gives 0.
    if (!(v >= 0.5f || v <= -0.5f)) return IntToken(0);
    return IntToken(v > 0 ? 1 : -1);
  }
};

class StandardFunctionGAMEBUTTONP final : public InputFunction {
 public:
  StandardFunctionGAMEBUTTONP() : InputFunction("GAMEBUTTONP", 1) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>& args) override {
    auto c = GameControl(d, Number(args));
    if (!c) return std::unexpected(c.error());
    // Reading a press uses it up: a second gamebuttonp gives FALSE until the button is reported
    // again. The single exchange leaves no gap between reading and clearing in which a new press
    // could be lost.
    return InputTruth((*c)->Pressed.exchange(false));
  }
};

class StandardFunctionGAMEBUTTONS final : public InputFunction {
 public:
  StandardFunctionGAMEBUTTONS() : InputFunction("GAMEBUTTONS", 0) {}

 protected:
  Result<TokenPtr> Compute(LogoDriver& d, const std::vector<TokenPtr>&) override {
    // Lists the pressed buttons of controller 0, the same one GameControl reads. Unlike
    // gamebuttonp it leaves the presses in place, so buttons 0 and 31 stay listed until something
    // clears them.
    return ListOfInts(settings::GetGPPressed(InputSlot(d), 0));
  }
};

// Simulates a whole click in a fixed order: move, wait 50 ms, press, hold 100 ms, release. Each
// step is written to the settings first, for programs that poll, and then sent on the bus, so both
// kinds of reader see the same click. The call blocks for about 150 ms.
class StandardCommandMOUSECLICK final : public LegacyCommand {
 public:
  Result<int64_t> Execute(LogoDriver& d, types::Turtle*, const types::TokenList& in,
                          const std::string&) override {
    if (in.Size() == 0) return Fail("EXPECT EXPRESSION");
    if (in.Size() != 2) return Fail("EXPECT 2 ARGUMENTS");
    const TokenPtr& pos = in.Content[0];
    // The tests run from left to right, so the list is known to exist before its size is asked,
    // and its size before its items are fetched. Nothing has been changed yet when one of them
    // fails.
    if (!pos || pos->Type != TokenType::LIST || !pos->List || pos->List->Size() != 2 ||
        !pos->List->Get(0) || !pos->List->Get(1)) {
      return Fail("1ST ARGUMENT SHOULD BE LIST SIZE 2");
    }
    // The position is in fractions of the window, while mousex reports percent: a click at 0.5
    // makes mousex give 50.
    const double x = pos->List->Get(0)->AsFloat();
    const double y = pos->List->Get(1)->AsFloat();
    const int64_t button = types::AsInteger(in.Content[1]);
    const int slot = static_cast<int>(InputSlot(d));
    settings::MouseXWindowPC.store(x);
    settings::MouseYWindowPC.store(y);
    servicebus::InjectServiceBusMessage(slot, servicebus::MousePositionWide,
                                        servicebus::MousePositionState{x, y});
    // The button is checked after the move, so mouseclick [0.2 0.3] 4 fails but leaves the pointer
    // at the new place.
    if (button < 1 || button > 3) return Fail("invalid button");
    // Buttons count from 1 in Logo and from 0 in the settings and bus messages, so button 2, the
    // right one, is entry 1.
    const auto index = static_cast<size_t>(button - 1);
    // For this time the new position is already visible while the button is still up.
    WaitOnDriver(d, 50ms);
    settings::MouseButtons[index].store(true);
    servicebus::InjectServiceBusMessage(
        slot, servicebus::MouseButtonWide,
        servicebus::MouseButtonState{static_cast<int64_t>(index), true});
    // The release always follows, so a halt during the hold never leaves the button down.
    WaitOnDriver(d, 100ms);
    settings::MouseButtons[index].store(false);
    servicebus::InjectServiceBusMessage(
        slot, servicebus::MouseButtonWide,
        servicebus::MouseButtonState{static_cast<int64_t>(index), false});
    return 0;
  }
};

// One class for both showmouse and hidemouse. The setting has the opposite sense, hence the
// negation when it is stored.
class StandardCommandSHMOUSE final : public LegacyCommand {
 public:
  explicit StandardCommandSHMOUSE(bool visible) : Visible(visible) {}
  const bool Visible;
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    settings::MouseHidden.store(!Visible);
    return 0;
  }
};

// One class for dragselect and nodragselect. The flag is stored as it is, so true turns drag
// selection off.
class StandardCommandDRAGSELECT final : public LegacyCommand {
 public:
  explicit StandardCommandDRAGSELECT(bool value) : value(value) {}
  const bool value;
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    settings::NoDragSelect.store(value);
    return 0;
  }
};

// Makes a factory that builds a new T at each call. The arguments are captured by value because
// the factory is stored and called after this function has returned.
template <class T, class... A>
auto InputMaker(A... args) {
  return [=](PrimitiveBuild&, const PrimitiveRow&) -> LegacyFunctionPtr {
    return std::make_shared<T>(args...);
  };
}

}  // namespace

void BindInputPrimitives(PrimitiveBindings& b) {
  // Both coordinates come from one class, told apart by the argument: false for x and true for y.
  b.FunctionClass("StandardFunctionMOUSEX", InputMaker<StandardFunctionMOUSEX>(false))
      .FunctionClass("StandardFunctionMOUSEY", InputMaker<StandardFunctionMOUSEX>(true))
      .FunctionClass("StandardFunctionMOUSEBUTTONS", InputMaker<StandardFunctionMOUSEBUTTONS>())
      .FunctionClass("StandardFunctionPDL", InputMaker<StandardFunctionPDL>())
      .FunctionClass("StandardFunctionBUTTONP", InputMaker<StandardFunctionBUTTONP>())
      .FunctionClass("StandardFunctionGAMEAXIS", InputMaker<StandardFunctionGAMEAXIS>())
      .FunctionClass("StandardFunctionGAMEBUTTONP", InputMaker<StandardFunctionGAMEBUTTONP>())
      .FunctionClass("StandardFunctionGAMEBUTTONS", InputMaker<StandardFunctionGAMEBUTTONS>())
      .CommandClass("StandardCommandMOUSECLICK",
                    [](PrimitiveBuild&, const PrimitiveRow&) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandMOUSECLICK>();
                    })
      .CommandClass("StandardCommandSHMOUSE",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      // The row's flag picks the variant when the command is built: with Visible
                      // it shows the pointer, without it hides it.
                      return std::make_shared<StandardCommandSHMOUSE>(row.HasFlag("Visible"));
                    })
      .CommandClass("StandardCommandDRAGSELECT",
                    [](PrimitiveBuild&, const PrimitiveRow& row) -> LegacyCommandPtr {
                      return std::make_shared<StandardCommandDRAGSELECT>(row.HasFlag("value"));
                    });
}

}  // namespace gq::logo
