#pragma once
// The console's screen primitives (text width and size, clearing the text window, the cursor,
// the camera's mouse control) and the waiting primitives, bound to their rows. The turtle and
// world commands that the console's start-up line uses (st, the camera orbits, reset) are bound
// here too and hand their work to the world and the workspace host, whose defaults do nothing.

namespace gq::logo {

class PrimitiveBindings;

void BindConsolePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
