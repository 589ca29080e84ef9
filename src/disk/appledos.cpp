// The Apple DOS 3.2/3.3 file system: VTOC, catalog, T/S lists, file contents and the probe.

#include <re2/re2.h>
#include <algorithm>

#include <set>

#include "disk/dsk.h"
#include "disk/internal.h"
#include "log/log.h"

namespace gq::disk {

namespace {

// Fifteen catalog sectors of seven entries. The limit also ends a walk whose sector chain leads
// back into itself.
constexpr int kMaxCatalogEntries = 105;

// The one catalog traversal that listing, name lookup and the search for a free slot share. Each
// descriptor handed out is a copy of the 35 entry bytes together with the track, sector and offset
// where the slot lies.
struct CatalogWalk {
  // Calls visit(entry) for every entry slot in catalog order, at most 105; visit returns false to
  // stop. A seek error ends the walk and is returned.
  template <class F>
  static Status Run(DSKWrapper& dsk, const VTOC& vtoc, F visit) {
    TSPair at = vtoc.GetCatalogStart();
    int seen = 0;
    while (seen < kMaxCatalogEntries) {
      auto sector = dsk.ReadSector(at.Track, at.Sector);
      if (!sector) return std::unexpected(sector.error());
      const std::span<uint8_t> bytes = *sector;
      // The link is copied out before visit runs, so the walk does not depend on the sector's
      // bytes afterwards.
      const TSPair next{bytes[1], bytes[2]};
      for (int k = 0; k < 7 && seen < kMaxCatalogEntries; ++k, ++seen) {
        FileDescriptor fd;
        fd.trackid = at.Track;
        fd.sectorid = at.Sector;
        // Entries begin at byte 11; the last one, k = 6, starts at 221 and ends exactly at 256.
        fd.sectoroffset = 11 + 35 * k;
        std::copy_n(bytes.begin() + fd.sectoroffset, 35, fd.Data.begin());
        if (!visit(fd)) return {};
      }
      // Track 0 alone marks the end of the chain; the sector number is not looked at.
      if (next.Track == 0) return {};
      at = next;
    }
    return {};
  }
};

// Little-endian 16-bit value, or 0 when both bytes are not present, so a file too short for its
// header counts as having length 0.
int L16(const Bytes& d, std::size_t i) { return i + 1 < d.size() ? d[i] | (d[i + 1] << 8) : 0; }

}  // namespace

Result<VTOC> DSKWrapper::AppleDOSGetVTOC() {
  // The VTOC sits at track 17, sector 0. It is copied into v, so the result does not change with
  // the sector it came from.
  auto sector = ReadSector(17, 0);
  if (!sector) return std::unexpected(sector.error());
  VTOC v;
  std::copy(sector->begin(), sector->end(), v.Data.begin());
  return v;
}

// Lists the entries in use whose name matches pattern; an empty pattern matches all of them. A
// pattern that does not compile is an error, returned before the catalog is walked.
Result<std::pair<VTOC, std::vector<FileDescriptor>>> DSKWrapper::AppleDOSGetCatalog(
    const std::string& pattern) {
  auto vtoc = AppleDOSGetVTOC();
  if (!vtoc) return std::unexpected(vtoc.error());
  std::shared_ptr<re2::RE2> re;
  if (!pattern.empty()) {
    auto compiled = internal::CompilePattern(pattern, true, false);
    if (!compiled) return std::unexpected(compiled.error());
    re = *compiled;
  }
  std::vector<FileDescriptor> out;
  auto walked = CatalogWalk::Run(*this, *vtoc, [&](const FileDescriptor& fd) {
    // The first byte is the track of the file's T/S list: 0 marks a slot never used, 0xFF a
    // deleted file. Such slots are passed over and do not end the walk, since files may follow
    // them.
    if (fd.Data[0] != 0 && fd.Data[0] != 0xFF && AppleDOSTypeKnown(fd.Type()) &&
        (!re || internal::Matches(*re, fd.Name()))) {
      out.push_back(fd);
    }
    return true;
  });
  // A seek error inside the chain ends the catalog with what was found.
  if (!walked && out.empty()) return std::unexpected(walked.error());
  return std::pair{*vtoc, std::move(out)};
}

// Collects the data sectors of a file in file order by following its chain of T/S lists. When a
// list sector cannot be read, the pairs found so far come back together with the error.
std::pair<std::vector<TSPair>, Status> DSKWrapper::AppleDOSGetFileSectors(const FileDescriptor& fd,
                                                                          int) {
  std::vector<TSPair> pairs;
  TSPair at = fd.GetTrackSectorListStart();
  // Holds the links already taken. The starting sector is not entered, so a list that points at
  // itself is read twice before the repeat is noticed: one pair in it yields two.
  std::set<int> followed;
  // A hostile list may name sectors again and again: a file never holds more sectors than the
  // image.
  const std::size_t cap =
      static_cast<std::size_t>(Format.TPD()) * static_cast<std::size_t>(Format.SPT());
  while (!(at.Track == 0 && at.Sector == 0)) {
    auto sector = ReadSector(at.Track, at.Sector);
    if (!sector) return {std::move(pairs), std::unexpected(sector.error())};
    const std::span<uint8_t> b = *sector;
    // Pairs fill bytes 12 to 255, which makes at most 122 per list sector.
    for (int off = 12; off + 1 < 256; off += 2) {
      const int t = b[static_cast<std::size_t>(off)], s = b[static_cast<std::size_t>(off) + 1];
      // A zero pair or one outside the disk's geometry ends this list sector only; the link to the
      // next one is still followed.
      if ((t == 0 && s == 0) || t >= Format.TPD() || s >= Format.SPT()) break;
      // Reaching the limit counts as success. With 35 tracks of 16 sectors it is 560 pairs.
      if (pairs.size() >= cap) return {std::move(pairs), {}};
      pairs.push_back({t, s});
    }
    const TSPair next{b[1], b[2]};
    // Packs the link into one number for the set: track 17, sector 5 gives 1705.
    const int key = next.Track * 100 + next.Sector;
    if (followed.contains(key)) break;
    followed.insert(key);
    at = next;
  }
  return {std::move(pairs), {}};
}

// Follows the same chain as AppleDOSGetFileSectors but returns the list sectors themselves, which
// that method leaves out. A sector is added only after it has been read, so one that fails is not
// in the partial result.
std::pair<std::vector<TSPair>, Status> DSKWrapper::AppleDOSGetTSListSectors(
    const FileDescriptor& fd, int) {
  std::vector<TSPair> list;
  TSPair at = fd.GetTrackSectorListStart();
  std::set<int> followed;
  while (!(at.Track == 0 && at.Sector == 0)) {
    auto sector = ReadSector(at.Track, at.Sector);
    if (!sector) return {std::move(list), std::unexpected(sector.error())};
    list.push_back(at);
    const TSPair next{(*sector)[1], (*sector)[2]};
    const int key = next.Track * 100 + next.Sector;
    if (followed.contains(key)) break;
    followed.insert(key);
    at = next;
  }
  return {std::move(list), {}};
}

// Joins the file's data sectors into whole multiples of 256 bytes. An error in the T/S chain gives
// no data, while a failing data sector gives the bytes before it along with the error. The limit
// maxblocks takes effect here, since the chain walk ignores it; -1 means no limit.
std::pair<Bytes, Status> DSKWrapper::AppleDOSReadFileSectors(const FileDescriptor& fd,
                                                             int maxblocks) {
  auto [pairs, err] = AppleDOSGetFileSectors(fd, maxblocks);
  Bytes out;
  if (!err) return {std::move(out), err};
  out.reserve(pairs.size() * 256);
  int n = 0;
  for (const auto& p : pairs) {
    if (maxblocks != -1 && n >= maxblocks) break;
    auto sector = ReadSector(p.Track, p.Sector);
    if (!sector) return {std::move(out), std::unexpected(sector.error())};
    out.insert(out.end(), sector->begin(), sector->end());
    ++n;
  }
  return {std::move(out), {}};
}

namespace {

// Turns raw sectors into address, length and contents according to the file type. Where the type
// has a header, its stored length decides how much of the last sector belongs to the file. Empty
// input gives a default result.
ReadResult Interpret(const FileDescriptor& fd, const Bytes& data, bool detok) {
  ReadResult r;
  if (data.empty()) return r;
  // Takes length bytes from an offset but never more than there are: a claim of 20000 at offset 4
  // of 1024 bytes gives 1020.
  const auto cut = [&](std::size_t from, int length) {
    if (from >= data.size()) return Bytes{};
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), data.size() - from);
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                 data.begin() + static_cast<std::ptrdiff_t>(from + n));
  };
  switch (fd.Type()) {
    case FileTypeTXT:
      // Text files carry no length, so the whole of their sectors is returned, including what
      // follows the text in the last one.
      r.Length = static_cast<int>(data.size());
      r.Data = data;
      break;
    case FileTypeINT:
    case FileTypeAPP: {
      // Program files store only a length, not an address, so this value is fixed: 0x801.
      r.Address = 2049;
      Bytes prog = cut(2, L16(data, 0));
      // Taken before prog is moved or listed, so Length counts the tokenised bytes even when Data
      // holds the longer listing.
      r.Length = static_cast<int>(prog.size());
      r.Data = !detok                     ? std::move(prog)
               : fd.Type() == FileTypeINT ? IntegerDetoks(prog)
                                          : ApplesoftDetoks(prog);
      break;
    }
    case FileTypeBIN:
      // Binary files start with two words, address and length; the contents follow at byte 4.
      r.Address = L16(data, 0);
      r.Data = cut(4, L16(data, 2));
      r.Length = static_cast<int>(r.Data.size());
      break;
    default:
      // Other types are read as a length word followed by the contents: 3, 0, 7, 8, 9, 10 gives 7,
      // 8, 9.
      r.Data = cut(2, L16(data, 0));
      r.Length = static_cast<int>(r.Data.size());
      break;
  }
  return r;
}

}  // namespace

