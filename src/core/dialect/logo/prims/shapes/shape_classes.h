#pragma once
// The class list of the figures, solids and fragments. An entry X(CLASS, PARAMS, ARGS)
// (registry/class_lists.h) declares the class's maker here and binds it in BindShapePrimitives;
// the binders and tests call the makers (tests with inputs the executor would refuse first).

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/dialect/logo/registry/class_lists.h"

#define GQ_SHAPE_COMMAND_CLASSES(X)                                                   \
  X(CYLINDER, (std::string mode), (std::string(row.Mode)))                            \
  X(CUBE, (bool solid), (row.HasFlag("solid")))                                       \
  X(CUBEXYZ, (bool solid), (row.HasFlag("solid")))                                    \
  X(PYRAMID, (bool solid), (row.HasFlag("solid")))                                    \
  X(RAMP, (bool solid, bool useTent), (row.HasFlag("solid"), row.HasFlag("useTent"))) \
  X(SHARD, (), ())                                                                    \
  X(SPHERE, (bool stretch), (row.HasFlag("stretch")))                                 \
  X(ARC, (bool solid), (row.HasFlag("solid")))                                        \
  X(CIRCLE, (bool solid), (row.HasFlag("solid")))                                     \
  X(ELLIPSE, (bool solid), (row.HasFlag("solid")))                                    \
  X(ISO, (bool solid, bool isDouble), (row.HasFlag("solid"), row.HasFlag("double")))  \
  X(POLY, (bool solid), (row.HasFlag("solid")))                                       \
  X(QUAD, (bool solid), (row.HasFlag("solid")))                                       \
  X(QUADXY, (bool solid), (row.HasFlag("solid")))                                     \
  X(TRIANGLE, (bool solid), (row.HasFlag("solid")))                                   \
  X(FRAG, (), ())                                                                     \
  X(CLEARFRAG, (), ())

namespace gq::logo {

GQ_SHAPE_COMMAND_CLASSES(GQ_DECLARE_COMMAND_MAKER)

// The mode words StandardCommandCYLINDER knows, each with its count of values.
std::vector<std::pair<std::string, size_t>> SolidModeCounts();

}  // namespace gq::logo
