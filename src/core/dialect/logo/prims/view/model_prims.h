#pragma once
// The model primitives: loading, saving, wearing, scaling and listing turtle models, the
// pre-model commands, and the reporters of models, scale and pre-model.

#include <string>

#include "core/dialect/logo/exec/command_spec.h"
#include "core/dialect/logo/prims/view/view_classes.h"
#include "core/errors/error.h"
#include "core/types/token.h"
#include "core/types/turtle/turtle_command.h"

namespace gq::types {
class Turtle;
}

namespace gq::logo {

class LogoDriver;

// The turtle commands a Logo list records when it runs for the caller (a copy of the built
// track, which callers may keep).
Result<types::TurtleTrack> TrackFromList(LogoDriver& d, types::Turtle& caller,
                                         const types::TokenPtr& list, bool noCache);
// A name for a model made from a list: "_" and 16 letters and digits, so it is never listed.
std::string TemporaryModelName();

}  // namespace gq::logo
