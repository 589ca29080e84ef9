/*
 * Loads word lists from the boot volume and filters them by length or wildcard. GetDictionary
 * answers from a process-wide cache and on a miss calls loadDictionary, which gets its text
 * through ReadBootFile: from an installed reader if there is one, otherwise from the file
 * provider. Lists are handed out as shared pointers to const vectors, so callers and the cache
 * hold the same words. dictMutex guards the cache, a second mutex the reader.
 */
#include "core/dialect/logo/prims/words/wordlists.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "files/pathspace.h"
#include "log/log.h"

namespace gq::logo {
namespace {

std::mutex& BootReaderMutex() {
  static std::mutex m;
  return m;
}
BootFileReader& BootReaderSlot() {
  static BootFileReader reader;
  return reader;
}

std::mutex dictMutex;
std::map<std::string, WordList>& Dictionaries() {
  static std::map<std::string, WordList> cache;
  return cache;
}

bool WordsTrimmable(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

void SetBootFileReader(BootFileReader reader) {
  std::lock_guard lock(BootReaderMutex());
  BootReaderSlot() = std::move(reader);
}

// The reader is copied under the lock and called after its release, so a slow read does not block
// SetBootFileReader, and a replacement does not pull the function away from a running call.
Result<std::string> ReadBootFile(const std::string& path) {
  BootFileReader reader;
  {
    std::lock_guard lock(BootReaderMutex());
    reader = BootReaderSlot();
  }
  if (reader) return reader(path);
  // "/boot/dict/en.txt" splits at index 10 into folder "/boot/dict" and name "en.txt"; without a
  // slash the folder is empty and the whole path is the name.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  auto record =
      files::ReadBytesViaProvider(folder, path.substr(slash == std::string::npos ? 0 : slash + 1));
  if (!record) return std::unexpected(record.error());
  return std::move(record->Content);
}

Result<WordList> loadDictionary(const std::string& lang) {
  // The name is pasted into a path, so slashes and dots are refused to keep the lookup inside
  // /boot/dict.
  if (lang.empty() || !std::all_of(lang.begin(), lang.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
      })) {
    return Fail("bad language name");
  }
  auto text = ReadBootFile("/boot/dict/" + lang + ".txt");
  if (!text) return std::unexpected(text.error());
  std::string_view all = *text;
  while (!all.empty() && all.front() == '\n') all.remove_prefix(1);
  while (!all.empty() && all.back() == '\n') all.remove_suffix(1);
  auto words = std::make_shared<std::vector<std::string>>();
  // "cat \r\n\ndog" gives "cat", an empty word and "dog": blank lines inside the text stay as
  // entries, and an empty text gives one empty word.
  while (true) {
    const size_t nl = all.find('\n');
    std::string_view piece = all.substr(0, nl);
    while (!piece.empty() && WordsTrimmable(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && WordsTrimmable(piece.back())) piece.remove_suffix(1);
    words->emplace_back(piece);
    if (nl == std::string_view::npos) break;
    all.remove_prefix(nl + 1);
  }
  log::Printf("read %d words", static_cast<int>(words->size()));
  return WordList(std::move(words));
}

// An installed reader runs here with dictMutex held, so it must not call GetDictionary itself.
Result<WordList> GetDictionary(const std::string& lang) {
  std::lock_guard lock(dictMutex);
  auto& cache = Dictionaries();
  if (const auto it = cache.find(lang); it != cache.end()) return it->second;
  auto loaded = loadDictionary(lang);
  if (loaded) cache[lang] = *loaded;
  return loaded;
}

Result<std::vector<std::string>> matchStringPattern(const std::vector<std::string>& list,
                                                    std::string pattern, int64_t minSize,
                                                    int64_t maxSize) {
  if (pattern.starts_with('"')) pattern.erase(0, 1);
  std::string expr;
  // "c?t*" ends up as "^(?i)c.t.*$", which matches "Cat" and "cottage".
  for (char c : pattern) {
    if (c == '?')
      expr += '.';
    else if (c == '*')
      expr += ".*";
    else
      expr += c;
  }
  expr = "^(?i)" + expr + "$";
  log::Printf("Pattern is: %s", expr.c_str());
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(expr, options);
  if (!re.ok()) return Fail("bad pattern");
  std::vector<std::string> out;
  for (const auto& word : list) {
    // Both bounds are inclusive and compared with the size in bytes; at -1 maxSize is ignored too.
    if (minSize != -1) {
      const auto n = static_cast<int64_t>(word.size());
      if (n < minSize || n > maxSize) continue;
    }
    if (RE2::FullMatch(word, re)) out.push_back(word);
  }
  return out;
}

std::vector<std::string> matchStringLength(const std::vector<std::string>& list, int64_t size) {
  std::vector<std::string> out;
  for (const auto& word : list) {
    if (static_cast<int64_t>(word.size()) == size) out.push_back(word);
  }
  return out;
}

}  // namespace gq::logo
