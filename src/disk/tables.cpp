// The package's lookup tables: type tables of the four file systems, the BASIC token tables and
// the boot-code fingerprints, and the pattern helpers.

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "disk/dsk.h"
#include "disk/internal.h"

namespace gq::disk {

namespace internal {

// Turns a file-name wildcard into a case-insensitive RE2 expression, character by character. '*'
// becomes ".*" and '.' becomes a literal dot, so "*.BIN" with anchored set compiles as
// "^(?:.*[.]BIN)$".
Result<std::shared_ptr<re2::RE2>> CompilePattern(const std::string& pattern, bool anchored,
                                                 bool question) {
  std::string expr;
  for (char c : pattern) {
    if (c == '.') {
      expr += "[.]";
    } else if (c == '*') {
      expr += ".*";
    } else if (c == '?' && question) {
      expr += ".";
    } else {
      // Other characters reach RE2 as they are, so brackets, '+' and '|' keep their regex meaning,
      // and so does '?' when question is false.
      expr.push_back(c);
    }
  }
  // The group makes both anchors apply to the whole expression. Without it, "A|B" would become
  // "^A|B$", which matches text that merely starts with A or ends with B.
  if (anchored) expr = "^(?:" + expr + ")$";
  RE2::Options options;
  options.set_case_sensitive(false);
  // Keeps RE2 from logging a bad pattern itself; the caller learns of it through the returned
  // failure.
  options.set_log_errors(false);
  auto re = std::make_shared<re2::RE2>(expr, options);
  // RE2's constructor doesn't throw on a malformed expression, such as one with an unclosed
  // bracket, so ok() has to be tested before the object is handed out.
  if (!re->ok()) return Fail("Invalid pattern");
  return re;
}

// Searches anywhere in the text, so covering the whole name depends on the anchors added by
// CompilePattern. Unanchored "GAME" matches "MYGAME1"; anchored, it does not.
bool Matches(const re2::RE2& re, const std::string& text) { return RE2::PartialMatch(text, re); }

std::string Upper(std::string s) {
  // toupper is undefined for negative values other than EOF, and char may be signed, so a byte
  // such as 0xC1 has to pass through unsigned char first. Lower needs the same cast.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips spaces at both ends but leaves tabs and inner spaces alone.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  // An empty or all-space string has no first character to keep, and calling substr with npos
  // would throw.
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

}  // namespace internal

namespace {

// Both pointers refer to string literals, which last as long as the program, so a row can be
// copied without owning anything.
struct TypeRow {
  const char* Ext;
  const char* Desc;
};

// Built on the first call and shared afterwards; C++ runs the initialisation of a local static
// once, even with several threads. The keys carry no lock bit, so a caller passes the type with
// bit 7 masked off, as FileDescriptor::Type returns it.
const std::map<int, TypeRow>& AppleDOSTypeMap() {
  static const std::map<int, TypeRow> m = {
      {0x00, {"TXT", "ASCII Text"}},
      {0x01, {"INT", "Integer Basic Program"}},
      {0x02, {"APL", "Applesoft Basic Program"}},
      {0x04, {"BIN", "Binary File"}},
      {0x08, {"S", "S File Type"}},
      {0x10, {"REL", "Relocatable Object Code"}},
      {0x20, {"A", "A File Type"}},
      {0x40, {"B", "B File Type"}},
  };
  return m;
}

// Code 0 has a row whose extension equals the fallback in PascalTypeExt, so "UNK" alone can't tell
// code 0 from an unlisted type.
const std::map<int, TypeRow>& PascalTypeMap() {
  static const std::map<int, TypeRow> m = {
      {0, {"UNK", "ASCII Text"}},       {1, {"BAD", "Bad Block"}},
      {2, {"PCD", "Pascal Code"}},      {3, {"PTX", "Pascal Text"}},
      {4, {"PIF", "Pascal Info"}},      {5, {"PDA", "Pascal Data"}},
      {6, {"GRF", "Pascal Graphics"}},  {7, {"FOT", "HiRes Graphics"}},
      {8, {"SEC", "Secure Directory"}},
  };
  return m;
}

// Keys are the full type byte of a file entry. Extensions are not unique: 0x60 and 0x6E both give
// "PRE", so an extension can't be turned back into a single code.
const std::map<int, TypeRow>& ProDOSTypeMap() {
  static const std::map<int, TypeRow> m = {
      {0x00, {"UNK", "Unknown"}},
      {0x01, {"BAD", "Bad Block File"}},
      {0x02, {"PCD", "Pascal Code"}},
      {0x03, {"PTX", "Pascal Text"}},
      {0x04, {"TXT", "ASCII Text"}},
      {0x05, {"PDA", "Pascal Data"}},
      {0x06, {"BIN", "Binary File"}},
      {0x07, {"FNT", "Font"}},
      {0x08, {"FOT", "Graphics Screen"}},
      {0x09, {"BA3", "Business BASIC Program"}},
      {0x0A, {"DA3", "Business BASIC Data"}},
      {0x0B, {"WPF", "Word Processor File"}},
      {0x0C, {"SOS", "SOS System File"}},
      {0x0F, {"DIR", "ProDOS Directory"}},
      {0x10, {"RPD", "RPS Data"}},
      {0x11, {"RPI", "RPS Index"}},
      {0x12, {"AFD", "AppleFile Discard"}},
      {0x13, {"AFM", "AppleFile Model"}},
      {0x14, {"AFR", "AppleFile Report"}},
      {0x15, {"SCL", "Screen Library"}},
      {0x16, {"PFS", "PFS Document"}},
      {0x19, {"ADB", "AppleWorks Database"}},
      {0x1A, {"AWP", "AppleWorks Word Processor"}},
      {0x1B, {"ASP", "AppleWorks Spreadsheet"}},
      {0x20, {"TDM", "Desktop Manager"}},
      {0x21, {"IPS", "Instant Pascal Source"}},
      {0x22, {"UPV", "UCSD Pascal Volume"}},
      {0x29, {"3SD", "SOS Directory"}},
      {0x2A, {"8SC", "Source Code"}},
      {0x2B, {"8OB", "Object Code"}},
      {0x2C, {"8IC", "Interpreted Code"}},
      {0x2D, {"8LD", "Language Data"}},
      {0x2E, {"P8C", "ProDOS 8 Module"}},
      {0x41, {"OCR", "Optical Character Recognition"}},
      {0x42, {"FTD", "File Type Definitions"}},
      {0x50, {"GWP", "Apple IIgs Word Processor"}},
      {0x51, {"GSS", "Apple IIgs Spreadsheet"}},
      {0x52, {"GDB", "Apple IIgs Database"}},
      {0x53, {"DRW", "Drawing"}},
      {0x54, {"GDP", "Desktop Publishing"}},
      {0x55, {"HMD", "Hypermedia"}},
      {0x56, {"EDU", "Educational Data"}},
      {0x57, {"STN", "Stationery"}},
      {0x58, {"HLP", "Help File"}},
      {0x59, {"COM", "Communications File"}},
      {0x5A, {"CFG", "Configuration File"}},
      {0x5B, {"ANM", "Animation File"}},
      {0x5C, {"MUM", "Multimedia File"}},
      {0x5D, {"ENT", "Entertainment Program"}},
      {0x5E, {"DVU", "Development Utility"}},
      {0x60, {"PRE", "PC Pre-Boot"}},
      {0x66, {"NCF", "ProDOS File Navigator Command"}},
      {0x6B, {"BIO", "PC BIOS"}},
      {0x6D, {"DVR", "PC Driver"}},
      {0x6E, {"PRE", "PC Pre-Boot"}},
      {0x6F, {"HDV", "PC Hard Disk Image"}},
      {0x80, {"GES", "GEOS System File"}},
      {0x81, {"GEA", "GEOS Desk Accessory"}},
      {0x82, {"GEO", "GEOS Application"}},
      {0x83, {"GED", "GEOS Document"}},
      {0x84, {"GEF", "GEOS Font"}},
      {0x85, {"GEP", "GEOS Printer Driver"}},
      {0x86, {"GEI", "GEOS Input Driver"}},
      {0x87, {"GEX", "GEOS Auxiliary Driver"}},
      {0x89, {"GEV", "GEOS Swap File"}},
      {0x8B, {"GEC", "GEOS Clock Driver"}},
      {0x8C, {"GEK", "GEOS Interface Card Driver"}},
      {0x8D, {"GEW", "GEOS Formatting Data"}},
      {0xA0, {"WP", " WordPerfect"}},
      {0xAB, {"GSB", "Apple IIgs BASIC Program"}},
      {0xAC, {"TDF", "Apple IIgs BASIC TDF"}},
      {0xAD, {"BDF", "Apple IIgs BASIC Data"}},
      {0xB0, {"SRC", "Apple IIgs Source Code"}},
      {0xB1, {"OBJ", "Apple IIgs Object Code"}},
      {0xB2, {"LIB", "Apple IIgs Library"}},
      {0xB3, {"S16", "Apple IIgs Application"}},
      {0xB4, {"RTL", "Apple IIgs Runtime Library"}},
      {0xB5, {"EXE", "Apple IIgs Shell Script"}},
      {0xB6, {"PIF", "Apple IIgs Permanent Init"}},
      {0xB7, {"TIF", "Apple IIgs Temporary Init"}},
      {0xB8, {"NDA", "Apple IIgs New Desk Accessory"}},
      {0xB9, {"CDA", "Apple IIgs Classic Desk Accessory"}},
      {0xBA, {"TOL", "Apple IIgs Tool"}},
      {0xBB, {"DRV", "Apple IIgs Device Driver"}},
      {0xBC, {"LDF", "Apple IIgs Generic Load File"}},
      {0xBD, {"FST", "Apple IIgs File System Translator"}},
      {0xBF, {"DOC", "Apple IIgs Document   "}},
      {0xC0, {"PNT", "Apple IIgs Packed Picture"}},
      {0xC1, {"PIC", "Apple IIgs Picture"}},
      {0xC2, {"ANI", "Apple IIgs Animation"}},
      {0xC3, {"PAL", "Apple IIgs Palette"}},
      {0xC5, {"OOG", "Object-Oriented Graphics"}},
      {0xC6, {"SCR", "Script"}},
      {0xC7, {"CDV", "Apple IIgs Control Panel"}},
      {0xC8, {"FON", "Apple IIgs Font"}},
      {0xC9, {"FND", "Apple IIgs Finder Data"}},
      {0xCA, {"ICN", "Apple IIgs Icon "}},
      {0xD5, {"MUS", "Music Sequence"}},
      {0xD6, {"INS", "Instrument"}},
      {0xD7, {"MDI", "MIDI Data"}},
      {0xD8, {"SND", "Apple IIgs Sound"}},
      {0xDB, {"DBM", "DB Master Document"}},
      {0xE0, {"LBR", "Archive"}},
      {0xE2, {"ATK", "AppleTalk Data"}},
      {0xEE, {"R16", "EDASM 816 Relocatable Code"}},
      {0xEF, {"PAR", "Pascal Area"}},
      {0xF0, {"CMD", "ProDOS Command File"}},
      {0xF1, {"OVL", "User Defined 1"}},
      {0xF2, {"UD2", "User Defined 2"}},
      {0xF3, {"UD3", "User Defined 3"}},
      {0xF4, {"UD4", "User Defined 4"}},
      {0xF5, {"BAT", "User Defined 5"}},
      {0xF6, {"UD6", "User Defined 6"}},
      {0xF7, {"UD7", "User Defined 7"}},
      {0xF8, {"PRG", "User Defined 8"}},
      {0xF9, {"P16", "ProDOS-16 System File"}},
      {0xFA, {"INT", "Integer BASIC Program"}},
      {0xFB, {"IVR", "Integer BASIC Variables"}},
      {0xFC, {"APL", "Applesoft BASIC Program"}},
      {0xFD, {"VAR", "Applesoft BASIC Variables"}},
      {0xFE, {"REL", "Relocatable Code"}},
      {0xFF, {"SYS", "ProDOS-8 System File"}},
  };
  return m;
}

// Shared by the Apple DOS, ProDOS and Pascal lookups. RDOS types go through switches instead, over
// the values that RDOSFileDescriptor::Type returns.
std::string Desc(const std::map<int, TypeRow>& m, int t) {
  auto it = m.find(t);
  return it == m.end() ? "Unknown" : it->second.Desc;
}

// The caller supplies the fallback because it differs: "BIN" for Apple DOS and ProDOS, "UNK" for
// Pascal.
std::string Ext(const std::map<int, TypeRow>& m, int t, const char* fallback) {
  auto it = m.find(t);
  return it == m.end() ? fallback : it->second.Ext;
}

}  // namespace

std::string AppleDOSTypeString(int type) { return Desc(AppleDOSTypeMap(), type); }
std::string AppleDOSTypeExt(int type) { return Ext(AppleDOSTypeMap(), type, "BIN"); }
bool AppleDOSTypeKnown(int type) { return AppleDOSTypeMap().contains(type); }
// Reverses AppleDOSTypeExt without regard to case, so "apl" gives 0x02. The extension must come
// without its dot: ".TXT" matches no row and ends up as binary.
int AppleDOSFileTypeFromExt(const std::string& ext) {
  const std::string up = internal::Upper(ext);
  for (const auto& [code, row] : AppleDOSTypeMap()) {
    // The left side is a std::string, so this compares characters and not pointers.
    if (up == row.Ext) return code;
  }
  return FileTypeBIN;
}

std::string ProDOSTypeString(int type) { return Desc(ProDOSTypeMap(), type); }
std::string ProDOSTypeExt(int type) { return Ext(ProDOSTypeMap(), type, "BIN"); }
// Code 0 has a row, so it can be described, but it does not count as valid. 0x04 is valid; 0x0D,
// which has no row, is not.
bool ProDOSTypeValid(int type) { return type != 0 && ProDOSTypeMap().contains(type); }

std::string PascalTypeString(int type) { return Desc(PascalTypeMap(), type); }
std::string PascalTypeExt(int type) { return Ext(PascalTypeMap(), type, "UNK"); }

// Expects the mapped value from RDOSFileDescriptor::Type, not the byte on disk: the byte 0xC2
// would give "Unknown" here, while its mapped value 2 gives "Binary File".
std::string RDOSTypeString(int type) {
  switch (type) {
    case FileType_RDOS_AppleSoft:
      return "Applesoft Basic Program";
    case FileType_RDOS_Binary:
      return "Binary File";
    case FileType_RDOS_Text:
      return "ASCII Text";
    default:
      return "Unknown";
  }
}

// An unlisted type gives "UNK", unlike the "BIN" fallback of Apple DOS and ProDOS.
std::string RDOSTypeExt(int type) {
  switch (type) {
    case FileType_RDOS_AppleSoft:
      return "APL";
    case FileType_RDOS_Binary:
      return "BIN";
    case FileType_RDOS_Text:
      return "TXT";
    default:
      return "UNK";
  }
}

std::string RDOSFormatString(int f) {
  switch (f) {
    case RDOS_3:
      return "RDOS3";
    case RDOS_32:
      return "RDOS32";
    case RDOS_33:
      return "RDOS33";
    default:
      return "Unknown";
  }
}

// The pointer refers to a static constant, so it stays valid and must not be freed. Test it for
// null before reading a field, since any value outside the three cases returns null.
const RDOSFormatSpec* RDOSSpec(int f) {
  // Values follow the field order of RDOSFormatSpec. Here the stride (16) is larger than the
  // sector count (13), while in the other two formats they are equal.
  static const RDOSFormatSpec k3{16, 13, 0, 1, SectorOrderDOS33};
  static const RDOSFormatSpec k32{13, 13, 1, 0, SectorOrderDOS33};
  // The catalog starts at track 1, sector 12, and the ordering is ProDOS, where the other two use
  // DOS 3.3.
  static const RDOSFormatSpec k33{16, 16, 1, 12, SectorOrderProDOS};
  switch (f) {
    case RDOS_3:
      return &k3;
    case RDOS_32:
      return &k32;
    case RDOS_33:
      return &k33;
    default:
      return nullptr;
  }
}

// The lambda fills the map on the first call, and the returned reference stays valid for the rest
// of the program.
const std::map<int, std::string>& ApplesoftTokens() {
  static const std::map<int, std::string> m = [] {
    static const char* const kWords[] = {
        "END",     "FOR",     "NEXT",   "DATA",    "INPUT",  "DEL",    "DIM",    "READ",   "GR",
        "TEXT",    "PR#",     "IN#",    "CALL",    "PLOT",   "HLIN",   "VLIN",   "HGR2",   "HGR",
        "HCOLOR=", "HPLOT",   "DRAW",   "XDRAW",   "HTAB",   "HOME",   "ROT=",   "SCALE=", "SHLOAD",
        "TRACE",   "NOTRACE", "NORMAL", "INVERSE", "FLASH",  "COLOR=", "POP",    "VTAB",   "HIMEM:",
        "LOMEM:",  "ONERR",   "RESUME", "RECALL",  "STORE",  "SPEED=", "LET",    "GOTO",   "RUN",
        "IF",      "RESTORE", "&",      "GOSUB",   "RETURN", "REM",    "STOP",   "ON",     "WAIT",
        "LOAD",    "SAVE",    "DEF",    "POKE",    "PRINT",  "CONT",   "LIST",   "CLEAR",  "GET",
        "NEW",     "TAB(",    "TO",     "FN",      "SPC(",   "THEN",   "AT",     "NOT",    "STEP",
        "+",       "-",       "*",      "/",       "^",      "AND",    "OR",     ">",      "=",
        "<",       "SGN",     "INT",    "ABS",     "USR",    "FRE",    "SCRN(",  "PDL",    "POS",
        "SQR",     "RND",     "LOG",    "EXP",     "COS",    "SIN",    "TAN",    "ATN",    "PEEK",
        "LEN",     "STR$",    "VAL",    "ASC",     "CHR$",   "LEFT$",  "RIGHT$", "MID$"};
    std::map<int, std::string> out;
    // A word's token comes from its position in the list: "END" is 0x80, "PRINT" at index 58 is
    // 0xBA, and "MID$" at index 106 is 0xEA. Adding or removing a word in the middle would shift
    // the tokens after it.
    int code = 0x80;
    for (const char* w : kWords) out[code++] = w;
    return out;
  }();
  return m;
}

const std::map<int, std::string>& IntegerTokens() {
  static const std::map<int, std::string> m = [] {
    // The index is the token value, so the order and the empty slot at 1 must stay. One text can
    // belong to several codes: "HIMEM:" is at both 0 and 16.
    static const char* const kWords[128] = {
        "HIMEM:", nullptr,  "_",     ":",      "LOAD", "SAVE",    "CON",  "RUN",    "RUN",
        "DEL",    ",",      "NEW",   "CLR",    "AUTO", ",",       "MAN",  "HIMEM:", "LOMEM:",
        "+",      "-",      "*",     "/",      "=",    "#",       ">=",   ">",      "<=",
        "<>",     "<",      "AND",   "OR",     "MOD",  "^",       "+",    "(",      ",",
        "THEN",   "THEN",   ",",     ",",      "\"",   "\"",      "(",    "!",      "!",
        "(",      "PEEK",   "RND",   "SGN",    "ABS",  "PDL",     "RNDX", "(",      "+",
        "-",      "NOT",    "(",     "=",      "#",    "LEN(",    "ASC(", "SCRN(",  ",",
        "(",      "$",      "$",     "(",      ",",    ",",       ";",    ";",      ";",
        ",",      ",",      ",",     "TEXT",   "GR",   "CALL",    "DIM",  "DIM",    "TAB",
        "END",    "INPUT",  "INPUT", "INPUT",  "FOR",  "=",       "TO",   "STEP",   "NEXT",
        ",",      "RETURN", "GOSUB", "REM",    "LET",  "GOTO",    "IF",   "PRINT",  "PRINT",
        "PRINT",  "POKE",   ",",     "COLOR=", "PLOT", ",",       "HLIN", ",",      "AT",
        "VLIN",   ",",      "AT",    "VTAB",   "=",    "=",       ")",    ")",      "LIST",
        ",",      "LIST",   "POP",   "NODSP",  "DSP",  "NOTRACE", "DSP",  "DSP",    "TRACE",
        "PR#",    "IN#"};
    std::map<int, std::string> out;
    for (int i = 0; i < 128; ++i) {
      // Building a std::string from a null pointer is undefined, so the empty slot is skipped. The
      // finished map has no entry for token 1, and a lookup has to allow for that.
      if (kWords[i]) out[i] = kWords[i];
    }
    return out;
  }();
  return m;
}

namespace {
std::map<std::string, int> Reverse(const std::map<int, std::string>& m) {
  std::map<std::string, int> out;
  // Codes arrive in ascending order and emplace leaves an existing key alone, so a repeated text
  // maps to its lowest code. "RUN" is at 7 and 8 in the Integer table and gives 7; assigning with
  // operator[] would give 8.
  for (const auto& [code, text] : m) out.emplace(text, code);
  return out;
}
}  // namespace

// The Applesoft words are all distinct, so each maps back to its own token. Iteration follows text
// order, which puts "HGR" before "HGR2"; a scan for the longest match can't stop at the first
// prefix it finds.
const std::map<std::string, int>& ApplesoftReverse() {
  static const auto m = Reverse(ApplesoftTokens());
  return m;
}

// Repeated texts make this lossy: token 16 becomes "HIMEM:", which comes back as 0. Code that
// needs a particular one of the repeated tokens has to choose it by context.
const std::map<std::string, int>& IntegerReverse() {
  static const auto m = Reverse(IntegerTokens());
  return m;
}

// Maps a boot-code fingerprint to its disk format. Keys are compared as exact text, so a lookup
// string must be written in lower-case hex of the same length. Use find, because at() throws for a
// fingerprint that isn't listed.
const std::map<std::string, DiskFormat>& Identity() {
  static const std::map<std::string, DiskFormat> m = {
      {"99b900080a0a0a990008c8d0f4a62ba9098527adcc03854184408a4a4a4a4a09",
       GetDiskFormat(DF_DOS_SECTORS_13)},
      {"01a527c909d018a52b4a4a4a4a09c0853fa95c853e18adfe086dff088dfe08ae",
       GetDiskFormat(DF_DOS_SECTORS_16)},
      {"0138b0034c32a18643c903088a29704a4a4a4a09c08549a0ff844828c8b148d0",
       GetDiskFormat(DF_PRODOS)},
  };
  return m;
}

}  // namespace gq::disk
