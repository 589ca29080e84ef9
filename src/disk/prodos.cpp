// ProDOS block access, the probe, catalogs and file reads.

#include <re2/re2.h>
#include <algorithm>

#include <set>

#include "disk/dsk.h"
#include "disk/internal.h"
#include "log/log.h"

namespace gq::disk {

namespace {

// Indexed by the block's place in its track; each pair gives the sectors of the first and second
// 256 bytes. The eight pairs use each of the 16 sectors exactly once, which has to stay so, or two
// blocks would share a sector.
constexpr std::array<std::pair<int, int>, 8> kHalves = {
    {{0, 14}, {13, 12}, {11, 10}, {9, 8}, {7, 6}, {5, 4}, {3, 2}, {1, 15}}};

// Entries per block as a walk may use them: at most the 13 that fit behind the block pointers.
int ClampEntries(int epb) { return std::clamp(epb, 1, 13); }

}  // namespace

std::tuple<int, int, int> DSKWrapper::PRODOSGetBlockSectors(int block) const {
  // A block is two sectors. A format without a usable sector count would make this zero and the
  // division below fail, so the default takes over.
  int bpt = Format.USPT() / 2;
  if (bpt <= 0) bpt = PRODOS_BLOCKS_PER_TRACK;
  const int track = block / bpt;
  const int a = block % bpt;
  // Halves past the table (10 blocks per track) take the plain pair, which stays in the track.
  if (Layout == SectorOrderProDOSLinear || Data.size() >= PRODOS_800KB_DISK_BYTES || a >= 8) {
    return {track, 2 * a, 2 * a + 1};
  }
  // With 8 blocks per track, block 10 is track 1, place 2, and gets sectors 11 and 10.
  const auto [first, second] = kHalves[static_cast<std::size_t>(a)];
  return {track, first, second};
}

// Joins the two sectors in the order given, since the second number can be lower than the first.
// If either read fails, the whole block fails.
Result<Bytes> DSKWrapper::PRODOSGetBlock(int block) {
  if (block < 0) return Fail("Invalid block");
  const auto [t, s1, s2] = PRODOSGetBlockSectors(block);
  Bytes out;
  out.reserve(512);
  auto first = ReadSector(t, s1);
  if (!first) return std::unexpected(first.error());
  out.insert(out.end(), first->begin(), first->end());
  auto second = ReadSector(t, s2);
  if (!second) return std::unexpected(second.error());
  out.insert(out.end(), second->begin(), second->end());
  return out;
}

// This form has 40 sectors per track: block 21 starts at sector 42, which is track 1, sectors 2
// and 3. The first number is always even, so both halves stay in the same track.
std::tuple<int, int, int> DSKWrapper::PRODOS800GetBlockSectors(int block) const {
  const int s = 2 * block;
  return {s / 40, s % 40, (s + 1) % 40};
}

Result<Bytes> DSKWrapper::PRODOS800GetBlock(int block) {
  if (block < 0) return Fail("Invalid block");
  // Images above 800 KB are read straight from the data, with no track arithmetic and without
  // regard to Layout. The range check keeps the slice inside the image; a trailing part shorter
  // than 512 bytes is not a block.
  if (Data.size() > PRODOS_800KB_DISK_BYTES) {
    if (static_cast<std::size_t>(block) >= Data.size() / 512) return Fail("Invalid block");
    const auto at = Data.begin() + static_cast<std::ptrdiff_t>(block) * 512;
    return Bytes(at, at + 512);
  }
  const auto [t, s1, s2] = PRODOS800GetBlockSectors(block);
  Bytes out;
  out.reserve(512);
  auto first = ReadSector(t, s1);
  if (!first) return std::unexpected(first.error());
  out.insert(out.end(), first->begin(), first->end());
  auto second = ReadSector(t, s2);
  if (!second) return std::unexpected(second.error());
  out.insert(out.end(), second->begin(), second->end());
  return out;
}

// Data shorter than a block is filled up with zeros, and anything past 512 bytes is ignored.
Status DSKWrapper::PRODOSWrite(int block, std::span<const uint8_t> data) {
  if (block < 0) return Fail("Invalid block");
  Bytes buf(512, 0);
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 512), buf.begin());
  const auto [t, s1, s2] = PRODOSGetBlockSectors(block);
  // Both halves are checked before either is stored.
  if (auto r = Seek(t, s2); !r) return r;
  if (auto r = Read(); !r) return std::unexpected(r.error());
  // Write stores at the position of the last seek, so each half needs its own seek, even though
  // the second sector was already visited by the check.
  if (auto r = Seek(t, s1); !r) return r;
  if (auto r = Write(std::span<const uint8_t>(buf).first(256)); !r) return r;
  if (auto r = Seek(t, s2); !r) return r;
  return Write(std::span<const uint8_t>(buf).subspan(256));
}

