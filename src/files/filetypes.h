#pragma once
// The file-type table: what a file of each extension is and what the system does with it.
// Filled once, never changed; safe to read from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gq::files {

struct FileMeta {
  std::string Ext;
  std::string Description;
  std::string Dialect;
  std::string Launcher;
  bool Bootable = false;
  std::string System;
  std::string SaveExt;
  bool Plain = false;
  bool EditPlain = false;
  bool Binary = false;
  bool Audio = false;
  bool Visual = false;
  bool Browsable = false;
  bool IsHighCapacity = false;
  bool Immediate = false;
};

// Lower-case extension to row.
const std::unordered_map<std::string, FileMeta>& FileInfo();

// The answer of IsLaunchable: a flag with the row's texts, which are filled even when the flag is
// false ("lgo" gives false with the dialect "logo"). The halves agree: Ok is true exactly when
// Launcher is not empty; an extension without a row gives false and two empty texts.
struct Launchable {
  bool Ok = false;
  std::string Dialect;
  std::string Launcher;
};
Launchable IsLaunchable(std::string_view ext);

// The answer of IsRunnable: Ok is true exactly when Dialect is not empty and the row is not a
// binary one; a binary row gives false with its dialect, no row false and an empty dialect.
struct Runnable {
  bool Ok = false;
  std::string Dialect;
};
Runnable IsRunnable(std::string_view ext);

// "*.(" + extensions joined by "|" + ")".
std::string GetPatternAll();
std::string GetPatternCustom(const std::vector<std::string>& extensions);
std::vector<std::string> GetExtensionsDisk();
std::vector<std::string> GetExtensionsText();
// The row's Bootable and Binary flags for the extension in any case; false without a row.
bool IsBootable(std::string_view ext);
bool IsBinary(std::string_view ext);
bool Apple2IsHighCapacity(std::string_view ext, int64_t size);
// Whether the extension names a disk image the drives take, in any case; one larger than a
// floppy (not a nibble or WOZ image) goes to the SmartPort.
bool IsDiskImage(std::string_view ext);
bool IsDiskHighCapacity(std::string_view ext, int64_t size);

}  // namespace gq::files
