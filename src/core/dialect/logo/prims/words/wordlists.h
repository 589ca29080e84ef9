#pragma once
// The word lists of the boot volume ("/boot/dict/<language>.txt", one word per line), loaded once
// per process and searched by length or by a wildcard pattern; and the reader of boot-volume
// files that the word lists and the help search share.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {

using WordList = std::shared_ptr<const std::vector<std::string>>;

// Reads a file of the boot volume by its virtual path ("/boot/help.txt"). The default reads
// through the virtual file system; tests install their own (nullptr restores the default).
using BootFileReader = std::function<Result<std::string>(const std::string& path)>;
void SetBootFileReader(BootFileReader reader);
Result<std::string> ReadBootFile(const std::string& path);

// The cached list of the language, loaded on first use; a failed load is not cached. The lock
// is held for the whole call, so two first uses load once.
Result<WordList> GetDictionary(const std::string& lang);
// Reads and splits the language's file; "bad language name" for a name that is not plain letters,
// digits, "_" or "-".
Result<WordList> loadDictionary(const std::string& lang);
// The words matching the pattern as a whole, letter case ignored: "?" stands for one character,
// "*" for any run, a leading double quote is dropped, other characters keep their meaning in the
// regular-expression syntax. Unless minSize is -1, only words of minSize to maxSize characters.
// "bad pattern" when the expression does not compile.
Result<std::vector<std::string>> matchStringPattern(const std::vector<std::string>& list,
                                                    std::string pattern, int64_t minSize,
                                                    int64_t maxSize);
std::vector<std::string> matchStringLength(const std::vector<std::string>& list, int64_t size);

}  // namespace gq::logo
