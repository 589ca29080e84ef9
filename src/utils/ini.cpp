#include "utils/ini.h"

#include <vector>

#include "utils/lines.h"

namespace gq::utils {
namespace {

std::string_view TrimSpaces(std::string_view s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

void ParseINILines(TINIFile& ini, const std::vector<std::string>& lines) {
  std::string section;
  for (const std::string& raw : lines) {
    std::string_view line = TrimSpaces(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The last character goes whether or not it is "]"; a lone "[" names the section "".
      section = line.size() >= 2 ? std::string(line.substr(1, line.size() - 2)) : std::string();
      continue;
    }
    if (line.front() == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Split at the first "=" only, so values may hold "=" themselves.
    ini.Data[section][std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
}

}  // namespace

std::string TINIFile::ReadString(const std::string& section, const std::string& key,
                                 std::string_view defaultValue) const {
  auto s = Data.find(section);
  if (s == Data.end()) return std::string(defaultValue);
  auto k = s->second.find(key);
  if (k == s->second.end()) return std::string(defaultValue);
  return k->second;
}

void TINIFile::WriteString(const std::string& section, const std::string& key, std::string value) {
  Data[section][key] = std::move(value);
}

std::string TINIFile::String() const {
  std::string out;
  for (const auto& [name, pairs] : Data) {
    out += "[" + name + "]\r\n";
    for (const auto& [key, value] : pairs) out += key + "=" + value + "\r\n";
    out += "\r\n";
  }
  return out;
}

TINIFile NewTINIFile(const std::string& fileName) {
  TINIFile ini;
  ini.FileName = fileName;
  TextFileLines read = ReadTextFile(fileName);
  if (!read.Err) return ini;
  ParseINILines(ini, read.Lines);
  return ini;
}

}  // namespace gq::utils