namespace {
// Copies the 39-byte header that follows the two block pointers, at offset 4, and notes where it
// came from. A failed read is passed straight on, so both callers can hand over their result
// unchecked.
Result<VDH> HeaderFrom(Result<Bytes> block, int id) {
  if (!block) return std::unexpected(block.error());
  VDH v;
  std::copy_n(block->begin() + 4, 39, v.Data.begin());
  v.blockid = id;
  v.blockoffset = 4;
  return v;
}
}  // namespace

Result<VDH> DSKWrapper::PRODOSGetVDH(int block) { return HeaderFrom(PRODOSGetBlock(block), block); }
Result<VDH> DSKWrapper::PRODOS800GetVDH(int block) {
  return HeaderFrom(PRODOS800GetBlock(block), block);
}

// Goes through the volume header in block 2 to find the bitmap. Just the first bitmap block is
// loaded, whose 512 bytes hold 4096 flags.
Result<ProDOSVolumeBitmap> DSKWrapper::PRODOSGetVolumeBitmap() {
  auto vdh = PRODOSGetVDH(2);
  if (!vdh) return std::unexpected(vdh.error());
  auto block = PRODOSGetBlock(vdh->GetBitmapPointer());
  if (!block) return std::unexpected(block.error());
  ProDOSVolumeBitmap bm;
  std::copy_n(block->begin(), 512, bm.Data.begin());
  bm.blockid = vdh->GetBitmapPointer();
  return bm;
}

// The same steps as PRODOSGetVolumeBitmap, but with the reader for 800 KB and larger images for
// both blocks.
Result<ProDOSVolumeBitmap> DSKWrapper::PRODOS800GetVolumeBitmap() {
  auto vdh = PRODOS800GetVDH(2);
  if (!vdh) return std::unexpected(vdh.error());
  auto block = PRODOS800GetBlock(vdh->GetBitmapPointer());
  if (!block) return std::unexpected(block.error());
  ProDOSVolumeBitmap bm;
  std::copy_n(block->begin(), 512, bm.Data.begin());
  bm.blockid = vdh->GetBitmapPointer();
  return bm;
}

// Upper limit for the length of a block chain. Block pointers are 16 bits wide, so larger images
// are capped at 65535; an image of 143360 bytes gives 280.
int DSKWrapper::ProDOSBlockBound() {
  return static_cast<int>(std::min<std::size_t>(Data.size() / 512, 65535));
}

// Tries sector orders until block 2 looks like a volume header. The object is left as it was
// found, and the format and order come back in the result for the caller to apply.
DSKWrapper::ProDOSProbe DSKWrapper::IsProDOS() {
  // Puts Format and Layout back on every way out, including the early returns inside the loop,
  // because the probe has to change Layout to read in another order.
  struct Restore {
    DSKWrapper& d;
    DiskFormat f;
    int l;
    ~Restore() {
      d.Format = f;
      d.Layout = l;
    }
  } restore{*this, Format, Layout};
  ProDOSProbe none{false, Format, Layout};
  const auto try_orders = [&](std::initializer_list<int> orders, int blocks, int id,
                              bool say) -> ProDOSProbe {
    for (int order : orders) {
      if (say) log::Verbosef("Trying PRODOS with %s order\n", SectorOrderString(order).c_str());
      Layout = order;
      auto vdh = PRODOSGetVDH(2);
      // A block that cannot be read ends the probe at once; the remaining orders are not tried.
      if (!vdh) return none;
      if (id == DF_PRODOS_CUSTOM) {
        log::Verbosef("Blocks = %d, Size/512 = %d, Storage Type = %d\n", vdh->GetTotalBlocks(),
                      static_cast<int>(Data.size() / 512), vdh->GetStorageType());
      }
      // Storage type 15 marks a volume header. The block count has to fit as well, since a single
      // nibble could match by chance in the wrong order. The first order that passes wins.
      if (vdh->GetStorageType() == 15 && vdh->GetTotalBlocks() == blocks)
        return {true, GetDiskFormat(id), order};
    }
    return none;
  };
  const std::initializer_list<int> four = {SectorOrderDOS33, SectorOrderDOS33Alt, SectorOrderProDOS,
                                           SectorOrderProDOSLinear};
  if (Data.size() == STD_DISK_BYTES) return try_orders(four, 280, DF_PRODOS, true);
  if (Data.size() == PRODOS_800KB_DISK_BYTES) {
    // At this size PRODOSGetBlockSectors uses the plain sector pair whatever the order.
    return try_orders({SectorOrderDOS33, SectorOrderDOS33Alt, SectorOrderProDOS}, 1600,
                      DF_PRODOS_800KB, false);
  }
  log::VerbosePrintln("Trying alternative format identification");
  // For other sizes the expected count comes from the image, so a header that claims more or fewer
  // blocks than the file holds is refused.
  return try_orders(four, static_cast<int>(Data.size() / 512), DF_PRODOS_CUSTOM, false);
}

