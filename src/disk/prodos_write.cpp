// ProDOS writes: directory walks, allocation from the volume bitmap, seedling and sapling files,
// subdirectories, deletion, locking and renaming. Checks come before the first change; directory
// chains that loop and entries-per-block claims past a block are cut off.

#include <algorithm>
#include <set>

#include "disk/dsk.h"
#include "disk/internal.h"

namespace gq::disk {

namespace {

// One index block holds 256 two-byte pointers, so a sapling reaches at most 256 * 512 = 131,072
// bytes.
constexpr int kMaxSaplingBlocks = 256;
// Bounds the recursion of DeleteDirectory, also where damaged directories lead back to one
// another.
constexpr int kMaxDirectoryDepth = 64;

// The count comes from the disk and is used to compute offsets into a 512-byte buffer. Thirteen
// entries of 39 bytes after the 4 link bytes end at 4 + 13 * 39 = 511; a fourteenth would run past
// the end.
int EntriesPerBlock(const VDH& h) { return std::clamp(h.GetEntriesPerBlock(), 1, 13); }

// Makes the key that ScanEntries compares with NameUnadorned: lower case, and cut to the 15
// characters an entry can hold, so that a longer name still finds the entry stored under its
// shortened form.
std::string StoredName(const std::string& name) {
  std::string up = internal::Lower(name);
  if (up.size() > 15) up.resize(15);
  return up;
}

// Strips slashes at both ends only: "/docs/" becomes "docs", and a path of nothing but slashes
// becomes empty, which stands for the directory where the walk starts.
std::string TrimPath(const std::string& path) {
  const auto b = path.find_first_not_of('/');
  if (b == std::string::npos) return "";
  const auto e = path.find_last_not_of('/');
  return path.substr(b, e - b + 1);
}

std::string Join(const std::string& path, const std::string& name) {
  const std::string p = TrimPath(path);
  return p.empty() ? name : p + "/" + name;
}

// A slash in a name would later be taken for a path separator, and the entry could not be reached
// by path.
Status CheckName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return Fail("Invalid name");
  return {};
}

}  // namespace

// Follows the chain from the key block. Blocks and Buffers run in parallel, and a successful
// result has at least one block, so callers may use front and back without a test. The front is
// the key block, which holds the header.
Result<ProDOSDirBlocks> DSKWrapper::PRODOSGetDirBlocks(int keyBlock) {
  auto header = PRODOSGetVDH(keyBlock);
  if (!header) return std::unexpected(header.error());
  ProDOSDirBlocks out;
  out.Header = *header;
  std::set<int> seen;
  int block = keyBlock;
  const int bound = ProDOSBlockBound();
  // The walk ends at a next pointer of 0, at a block already seen, or once as many blocks were
  // visited as the bound allows.
  while (block != 0 && !seen.contains(block) && static_cast<int>(seen.size()) < bound) {
    auto buf = PRODOSGetBlock(block);
    if (!buf) {
      // An unreadable first block is an error; a later one just ends the chain, and the blocks
      // read so far are kept.
      if (out.Blocks.empty()) return std::unexpected(buf.error());
      break;
    }
    seen.insert(block);
    out.Blocks.push_back(block);
    // Taken out before the buffer is moved away on the following line.
    const int next = (*buf)[2] | ((*buf)[3] << 8);
    out.Buffers.push_back(std::move(*buf));
    block = next;
  }
  // A key block of 0 ends the chain before it starts: there is no directory to write into.
  if (out.Blocks.empty()) return Fail("Path not found");
  return out;
}

Result<ProDOSDirBlocks> DSKWrapper::PRODOSFindDirBlocks(int start, const std::string& path) {
  return FindDirBlocksIn(start, path, 0);
}

