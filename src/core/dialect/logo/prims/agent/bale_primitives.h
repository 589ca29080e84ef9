#pragma once
// The bale primitives: newbale, populate and startbale; stopbale, pausebale, resumebale,
// balesync and nobalesync; the queries bales, balep, balecount, balemembers, baleactivep,
// balepausedp, balesyncp and baleindexp; the member changes depopulate, stopbalemember,
// suspendbalemember and resumebalemember; and balename and baleindex of the calling turtle.

namespace gq::logo {

class PrimitiveBindings;

void BindBalePrimitives(PrimitiveBindings& bindings);

}  // namespace gq::logo
