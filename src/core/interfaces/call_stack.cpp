/*
 * Converts a call stack to and from its word image and gives checked access to its entries.
 * CallStack concatenates the fixed-size images its entries write and cuts them apart again by the
 * same size, so the order in which StackEntry appends its words must match the indexes it reads.
 * Decoding fills a separate list and replaces Content only once every entry has succeeded.
 */
#include "core/interfaces/call_stack.h"

#include <bit>
#include <cstring>

#include "core/types/code_ref.h"
#include "core/types/token_list.h"
#include "core/types/token_map.h"

namespace gq::interfaces {
namespace {

// Four name words (kNameBytes / 4) plus step, depth, line and statement. A longer name or an added
// field changes this count and the fixed indexes used in decoding.
constexpr size_t kEntryWords = 8;
constexpr size_t kNameBytes = 16;

// Pads with spaces to len bytes (or cuts), then packs 4 bytes per word, first byte highest.
std::vector<uint64_t> PackSpaced(const std::string& text, size_t len) {
  std::string padded = text.substr(0, len);
  padded.resize(len, ' ');
  std::vector<uint64_t> words;
  for (size_t i = 0; i < len; i += 4) {
    uint64_t w = 0;
    // The unsigned cast matters where char is signed: a byte of 0x80 or above would otherwise
    // sign-extend and overwrite the bytes already packed.
    for (size_t j = 0; j < 4; ++j) w = (w << 8) | static_cast<uint8_t>(padded[i + j]);
    words.push_back(w);
  }
  return words;
}

// The low 4 bytes of each word, highest first, with spaces trimmed from both ends. Zero bytes
// are kept.
std::string UnpackSpaced(std::span<const uint64_t> words) {
  std::string text;
  for (uint64_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8)
      text.push_back(static_cast<char>((w >> shift) & 0xFF));
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The float's bit pattern byte-swapped into the low 32 bits.
uint64_t PackStep(float step) { return std::byteswap(std::bit_cast<uint32_t>(step)); }

float UnpackStep(uint64_t word) {
  return std::bit_cast<float>(std::byteswap(static_cast<uint32_t>(word)));
}

}  // namespace

std::vector<uint64_t> StackEntry::MarshalBinary() const {
  std::vector<uint64_t> words = PackSpaced(LoopVariable, kNameBytes);
  words.push_back(PackStep(LoopStep));
  words.push_back(static_cast<uint64_t>(LoopStackSize));
  words.push_back(static_cast<uint64_t>(PC ? PC->Line : 0));
  words.push_back(static_cast<uint64_t>(PC ? PC->Statement : 0));
  return words;
}

Status StackEntry::UnmarshalBinary(std::span<const uint64_t> words) {
  if (words.size() < kEntryWords) return Fail("not enough data");
  PC = std::make_shared<types::CodeRef>();
  TokenStack = types::NewTokenList();
  CreatedTokens = types::NewTokenList();
  DataMap = std::make_shared<types::TokenMap>();
  LoopVariable = UnpackSpaced(words.subspan(0, 4));
  LoopStep = UnpackStep(words[4]);
  LoopStackSize = static_cast<int64_t>(words[5]);
  PC->Line = static_cast<int64_t>(words[6]);
  PC->Statement = static_cast<int64_t>(words[7]);
  return {};
}

Result<StackEntryPtr> CallStack::Pop() {
  if (Content.empty()) return Fail("Nothing on stack");
  StackEntryPtr entry = std::move(Content.back());
  Content.pop_back();
  return entry;
}

StackEntryPtr CallStack::Get(int64_t index) const {
  if (index < 0 || index >= Size()) throw Abort("call stack index out of range");
  return Content[static_cast<size_t>(index)];
}

std::vector<uint64_t> CallStack::MarshalBinary() const {
  std::vector<uint64_t> words{static_cast<uint64_t>(Content.size())};
  for (const StackEntryPtr& entry : Content) {
    // A null entry still takes its eight words, keeping entry i at word 1 + 8 * i; it decodes as a
    // default entry, not as null.
    const std::vector<uint64_t> image =
        entry ? entry->MarshalBinary() : StackEntry{}.MarshalBinary();
    words.insert(words.end(), image.begin(), image.end());
  }
  return words;
}

Status CallStack::UnmarshalBinary(std::span<const uint64_t> words) {
  if (words.empty()) return Fail("not enough data");
  const uint64_t n = words[0];
  // Dividing the available words avoids the overflow of n * 8, which would wrap to 0 for n = 2^61.
  // With 9 words, (9 - 1) / 8 allows one entry. Words left over after the last entry are ignored.
  if (n > (words.size() - 1) / kEntryWords) return Fail("not enough data");
  std::vector<StackEntryPtr> entries;
  entries.reserve(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    auto entry = std::make_shared<StackEntry>();
    if (auto status = entry->UnmarshalBinary(words.subspan(1 + i * kEntryWords, kEntryWords));
        !status) {
      return status;
    }
    entries.push_back(std::move(entry));
  }
  Content = std::move(entries);
  return {};
}

}  // namespace gq::interfaces
