// The Logo console's start: the text screen and prompt, then the start-up command line, the boot
// volume's start-up file or the greeting, each run through the line entry as if typed.

#include "core/dialect/logo/frontend/logo_dialect.h"
#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "files/pathspace.h"

namespace gq::logo {

std::string GreetingLine() {
  return "st reset setwidth 100 settextsize 0 ct setcursor [0 42] wait 30 nopaging "
         "PR |Welcome to Gyroquill: Logo for everyone! | "
         "PR |Turtles in three dimensions, at your command.| "
         "camcontrol cam:orbitleft 0.1 cam:orbitleft -0.1";
}

void DialectLogo::InitVDU(interfaces::Interpretable& ent, bool promptOnly) {
  // The thread that starts the console is the one every line runs on.
  home_thread_.store(std::this_thread::get_id());
  if (console_starting_) console_starting_(ent);
  if (promptOnly) {
    apple2helpers::TEXT80(ent);
  } else {
    apple2helpers::TextModeThenClear(ent, apple2helpers::TEXT80);
  }
  ent.SetPrompt(std::string(1, '\x7f'));
  ent.SetTabWidth(16);
  if (!promptOnly) ent.SaveCPOS();
  settings::SpecName[static_cast<size_t>(ent.GetMemIndex())].Set("Tessalune");
  ent.SetNeedsPrompt(true);
  if (promptOnly) return;

  if (settings::BootCheckDone.load()) {
    // The start-up command line is built from the options with every value quoted as one word.
    if (const std::string command = settings::StartupCommandOverride.Get(); !command.empty()) {
      settings::StartupCommandOverride.Set("");
      (void)Parse(ent, std::string(kStartupOverridePrefix) + command);
    } else if (!ignore_startup_file_ && files::ExistsViaProvider("/boot", "startup.lgo")) {
      (void)Parse(ent, "setwidth 100 setcursor [0 0] LOAD \"/boot/startup");
      if (Driver->GetProcTurtle(Driver->GetTurtle(), ".startup")) (void)Parse(ent, ".startup");
    } else {
      (void)Parse(ent, GreetingLine());
    }
  }
  ent.SaveCPOS();
}

}  // namespace gq::logo
