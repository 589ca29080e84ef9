// The generic catalog and read over the four file systems, and the BASIC listings.

#include <string>

#include "disk/dsk.h"
#include "disk/internal.h"
#include "log/log.h"

namespace gq::disk {

// Dispatches on the identified format and turns each file system's entries into common rows.
// Errors from the file system are passed on, but a format without a file system gives an empty
// list, not an error. The path matters for ProDOS alone; the other branches ignore it.
Result<std::vector<DSKFileMetaData>> DSKWrapper::GenericGetCatalog(const std::string& path,
                                                                   const std::string& pattern) {
  log::Verbosef("GenericGetCatalog(%s, %s)\n", path.c_str(), pattern.c_str());
  std::vector<DSKFileMetaData> out;
  // Read once, so rows from the DOS, RDOS and Pascal branches, which supply no times of their own
  // here, share one timestamp.
  const auto now = std::chrono::system_clock::now();
  switch (Format.ID) {
    case DF_DOS_SECTORS_13:
    case DF_DOS_SECTORS_16: {
      auto cat = AppleDOSGetCatalog(pattern);
      if (!cat) return std::unexpected(cat.error());
      for (const auto& fd : cat->second) {
        // The size is the space taken in whole sectors, not the content length: a file of 3
        // sectors lists as 768 bytes.
        out.push_back({fd.Name(), "", int64_t{fd.TotalSectors()} * 256,
                       AppleDOSTypeString(fd.Type()), AppleDOSTypeExt(fd.Type()), now, now, false});
      }
      break;
    }
    case DF_RDOS_3:
    case DF_RDOS_32:
    case DF_RDOS_33: {
      log::VerbosePrintln("RDOS");
      auto cat = RDOSGetCatalog(pattern);
      if (!cat) return std::unexpected(cat.error());
      for (const auto& fd : *cat) {
        out.push_back({fd.Name(), "", fd.Length(), RDOSTypeString(fd.Type()),
                       RDOSTypeExt(fd.Type()), now, now, false});
      }
      break;
    }
    case DF_PASCAL: {
      auto cat = PascalGetCatalog(pattern);
      if (!cat) return std::unexpected(cat.error());
      for (const auto& fe : *cat) {
        out.push_back({fe.GetName(), "", fe.GetFileSize(), PascalTypeString(fe.GetType()),
                       PascalTypeExt(fe.GetType()), now, now, false});
      }
      break;
    }
    case DF_PRODOS:
    case DF_PRODOS_400KB:
    case DF_PRODOS_800KB:
    case DF_PRODOS_CUSTOM: {
      // Block 2 is where a ProDOS volume directory starts; the path is resolved from there.
      auto cat = PRODOSGetCatalogPathed(2, path, pattern);
      if (!cat) return std::unexpected(cat.error());
      for (const auto& fd : cat->Entries) {
        DSKFileMetaData row{fd.Name(),
                            "",
                            fd.Size(),
                            ProDOSTypeString(fd.Type()),
                            ProDOSTypeExt(fd.Type()),
                            fd.CreateTime(),
                            fd.ModTime(),
                            false};
        // Directories are recognized by the DIR extension, which then moves into the flag so
        // callers do not show it as part of a name.
        if (row.Ext == "DIR") {
          row.Ext.clear();
          row.Directory = true;
        }
        out.push_back(std::move(row));
      }
      break;
    }
    default:
      break;
  }
  return out;
}

// Returns the load address and the contents; RDOS and Pascal files get address 0. Unlike
// GenericGetCatalog, an unrecognized format is an error here.
Result<std::pair<int, Bytes>> DSKWrapper::GenericReadData(const std::string& path,
                                                          const std::string& name) {
  log::Verbosef("GenericReadData(%s)\n", name.c_str());
  switch (Format.ID) {
    case DF_DOS_SECTORS_13:
    case DF_DOS_SECTORS_16: {
      auto cat = AppleDOSGetCatalog(name);
      if (!cat) return std::unexpected(cat.error());
      // The name was used as a catalog pattern, so several matches count as "file not found" just
      // like none. Taking the first would silently pick one of two files with equal names.
      if (cat->second.size() != 1) return Fail("file not found");
      auto r = AppleDOSReadFile(cat->second.front());
      if (!r) return std::unexpected(r.error());
      return std::pair{r->Address, std::move(r->Data)};
    }
    case DF_RDOS_3:
    case DF_RDOS_32:
    case DF_RDOS_33: {
      auto cat = RDOSGetCatalog(name);
      if (!cat) return std::unexpected(cat.error());
      if (cat->size() != 1) return Fail("file not found");
      auto r = RDOSReadFile(cat->front());
      if (!r) return std::unexpected(r.error());
      return std::pair{0, std::move(r->second)};
    }
    case DF_PASCAL: {
      auto cat = PascalGetCatalog(name);
      if (!cat) return std::unexpected(cat.error());
      if (cat->size() != 1) return Fail("file not found");
      auto r = PascalReadFile(cat->front());
      if (!r) return std::unexpected(r.error());
      return std::pair{0, std::move(*r)};
    }
    case DF_PRODOS:
    case DF_PRODOS_400KB:
    case DF_PRODOS_800KB:
    case DF_PRODOS_CUSTOM: {
      log::VerbosePrintln("PRODOS");
      // Lists the whole directory and compares names itself, ignoring case. A wildcard in the name
      // therefore has no effect here, and the first equal name wins.
      auto cat = PRODOSGetCatalogPathed(2, path, "*");
      if (!cat) return std::unexpected(cat.error());
      const std::string want = internal::Lower(name);
      for (const auto& fd : cat->Entries) {
        if (internal::Lower(fd.Name()) != want) continue;
        auto r = PRODOSReadFile(fd);
        if (!r) return std::unexpected(r.error());
        return std::pair{r->Address, std::move(r->Data)};
      }
      return Fail("file not found");
    }
    default:
      return Fail("Unsupported type");
  }
}

// Clears bit 7 of each byte, so 0xC1 becomes 0x41, 'A'. The length does not change.
Bytes StripText(std::span<const uint8_t> data) {
  Bytes out(data.begin(), data.end());
  for (auto& b : out) b &= 0x7F;
  return out;
}

namespace {
void Put(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
void CRLF(Bytes& out) {
  out.push_back(13);
  out.push_back(10);
}
}  // namespace

Bytes ApplesoftDetoks(std::span<const uint8_t> data) {
  Bytes out;
  if (data.size() < 2) {
    CRLF(out);
    return out;
  }
  const auto& tokens = ApplesoftTokens();
  std::size_t i = 0;
  const std::size_t n = data.size();
  while (n - i >= 2) {
    // The link is tested for zero and never followed, so a program saved from another address
    // lists the same.
    const int link = data[i] | (data[i + 1] << 8);
    i += 2;
    if (link == 0 || n - i < 2) break;
    const int line = data[i] | (data[i + 1] << 8);
    i += 2;
    Put(out, " " + std::to_string(line) + " ");
    // Data that ends right after a line number returns without a line break.
    if (i >= n) return out;
    bool rem = false;
    // A byte is handled only while another follows it.
    while (i + 1 < n && data[i] != 0) {
      const uint8_t b = data[i];
      if (b >= 128) {
        auto it = tokens.find(b);
        Put(out, it == tokens.end() ? std::string(" ERROR ") : " " + it->second + " ");
        // Token 178 is REM. From there to the end of the line, carriage returns and line feeds
        // print as '*', so a remark cannot split the listing.
        if (b == 178) rem = true;
      } else if (rem && (b == 13 || b == 10)) {
        out.push_back('*');
      } else {
        out.push_back(b);
      }
      ++i;
    }
    // If the body ran out without a 0, one byte is left, too few for another link, so the outer
    // loop stops.
    if (i < n && data[i] == 0) ++i;
    CRLF(out);
  }
  return out;
}

// Lists an Integer BASIC program. Each line is a length byte, a two-byte number and a body that
// ends with token 1. The length is tested for zero, which ends the program, but is not used to
// find the next line.
Bytes IntegerDetoks(std::span<const uint8_t> data) {
  Bytes out;
  if (data.size() < 2) {
    CRLF(out);
    return out;
  }
  const auto& tokens = IntegerTokens();
  std::size_t i = 0;
  const std::size_t n = data.size();
  while (i < n) {
    if (data[i] == 0 || n - i < 3) break;
    const int line = data[i + 1] | (data[i + 2] << 8);
    i += 3;
    Put(out, std::to_string(line) + " ");
    while (i < n && data[i] != 1) {
      const uint8_t c = data[i++];
      if (c == 3) {
        Put(out, " :");
      } else if (c == 40) {
        // Tokens 40 and 41 are the opening and closing quotes. Text is stored with bit 7 set, so a
        // ')' in the string is 0xA9 and does not look like token 41. A string cut off by the end
        // of the data still gets its closing quote.
        out.push_back('"');
        while (i < n && data[i] != 41) out.push_back(data[i++] & 0x7F);
        if (i < n) ++i;
        out.push_back('"');
      } else if (c == 93) {
        Put(out, "REM ");
        while (i < n && data[i] != 1) out.push_back(data[i++] & 0x7F);
      } else if (c >= 176 && c <= 185) {
        // A byte from 0xB0 to 0xB9 announces a number stored as two binary bytes, low byte first:
        // B1 0A 00 prints 10. The announcing digit itself is not printed. With fewer than two
        // bytes left, the listing ends here.
        if (n - i < 2) return out;
        Put(out, std::to_string(data[i] | (data[i + 1] << 8)));
        i += 2;
      } else if (c >= 193 && c <= 218) {
        out.push_back(c & 0x7F);
        // Takes the rest of the name in one go, so that a digit inside it is not mistaken for the
        // start of a number: C1 B1 prints A1.
        while (i < n &&
               ((data[i] >= 193 && data[i] <= 218) || (data[i] >= 176 && data[i] <= 185))) {
          out.push_back(data[i++] & 0x7F);
        }
      } else if (c >= 128) {
        // Nothing for other high codes.
      } else if (auto it = tokens.find(c); it != tokens.end()) {
        const std::string& text = it->second;
        // Low tokens and those whose text starts with punctuation or a digit print tight; words
        // get a space on both sides.
        if (c < 18 || (!text.empty() && text[0] >= '!' && text[0] <= '?')) {
          Put(out, text);
        } else {
          Put(out, " " + text + " ");
        }
      }
    }
    if (i < n) ++i;
    CRLF(out);
  }
  return out;
}

}  // namespace gq::disk
