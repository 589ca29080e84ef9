#pragma once
// A document's lines kept in shared, immutable chunks. Copying a TextLines copies only the chunk
// references, so an undo snapshot of a large document costs a few kilobytes; a change copies the
// one chunk it touches.

#include <cstddef>
#include <memory>
#include <vector>

#include "runestring/runestring.h"

namespace gq::control {

class TextLines {
 public:
  TextLines() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a list of lines is a document.
  TextLines(const std::vector<runestring::RuneString>& lines);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const runestring::RuneString& operator[](std::size_t i) const;
  const runestring::RuneString& front() const { return (*this)[0]; }
  const runestring::RuneString& back() const { return (*this)[count_ - 1]; }

  void Set(std::size_t i, runestring::RuneString line);
  // Inserts before index i (i == size() appends).
  void Insert(std::size_t i, runestring::RuneString line);
  void Erase(std::size_t i);
  void push_back(runestring::RuneString line) { Insert(count_, std::move(line)); }
  void clear();
  std::vector<runestring::RuneString> ToVector() const;

 private:
  using Chunk = std::vector<runestring::RuneString>;
  static constexpr std::size_t kChunkMax = 64;

  // The chunk holding line i and the line's index inside it.
  std::pair<std::size_t, std::size_t> Locate(std::size_t i) const;
  Chunk& Own(std::size_t chunk);
  void Restart(std::size_t from);

  std::vector<std::shared_ptr<const Chunk>> chunks_;
  std::vector<std::size_t> starts_;  // first line index of each chunk
  std::size_t count_ = 0;
};

}  // namespace gq::control
