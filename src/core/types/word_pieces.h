#pragma once
// Words of a list literal that were typed without blanks between their parts ("3+4", "?*2") are
// one word each as data; a list that is run reads each as the words it stands for
// (Token::Pieces). These turn a list into the form it is run in.

#include "core/types/token.h"

namespace gq::types {

// Whether an item of the list (its top level) stands for several words.
bool HasPiecesIn(const TokenList& list);

// A new list of the items with each word that stands for several replaced by those words (the
// other items are the same references); the line offset is kept.
TokenListPtr WithPiecesSplit(const TokenList& list);

// The same at every depth of a list that nothing else holds (a fresh copy), changing its lists in
// place, without recursion.
void SplitPiecesDeep(TokenList& list);

}  // namespace gq::types