// Resolves one segment per pass and then reads the chain of the directory reached. Each pass uses
// up a segment, so directories that loop on disk cannot keep it running. An empty path yields the
// start directory itself.
Result<ProDOSDirBlocks> DSKWrapper::FindDirBlocksIn(int start, const std::string& path, int) {
  std::string rest = TrimPath(path);
  int block = start;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string segment = internal::Lower(rest.substr(0, slash));
    // Trimming the remainder makes doubled slashes harmless: "a//b" leaves "b".
    rest = slash == std::string::npos ? "" : TrimPath(rest.substr(slash + 1));
    auto listing = PRODOSGetCatalog(block, "");
    if (!listing) return std::unexpected(listing.error());
    int found = -1;
    for (const auto& e : listing->Entries) {
      if (e.Type() == 0x0F && e.NameUnadorned() == segment) {
        found = e.IndexBlock();
        break;
      }
    }
    if (found < 0) return Fail("Path not found");
    block = found;
  }
  return PRODOSGetDirBlocks(block);
}

// Walks the slots in disk order. With wantFree it returns the first slot that is free or carries
// the name, whichever comes first, so a free slot can hide an entry of that name further on.
// Callers that must know whether the name exists ask PRODOSGetNamedEntry first.
Result<ProDOSFileDescriptor> DSKWrapper::ScanEntries(const std::string& path,
                                                     const std::string& name, bool wantFree) {
  auto dir = PRODOSFindDirBlocks(2, path);
  if (!dir) return std::unexpected(dir.error());
  const std::string want = StoredName(name);
  const int epb = EntriesPerBlock(dir->Header);
  int number = 0;
  for (std::size_t i = 0; i < dir->Blocks.size(); ++i) {
    // Position 0 of the first block is the directory header, not an entry.
    for (int pos = i == 0 ? 1 : 0; pos < epb; ++pos) {
      // Free slots are counted too, so the number follows from the position alone. With 13 entries
      // per block, the first block holds 1 to 12 and the second starts at 13.
      ++number;
      const int off = 4 + 39 * pos;
      ProDOSFileDescriptor fd;
      std::copy_n(dir->Buffers[i].begin() + off, 39, fd.Data.begin());
      // Block and offset record where the entry was read, which is where a changed copy has to go
      // back.
      fd.blockid = dir->Blocks[i];
      fd.blockoffset = off;
      fd.entryNum = number;
      const bool active = fd.GetStorageType() != 0;
      if (active && fd.NameUnadorned() == want) return fd;
      if (wantFree && !active) return fd;
    }
  }
  return Fail(wantFree ? "No free slot" : "Not found");
}

Result<ProDOSFileDescriptor> DSKWrapper::PRODOSGetNamedEntry(const std::string& path,
                                                             const std::string& name) {
  return ScanEntries(path, name, false);
}

Result<ProDOSFileDescriptor> DSKWrapper::PRODOSGetFirstFreeEntry(const std::string& path,
                                                                 const std::string& name,
                                                                 bool grow) {
  auto found = ScanEntries(path, name, true);
  if (found) return found;
  // Growing helps only when the directory is full; a bad path or a read error goes back as it is.
  // The text must stay equal to the one ScanEntries returns, since it is what tells the cases
  // apart.
  if (found.error().Message != "No free slot") return found;
  if (!grow) return Fail("No free slot: told not to grow directory");
  auto dir = PRODOSFindDirBlocks(2, path);
  if (!dir) return std::unexpected(dir.error());
  auto volume = PRODOSGetVDH(2);
  if (!volume) return std::unexpected(volume.error());
  auto free_blocks = PRODOSGetFreeBlocks(1, volume->GetTotalBlocks());
  if (!free_blocks || free_blocks->empty()) return Fail("Could not extend directory");
  const int nb = free_blocks->front();
  const int last = dir->Blocks.back();
  // Marked first: a block in a chain must never be handed out again.
  if (auto r = PRODOSMarkBlocks({nb}, false); !r) return std::unexpected(r.error());
  // Bytes 0 and 1 point back to the former last block. The next pointer stays 0, which ends the
  // chain here.
  Bytes fresh(512, 0);
  fresh[0] = static_cast<uint8_t>(last & 0xFF);
  fresh[1] = static_cast<uint8_t>(last >> 8);
  if (auto r = PRODOSWrite(nb, fresh); !r) return std::unexpected(r.error());
  // The link from the old last block is written after the new block, so the chain never leads to a
  // block with stale content.
  Bytes tail = dir->Buffers.back();
  tail[2] = static_cast<uint8_t>(nb & 0xFF);
  tail[3] = static_cast<uint8_t>(nb >> 8);
  if (auto r = PRODOSWrite(last, tail); !r) return std::unexpected(r.error());
  const int epb = EntriesPerBlock(dir->Header);
  ProDOSFileDescriptor fd;
  fd.blockid = nb;
  fd.blockoffset = 4;
  // Continues the numbering of ScanEntries. With 13 entries per block and a chain of 4 blocks: 12
  // + 13 * 3 + 1 = 52.
  fd.entryNum = (epb - 1) + epb * static_cast<int>(dir->Blocks.size() - 1) + 1;
  return fd;
}

