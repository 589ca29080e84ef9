#include "core/settings/text_memory.h"

#include <utility>

namespace gq::settings {

std::shared_ptr<WordList> GetTextBufferMemory(const std::string& name) {
  return TextBufferMap.Update([&name](auto& table) {
    std::shared_ptr<WordList>& words = table[name];
    if (!words) words = std::make_shared<WordList>(static_cast<size_t>(TextBufferMemoryWords));
    return words;
  });
}

void MarkTextUpdate(const std::string& layerID, int64_t offset, uint64_t value) {
  TEXTUpdate.Update([&](TextUpdateTable& table) {
    table[layerID][offset] = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  });
}

std::optional<TextUpdateTable> GetTextUpdates() {
  return TEXTUpdate.Update([](TextUpdateTable& table) -> std::optional<TextUpdateTable> {
    if (table.empty()) return std::nullopt;
    return std::exchange(table, TextUpdateTable{});
  });
}

}  // namespace gq::settings
