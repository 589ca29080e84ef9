/*
 * Turns a speckle style into its name; TSSRandom has no case and takes the default.
 */
#include "core/types/world/texture_info.h"

namespace gq::types {

std::string String(TurtleSpeckleStyle s) {
  switch (s) {
    case TSSRepeat:
      return "repeat";
    case TSSDither:
      return "dither";
    case TSSGrid:
      return "plot";
    default:
      return "random";
  }
}

}  // namespace gq::types
