/*
 * Binds the word and list primitives: the listed function classes through one macro, then the
 * plain handlers by name.
 */
#include "core/dialect/logo/prims/words/word_list_prims.h"

#include <string>

#include "core/dialect/logo/prims/words/word_list_internal.h"
#include "core/dialect/logo/registry/driverstreamfuncs.h"

namespace gq::logo {

void BindWordListPrimitives(PrimitiveBindings& b) {
  // A class added to the list is bound here with no further line; item and memberp take only their
  // inputs, so WlInPlaceHandler must wrap them.
  GQ_WORD_LIST_FUNCTION_CLASSES(GQ_BIND_FUNCTION_MAKER)
  b.Plain("emptylist", WlEmptyHandler)
      .Plain("item", WlInPlaceHandler(WlItem))
      .Plain("memberp", WlInPlaceHandler(WlMemberp))
      .Plain("longword", WlLongwordHandler)
      .Plain("english", WlEnglishHandler)
      .Plain("insert", WlInsertHandler)
      .Plain("rotate", WlRotateHandler)
      .Plain("exchange", WlExchangeHandler);
}

}  // namespace gq::logo