// Picks the lowest free blocks but does not reserve them: until PRODOSMarkBlocks runs, a second
// call returns the same numbers. It is all or nothing, so a success holds exactly the requested
// count.
Result<std::vector<int>> DSKWrapper::PRODOSGetFreeBlocks(int count, int total) {
  auto bm = PRODOSGetVolumeBitmap();
  if (!bm) return std::unexpected(bm.error());
  std::vector<int> out;
  // The bitmap is one block: blocks from 4,096 on have no bit.
  const int limit = std::min(total, 4096);
  for (int b = 0; b < limit && static_cast<int>(out.size()) < count; ++b) {
    if (bm->IsBlockFree(b)) out.push_back(b);
  }
  if (static_cast<int>(out.size()) < count) return Fail("Not enough blocks");
  return out;
}

Status DSKWrapper::PRODOSMarkBlocks(const std::vector<int>& blocks, bool free) {
  auto bm = PRODOSGetVolumeBitmap();
  if (!bm) return std::unexpected(bm.error());
  // The whole list is checked before a bit changes, and the bitmap is written once, so an invalid
  // number leaves the disk as it was.
  for (int b : blocks) {
    if (b < 0 || b >= 4096) return Fail("Invalid block");
  }
  for (int b : blocks) bm->SetBlockFree(b, free);
  return PRODOSWrite(bm->blockid, bm->Data);
}

Status DSKWrapper::PRODOSWriteSaplingBlocks(int indexBlock, const std::vector<int>& dataBlocks,
                                            std::span<const uint8_t> data) {
  if (dataBlocks.size() > kMaxSaplingBlocks || data.size() > 131072)
    return Fail("Too many data blocks");
  Bytes index(512, 0);
  for (std::size_t i = 0; i < dataBlocks.size(); ++i) {
    // The pointer is split across the halves of the index: block 300 is 0x12C, so 0x2C goes to
    // byte i and 0x01 to byte 256 + i.
    index[i] = static_cast<uint8_t>(dataBlocks[i] & 0xFF);
    index[256 + i] = static_cast<uint8_t>(dataBlocks[i] >> 8);
    // Clamping keeps subspan valid for a block past the end of the data. PRODOSWriteFile passes
    // three blocks for 1,024 bytes; the third has from = 1024 and n = 0 and gets an empty span.
    const std::size_t from = std::min(i * 512, data.size());
    const std::size_t n = std::min<std::size_t>(512, data.size() - from);
    if (auto r = PRODOSWrite(dataBlocks[i], data.subspan(from, n)); !r) return r;
  }
  // The index goes out last, when the data blocks it names are written.
  return PRODOSWrite(indexBlock, index);
}

