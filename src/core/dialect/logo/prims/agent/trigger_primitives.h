#pragma once
// The trigger primitives: on begins a definition for the current turtle, off disables the running
// handler's trigger, toggle and eraseon flip and remove named triggers, triggers and notriggers
// switch all of the turtle's, onp, ons, listons and texton ask about them, defineon defines one
// from a list, copyon copies one to another turtle and saveon writes one to a file. They work on
// TRIGGERS and the current turtle's triggers; lookups are snapshots and changes go through the
// registry.

namespace gq::logo {

class PrimitiveBindings;

void BindTriggerPrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
