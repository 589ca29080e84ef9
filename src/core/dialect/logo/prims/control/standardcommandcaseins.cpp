/*
 * Stores one fixed on or off value in the global CaseInsensitiveCompare setting, the value being
 * chosen when the command is built from its table row.
 */
#include "core/dialect/logo/prims/control/control_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"
#include "core/settings/switches.h"

namespace gq::logo {
namespace {

class StandardCommandCASEINS : public LegacyCommand {
 public:
  explicit StandardCommandCASEINS(bool on) : on_(on) {}

  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    // The driver and inputs play no part, so the setting outlives the calling scope.
    settings::CaseInsensitiveCompare.store(on_);
    return 0;
  }

 private:
  bool on_;
};

}  // namespace

LegacyCommandPtr MakeStandardCommandCASEINS(const PrimitiveRow& row) {
  return std::make_shared<StandardCommandCASEINS>(row.HasFlag("Insensitive"));
}

}  // namespace gq::logo
