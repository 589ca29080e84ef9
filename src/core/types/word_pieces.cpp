#include "core/types/word_pieces.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "core/types/token_list.h"

namespace gq::types {

bool HasPiecesIn(const TokenList& list) {
  for (const TokenPtr& t : list.Content) {
    if (t && t->HasPieces && t->Pieces()) return true;
  }
  return false;
}

namespace {

TokenVector SplitItems(const TokenVector& items) {
  TokenVector out;
  out.reserve(items.size() + 4);
  for (const TokenPtr& t : items) {
    const TokenListPtr& pieces = t && t->HasPieces ? t->Pieces() : nullptr;
    if (!pieces) {
      out.push_back(t);
      continue;
    }
    // The pieces are copies: whoever runs the list may classify its words in place.
    for (const TokenPtr& piece : pieces->Content) out.push_back(CopySharingList(piece));
  }
  return out;
}

}  // namespace

TokenListPtr WithPiecesSplit(const TokenList& list) {
  auto out = NewTokenList();
  out->Content = SplitItems(list.Content);
  out->LineOffset = list.LineOffset;
  return out;
}

void SplitPiecesDeep(TokenList& list) {
  // A list the structure reaches along several paths is split once.
  std::vector<TokenList*> pending{&list};
  std::unordered_set<const TokenList*> seen;
  while (!pending.empty()) {
    TokenList* at = pending.back();
    pending.pop_back();
    if (HasPiecesIn(*at)) at->Content = SplitItems(std::as_const(at->Content));
    for (const TokenPtr& t : std::as_const(at->Content)) {
      if (t && t->List && seen.insert(t->List.get()).second) pending.push_back(t->List.get());
    }
  }
}

}  // namespace gq::types
