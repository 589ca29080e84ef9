#pragma once
// What a family's class list is expanded with. An entry is X(CLASS, PARAMS, ARGS): the class
// StandardCommandCLASS or StandardFunctionCLASS, the parameter list of its maker
// NewStandardCommandCLASS PARAMS (or NewStandardFunctionCLASS PARAMS), and the arguments the
// binding passes it, read from the row `row` (a PrimitiveRow). The DECLARE macros declare the
// makers; the BIND macros bind each class name to its maker in the PrimitiveBindings `b`, and
// are expanded where registry/driverstreamfuncs.h is included.

#include "core/dialect/logo/exec/command_spec.h"

#define GQ_DECLARE_COMMAND_MAKER(CLASS, PARAMS, ARGS) \
  LegacyCommandPtr NewStandardCommand##CLASS PARAMS;
#define GQ_DECLARE_FUNCTION_MAKER(CLASS, PARAMS, ARGS) \
  LegacyFunctionPtr NewStandardFunction##CLASS PARAMS;

#define GQ_BIND_COMMAND_MAKER(CLASS, PARAMS, ARGS)                                        \
  b.CommandClass(                                                                         \
      "StandardCommand" #CLASS,                                                           \
      [](PrimitiveBuild&, [[maybe_unused]] const PrimitiveRow& row) -> LegacyCommandPtr { \
        return NewStandardCommand##CLASS ARGS;                                            \
      });
#define GQ_BIND_FUNCTION_MAKER(CLASS, PARAMS, ARGS)                                        \
  b.FunctionClass(                                                                         \
      "StandardFunction" #CLASS,                                                           \
      [](PrimitiveBuild&, [[maybe_unused]] const PrimitiveRow& row) -> LegacyFunctionPtr { \
        return NewStandardFunction##CLASS ARGS;                                            \
      });