namespace {

// The blocks a file entry holds, index block first, bounded by one index.
Result<std::vector<int>> FileBlocks(DSKWrapper& dsk, const ProDOSFileDescriptor& fd) {
  std::vector<int> blocks;
  switch (fd.GetStorageType()) {
    case StorageType_Seedling:
      // For a seedling the entry points straight at its single data block, without an index
      // between them.
      blocks.push_back(fd.IndexBlock());
      break;
    case StorageType_Sapling: {
      auto index = dsk.PRODOSGetBlock(fd.IndexBlock());
      if (!index) return std::unexpected(index.error());
      blocks.push_back(fd.IndexBlock());
      for (int i = 0; i < 256; ++i) {
        const int b = (*index)[static_cast<std::size_t>(i)] |
                      ((*index)[256 + static_cast<std::size_t>(i)] << 8);
        if (b == 0) break;
        blocks.push_back(b);
      }
      break;
    }
    default:
      return Fail("Special file deletion not implemented: yet.");
  }
  return blocks;
}

// Both bits are required. An entry that lacks both reports the first failure, Permission denied.
Status CheckAccess(const ProDOSFileDescriptor& fd) {
  if (!(fd.AccessMode() & AccessType_Destroy)) return Fail("Permission denied");
  if (!(fd.AccessMode() & AccessType_Writable)) return Fail("Read-only file");
  return {};
}

// Reads the header afresh, so the count builds on whatever earlier steps wrote to the key block. A
// count on disk that is already too low stops at 0 instead of going negative.
Status BumpFileCount(DSKWrapper& dsk, int key, int delta) {
  auto header = dsk.PRODOSGetVDH(key);
  if (!header) return std::unexpected(header.error());
  header->SetFileCount(std::max(header->GetFileCount() + delta, 0));
  return header->Publish(dsk);
}

int CountFree(const ProDOSVolumeBitmap& bm, int total) {
  int n = 0;
  // Uses the same limit as PRODOSGetFreeBlocks, so that blocks without a bit are not promised as
  // space.
  for (int b = 0; b < std::min(total, 4096); ++b) n += bm.IsBlockFree(b);
  return n;
}

}  // namespace

