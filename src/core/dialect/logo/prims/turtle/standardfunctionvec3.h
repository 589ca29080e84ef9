#pragma once
// The readers that turn point lists into 3-vectors or float lists, and the vector reporters
// (vectoradd, vectorsub, vectormultiply, vectordot, vectorcross, vectorlength, vectornormal,
// face, divergence), one class told apart by its mode.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/dialect/command.h"
#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/exec/package_tables.h"
#include "core/errors/error.h"
#include "core/types/token.h"

namespace gq::logo {

using Vec3 = std::array<double, 3>;

// A vector and the error of its reading; the vector is zero unless the reading got that far.
struct Vec3Read {
  Vec3 V{};
  std::optional<Error> Err;
  explicit operator bool() const { return !Err; }
};

// A list of exactly three items. With errOnZeroLen a vector of length exactly 0 gives the three
// values with WarnVectorHasZeroLength.
Vec3Read Vec3FromList(const types::TokenPtr& from, bool errOnZeroLen);
// A list of two or three items; z is 0 for two.
Vec3Read Vec3FromList2or3(const types::TokenPtr& from);
// A list of three items, each a value or a list whose first item counts (0 for an empty one);
// the flag tells whether any item was a list.
struct Vec3ElevationRead {
  Vec3 V{};
  bool AnyList = false;
  std::optional<Error> Err;
};
Vec3ElevationRead Vec3ElevationValue(const types::TokenPtr& from);
Result<std::vector<double>> Float64SliceFromList(const types::TokenPtr& from);
Result<std::vector<float>> Float32SliceFromList(const types::TokenPtr& from);

// One of the vector reporters, by Mode: "add", "sub", "mul", "dot", "len", "norm", "cross",
// "towards", "divergence". The output is the result alone, whatever the surplus inputs.
class StandardFunctionVEC3 : public dialect::CoreFunction, public LegacyFunction {
 public:
  explicit StandardFunctionVEC3(std::string mode);
  using dialect::CoreFunction::FunctionExecute;
  Status FunctionExecute(LogoDriver& d, types::Turtle* turtle, types::TokenListPtr inputs,
                         const std::string& name) override;
  int64_t GetMaxParams() override { return dialect::CoreFunction::GetMaxParams(); }
  types::TokenListPtr GetStack() override { return Stack; }
  void SetAllowMoreParams(bool on) override { dialect::CoreFunction::SetAllowMoreParams(on); }
  std::string Syntax() override { return "VECTOR list"; }

  const std::string Mode;

 private:
  Result<types::TokenPtr> Compute(const types::TokenPtr& a, const types::TokenPtr& b) const;
};

LegacyFunctionPtr NewStandardFunctionVEC3(std::string mode);

}  // namespace gq::logo
