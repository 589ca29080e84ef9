#pragma once
// A minimal INI file: sections of key=value pairs, read once from a file. Nothing writes the file
// back; String() gives the text a writer would store.

#include <string>
#include <string_view>
#include <unordered_map>

namespace gq::utils {

using TINISection = std::unordered_map<std::string, std::string>;

struct TINIFile {
  std::string FileName;
  // Keyed by section name; pairs before any section header are in the section "".
  std::unordered_map<std::string, TINISection> Data;

  // The stored value, or the default when the section or the key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         std::string_view defaultValue) const;

  // Stores the value, creating the section when missing.
  void WriteString(const std::string& section, const std::string& key, std::string value);

  // Every section as "[name]" CR LF, its pairs as "key=value" CR LF, then one more CR LF.
  std::string String() const;
};

// Reads the file. Lines are trimmed of spaces; "[name]" starts a section; other lines not starting
// with ";" are split at their first "=" into an untrimmed key and value. A file that cannot be read
// gives an empty object.
TINIFile NewTINIFile(const std::string& fileName);

}  // namespace gq::utils
