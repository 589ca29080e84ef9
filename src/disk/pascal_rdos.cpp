// The Pascal and RDOS file systems (read only).

#include <re2/re2.h>
#include <algorithm>

#include <cstring>

#include "disk/dsk.h"
#include "disk/internal.h"
#include "log/log.h"

namespace gq::disk {

// ---- Pascal ----

std::pair<bool, std::string> DSKWrapper::IsPascal() {
  // The block reader takes its sectors per track from Format, so this has to be set first. It
  // stays set on every return, even when the answer is no, and the caller has to put the right
  // format in place afterwards.
  Format = GetDiskFormat(DF_PRODOS);
  auto block = PRODOSGetBlock(PASCAL_VOLUME_BLOCK);
  if (!block) return {false, ""};
  const Bytes& b = *block;
  // Bytes 0, 1, 4 and 5 of the volume header must be zero; the name's length is in byte 6 and its
  // characters start at byte 7.
  if (b[0] != 0 || b[1] != 0 || b[4] != 0 || b[5] != 0) return {false, ""};
  const int n = b[6];
  if (n < 1 || n > PASCAL_MAX_VOLUME_NAME) return {false, ""};
  std::string name;
  for (int i = 0; i < n; ++i) {
    const uint8_t c = b[7 + static_cast<std::size_t>(i)];
    // A zero byte ends the name early and still counts as a match: length 4 with "AB", zero, "D"
    // gives "AB". This must come before the next test, which would refuse zero as a control
    // character.
    if (c == 0) return {true, name};
    if (c < 0x20 || c >= 0x7F || std::strchr("$=?,[#:", c) != nullptr) return {false, ""};
    name.push_back(static_cast<char>(c));
  }
  return {true, name};
}

// Joins the directory blocks into one buffer, then cuts it into 26-byte records and keeps those
// whose name matches. A bad pattern or an unreadable block is returned as an error.
Result<std::vector<PascalFileEntry>> DSKWrapper::PascalGetCatalog(const std::string& pattern) {
  auto re = internal::CompilePattern(pattern, false, true);
  if (!re) return std::unexpected(re.error());
  auto first = PRODOSGetBlock(PASCAL_VOLUME_BLOCK);
  if (!first) return std::unexpected(first.error());
  PascalVolumeHeader header;
  header.SetData(first->data(), first->size());
  const int next = header.GetNextBlock();
  // The header names the block after the directory. A value of 1 gives -1 and is refused here, as
  // is a directory longer than the limit, so the loop below reads a bounded number of blocks.
  if (next - 2 < 0 || next - 2 > PASCAL_OVERSIZE_DIR) return Fail("Directory appears corrupt");
  Bytes dir;
  for (int b = PASCAL_VOLUME_BLOCK; b < next; ++b) {
    auto block = PRODOSGetBlock(b);
    if (!block) return std::unexpected(block.error());
    dir.insert(dir.end(), block->begin(), block->end());
  }
  std::vector<PascalFileEntry> out;
  // The header's file count is a claim: only records that lie in the directory are read.
  for (int i = 0; i < header.GetNumFiles(); ++i) {
    // Record 0 is the volume header itself, so file i sits one record further on: file 0 at 26,
    // file 1 at 52.
    const std::size_t at = 26 + 26 * static_cast<std::size_t>(i);
    if (at + 26 > dir.size()) break;
    PascalFileEntry fe;
    fe.SetData(dir.data() + at, 26);
    if (internal::Matches(**re, fe.GetName())) out.push_back(fe);
  }
  return out;
}

// Gives one flag per block, set for blocks that belong to listed files; the directory's own blocks
// are not marked. When the catalog fails, the map comes back all false together with the error.
std::pair<std::vector<bool>, Status> DSKWrapper::PascalUsedBitmap() {
  const int n = Format.BPD();
  std::vector<bool> used(static_cast<std::size_t>(std::max(n, 0)), false);
  auto cat = PascalGetCatalog("*");
  if (!cat) return {std::move(used), std::unexpected(cat.error())};
  for (const auto& fe : *cat) {
    // An entry that ends past the disk is left out whole. Without this the loop would index beyond
    // the map: blocks 16 to 399 do not fit in 280 flags.
    if (fe.GetNextBlock() > n) continue;
    for (int b = fe.GetStartBlock(); b < fe.GetNextBlock(); ++b)
      used[static_cast<std::size_t>(b)] = true;
  }
  return {std::move(used), {}};
}

// Reads the file's consecutive blocks and cuts the last one to the file size. An entry that runs
// past the disk reads as empty with success, but a block that fails to read is an error and the
// bytes so far are dropped.
Result<Bytes> DSKWrapper::PascalReadFile(const PascalFileEntry& fe) {
  const int n = Format.BPD();
  if (fe.GetNextBlock() > n) return Bytes{};
  // An entry that ends before it starts holds nothing.
  if (fe.GetNextBlock() <= fe.GetStartBlock()) return Bytes{};
  const int64_t size = fe.GetFileSize();
  Bytes out;
  for (int b = fe.GetStartBlock(); b < fe.GetNextBlock() && static_cast<int64_t>(out.size()) < size;
       ++b) {
    auto block = PRODOSGetBlock(b);
    if (!block) return std::unexpected(block.error());
    // For 612 bytes in two blocks this takes 512 and then 100.
    const auto take = std::min<int64_t>(size - static_cast<int64_t>(out.size()), 512);
    out.insert(out.end(), block->begin(), block->begin() + take);
  }
  return out;
}

// ---- RDOS ----

namespace {
// The two signatures differ only in their last byte, so all six bytes have to be compared.
constexpr uint8_t kSig32[6] = {0xD2, 0xC4, 0xCF, 0xD3, 0xA0, 0xB2};
constexpr uint8_t kSig33[6] = {0xD2, 0xC4, 0xCF, 0xD3, 0xA0, 0xB3};
}  // namespace

// Decides by image size and signature together. The size test comes first because the division and
// the pointer below rely on it.
std::pair<bool, int> DSKWrapper::IsRDOS() const {
  if (Data.size() != STD_DISK_BYTES && Data.size() != STD_DISK_BYTES_OLD)
    return {false, RDOS_Unknown};
  // 8960 is 35 tracks of 256 bytes, so 143360 gives 16 sectors per track and 116480 gives 13. The
  // signature is then looked for at the start of track 1, at byte 4096 or 3328.
  const std::size_t spt = Data.size() / 8960;
  const uint8_t* at = Data.data() + spt * 256;
  const bool is32 = std::memcmp(at, kSig32, 6) == 0;
  const bool is33 = std::memcmp(at, kSig33, 6) == 0;
  if (is32 && spt == 13) return {true, RDOS_32};
  if (is32 && spt == 16) return {true, RDOS_3};
  if (is33 && spt == 16) return {true, RDOS_33};
  return {false, RDOS_Unknown};
}

// Unlike the Pascal catalog this does not report errors: a bad pattern or an unreadable catalog
// sector gives an empty list with success.
Result<std::vector<RDOSFileDescriptor>> DSKWrapper::RDOSGetCatalog(const std::string& pattern) {
  std::vector<RDOSFileDescriptor> out;
  auto re = internal::CompilePattern(pattern, false, true);
  // A pattern that is no expression matches nothing.
  if (!re) return out;
  log::Verbosef("RDOS pattern = %s\n", (*re)->pattern().c_str());
  Bytes block;
  for (int k = 0; k < RDOS_CATALOG_LENGTH; ++k) {
    auto sector = ReadSector(RDOS_CATALOG_TRACK, k);
    if (!sector) return out;
    block.insert(block.end(), sector->begin(), sector->end());
  }
  // The sectors are scanned as one run of fixed-size entries. An unused entry ends the catalog,
  // while a deleted one is only skipped, so files after it are still found.
  for (std::size_t i = 0; i + RDOS_ENTRY_LENGTH <= block.size(); i += RDOS_ENTRY_LENGTH) {
    RDOSFileDescriptor fd;
    fd.SetData(block.data() + i, RDOS_ENTRY_LENGTH);
    if (fd.IsUnused()) break;
    log::Verbosef("%s vs %s\n", fd.Name().c_str(), (*re)->pattern().c_str());
    if (fd.IsDeleted()) continue;
    if (internal::Matches(**re, fd.Name())) out.push_back(fd);
  }
  return out;
}

// Gives one flag per sector, numbered from the start of the disk. Without a known version the
// sectors per track are unknown, and the map is empty.
std::pair<std::vector<bool>, Status> DSKWrapper::RDOSUsedBitmap() {
  const RDOSFormatSpec* spec = RDOSSpec(RDOSFormat);
  if (!spec) return {std::vector<bool>{}, {}};
  const int size = spec->SectorMax * 35;
  std::vector<bool> used(static_cast<std::size_t>(size), false);
  auto cat = RDOSGetCatalog("*");
  if (!cat) return {std::move(used), {}};
  for (const auto& fd : *cat) {
    // An entry past the last sector is skipped whole, not clipped: with 13 sectors, 450 + 10 is
    // 460, more than 455.
    if (fd.StartSector() + fd.NumSectors() > size) continue;
    for (int n = fd.StartSector(); n < fd.StartSector() + fd.NumSectors(); ++n)
      used[static_cast<std::size_t>(n)] = true;
  }
  return {std::move(used), {}};
}

// Reads consecutive sectors until the length is reached. A failing sector ends the read, and the
// bytes gathered so far are returned as success.
Result<Bytes> DSKWrapper::RDOSReadFileRaw(const RDOSFileDescriptor& fd) {
  const RDOSFormatSpec* spec = RDOSSpec(RDOSFormat);
  if (!spec) return Bytes{};
  const int spt = spec->SectorMax;
  if (fd.StartSector() + fd.NumSectors() > spt * 35) return Bytes{};
  Bytes out;
  const std::size_t length = static_cast<std::size_t>(fd.Length());
  for (int n = fd.StartSector(); n < fd.StartSector() + fd.NumSectors() && out.size() < length;
       ++n) {
    // Files run straight on across tracks: with 13 sectors per track, number 64 is track 4, sector
    // 12 and number 65 is track 5, sector 0.
    auto sector = ReadSector(n / spt, n % spt);
    if (!sector) break;
    const std::size_t take = std::min<std::size_t>(256, length - out.size());
    out.insert(out.end(), sector->begin(), sector->begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

// Turns the raw bytes into readable form by file type. The number in the pair is the load address,
// except for text, where it is 0.
Result<std::pair<int, Bytes>> DSKWrapper::RDOSReadFile(const RDOSFileDescriptor& fd) {
  auto raw = RDOSReadFileRaw(fd);
  if (!raw) return std::unexpected(raw.error());
  switch (fd.Type()) {
    case FileType_RDOS_AppleSoft:
      return std::pair{fd.LoadAddress(), ApplesoftDetoks(*raw)};
    case FileType_RDOS_Text:
      return std::pair{0, StripText(*raw)};
    default:
      return std::pair{fd.LoadAddress(), std::move(*raw)};
  }
}

}  // namespace gq::disk
