/*
 * Fills the registry with the view words: the missile words first, then the classes from the
 * shared lists, then words served by plain handler functions.
 */
#include "core/dialect/logo/prims/view/view_prims.h"

#include <string>

#include "core/dialect/logo/prims/view/missile_prims.h"
#include "core/dialect/logo/prims/view/view_classes.h"
#include "core/dialect/logo/prims/view/view_support.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindViewPrimitives(PrimitiveBindings& b) {
  BindMissilePrimitives(b);
  // Each line expands to one binding per list entry, so a class missing from the lists is not
  // bound here.
  GQ_VIEW_COMMAND_CLASSES(GQ_BIND_COMMAND_MAKER)
  GQ_VIEW_FUNCTION_CLASSES(GQ_BIND_FUNCTION_MAKER)
  for (const char* key : {"light", "lightp", "spotp", "ambient", "diffuse", "specular", "spotexp",
                          "spotcutoff", "attenuation"}) {
    // One handler answers all nine light reporters.
    b.Plain(key, LightQueryHandler);
  }
  b.Plain("attenuate", AttenuateHandler)
      .Plain("attenuatep", AttenuateHandler)
      .Plain("lightlines", LightLinesHandler)
      .Plain("lightlinesp", LightLinesHandler)
      .Plain("autoorbit", AutoOrbitHandler)
      .Plain("noautoorbit", NoAutoOrbitHandler);
}

}  // namespace gq::logo
