/*
 * Answers questions about a file extension from one table, built from literal rows on the first
 * call and constant afterwards. The lookups put the extension in lower case first, because the
 * keys are lower case, and an extension without a row gives false or empty texts. The list and
 * pattern functions walk the whole table instead; it is an unordered map, so the order of their
 * results is unspecified.
 */
#include "files/filetypes.h"
#include "utils/strings.h"

#include <cctype>

namespace gq::files {

namespace {

using utils::Lower;

// Each flag is a bit of its own, so a row can combine them: kPlain | kImmediate is 65, and Row
// finds both again by masking.
enum Flag : unsigned {
  kPlain = 1,
  kEditPlain = 2,
  kBinary = 4,
  kAudio = 8,
  kVisual = 16,
  kBrowsable = 32,
  kImmediate = 64
};

// Bootable and IsHighCapacity have no flag here, so a row made by this function keeps their
// default, false.
FileMeta Row(std::string ext, std::string description, std::string dialect, std::string launcher,
             std::string system, unsigned flags) {
  FileMeta m;
  // Copied, not moved, because the same text is moved into SaveExt below.
  m.Ext = ext;
  m.Description = std::move(description);
  m.Dialect = std::move(dialect);
  m.Launcher = std::move(launcher);
  m.System = std::move(system);
  m.SaveExt = std::move(ext);
  m.Plain = flags & kPlain;
  m.EditPlain = flags & kEditPlain;
  m.Binary = flags & kBinary;
  m.Audio = flags & kAudio;
  m.Visual = flags & kVisual;
  m.Browsable = flags & kBrowsable;
  m.Immediate = flags & kImmediate;
  return m;
}

// A new type is one more Row here. Should two rows share an extension, emplace keeps the first and
// drops the later one silently.
std::unordered_map<std::string, FileMeta> Build() {
  const std::string turtle = "st setcursor 0 20 loadpic \"%f\r\n";
  std::unordered_map<std::string, FileMeta> table;
  // The elements of an initializer list are const, so each row is copied into m, which can then be
  // moved into the table.
  for (FileMeta m : {
           Row("lgo", "Logo", "logo", "", "apple2", kPlain),
           Row("dat", "Data", "", "", "apple2", kPlain),
           Row("txt", "Text", "logo", "editfile |%f|", "", kPlain | kImmediate),
           Row("png", "Image", "", "", "", kBinary | kVisual),
           Row("jpg", "Image", "", "", "", kBinary | kVisual),
           Row("wav", "Audio", "", "", "", kBinary | kAudio),
           Row("ogg", "Audio", "", "", "", kBinary | kAudio),
           Row("zip", "Compressed filesystem", "", "", "", kBrowsable),
           Row("dir", "Filesystem", "", "", "", kBrowsable),
           Row("cfg", "Packfile config file", "", "", "", kPlain | kEditPlain),
           Row("ini", "Packfile boot file", "", "", "", kPlain),
           Row("rst", "Audio recording (synth)", "fp", "@audio.play{\"%f\", 1}\r\n", "apple2", 0),
           Row("sng", "patternDeck file", "logo", "@music.edit{\"%f\"}\r\n", "apple2", kPlain),
           Row("gqf", "halvorn turtle state", "logo", turtle, "apple2", kPlain),
           Row("gqp", "Gyrodeck Folder", "", "", "", kBrowsable),
           Row("mdl", "halvorn turtle state", "logo", turtle, "apple2", kPlain),
           // Disk images are listed and mounted in a drive from the catalogue; none boots.
           Row("dsk", "Disk image", "", "", "apple2", kBinary),
           Row("do", "Disk image", "", "", "apple2", kBinary),
           Row("po", "Disk image", "", "", "apple2", kBinary),
           Row("2mg", "Disk image", "", "", "apple2", kBinary),
           Row("nib", "Disk image", "", "", "apple2", kBinary),
           Row("woz", "Disk image", "", "", "apple2", kBinary),
       }) {
    // The key is a string of its own, so it does not depend on m, which is moved from in the same
    // call.
    std::string key = m.Ext;
    table.emplace(std::move(key), std::move(m));
  }
  return table;
}

}  // namespace

const std::unordered_map<std::string, FileMeta>& FileInfo() {
  // The language runs this initialisation once even when several threads make the first call, so
  // no lock is needed.
  static const auto table = Build();
  return table;
}

Launchable IsLaunchable(std::string_view ext) {
  const auto it = FileInfo().find(Lower(ext));
  if (it == FileInfo().end()) return {};
  // The launcher text alone decides: "dat" has a row but no launcher and gives false.
  return {!it->second.Launcher.empty(), it->second.Dialect, it->second.Launcher};
}

Runnable IsRunnable(std::string_view ext) {
  const auto it = FileInfo().find(Lower(ext));
  if (it == FileInfo().end()) return {};
  // Plain plays no part: "rst" has no flags at all and still runs, with dialect "fp", while "dat"
  // fails for want of a dialect.
  return {!it->second.Dialect.empty() && !it->second.Binary, it->second.Dialect};
}

std::string GetPatternCustom(const std::vector<std::string>& extensions) {
  std::string out = "*.(";
  for (const auto& ext : extensions) {
    // The separator depends on the text so far, not on the index, so an empty first extension
    // leaves no stray "|": {"", "lgo"} gives "*.(lgo)".
    if (out != "*.(") out += "|";
    out += ext;
  }
  return out + ")";
}

std::string GetPatternAll() {
  std::vector<std::string> keys;
  for (const auto& [k, v] : FileInfo()) keys.push_back(k);
  return GetPatternCustom(keys);
}

std::vector<std::string> GetExtensionsDisk() {
  std::vector<std::string> out;
  for (const auto& [k, v] : FileInfo()) {
    // Goes by the flag and not by the description that IsDiskImage tests, so a disk image is
    // listed only if its row is bootable.
    if (v.Bootable) out.push_back(k);
  }
  return out;
}

std::vector<std::string> GetExtensionsText() {
  std::vector<std::string> out;
  for (const auto& [k, v] : FileInfo()) {
    if (v.Plain) out.push_back(k);
  }
  return out;
}

bool IsBootable(std::string_view ext) {
  const auto it = FileInfo().find(Lower(ext));
  return it != FileInfo().end() && it->second.Bootable;
}

bool IsDiskImage(std::string_view ext) {
  const auto it = FileInfo().find(Lower(ext));
  // The description text is the test here, so rewording "Disk image" in a row of Build would stop
  // its files from counting as disk images.
  return it != FileInfo().end() && it->second.Description == "Disk image";
}

bool IsDiskHighCapacity(std::string_view ext, int64_t size) {
  const std::string e = Lower(ext);
  // The limit itself is not high capacity: 143360 gives false, 143424 gives true. Nibble and WOZ
  // images are ruled out at any size.
  return IsDiskImage(e) && e != "nib" && e != "woz" && size > 143360;
}

bool IsBinary(std::string_view ext) {
  const auto it = FileInfo().find(Lower(ext));
  return it != FileInfo().end() && it->second.Binary;
}

bool Apple2IsHighCapacity(std::string_view ext, int64_t size) {
  if (ext == "nib" || ext == "NIB" || ext == "woz" || ext == "WOZ") return false;
  const auto it = FileInfo().find(Lower(ext));
  if (it == FileInfo().end()) return false;
  const FileMeta& m = it->second;
  // Size alone is not enough: a row that is not bootable gives false however large the file is.
  return m.System == "apple2" && m.Bootable && (m.IsHighCapacity || size > 143360);
}

}  // namespace gq::files
