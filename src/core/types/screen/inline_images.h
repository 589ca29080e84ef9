#pragma once
// The inline image manager: the table from a character code to the image that stands in for it
// on the text layers. Its entries would live in the slot's machine memory, whose words this
// system keeps inert: nothing added remains, the count is 0 and the map is empty, so the text
// layers draw no inline images.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace gq::memory {
class MemoryMap;
}  // namespace gq::memory

namespace gq::types {

struct InlineImageManager {
  int Index = 0;                         // the machine slot
  std::shared_ptr<memory::MemoryMap> M;  // the slot's memory map

  // Entries stored: 0.
  int Count() const;
  void Empty();
  // Walks the source's code points with the carriage return that ends a stored entry; nothing
  // remains afterwards.
  void Add(char32_t ch, const std::string& imagesource);
  // (character, source) of entry num: code 0 and an empty text at or past the count; for a
  // negative num code 0 and 100 NULs, traced under Verbose.
  std::pair<char32_t, std::u32string> GetImage(int num) const;
  // Character code to source, from all entries.
  std::map<char32_t, std::string> GetMap() const;
};

}  // namespace gq::types
