/*
 * Supplies the default buffer search, where a position above zero means found.
 */
#include "core/interfaces/interpretable.h"

#include "runestring/runestring.h"

namespace gq::interfaces {

bool Interpretable::BufferHolds(int32_t ch) { return runestring::Pos(ch, GetBuffer()) > 0; }

}  // namespace gq::interfaces
