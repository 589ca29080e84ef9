/*
 * Small stateless helpers for text, listing entries and slots. The text functions return new
 * strings and leave their arguments alone, so the catalogue's files can call them in any order.
 */
#pragma once
// Small text and state helpers shared by the catalogue's files.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/interfaces/interpretable.h"
#include "core/interfaces/vm.h"
#include "core/settings/switches.h"
#include "files/provider.h"

namespace gq::editor::catalog_detail {

inline std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  // The search goes on behind the inserted text, so a replacement that itself contains the
  // searched text is not replaced again and the loop ends.
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

inline std::string TrimSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

inline bool IsFolder(const files::FileDef& r) { return r.Kind == files::FileType::DIRECTORY; }

inline bool SlotDying(interfaces::Interpretable& slot) {
  // A slot without a VM counts as not dying.
  auto vm = slot.VM();
  return vm && vm->IsDying();
}

inline void VerboseLog(const std::string& text) {
  if (!settings::Verbose.load()) return;
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace gq::editor::catalog_detail