// Lists one directory by following its chain of blocks from the key block. An empty pattern lists
// everything. Only a bad pattern or an unreadable key block is an error; later read failures just
// shorten the list.
Result<ProDOSCatalog> DSKWrapper::PRODOSGetCatalog(int keyBlock, const std::string& pattern) {
  std::shared_ptr<re2::RE2> re;
  if (!pattern.empty()) {
    auto compiled = internal::CompilePattern(pattern, true, false);
    if (!compiled) return std::unexpected(compiled.error());
    re = *compiled;
  }
  log::Verbosef("FormatID = %s", Format.String().c_str());
  const bool big = Format.IsOneOf({DF_PRODOS_800KB, DF_PRODOS_CUSTOM});
  log::VerbosePrintln(big ? "HC VDH" : "LC VDH");
  const auto get = [&](int b) { return big ? PRODOS800GetBlock(b) : PRODOSGetBlock(b); };
  auto header = big ? PRODOS800GetVDH(keyBlock) : PRODOSGetVDH(keyBlock);
  if (!header) return std::unexpected(header.error());
  ProDOSCatalog cat;
  cat.Header = *header;
  const int count = header->GetFileCount();
  const int epb = ClampEntries(header->GetEntriesPerBlock());
  log::Verbosef("ActiveCount = %d\n", count);
  auto block = get(keyBlock);
  if (!block) return cat;
  Bytes buf = std::move(*block);
  int current = keyBlock;
  std::set<int> visited{keyBlock};
  // The header takes the first 39-byte slot at offset 4, so in the key block entries start at 43,
  // counted as position 2.
  int offset = 43;
  int position = 2;
  int active = 0;
  while (active < count) {
    // With 13 entries the last slot starts at 4 + 12 * 39 = 472 and ends at 511, just inside the
    // block. The first test also covers a directory of one entry per block, where the key block
    // has room for its header only.
    if (position <= epb && offset + 39 <= 512) {
      // The upper four bits are the storage type; zero marks a free slot, which does not count as
      // a file.
      const int storage = buf[static_cast<std::size_t>(offset)] >> 4;
      if (storage != 0) {
        ProDOSFileDescriptor fd;
        std::copy_n(buf.begin() + offset, 39, fd.Data.begin());
        fd.blockid = current;
        fd.blockoffset = offset;
        // Counted before the type and name tests, because the header's count covers files that are
        // not listed too. Counting matches only would send the walk on past the last file.
        ++active;
        if (ProDOSTypeValid(fd.Type())) {
          if (re)
            log::Verbosef("Checking [%s] against regex /%s/\n", fd.Name().c_str(),
                          re->pattern().c_str());
          if (!re || internal::Matches(*re, fd.Name())) cat.Entries.push_back(fd);
        }
      }
    }
    if (position < epb) {
      offset += 39;
      ++position;
      continue;
    }
    // The pointer to the next block is in bytes 2 and 3, low byte first.
    const int next = buf[2] | (buf[3] << 8);
    // A chain that loops or runs past the volume ends the listing.
    if (next == 0 || visited.contains(next) ||
        static_cast<int>(visited.size()) >= ProDOSBlockBound())
      break;
    auto nb = get(next);
    if (!nb) break;
    visited.insert(next);
    buf = std::move(*nb);
    current = next;
    // Later blocks have no header, so their entries begin right behind the pointers.
    offset = 4;
    position = 1;
  }
  return cat;
}