Result<ReadResult> DSKWrapper::AppleDOSReadFile(const FileDescriptor& fd) {
  auto [data, err] = AppleDOSReadFileSectors(fd, -1);
  if (!err) return std::unexpected(err.error());
  return Interpret(fd, data, true);
}

// Differs from AppleDOSReadFile only for BASIC programs, which stay tokenised here.
Result<ReadResult> DSKWrapper::AppleDOSReadFileRaw(const FileDescriptor& fd) {
  auto [data, err] = AppleDOSReadFileSectors(fd, -1);
  if (!err) return std::unexpected(err.error());
  return Interpret(fd, data, false);
}

// Marks the data sectors of the listed files, indexed by track * sectors per track + sector; with
// 16 sectors, track 34, sector 14 is 558. T/S list sectors, the VTOC and the catalog are not
// marked.
std::pair<std::vector<bool>, Status> DSKWrapper::AppleDOSUsedBitmap() {
  std::vector<bool> used(static_cast<std::size_t>(Format.TPD() * Format.SPT()), false);
  auto cat = AppleDOSGetCatalog("*");
  if (!cat) return {std::move(used), std::unexpected(cat.error())};
  for (const auto& fd : cat->second) {
    auto [pairs, err] = AppleDOSGetFileSectors(fd, -1);
    // A file with an unreadable T/S chain adds nothing, not even the pairs found before the error,
    // and the others are still counted.
    if (!err) continue;
    for (const auto& p : pairs) {
      const std::size_t i = static_cast<std::size_t>(p.Track * Format.SPT() + p.Sector);
      if (i < used.size()) used[i] = true;
    }
  }
  return {std::move(used), {}};
}