// Replaces an existing file or creates a new one: check, free the old file or find a slot, write
// the data, mark the blocks, publish the entry, raise the count.
Status DSKWrapper::PRODOSWriteFile(const std::string& path, const std::string& rawName, int type,
                                   std::span<const uint8_t> data, int auxType) {
  if (auto r = CheckName(rawName); !r) return r;
  // Names are stored in upper case, while ScanEntries folds its search key to lower case.
  const std::string name = internal::Upper(rawName);
  // The cap makes the cast to int fit; a size that large still fails the block limit just below.
  const int n = static_cast<int>(std::min<std::size_t>(data.size(), 1u << 30));
  // Always one more than the full blocks: 700 bytes give 2, 1,024 give 3, and 131,071 give the
  // maximum of 256.
  const int data_blocks = n / 512 + 1;
  if (data_blocks > kMaxSaplingBlocks) return Fail("Too many data blocks");
  // 511 bytes still make a seedling. 512 bytes make a sapling of two data blocks plus the index,
  // so needed is 3.
  const bool seedling = n < 512;
  const int needed = seedling ? 1 : data_blocks + 1;

  auto volume = PRODOSGetVDH(2);
  if (!volume) return std::unexpected(volume.error());
  const int total = volume->GetTotalBlocks();
  auto bm = PRODOSGetVolumeBitmap();
  if (!bm) return std::unexpected(bm.error());

  ProDOSFileDescriptor entry;
  int keep_access = 0;
  std::optional<TimePoint> keep_created;
  auto named = PRODOSGetNamedEntry(path, name);
  if (named) {
    // Everything the replacement needs is checked before the old file goes.
    if (named->GetStorageType() == StorageType_SubDir_File) return Fail("Type mismatch");
    if (auto r = CheckAccess(*named); !r) return r;
    auto old_blocks = FileBlocks(*this, *named);
    if (!old_blocks) return std::unexpected(old_blocks.error());
    // The old blocks count as available because the deletion returns them: with 2 blocks free, a
    // 3-block file can be replaced by one that needs 5.
    if (CountFree(*bm, total) + static_cast<int>(old_blocks->size()) < needed)
      return Fail("Not enough blocks");
    keep_access = named->AccessMode();
    keep_created = named->CreateTime();
    if (auto r = PRODOSDeleteFile(path, name); !r) return r;
    // The copy read before the deletion still knows its block and offset, so the new file takes
    // over the same slot.
    entry = *named;
  } else {
    // Tested before the slot search, which may extend the directory; a full volume is refused
    // without that change.
    if (CountFree(*bm, total) < needed) return Fail("Not enough blocks");
    auto free_entry = PRODOSGetFirstFreeEntry(path, name, true);
    if (!free_entry) return std::unexpected(free_entry.error());
    entry = *free_entry;
  }

  // Chosen only now, because the deletion or a grown directory has changed the bitmap since bm was
  // read.
  auto blocks = PRODOSGetFreeBlocks(needed, total);
  if (!blocks) return std::unexpected(blocks.error());
  if (seedling) {
    if (auto r = PRODOSWrite(blocks->front(), data); !r) return r;
  } else {
    std::vector<int> datas(blocks->begin() + 1, blocks->end());
    if (auto r = PRODOSWriteSaplingBlocks(blocks->front(), datas, data); !r) return r;
  }
  auto dir = PRODOSFindDirBlocks(2, path);
  if (!dir) return std::unexpected(dir.error());
  // Marked before the entry is published, so that a live file never holds free blocks.
  if (auto r = PRODOSMarkBlocks(*blocks, false); !r) return r;

  const auto now = std::chrono::system_clock::now();
  entry.SetAuxType(auxType);
  entry.SetName(name);
  entry.SetType(type);
  entry.SetTotalBlocks(needed);
  entry.SetIndexBlock(blocks->front());
  entry.SetSize(n);
  entry.SetStorageType(seedling ? StorageType_Seedling : StorageType_Sapling);
  // A replaced file has passed CheckAccess, so its mode is not 0 and 0 can stand for a new file.
  entry.SetAccessMode(keep_access != 0 ? keep_access : AccessType_Default);
  entry.SetCreateTime(keep_created.value_or(now));
  entry.SetModTime(now);
  entry.SetHeaderPointer(dir->Blocks.front());
  if (auto r = entry.Publish(*this); !r) return r;
  // Right for a replacement as well, since the deletion has already taken one off.
  return BumpFileCount(*this, dir->Blocks.front(), +1);
}

Status DSKWrapper::PRODOSInitDirectoryBlock(int target, int parentKey, int entriesPerBlock,
                                            int entryLength, int entryNum,
                                            const std::string& name) {
  // The zeroed link bytes 0 to 3 make this a chain of one block; the header follows at byte 4.
  Bytes block(512, 0);
  VDH h;
  h.Data[16] = 0x75;
  h.SetStorageType(StorageType_SubDir_Header);
  h.SetName(name);
  h.SetCreateTime(std::chrono::system_clock::now());
  h.SetAccess(AccessType_Default);
  h.SetEntriesPerBlock(entriesPerBlock);
  h.SetEntryLength(entryLength);
  h.SetFileCount(0);
  h.SetDirParentPointer(parentKey);
  h.SetDirParentEntry(entryNum);
  h.SetDirParentEntryLength(entryLength);
  h.SetMinVersion(0);
  h.SetVersion(0x23);
  std::copy(h.Data.begin(), h.Data.end(), block.begin() + 4);
  return PRODOSWrite(target, block);
}

