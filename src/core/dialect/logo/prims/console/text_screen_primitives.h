#pragma once
// The text screen from Logo: the cursor handlers and the cursor function, the screen modes,
// fonts and width, the program's window and the keyboard and text input primitives, bound to
// their rows.

#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/token_list.h"

namespace gq::logo {

class PrimitiveBindings;

void BindTextCursorPrimitives(PrimitiveBindings& b);
void BindScreenModePrimitives(PrimitiveBindings& b);
void BindWindowPrimitives(PrimitiveBindings& b);
void BindTextInputPrimitives(PrimitiveBindings& b);

// setwindowpos and setwindowsize by the calling name; "unknown command: " and the name for
// another. The driver waits for the window's answer until it halts or reboots.
Result<types::TokenPtr> SetWindowHandler(LogoDriver& d, types::Turtle* turtle,
                                         const std::string& name, const types::TokenList& left,
                                         const types::TokenList& right);
// windowsize, windowpos and displaysize by the calling name; nothing for another.
Result<types::TokenPtr> WindowQueryHandler(LogoDriver& d, types::Turtle* turtle,
                                           const std::string& name, const types::TokenList& left,
                                           const types::TokenList& right);

// All of the above.
void BindTextScreenPrimitives(PrimitiveBindings& b);

}  // namespace gq::logo
