// Apple DOS writes: allocation from the VTOC bitmap, file writes and replacement, deletion,
// locking and renaming. Every check comes before the first change.

#include <algorithm>

#include "disk/dsk.h"
#include "disk/internal.h"

namespace gq::disk {

// Returns list sectors first, then data sectors, and marks none of them; the caller must do that.
// A size of 1000 gives d = 3 and t = 0, so 5 sectors: one list and four data. With 122 pairs per
// list, 31232 bytes give d = 122 and t = 1: two lists and 123 data sectors.
Result<std::pair<std::vector<TSPair>, std::vector<TSPair>>> DSKWrapper::AppleDOSGetFreeSectors(
    int size) {
  auto vtoc = AppleDOSGetVTOC();
  if (!vtoc) return std::unexpected(vtoc.error());
  const int c = vtoc->GetMaxTSPairsPerSector();
  if (c == 0) return Fail("Invalid VTOC: no T/S pairs per sector");
  const int k = vtoc->GetCatalogStart().Track;
  const int d = std::max(size, 0) / 256;
  const int t = (d + 1) / c;
  const int needed = d + t + 2;
  std::vector<TSPair> taken;
  for (int track = Format.TPD() - 1; track >= 0 && static_cast<int>(taken.size()) < needed;
       --track) {
    // The track that holds the catalog start is passed over, so no file data lands there even if
    // the bitmap shows room.
    if (track == k) continue;
    for (int s = Format.SPT() - 1; s >= 0 && static_cast<int>(taken.size()) < needed; --s) {
      if (vtoc->IsTSFree(track, s)) taken.push_back({track, s});
    }
  }
  if (static_cast<int>(taken.size()) < needed) return Fail("Insufficent space");
  std::vector<TSPair> lists(taken.begin(), taken.begin() + t + 1);
  std::vector<TSPair> data(taken.begin() + t + 1, taken.end());
  return std::pair{std::move(lists), std::move(data)};
}

Status DSKWrapper::AppleDOSWriteFile(const std::string& rawName, int kind,
                                     std::span<const uint8_t> data, int loadAddr) {
  const std::string name = internal::Upper(rawName);
  auto vtoc = AppleDOSGetVTOC();
  if (!vtoc) return std::unexpected(vtoc.error());
  // The header is the one the reader takes apart: binary files carry their load address and
  // length, programs and the other typed files their length, text nothing.
  Bytes content;
  const auto put16 = [&](std::size_t v) {
    content.push_back(static_cast<uint8_t>(v & 0xFF));
    content.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  // Bit 7 of kind plays no part in choosing the header. A load address of 0x0803 is stored low
  // byte first, as 03 08.
  if ((kind & 0x7F) == FileTypeBIN) {
    put16(static_cast<std::size_t>(loadAddr));
    put16(data.size());
  } else if ((kind & 0x7F) != FileTypeTXT) {
    put16(data.size());
  }
  content.insert(content.end(), data.begin(), data.end());
  // The cap keeps the cast to int from overflowing on huge content.
  auto sectors =
      AppleDOSGetFreeSectors(static_cast<int>(std::min<std::size_t>(content.size(), 1u << 30)));
  if (!sectors) return std::unexpected(sectors.error());
  const auto& [lists, datas] = *sectors;
  const int c = vtoc->GetMaxTSPairsPerSector();

  FileDescriptor entry;
  bool replace = false;
  if (auto named = AppleDOSNamedCatalogEntry(name)) {
    // A replacement must keep the file's type; a mismatch ends here, before the image has changed.
    if (named->Type() != (kind & 0x7F)) return Fail("File type mismatch");
    if (named->IsUnused()) return Fail("Not found");
    entry = *named;
    replace = true;
  } else {
    auto free_entry = AppleDOSNextFreeCatalogEntry(name);
    if (!free_entry) return std::unexpected(free_entry.error());
    entry = *free_entry;
  }
  if (replace) {
    // The new sectors were picked while the bitmap still had the old file's sectors in use, so a
    // replacement needs room for both copies at once.
    if (auto r = AppleDOSDeleteFile(name); !r) return r;
    // The deletion wrote its own VTOC: continue from that one, so the old sectors stay free.
    vtoc = AppleDOSGetVTOC();
    if (!vtoc) return std::unexpected(vtoc.error());
  }

  for (std::size_t i = 0; i < datas.size(); ++i) {
    const std::size_t from = i * 256;
    if (from >= content.size()) break;
    // Zero filling pads the last sector: 1000 bytes put 232 in the fourth piece and leave 24
    // zeros.
    Bytes piece(256, 0);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(from),
                std::min<std::size_t>(256, content.size() - from), piece.begin());
    if (auto r = Seek(datas[i].Track, datas[i].Sector); !r) return r;
    if (auto r = Write(piece); !r) return r;
  }
  for (std::size_t j = 0; j < lists.size(); ++j) {
    Bytes ts(256, 0);
    // Bytes 1 and 2 link to the next list sector; the last list keeps 0/0, which ends the chain.
    if (j + 1 < lists.size()) {
      ts[1] = static_cast<uint8_t>(lists[j + 1].Track);
      ts[2] = static_cast<uint8_t>(lists[j + 1].Sector);
    }
    // Pairs start at byte 12, so 122 of them end at byte 255; the second bound keeps the writes
    // inside the sector.
    for (int i = 0; i < c && i < 122; ++i) {
      const std::size_t n = j * static_cast<std::size_t>(c) + static_cast<std::size_t>(i);
      if (n >= datas.size()) break;
      ts[12 + 2 * static_cast<std::size_t>(i)] = static_cast<uint8_t>(datas[n].Track);
      ts[13 + 2 * static_cast<std::size_t>(i)] = static_cast<uint8_t>(datas[n].Sector);
      vtoc->SetTSFree(datas[n].Track, datas[n].Sector, false);
    }
    vtoc->SetTSFree(lists[j].Track, lists[j].Sector, false);
    if (auto r = Seek(lists[j].Track, lists[j].Sector); !r) return r;
    if (auto r = Write(ts); !r) return r;
  }
  // Until here the sectors were marked used only in the local VTOC. The catalog entry goes last,
  // so it points at the new list only once data, lists and bitmap are in the image.
  if (auto r = vtoc->Publish(*this); !r) return r;
  entry.SetName(name);
  entry.SetTrackSectorListStart(lists.front());
  entry.SetType(kind);
  entry.SetTotalSectors(static_cast<int>(datas.size()));
  return entry.Publish(*this);
}

// Both chain walks must succeed before the first bit changes, so a broken chain leaves the image
// as it was. The file's contents stay in their sectors.
Status DSKWrapper::AppleDOSRemoveFile(const FileDescriptor& fd) {
  if (fd.IsUnused()) return Fail("File does not exist");
  auto vtoc = AppleDOSGetVTOC();
  if (!vtoc) return std::unexpected(vtoc.error());
  auto [lists, lerr] = AppleDOSGetTSListSectors(fd, -1);
  if (!lerr) return lerr;
  auto [datas, derr] = AppleDOSGetFileSectors(fd, -1);
  if (!derr) return derr;
  for (const auto& p : lists) vtoc->SetTSFree(p.Track, p.Sector, true);
  for (const auto& p : datas) vtoc->SetTSFree(p.Track, p.Sector, true);
  if (auto r = vtoc->Publish(*this); !r) return r;
  FileDescriptor gone = fd;
  // 0xFF in the first byte marks the entry as deleted.
  gone.Data[0] = 0xFF;
  gone.SetName("");
  return gone.Publish(*this);
}

// The VTOC read here is only a gate; AppleDOSRemoveFile loads its own copy and changes that one.
Status DSKWrapper::AppleDOSDeleteFile(const std::string& name) {
  auto vtoc = AppleDOSGetVTOC();
  if (!vtoc) return std::unexpected(vtoc.error());
  auto fd = AppleDOSNamedCatalogEntry(name);
  if (!fd) return std::unexpected(fd.error());
  if (fd->IsUnused()) return Fail("Not found");
  return AppleDOSRemoveFile(*fd);
}

Status DSKWrapper::AppleDOSSetLocked(const std::string& name, bool lock) {
  auto fd = AppleDOSNamedCatalogEntry(name);
  if (!fd) return std::unexpected(fd.error());
  if (fd->IsUnused()) return Fail("Not found");
  fd->SetLocked(lock);
  return fd->Publish(*this);
}

Status DSKWrapper::AppleDOSRenameFile(const std::string& name, const std::string& newname) {
  auto fd = AppleDOSNamedCatalogEntry(name);
  if (!fd) return std::unexpected(fd.error());
  // Renaming a file to its current name fails too, because the lookup finds the file itself.
  if (AppleDOSNamedCatalogEntry(newname)) return Fail("New name already exists");
  fd->SetName(newname);
  return fd->Publish(*this);
}

}  // namespace gq::disk
