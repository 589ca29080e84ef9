#pragma once
// The list toolkit: one function class whose mode word selects what an instance does (take lists
// apart, search, rearrange, build, and run code for the items of a list), and crossmap beside it.
//
// An instance keeps nothing per call outside the input list of that call, so a call may nest in
// another call of the same instance (map inside map).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::logo {

class PrimitiveBindings;

class StandardFunctionFLATTEN final : public LegacyFunction, public SuspendingPrimitive {
 public:
  PrimitiveFacets Facets() override { return FacetsOf(this); }
  explicit StandardFunctionFLATTEN(std::string mode);
  // The task of a mode that runs Logo code for the items (filter, map, apply, ...).
  PrimTaskFn Task() const override;

  Status FunctionExecute(LogoDriver& driver, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return MaxParams; }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { AllowMoreParams = on; }

  std::string Mode;
  int64_t MinParams;
  int64_t MaxParams;
  bool AllowMoreParams = false;
  types::TokenListPtr Stack = types::NewTokenList();
};

// The input count of a mode word: 1, 2 or 3.
int64_t FlattenInputCount(std::string_view mode);
LegacyFunctionPtr NewStandardFunctionFLATTEN(std::string mode);

// Most items array builds, and most combinations crossmap forms.
inline constexpr int64_t kMaxArrayItems = 10'000'000;
inline constexpr int64_t kMaxCrossCombinations = 1'000'000;

// Binds the class to its rows and the crossmap handler.
void BindListToolkitPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
