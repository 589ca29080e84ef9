#pragma once
// The pointer and game-input primitives: mousex, mousey, mousebutton, mouseclick, hidemouse and
// showmouse, dragselect and nodragselect, paddle and buttonp, gameaxis, gamebuttonp and
// gamebuttons. They read and write the process-wide input settings that the window keeps up to
// date; mouseclick also tells the slot's bus subscribers about the click it simulates.

namespace gq::logo {

class PrimitiveBindings;

void BindInputPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