Status DSKWrapper::PRODOSCreateDirectory(const std::string& path, const std::string& rawName) {
  if (auto r = CheckName(rawName); !r) return r;
  const std::string name = internal::Upper(rawName);
  auto volume = PRODOSGetVDH(2);
  if (!volume) return std::unexpected(volume.error());
  // Asked separately, because the search for a free slot may stop before it reaches an entry of
  // the same name.
  if (PRODOSGetNamedEntry(path, name)) return Fail("Item exists");
  auto entry = PRODOSGetFirstFreeEntry(path, name, true);
  if (!entry) return std::unexpected(entry.error());
  // The search can also return an active entry that carries the name, and that must not be
  // overwritten.
  if (entry->GetStorageType() != 0)
    return Fail(entry->Type() == 0x0F ? "Directory already exists" : "Type mismatch");
  auto dir = PRODOSFindDirBlocks(2, path);
  if (!dir) return std::unexpected(dir.error());
  // Comes after the slot search, which may itself have taken a free block to extend the parent.
  auto blocks = PRODOSGetFreeBlocks(1, volume->GetTotalBlocks());
  if (!blocks) return std::unexpected(blocks.error());
  const int nb = blocks->front();
  const auto now = std::chrono::system_clock::now();
  ProDOSFileDescriptor fd = *entry;
  // Clears what a deleted entry left in the slot; block, offset and entry number are separate
  // fields and stay.
  fd.Data.fill(0);
  fd.SetStorageType(StorageType_SubDir_File);
  fd.SetAccessMode(0xE3);
  fd.SetCreateTime(now);
  fd.SetModTime(now);
  fd.SetName(name);
  fd.SetType(0x0F);
  fd.SetIndexBlock(nb);
  fd.SetTotalBlocks(1);
  fd.SetSize(512);
  fd.SetHeaderPointer(dir->Blocks.front());
  fd.SetMinVersion(0);
  fd.SetVersion(0x23);
  if (auto r = PRODOSInitDirectoryBlock(nb, dir->Blocks.front(), dir->Header.GetEntriesPerBlock(),
                                        dir->Header.GetEntryLength(), fd.entryNum, name);
      !r) {
    return r;
  }
  if (auto r = PRODOSMarkBlocks({nb}, false); !r) return r;
  if (auto r = BumpFileCount(*this, dir->Blocks.front(), +1); !r) return r;
  // The entry is published last, when the block it points to is initialised and marked as used.
  return fd.Publish(*this);
}

// Collects the block list and the parent directory before the first write, so a failure in either
// leaves the file intact. Directories go to PRODOSDeleteDirectory, but only after the access check
// here.
Status DSKWrapper::PRODOSDeleteFile(const std::string& path, const std::string& name) {
  auto fd = PRODOSGetNamedEntry(path, name);
  if (!fd) return std::unexpected(fd.error());
  if (fd->GetStorageType() == 0) return Fail("Not found");
  if (auto r = CheckAccess(*fd); !r) return r;
  if (fd->GetStorageType() == StorageType_SubDir_File) return PRODOSDeleteDirectory(path, name);
  auto blocks = FileBlocks(*this, *fd);
  if (!blocks) return std::unexpected(blocks.error());
  auto dir = PRODOSFindDirBlocks(2, path);
  if (!dir) return std::unexpected(dir.error());
  if (auto r = PRODOSMarkBlocks(*blocks, true); !r) return r;
  ProDOSFileDescriptor gone = *fd;
  // The storage type alone marks a slot as free, and ScanEntries will then offer it for reuse.
  gone.SetStorageType(0);
  if (auto r = gone.Publish(*this); !r) return r;
  return BumpFileCount(*this, dir->Blocks.front(), -1);
}

Status DSKWrapper::PRODOSDeleteDirectory(const std::string& path, const std::string& name) {
  return DeleteDirectory(path, name, 0);
}

