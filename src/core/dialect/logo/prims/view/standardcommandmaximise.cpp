// maximize and restore: the window goes to full screen or back on its next frame.

#include <memory>

#include "core/dialect/logo/prims/view/view_support.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

class StandardCommandMAXIMISE final : public ViewCommand {
 public:
  explicit StandardCommandMAXIMISE(bool maximise) : Maximise(maximise) {}
  const bool Maximise;
  std::string Syntax() override { return "RETURN"; }
  Result<int64_t> Execute(LogoDriver&, types::Turtle*, const types::TokenList&,
                          const std::string&) override {
    settings::Windowed = !Maximise;
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandMAXIMISE(bool maximise) {
  return std::make_shared<StandardCommandMAXIMISE>(maximise);
}

}  // namespace gq::logo
