/*
 * Writes variables as make lines for editing. One named variable goes to the console's paste
 * buffer; several names, or the whole set from GetVarNames when Multi is set, go to the shared
 * edit buffer, after which the ED line is run.
 */
#include "core/dialect/logo/exec/object_views.h"
#include "core/dialect/logo/prims/workspace/workspace_primitives.h"
#include "core/dialect/logo/prims/workspace/workspace_prims_internal.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/text.h"
#include "runestring/runestring.h"

namespace gq::logo {
namespace {

// "make "name value", a word value quoted; a missing variable is the empty word (one name) or
// nothing (several).
std::string EditLine(LogoDriver& d, const std::string& name, bool single) {
  auto value = GetVar(d, name).Value;
  std::string text;
  if (value) {
    text =
        (value->Type == types::TokenType::IDENTIFIER ? "\"" : "") + DumpObjectStruct(value, false);
  } else if (single) {
    text = "\"";
  }
  return "make \"" + name + " " + text;
}

}  // namespace

// Multi ignores the inputs, and it uses the edit buffer even when just one variable exists. A
// single name without a console succeeds with no effect.
Result<int64_t> StandardCommandEDITNAME::Execute(LogoDriver& d, types::Turtle*,
                                                 const types::TokenList& in, const std::string&) {
  const std::vector<std::string> names = Multi ? GetVarNames(d) : wsprims::Names(in);
  if (names.empty()) return 0;
  if (!Multi && names.size() == 1) {
    if (EntOf(d)) {
      runestring::RuneString text;
      text.Assign(EditLine(d, names.front(), true));
      EntOf(d)->SetPasteBuffer(text);
    }
    return 0;
  }
  std::vector<std::string> lines;
  lines.reserve(names.size());
  for (const auto& n : names) lines.push_back(EditLine(d, n, false));
  // The buffer is filled before ED runs and keeps its lines if ED fails; that failure becomes the
  // command's own.
  settings::LogoEditBuffer.Set(std::move(lines));
  if (auto ran = ServicesOf(d).Host->RunLine(d, "ED"); !ran) return std::unexpected(ran.error());
  return 0;
}

}  // namespace gq::logo
