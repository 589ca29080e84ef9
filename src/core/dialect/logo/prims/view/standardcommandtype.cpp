// typeset and inscribe: 3D type from the value's print form, letter by letter (each letter a
// GLYPH that moves the turtle on) or as one label.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/turtle/turtle_support.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/types/pending_call.h"
#include "core/types/turtle/turtle_id.h"
#include "core/types/turtle/turtle_motion.h"
#include "core/types/turtle/turtle_shapes.h"
#include "core/types/turtle/turtle_track.h"

namespace gq::logo {
namespace {

// Each unit of type delay pauses this long after a letter.
constexpr std::chrono::milliseconds kDelayUnit{17};
// Delays beyond this many units pause no longer (the pause ends on a break anyway).
constexpr int64_t kMaxDelayUnits = 1'000'000;

// The code points of UTF-8 text; a byte that starts no well-formed sequence stands for itself.
std::vector<int32_t> CodePoints(const std::string& text) {
  std::vector<int32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= text.size();
    int32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; ok && k < n; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      ok = (c >> 6) == 2;
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(ok ? cp : b);
    i += ok ? n : 1;
  }
  return out;
}

class StandardCommandTYPE final : public ViewCommand {
 public:
  explicit StandardCommandTYPE(bool label) : Label(label) {}
  const bool Label;

  Result<int64_t> Execute(LogoDriver& d, types::Turtle* handed, const types::TokenList& in,
                          const std::string&) override {
    auto value = OneInput(in);
    if (!value) return std::unexpected(value.error());
    const std::string text = ServicesOf(d).Host->DumpObjectStruct(d, *value, true);
    auto found = CallTurtle(d, handed);
    if (!found) return std::unexpected(found.error());
    types::Turtle& t = **found;
    if (Label) {
      types::track::AddCommandS(t, types::TURTLE_GLYPH_STR, text);
      (void)RenderFor(t);
      return 0;
    }
    int64_t delay = 0;
    {
      std::lock_guard lock(types::id::Lock(t));
      delay = std::min(types::motion::Reference(t).Font.FontDelay, kMaxDelayUnits);
    }
    bool first = true;
    for (int32_t cp : CodePoints(text)) {
      if (WaitInterrupted(d)) break;
      types::shapes::Glyph(t, cp);
      if (first) {
        // Only the first letter carries the statement.
        types::track::SetPendingContext(t, nullptr);
        types::ClearThreadPendingCall();
        first = false;
      }
      types::track::Rendered(t) = false;
      if (delay >= 1) {
        WaitOnDriver(d, kDelayUnit * delay);
        (void)RenderFor(t);
      }
    }
    (void)RenderFor(t);
    return 0;
  }
};

}  // namespace

LegacyCommandPtr NewStandardCommandTYPE(bool label) {
  return std::make_shared<StandardCommandTYPE>(label);
}

}  // namespace gq::logo
