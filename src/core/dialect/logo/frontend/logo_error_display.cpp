// How a failed Logo line is shown: one screen line with the message's first word capitalised and,
// inside a procedure, where it failed; the transcript gets the same in upper case.

#include <cctype>

#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/dialect/logo/prims/wait/wait_primitives.h"
#include "core/hardware/apple2helpers/char_output.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/types/entity_state.h"
#include "core/types/lower_case.h"

namespace gq::logo {

namespace {

std::string LogoUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool LogoWordByte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }

}  // namespace

std::string ErrorScreenForm(std::string_view message) {
  std::string lower = types::LowerCase(message);
  const size_t space = lower.find(' ');
  std::string first = lower.substr(0, space);
  bool start = true;
  for (char& c : first) {
    const auto u = static_cast<unsigned char>(c);
    if (start && u < 0x80) c = static_cast<char>(std::toupper(u));
    start = !LogoWordByte(u);
  }
  std::string joined = space == std::string::npos ? first : first + " " + lower.substr(space + 1);
  size_t a = 0, b = joined.size();
  while (a < b && joined[a] == ' ') ++a;
  while (b > a && joined[b - 1] == ' ') --b;
  return joined.substr(a, b - a);
}

void DialectLogo::TSOut(const std::string& text) {
  if (Driver) Driver->services.Host->TsOut(*Driver, text);
}

void DialectLogo::HandleException(interfaces::Interpretable& ent, const Error& error) {
  if (SuppressError.load()) return;
  DisableStepping(*Driver);
  // The message starts a line of its own; the console's output shows the break the screen makes.
  const auto before = apple2helpers::GetRealCursorPos(ent);
  apple2helpers::NLIN(ent);
  if (apple2helpers::GetRealCursorPos(ent) != before) Tap("\r\n");
  const std::string& m = error.Message;
  using types::EntityState;
  const EntityState state = ent.GetState();
  // EMPTY counts too: the start-up lines run at the first scheduler step, before the slot has
  // moved its interpreter on to STOPPED, and their errors must show like any other.
  const bool shows = state == EntityState::RUNNING || state == EntityState::DIRECTRUNNING ||
                     state == EntityState::STOPPED || state == EntityState::EMPTY;
  if (shows && !ent.HandleError()) {
    PutStr(ent, ErrorScreenForm(m));
    TSOut(LogoUpper(m));
    const LogoError where = Driver->Family->Error ? *Driver->Family->Error : LogoError{};
    if (!where.Proc.empty() && where.Proc.front() != '_') {
      PutStr(ent, types::LowerCase(" in " + where.Turtle + ":" + where.Proc + " (line " +
                                   std::to_string(where.Line + 2) + ")"));
      TSOut(LogoUpper(" IN " + where.Proc + " (" + std::to_string(where.Line) + ")"));
    }
    TSOut("\r\n");
    (void)ent.Halt();
  }
  apple2helpers::Beep(ent, false);
  PutStr(ent, "\r\n");
}

}  // namespace gq::logo
