#pragma once
// Algorithm: the store of a line-numbered program. A line is a list of statements and a statement
// is a token list.
//
// The store keeps a cached, ascending list of its line numbers, rebuilt only after a change, and
// answers next/previous-line questions by binary search over it, so their cost does not depend on
// the numeric gap between lines. One mutex guards the table and the cache; every operation holds
// it for its whole duration, so a store may be used from several threads. The statements' token
// lists are shared by reference and are not guarded by the store.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/types/token.h"

namespace gq::types {

struct Statement {
  TokenListPtr TokenList;  // absent counts as empty
};

using Line = std::vector<Statement>;

// Line numbers.
using AlgorithmKeys = std::vector<int64_t>;

// The first position holding value, -1 when none.
int64_t IndexOf(const AlgorithmKeys& keys, int64_t value);

class Algorithm {
 public:
  Algorithm() = default;
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;

  // Stores or replaces a line.
  void Put(int64_t n, Line line);
  // Deletes a line; nothing happens when it is absent.
  void Remove(int64_t n);
  // The line (sharing its token lists) and true; an empty line and false when absent.
  std::pair<Line, bool> Get(int64_t n) const;
  bool ContainsKey(int64_t n) const;
  int64_t Size() const;

  // The line numbers in ascending order.
  AlgorithmKeys GetSortedKeys();
  // The lowest and highest line number, -1 when the store is empty. Both rebuild the cache.
  int64_t GetLowIndex();
  int64_t GetHighIndex();
  // The first line number above n, -1 when there is none.
  int64_t NextAfter(int64_t n);
  // The last line number below n, -1 when there is none.
  int64_t PrevAfter(int64_t n);

  // The listing: per line, its number, two spaces, the statements joined by " : ", then CR LF.
  // Empty when the lowest line number is below 0.
  std::string String();
  // The MD5 digest of the listing as 32 lower-case hexadecimal digits.
  std::string Checksum();

 private:
  // Callers hold mutex.
  const AlgorithmKeys& SortedKeysLocked();

  std::map<int64_t, Line> C;
  AlgorithmKeys keys;
  bool Changed = true;  // keys is stale
  mutable std::mutex mutex;
};

// The text of one statement as the listing writes it.
std::string StatementText(const Statement& statement);

}  // namespace gq::types
