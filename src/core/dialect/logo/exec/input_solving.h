#pragma once
// The solving of a primitive's own words into values, for primitives that take their inputs
// unevaluated and wait for the Logo code those inputs call.

#include "core/dialect/logo/exec/eval_task.h"
#include "core/errors/error.h"
#include "core/types/token_list.h"

namespace gq::logo {

class LogoDriver;

// As SolveStreamIntoTask with glob false: the values of stream's expressions onto out, the first
// expression's first. Each expression that can be walked where it stands is a level of the call
// machine, so that a recursion through the primitive holds no nested solving at each level.
EvalTask<Status> SolveInputsTask(LogoDriver& d, const types::TokenList& stream,
                                 types::TokenList& out);

}  // namespace gq::logo