// Finds the first entry with this name, given without its type extension. If two files of
// different type share a name, the earlier slot is returned.
Result<FileDescriptor> DSKWrapper::AppleDOSNamedCatalogEntry(const std::string& name) {
  auto vtoc = AppleDOSGetVTOC();
  if (!vtoc) return std::unexpected(vtoc.error());
  // Names are compared as they are stored: cut to the 30 bytes of the field.
  FileDescriptor probe;
  probe.SetName(name);
  const std::string want = probe.NameUnadorned();
  std::optional<FileDescriptor> found;
  (void)CatalogWalk::Run(*this, *vtoc, [&](const FileDescriptor& fd) {
    if (fd.NameUnadorned() == want) {
      found = fd;
      return false;
    }
    return true;
  });
  if (!found) return Fail("Not found");
  return *found;
}

// Returns the first slot in catalog order that is unused or already has this name. The descriptor
// tells where the slot lies; nothing is written or reserved.
Result<FileDescriptor> DSKWrapper::AppleDOSNextFreeCatalogEntry(const std::string& name) {
  auto vtoc = AppleDOSGetVTOC();
  if (!vtoc) return std::unexpected(vtoc.error());
  FileDescriptor probe;
  probe.SetName(name);
  const std::string want = probe.NameUnadorned();
  std::optional<FileDescriptor> found;
  (void)CatalogWalk::Run(*this, *vtoc, [&](const FileDescriptor& fd) {
    if (fd.IsUnused() || fd.NameUnadorned() == want) {
      found = fd;
      return false;
    }
    return true;
  });
  if (!found) return Fail("No free entry");
  return *found;
}

