#include "utils/accents.h"

#include <unictype.h>
#include <uninorm.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "utils/utf8.h"

namespace gq::utils {
namespace {

struct FreeDeleter {
  void operator()(uint32_t* p) const { std::free(p); }
};

std::vector<char32_t> Normalize(uninorm_t form, const std::vector<char32_t>& in) {
  if (in.empty()) return {};
  size_t length = 0;
  std::unique_ptr<uint32_t, FreeDeleter> out(u32_normalize(
      form, reinterpret_cast<const uint32_t*>(in.data()), in.size(), nullptr, &length));
  if (!out) return in;  // only allocation failure; keep the text rather than lose it
  return std::vector<char32_t>(out.get(), out.get() + length);
}

}  // namespace

std::string AccentFolder::Transform(std::string_view text) const {
  std::vector<char32_t> runes = Normalize(UNINORM_NFD, ToRunes(text));
  std::erase_if(runes, [](char32_t cp) { return uc_is_general_category(cp, UC_NON_SPACING_MARK); });
  runes = Normalize(UNINORM_NFC, runes);
  return FromRunes(runes.data(), runes.size());
}

}  // namespace gq::utils
