/*
 * Passes console history calls on to d.ent after a null check, turning std::string lines into rune
 * strings and back. With no console the two stepping calls return the line they were given, so the
 * caller keeps its text. AddToHistory takes another path: it renders the tokens through the host
 * and stores the text in the world under the turtle's name.
 */
#include "core/dialect/logo/frontend/driver_history.h"

#include "core/dialect/logo/exec/driver.h"
#include "core/interfaces/interpretable.h"
#include "core/types/token_list.h"
#include "runestring/runestring.h"

namespace gq::logo {

namespace {

runestring::RuneString Runes(const std::string& s) {
  runestring::RuneString r;
  r.Append(s);
  return r;
}

}  // namespace

void AddToCmdHistory(LogoDriver& d, const std::string& line) {
  if (d.ent) d.ent->AddToHistory(Runes(line));
}
Status SaveCmdHistory(LogoDriver& d, const std::string& path) {
  // An empty Status means success, so with no console the call succeeds and touches no file.
  if (!d.ent) return {};
  return d.ent->SaveHistory(path);
}
Status LoadCmdHistory(LogoDriver& d, const std::string& path) {
  if (!d.ent) return {};
  return d.ent->LoadHistory(path);
}
void ClearCmdHistory(LogoDriver& d) {
  if (d.ent) d.ent->ClearHistory();
}
std::string BackCmdHistory(LogoDriver& d, const std::string& line) {
  return d.ent ? d.ent->BackHistory(Runes(line)).String() : line;
}
std::string ForwardCmdHistory(LogoDriver& d, const std::string& line) {
  return d.ent ? d.ent->ForwardHistory(Runes(line)).String() : line;
}
std::string LastCmdHistory(LogoDriver& d) {
  return d.ent ? d.ent->LastHistory().String() : std::string();
}
std::string CmdHistoryLatestItem(LogoDriver& d, int64_t n) {
  return d.ent ? d.ent->HistoryLatestItem(n) : std::string();
}
std::vector<std::string> CmdHistoryLastN(LogoDriver& d, int64_t n) {
  if (!d.ent) return {};
  return d.ent->HistoryLastN(n);
}
int64_t CmdHistoryCount(LogoDriver& d) { return d.ent ? d.ent->HistoryCount() : 0; }

void AddToHistory(LogoDriver& d, const types::TokenList& statement) {
  std::string text;
  for (const auto& t : statement.Content) {
    // No space goes before the first token: fd and 10 give "fd 10".
    if (!text.empty()) text += ' ';
    text += d.services.Host->DumpObjectStruct(d, t, false);
  }
  auto& world = d.services.World;
  const std::string turtle = d.GetTurtle();
  // The world may be null, so it is tested before Exists.
  if (!world || !world->Exists(turtle)) return;
  world->AddStatementHistory(turtle, text);
}

}  // namespace gq::logo