// Empties the directory entry by entry, going down into subdirectories, then confirms that it is
// empty before it frees the chain and the entry in the parent.
Status DSKWrapper::DeleteDirectory(const std::string& path, const std::string& name, int depth) {
  if (depth > kMaxDirectoryDepth) return Fail("Directory nesting too deep");
  auto fd = PRODOSGetNamedEntry(path, name);
  if (!fd) return std::unexpected(fd.error());
  if (fd->GetStorageType() == 0) return Fail("Path not found");
  if (fd->Type() != 0x0F) return Fail("Not a directory");
  const std::string inside = Join(path, fd->NameUnadorned());
  // A directory that names one of its ancestors (or itself) would never be emptied.
  auto here = PRODOSFindDirBlocks(2, inside);
  if (!here) return std::unexpected(here.error());
  // The steps below work by path, so the path must lead to the very block this entry names. With
  // two directories of the same name it could lead to the other one.
  if (here->Blocks.empty() || here->Blocks.front() != fd->IndexBlock())
    return Fail("Path not found");
  auto listing = PRODOSGetCatalog(fd->IndexBlock(), "*");
  if (!listing) return std::unexpected(listing.error());
  for (const auto& e : listing->Entries) {
    if (e.GetStorageType() == StorageType_SubDir_File) {
      // Catches a child that points to this directory, to its parent or to the volume directory.
      // Longer loops run into the depth limit.
      if (e.IndexBlock() == fd->IndexBlock() || e.IndexBlock() == fd->HeaderPointer() ||
          e.IndexBlock() == 2) {
        return Fail("Directory loops");
      }
      if (auto r = DeleteDirectory(inside, e.NameUnadorned(), depth + 1); !r) return r;
    } else if (e.GetStorageType() == StorageType_Tree) {
      return Fail("Tree file handling not supported currently");
    } else if (auto r = PRODOSDeleteFile(inside, e.NameUnadorned()); !r) {
      return r;
    }
  }
  // Every active entry counts, also those of types that are not listed.
  auto chain = PRODOSGetDirBlocks(fd->IndexBlock());
  if (!chain) return std::unexpected(chain.error());
  const int epb = EntriesPerBlock(chain->Header);
  for (std::size_t i = 0; i < chain->Blocks.size(); ++i) {
    for (int pos = i == 0 ? 1 : 0; pos < epb; ++pos) {
      // The high nibble of an entry's first byte is its storage type; a value other than 0 means
      // something is left, and freeing the chain would strand it.
      if (chain->Buffers[i][static_cast<std::size_t>(4 + 39 * pos)] >> 4)
        return Fail("Could not delete all subfiles");
    }
  }
  if (auto r = PRODOSMarkBlocks(chain->Blocks, true); !r) return r;
  ProDOSFileDescriptor gone = *fd;
  gone.SetStorageType(0);
  if (auto r = gone.Publish(*this); !r) return r;
  auto parent = PRODOSFindDirBlocks(2, path);
  if (!parent) return std::unexpected(parent.error());
  return BumpFileCount(*this, parent->Blocks.front(), -1);
}

// Changes the access bits of the entry only; they take effect when CheckAccess refuses to delete
// or replace it.
Status DSKWrapper::PRODOSSetLocked(const std::string& path, const std::string& name, bool lock) {
  auto fd = PRODOSGetNamedEntry(path, name);
  if (!fd) return std::unexpected(fd.error());
  fd->SetLocked(lock);
  return fd->Publish(*this);
}

Status DSKWrapper::PRODOSRenameFile(const std::string& path, const std::string& name,
                                    const std::string& newname) {
  if (auto r = CheckName(newname); !r) return r;
  auto fd = PRODOSGetNamedEntry(path, name);
  if (!fd) return std::unexpected(fd.error());
  // The lookup ignores case, so a new name that differs from the old one in case alone is refused
  // as well.
  if (PRODOSGetNamedEntry(path, newname)) return Fail("New name already exists");
  fd->SetName(newname);
  return fd->Publish(*this);
}

}  // namespace gq::disk
