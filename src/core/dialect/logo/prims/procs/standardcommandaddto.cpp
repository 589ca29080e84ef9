/*
 * Prints the head and body of a procedure the current turtle can see, or a bare head when the name
 * is unknown, then makes a definition pending that already holds those lines. What is typed next
 * is appended to them until end files the whole.
 */
#include "core/dialect/logo/prims/procs/standardcommandaddto.h"

#include "core/dialect/logo/exec/command_inputs.h"
#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/interfaces/interpretable.h"
#include "core/types/lower_case.h"

namespace gq::logo {

Result<int64_t> StandardCommandADDTO::Execute(LogoDriver& d, types::Turtle*,
                                              const types::TokenList& inputs, const std::string&) {
  auto value = ParseTokensForResult(inputs);
  if (!value) return std::unexpected(value.error());
  if ((*value)->Type == types::TokenType::LIST) return Fail("VALUE EXPECTED");
  const std::string name = types::LowerCase((*value)->Content);
  std::vector<std::string> args, lines;
  // The printed head shows the lower-cased name, while the pending definition keeps the spelling
  // of the stored record.
  std::string stored = name;
  if (auto p = GetProc(d, name)) {
    args = p->Arguments;
    lines = p->RawDef;
    stored = p->Name;
  }
  std::string head = "TO " + name + " ";
  for (size_t i = 0; i < args.size(); ++i) head += (i > 0 ? " " : "") + args[i];
  PutStr(d, head + "\r\n");
  for (const auto& line : lines) PutStr(d, " " + line + "\r\n");
  // Moves args and lines away, so the printing above has to come first.
  OpenProcDefinition(d, {stored, GetTurtle(d), std::move(args), std::move(lines)});
  if (EntOf(d)) EntOf(d)->SetPrompt(">");
  return 0;
}

}  // namespace gq::logo