// Tries sector orders until the VTOC and catalog make sense. Format and Layout change during the
// attempts because ReadSector depends on them, and are put back on return; the caller gets the
// findings in the result. DOSVolumeID and CatalogSectorOrder are not put back.
DSKWrapper::AppleDOSProbe DSKWrapper::IsAppleDOS() {
  const DiskFormat old_format = Format;
  const int old_layout = Layout;
  // A destructor does the restoring, so each of the returns below is covered.
  struct Restore {
    DSKWrapper& d;
    DiskFormat f;
    int l;
    ~Restore() {
      d.Format = f;
      d.Layout = l;
    }
  } restore{*this, old_format, old_layout};

  AppleDOSProbe result{false, old_format, old_layout};
  if (Data.size() == STD_DISK_BYTES) {
    int best = -1;
    int best_score = 0;
    for (int order : {SectorOrderDOS33, SectorOrderDOS33Alt, SectorOrderProDOS,
                      SectorOrderProDOSLinear, SectorOrderDiversiDOS}) {
      log::Verbosef("??? Attempting to recognise as Apple DOS with %s ordering\n",
                    SectorOrderString(order).c_str());
      Layout = order;
      auto vtoc = AppleDOSGetVTOC();
      if (!vtoc || vtoc->GetTracks() != 35 || vtoc->GetSectors() != 16) continue;
      DOSVolumeID = vtoc->GetVolumeID();
      // A plausible VTOC alone is worth 1, since several orders may place that sector alike; the
      // catalog chain has to tell them apart.
      int score = 1;
      int t = vtoc->Data[1], s = vtoc->Data[2];
      // A chain of the expected shape can visit at most every sector once.
      for (int guard = 0; t != 0 && s != 0 && guard < 560; ++guard) {
        auto sector = ReadSector(t, s);
        if (!sector) break;
        log::Verbosef("Catalog continues on %d, %d\n", t, s);
        const int nt = (*sector)[1], ns = (*sector)[2];
        // A standard catalog runs down one track, 17,15 to 17,1. The 14 links between these
        // sectors raise the score to 15; a wrong order soon breaks the sequence.
        if (nt == t && ns + 1 == s) {
          ++score;
          t = nt;
          s = ns;
        } else {
          break;
        }
      }
      // Strictly greater, so on a tie the order tried earlier stays.
      if (score > best_score) {
        best_score = score;
        best = order;
        log::Verbosef("*** Sector ordering %s more likely with score %d\n",
                      SectorOrderString(order).c_str(), score);
      }
    }
    if (best >= 0) {
      if (best == SectorOrderDiversiDOS) CatalogSectorOrder = DIVERSE_SECTOR_ORDER;
      return {true, GetDiskFormat(DF_DOS_SECTORS_16), best};
    }
    return result;
  }
  if (Data.size() == STD_DISK_BYTES_OLD) {
    Format = GetDiskFormat(DF_DOS_SECTORS_13);
    for (int order :
         {SectorOrderDOS33, SectorOrderDOS33Alt, SectorOrderProDOS, SectorOrderProDOSLinear}) {
      Layout = order;
      auto vtoc = AppleDOSGetVTOC();
      if (!vtoc || vtoc->GetTracks() != 35 || vtoc->GetSectors() != 13) continue;
      auto cat = AppleDOSGetCatalog("*");
      // There is no scoring for 13-sector disks: the first order that shows a fitting VTOC and at
      // least one listed file is taken.
      if (cat && !cat->second.empty()) return {true, GetDiskFormat(DF_DOS_SECTORS_13), order};
    }
  }
  return result;
}

}  // namespace gq::disk