// Walks the path one directory at a time and lists the last one with the pattern. Slashes at
// either end are trimmed on each turn: "/A/B/" becomes "A/B", then segment "A" with "B" left over.
Result<ProDOSCatalog> DSKWrapper::PRODOSGetCatalogPathed(int start, const std::string& path,
                                                         const std::string& pattern) {
  std::string rest = path;
  int block = start;
  // Each step consumes one segment, so the walk ends with the path.
  while (true) {
    const auto b = rest.find_first_not_of('/');
    const auto e = rest.find_last_not_of('/');
    rest = b == std::string::npos ? "" : rest.substr(b, e - b + 1);
    // An empty path, or one made only of slashes, lists the starting directory.
    if (rest.empty()) return PRODOSGetCatalog(block, pattern);
    const auto slash = rest.find('/');
    const std::string segment = rest.substr(0, slash);
    const std::string after = slash == std::string::npos ? "" : rest.substr(slash + 1);
    auto listing = PRODOSGetCatalog(block, segment);
    // The segment is used as a pattern. Unless it finds exactly one entry, the result of that
    // search is returned as it is, be it an error, an empty list or several candidates.
    if (!listing || listing->Entries.size() != 1) return listing;
    const auto& entry = listing->Entries.front();
    if (entry.Type() != 0x0F) return Fail("Not a directory");
    // A directory entry points to its key block, which becomes the start of the next step.
    block = entry.IndexBlock();
    if (after.empty()) return PRODOSGetCatalog(block, pattern);
    rest = after;
  }
}

// Returns data and status side by side, so a sapling file that breaks off can still hand over the
// part before the bad block.
std::pair<Bytes, Status> DSKWrapper::PRODOSReadFileSectors(const ProDOSFileDescriptor& fd) {
  const bool big = Format.IsOneOf({DF_PRODOS_800KB, DF_PRODOS_CUSTOM});
  const auto get = [&](int b) { return big ? PRODOS800GetBlock(b) : PRODOSGetBlock(b); };
  const std::size_t eof = static_cast<std::size_t>(fd.Size());
  Bytes out;
  switch (fd.GetStorageType()) {
    case StorageType_Seedling: {
      auto block = get(fd.IndexBlock());
      // An unreadable first block gives no data but counts as success; the same holds for an index
      // block below.
      if (!block) return {Bytes{}, {}};
      // A seedling has one data block, so a larger size in the entry is cut to 512.
      block->resize(std::min<std::size_t>(512, eof));
      return {std::move(*block), {}};
    }
    case StorageType_Sapling: {
      auto index = get(fd.IndexBlock());
      if (!index) return {Bytes{}, {}};
      for (std::size_t i = 0; out.size() < eof && i + 256 < index->size(); ++i) {
        // Low bytes fill the first half of the index block and high bytes the second: 12 at i and
        // 01 at 256 + i make block 0112 hex, or 274. That allows 256 pointers, or 128 KB.
        const int b = (*index)[i] | ((*index)[256 + i] << 8);
        const std::size_t take = std::min<std::size_t>(eof - out.size(), 512);
        if (b == 0) {
          // A hole of a sparse file.
          out.insert(out.end(), take, 0);
          continue;
        }
        auto data = get(b);
        if (!data) return {std::move(out), std::unexpected(data.error())};
        out.insert(out.end(), data->begin(), data->begin() + static_cast<std::ptrdiff_t>(take));
      }
      return {std::move(out), {}};
    }
    case StorageType_Tree:
      return {Bytes{}, Fail("Unimplemented yet... soz :(")};
    default:
      return {Bytes{}, {}};
  }
}

Result<ReadResult> DSKWrapper::PRODOSReadFileRaw(const ProDOSFileDescriptor& fd) {
  auto [data, err] = PRODOSReadFileSectors(fd);
  // A failed read drops the partial data; callers from here on see the error only.
  if (!err) return std::unexpected(err.error());
  // The size is the one in the directory entry, even if fewer bytes were read.
  return ReadResult{fd.Size(), fd.AuxType(), std::move(data)};
}

Result<ReadResult> DSKWrapper::PRODOSReadFile(const ProDOSFileDescriptor& fd) {
  auto r = PRODOSReadFileRaw(fd);
  if (!r) return r;
  // The BASIC types are replaced by their listing. Only Data changes, so the size still describes
  // the stored program and not the text.
  if (fd.Type() == 0xFA) r->Data = IntegerDetoks(r->Data);
  if (fd.Type() == 0xFC) r->Data = ApplesoftDetoks(r->Data);
  return r;
}

std::string DSKWrapper::PRODOSChecksumBlock(int block) {
  auto b = PRODOSGetBlock(block);
  // A block that cannot be read yields the checksum of empty input, not an error.
  return b ? Checksum(*b) : Checksum({});
}

std::string DSKWrapper::PRODOS800ChecksumBlock(int block) {
  auto b = PRODOS800GetBlock(block);
  return b ? Checksum(*b) : Checksum({});
}

}  // namespace gq::disk
