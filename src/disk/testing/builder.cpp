/*
 * Lays out small disk images in memory for tests and flattens them to byte vectors in a chosen
 * sector order. The DOS, ProDOS and RDOS builders keep state: the constructor writes the system
 * areas, later calls add files, and the export methods copy out whatever the sectors hold at that
 * moment. DOS and ProDOS allocation works straight on the bitmap stored in the image, so a test
 * that edits those bytes also steers later allocations. Pascal images and 2MG files are built in
 * one call from their arguments.
 */
#include "disk/testing/builder.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace gq::disk::testing {

// ---- DOS ----

DOSDisk::DOSDisk(int sectors, int volume)
    : sectors_(sectors), s_(static_cast<std::size_t>(35 * sectors)) {
  for (auto& s : s_) s.fill(0);
  uint8_t* v = At(17, 0);
  v[1] = 17;
  v[2] = static_cast<uint8_t>(sectors - 1);
  v[3] = 3;
  v[6] = static_cast<uint8_t>(volume);
  // Track/sector pairs per list sector: 12 header bytes plus 122 * 2 fill 256. AddFile splits its
  // lists by the same number.
  v[39] = 122;
  v[52] = 35;
  v[53] = static_cast<uint8_t>(sectors);
  v[54] = 0;
  v[55] = 1;
  for (int t = 0; t < 35; ++t) {
    if (t == 0 || t == 17) continue;
    for (int s = 0; s < sectors; ++s) {
      // Four bytes per track, a set bit meaning free; Take and FreeSectors rely on this layout.
      // Sector 10 of track 3 is bit 2 of byte 68.
      uint8_t* m = v + 56 + 4 * t;
      if (s >= 8) {
        m[0] |= static_cast<uint8_t>(1 << (s - 8));
      } else {
        m[1] |= static_cast<uint8_t>(1 << s);
      }
    }
  }
  // Sector 1 keeps a zero link, which ends the chain before the VTOC in sector 0.
  for (int s = sectors - 1; s >= 1; --s) {
    uint8_t* c = At(17, s);
    if (s > 1) {
      c[1] = 17;
      c[2] = static_cast<uint8_t>(s - 1);
    }
  }
}

uint8_t* DOSDisk::At(int track, int sector) {
  return s_.at(static_cast<std::size_t>(track * sectors_ + sector)).data();
}

// Seven 35-byte entries follow an 11-byte sector header. With 16 sectors, slot 8 is sector 14,
// offset 46. k must stay below 7 * (sectors - 1), or the place leaves the catalog.
std::pair<int, int> DOSDisk::SlotPlace(int k) const {
  return {sectors_ - 1 - k / 7, 11 + 35 * (k % 7)};
}

uint8_t* DOSDisk::Slot(int k) {
  auto [s, off] = SlotPlace(k);
  return At(17, s) + off;
}

// Clears the bit before returning, so a second call cannot hand out the same sector. Track 17 is
// skipped whatever its bits say. A fresh 16-sector disk gives (34,15), then (34,14).
std::pair<int, int> DOSDisk::Take() {
  uint8_t* v = At(17, 0);
  for (int t = 34; t >= 0; --t) {
    if (t == 17) continue;
    for (int s = sectors_ - 1; s >= 0; --s) {
      uint8_t* m = v + 56 + 4 * t;
      uint8_t& byte = s >= 8 ? m[0] : m[1];
      const uint8_t bit = static_cast<uint8_t>(1 << (s & 7));
      if (byte & bit) {
        byte &= static_cast<uint8_t>(~bit);
        return {t, s};
      }
    }
  }
  throw std::runtime_error("test disk full");
}

// A fresh 16-sector disk gives 33 * 16 = 528, as tracks 0 and 17 start out used.
int DOSDisk::FreeSectors() const {
  const auto& v = s_[static_cast<std::size_t>(17 * sectors_)];
  int n = 0;
  for (int t = 0; t < 35; ++t) {
    for (int s = 0; s < sectors_; ++s) {
      const uint8_t byte = s >= 8 ? v[56 + 4 * t] : v[57 + 4 * t];
      n += (byte >> (s & 7)) & 1;
    }
  }
  return n;
}

// After this Take finds no set bit, so AddFile throws; stored data and catalog entries stay.
void DOSDisk::FillDisk() {
  uint8_t* v = At(17, 0);
  for (int t = 0; t < 35; ++t) {
    v[56 + 4 * t] = 0;
    v[57 + 4 * t] = 0;
  }
}

int DOSDisk::AddFile(const std::string& name, int type, const Bytes& content) {
  // Rounds up: 300 bytes need 2 sectors, the second zero-filled from byte 44 on, and empty content
  // needs none.
  const int data_sectors = static_cast<int>((content.size() + 255) / 256);
  // An empty file still gets one list for its catalog entry to point to; 123 data sectors need 2.
  const int lists = std::max(1, (data_sectors + 121) / 122);
  std::vector<std::pair<int, int>> list_sectors, data;
  // If Take throws here, no catalog slot is used up, but sectors already taken stay marked used.
  for (int i = 0; i < lists; ++i) list_sectors.push_back(Take());
  for (int i = 0; i < data_sectors; ++i) data.push_back(Take());
  for (int i = 0; i < data_sectors; ++i) {
    uint8_t* d =
        At(data[static_cast<std::size_t>(i)].first, data[static_cast<std::size_t>(i)].second);
    for (int j = 0; j < 256; ++j) {
      const std::size_t at = static_cast<std::size_t>(i * 256 + j);
      d[j] = at < content.size() ? content[at] : 0;
    }
  }
  for (int l = 0; l < lists; ++l) {
    uint8_t* ts = At(list_sectors[static_cast<std::size_t>(l)].first,
                     list_sectors[static_cast<std::size_t>(l)].second);
    if (l + 1 < lists) {
      ts[1] = static_cast<uint8_t>(list_sectors[static_cast<std::size_t>(l + 1)].first);
      ts[2] = static_cast<uint8_t>(list_sectors[static_cast<std::size_t>(l + 1)].second);
    }
    for (int i = 0; i < 122 && l * 122 + i < data_sectors; ++i) {
      ts[12 + 2 * i] = static_cast<uint8_t>(data[static_cast<std::size_t>(l * 122 + i)].first);
      ts[13 + 2 * i] = static_cast<uint8_t>(data[static_cast<std::size_t>(l * 122 + i)].second);
    }
  }
  const int k = next_slot_++;
  uint8_t* e = Slot(k);
  e[0] = static_cast<uint8_t>(list_sectors[0].first);
  e[1] = static_cast<uint8_t>(list_sectors[0].second);
  e[2] = static_cast<uint8_t>(type);
  // Names are stored in upper case with the high bit set, padded with 0xA0 and cut at 30
  // characters.
  for (int i = 0; i < 30; ++i) {
    e[3 + i] =
        static_cast<std::size_t>(i) < name.size()
            ? static_cast<uint8_t>(
                  std::toupper(static_cast<unsigned char>(name[static_cast<std::size_t>(i)])) |
                  0x80)
            : 0xA0;
  }
  // The size counts the list sectors too: 300 bytes give 2 + 1 = 3.
  e[33] = static_cast<uint8_t>((data_sectors + lists) & 0xFF);
  e[34] = static_cast<uint8_t>((data_sectors + lists) >> 8);
  return k;
}

Bytes DOSDisk::DOSOrder() const {
  Bytes out;
  for (const auto& s : s_) out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Sector 1 of track 0 lands at position 14, byte 3584. The index assumes 16 sectors a track, so
// the disk must have been built that way.
Bytes DOSDisk::BlockOrder() const {
  Bytes out(s_.size() * 256, 0);
  for (int t = 0; t < 35; ++t) {
    for (int s = 0; s < 16; ++s) {
      const auto& src = s_[static_cast<std::size_t>(t * 16 + s)];
      std::copy(src.begin(), src.end(),
                out.begin() + (t * 16 + kDOSToBlockOrder[static_cast<std::size_t>(s)]) * 256);
    }
  }
  return out;
}

// Address 0x2000 with 3 data bytes starts 00 20 03 00. Address and size must each fit in 16 bits.
Bytes BinaryContent(int address, const Bytes& data) {
  Bytes out = {static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8),
               static_cast<uint8_t>(data.size() & 0xFF), static_cast<uint8_t>(data.size() >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes ProgramContent(const Bytes& program) {
  Bytes out = {static_cast<uint8_t>(program.size() & 0xFF),
               static_cast<uint8_t>(program.size() >> 8)};
  out.insert(out.end(), program.begin(), program.end());
  return out;
}

Bytes ApplesoftHello() {
  // Link to the next line (0x080C), line 10, PRINT, "HI", end of line, end link.
  return {0x0C, 0x08, 0x0A, 0x00, 0xBA, '"', 'H', 'I', '"', 0x00, 0x00, 0x00};
}

Bytes IntegerHello() {
  // Length, line 10, PRINT, quote, H I with the high bit, closing quote, end of line, end.
  return {0x0A, 0x0A, 0x00, 97, 40, 0xC8, 0xC9, 41, 0x01, 0x00};
}

// ---- ProDOS ----

ProDOSVolume::ProDOSVolume(int blocks, const std::string& name)
    : b_(static_cast<std::size_t>(blocks)) {
  for (auto& b : b_) b.fill(0);
  // A boot block that is not zeros, so that a read of block 0 in place of a hole shows.
  b_[0].fill(0x4C);
  // Bytes 0-1 link to the previous block, bytes 2-3 to the next. The zero next link left in block
  // 5 tells FreeSlot where the chain ends.
  for (int k = 2; k <= 5; ++k) {
    uint8_t* d = Block(k);
    if (k > 2) {
      d[0] = static_cast<uint8_t>(k - 1);
    }
    if (k < 5) d[2] = static_cast<uint8_t>(k + 1);
  }
  uint8_t* h = Block(2) + 4;
  // The low nibble is the name length, so a name may have at most 15 characters.
  h[0] = static_cast<uint8_t>(0xF0 | name.size());
  for (std::size_t i = 0; i < name.size(); ++i) h[1 + i] = static_cast<uint8_t>(name[i]);
  h[28] = 0;
  h[30] = 0xC3;
  // Entry length, then entries per block: 4 + 13 * 39 = 511 just fits. FreeSlot reads the 13 back
  // from here.
  h[31] = 39;
  h[32] = 13;
  h[35] = 6;
  h[37] = static_cast<uint8_t>(blocks & 0xFF);
  h[38] = static_cast<uint8_t>(blocks >> 8);
  // Bitmap: every block free, then 0-6 used.
  uint8_t* bm = Block(6);
  // The highest bit of a byte is the lowest block: block 9 is 0x40 in byte 1. One bitmap block
  // covers 512 * 8 = 4096 blocks, the limit for this layout.
  for (int i = 0; i < blocks; ++i) bm[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  for (int i = 0; i <= 6; ++i) SetUsed(i);
}

uint8_t* ProDOSVolume::Block(int b) { return b_.at(static_cast<std::size_t>(b)).data(); }

bool ProDOSVolume::IsFree(int b) const {
  return (b_[6][static_cast<std::size_t>(b / 8)] >> (7 - b % 8)) & 1;
}

void ProDOSVolume::SetUsed(int b) { Block(6)[b / 8] &= static_cast<uint8_t>(~(0x80 >> (b % 8))); }

// First fit from block 0 up, so a fresh volume hands out block 7 first.
int ProDOSVolume::Allocate() {
  for (int b = 0; b < Blocks(); ++b) {
    if (IsFree(b)) {
      SetUsed(b);
      return b;
    }
  }
  throw std::runtime_error("test volume full");
}

// Walks the directory chain for an entry whose first byte is 0 and adds a block at the end if
// there is none. Each call starts again at the key block, so a slot cleared by a test is reused.
std::pair<int, int> ProDOSVolume::FreeSlot(int dir) {
  int block = dir;
  // Slot 0 of the key block is the directory header; later blocks have none, so pos restarts at 0
  // for them.
  int pos = 1;
  const int epb = Block(dir)[4 + 32];
  while (true) {
    uint8_t* d = Block(block);
    for (; pos < epb; ++pos) {
      const int off = 4 + 39 * pos;
      if ((d[off] >> 4) == 0 && (d[off] & 0x0F) == 0) return {block, off};
    }
    int next = d[2] | (d[3] << 8);
    if (next == 0) {
      // Grow the chain by one block.
      next = Allocate();
      d = Block(block);
      d[2] = static_cast<uint8_t>(next & 0xFF);
      d[3] = static_cast<uint8_t>(next >> 8);
      Block(next)[0] = static_cast<uint8_t>(block & 0xFF);
      Block(next)[1] = static_cast<uint8_t>(block >> 8);
    }
    block = next;
    pos = 0;
  }
}

std::pair<int, int> ProDOSVolume::AddEntry(int dir, const std::array<uint8_t, 39>& entry) {
  auto [block, off] = FreeSlot(dir);
  std::copy(entry.begin(), entry.end(), Block(block) + off);
  // The count sits in the key block's header even if the entry went into a later block. An entry
  // whose first byte is 0 leaves its slot free, and the next call overwrites it.
  if (entry[0] >> 4) {
    uint8_t* h = Block(dir) + 4;
    const int count = (h[33] | (h[34] << 8)) + 1;
    h[33] = static_cast<uint8_t>(count & 0xFF);
    h[34] = static_cast<uint8_t>(count >> 8);
  }
  return {block, off};
}

// Packs numbers low byte first. Storage 2 and a 5-letter name give 0x25 in byte 0. Bytes 37-38
// stay zero here; AddFile fills them with the directory's key block.
std::array<uint8_t, 39> ProDOSEntry(int storage, const std::string& name, int type, int key,
                                    int blocks, int eof, int aux, int access) {
  std::array<uint8_t, 39> e{};
  e[0] = static_cast<uint8_t>((storage << 4) | name.size());
  for (std::size_t i = 0; i < name.size() && i < 15; ++i) e[1 + i] = static_cast<uint8_t>(name[i]);
  e[16] = static_cast<uint8_t>(type);
  e[17] = static_cast<uint8_t>(key & 0xFF);
  e[18] = static_cast<uint8_t>(key >> 8);
  e[19] = static_cast<uint8_t>(blocks & 0xFF);
  e[20] = static_cast<uint8_t>(blocks >> 8);
  e[21] = static_cast<uint8_t>(eof & 0xFF);
  e[22] = static_cast<uint8_t>((eof >> 8) & 0xFF);
  e[23] = static_cast<uint8_t>((eof >> 16) & 0xFF);
  e[30] = static_cast<uint8_t>(access);
  e[31] = static_cast<uint8_t>(aux & 0xFF);
  e[32] = static_cast<uint8_t>(aux >> 8);
  return e;
}

std::pair<int, int> ProDOSVolume::AddFile(int dir, const std::string& name, int type,
                                          const Bytes& content, int aux) {
  if (content.size() < 512) {
    const int key = Allocate();
    std::copy(content.begin(), content.end(), Block(key));
    auto e = ProDOSEntry(1, name, type, key, 1, static_cast<int>(content.size()), aux);
    e[37] = static_cast<uint8_t>(dir & 0xFF);
    e[38] = static_cast<uint8_t>(dir >> 8);
    return AddEntry(dir, e);
  }
  const int index = Allocate();
  // One block beyond the full ones: 1000 bytes give 2, and exactly 512 also gives 2, the second
  // all zeros. The index block has room for 256 pointers, so content must be below 131072 bytes.
  const int n = static_cast<int>(content.size() / 512 + 1);
  for (int i = 0; i < n; ++i) {
    const int b = Allocate();
    // Pointers are split: low bytes in the first half of the index block, high bytes in the
    // second.
    Block(index)[i] = static_cast<uint8_t>(b & 0xFF);
    Block(index)[256 + i] = static_cast<uint8_t>(b >> 8);
    for (int j = 0; j < 512; ++j) {
      const std::size_t at = static_cast<std::size_t>(i * 512 + j);
      Block(b)[j] = at < content.size() ? content[at] : 0;
    }
  }
  auto e = ProDOSEntry(2, name, type, index, n + 1, static_cast<int>(content.size()), aux);
  e[37] = static_cast<uint8_t>(dir & 0xFF);
  e[38] = static_cast<uint8_t>(dir >> 8);
  return AddEntry(dir, e);
}

// The key block is taken first because the parent's entry has to name it. A small entriesPerBlock
// makes FreeSlot grow the new directory sooner: with 2, one file fits beside the header.
int ProDOSVolume::AddDir(int dir, const std::string& name, int entriesPerBlock) {
  const int key = Allocate();
  auto [block, off] = AddEntry(dir, ProDOSEntry(13, name, 0x0F, key, 1, 512, 0, 0xE3));
  uint8_t* h = Block(key) + 4;
  h[0] = static_cast<uint8_t>(0xE0 | name.size());
  for (std::size_t i = 0; i < name.size(); ++i) h[1 + i] = static_cast<uint8_t>(name[i]);
  h[16] = 0x75;
  h[30] = 0xC3;
  h[31] = 39;
  h[32] = static_cast<uint8_t>(entriesPerBlock);
  h[35] = static_cast<uint8_t>(dir & 0xFF);
  h[36] = static_cast<uint8_t>(dir >> 8);
  // Entry number within its block, counted from 1: offset 43 gives 39 / 39 + 1 = 2.
  h[37] = static_cast<uint8_t>((off - 4) / 39 + 1);
  h[38] = 39;
  (void)block;
  return key;
}

Bytes ProDOSVolume::Linear() const {
  Bytes out;
  for (const auto& b : b_) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Block 9 is track 1, a = 1, so its halves go to sectors 13 and 12, bytes 7424 and 7168. A track
// is 8 blocks, so the block count must be a multiple of 8 for the halves to stay inside the
// output.
Bytes ProDOSVolume::DOSOrder() const {
  Bytes out(b_.size() * 512, 0);
  for (std::size_t b = 0; b < b_.size(); ++b) {
    const std::size_t t = b / 8, a = b % 8;
    for (int h = 0; h < 2; ++h) {
      const int s = kBlockHalves[a][static_cast<std::size_t>(h)];
      std::copy_n(
          b_[b].begin() + h * 256, 256,
          out.begin() + static_cast<std::ptrdiff_t>((t * 16 + static_cast<std::size_t>(s)) * 256));
    }
  }
  return out;
}

// ---- Pascal ----

Bytes PascalImage(const std::string& volume, const std::vector<PascalFile>& files, int dirNext,
                  int claimedFiles) {
  std::vector<std::array<uint8_t, 512>> blocks(280);
  // A test can tell from the fill which block it read. Numbers wrap at 256: block 261 holds 5.
  for (std::size_t b = 0; b < blocks.size(); ++b) blocks[b].fill(static_cast<uint8_t>(b & 0xFF));
  // Built as one run because 26-byte entries cross block boundaries: entry 19 spans bytes 494 to
  // 519. A dirNext of 6 gives 4 blocks, room for the volume entry and 77 files.
  Bytes dir(static_cast<std::size_t>(std::max(dirNext - 2, 1)) * 512, 0);
  dir[2] = static_cast<uint8_t>(dirNext);
  dir[6] = static_cast<uint8_t>(volume.size());
  for (std::size_t i = 0; i < volume.size() && i < 7; ++i)
    dir[7 + i] = static_cast<uint8_t>(volume[i]);
  dir[14] = 280 & 0xFF;
  dir[15] = 280 >> 8;
  // A claimed count of 0 or more replaces the real one, so the header can disagree with the
  // entries.
  const int count = claimedFiles < 0 ? static_cast<int>(files.size()) : claimedFiles;
  dir[16] = static_cast<uint8_t>(count & 0xFF);
  dir[17] = static_cast<uint8_t>(count >> 8);
  for (std::size_t i = 0; i < files.size(); ++i) {
    uint8_t* e = dir.data() + 26 + 26 * i;
    const auto& f = files[i];
    e[0] = static_cast<uint8_t>(f.First & 0xFF);
    e[1] = static_cast<uint8_t>(f.First >> 8);
    e[2] = static_cast<uint8_t>(f.Next & 0xFF);
    e[3] = static_cast<uint8_t>(f.Next >> 8);
    e[4] = static_cast<uint8_t>(f.Type & 0xFF);
    e[5] = static_cast<uint8_t>(f.Type >> 8);
    e[6] = static_cast<uint8_t>(f.Name.size());
    for (std::size_t j = 0; j < f.Name.size() && j < 15; ++j)
      e[7 + j] = static_cast<uint8_t>(f.Name[j]);
    e[22] = static_cast<uint8_t>(f.LastBytes & 0xFF);
    e[23] = static_cast<uint8_t>(f.LastBytes >> 8);
  }
  for (std::size_t i = 0; i * 512 < dir.size(); ++i)
    std::copy_n(dir.begin() + static_cast<std::ptrdiff_t>(i * 512), 512, blocks[2 + i].begin());
  Bytes out(280 * 512, 0);
  for (std::size_t b = 0; b < 280; ++b) {
    const std::size_t t = b / 8, a = b % 8;
    for (int h = 0; h < 2; ++h) {
      const int s = kBlockHalves[a][static_cast<std::size_t>(h)];
      std::copy_n(
          blocks[b].begin() + h * 256, 256,
          out.begin() + static_cast<std::ptrdiff_t>((t * 16 + static_cast<std::size_t>(s)) * 256));
    }
  }
  return out;
}

// ---- RDOS ----

RDOSDisk::RDOSDisk(int version)
    : version_(version), spt_(version == 3 ? 16 : 13), s_(static_cast<std::size_t>(35 * spt_)) {
  // Sectors show their own number modulo 256: sector 300 holds 44.
  for (std::size_t n = 0; n < s_.size(); ++n) s_[n].fill(static_cast<uint8_t>(n & 0xFF));
  // Catalog: track 1, sectors 0..10, cleared.
  for (int k = 0; k < 11; ++k) std::fill_n(SectorN(spt_ + k), 256, 0);
  // The first entry names the system itself; its name is the signature.
  Add({version == 3 ? "RDOS 3.3 SYSTEM" : "RDOS 2.1 SYSTEM", 0xC2, 2 * spt_, 0x800,
       2 * spt_ * 256 - 1, 0});
}

uint8_t* RDOSDisk::SectorN(int n) { return s_.at(static_cast<std::size_t>(n)).data(); }

// Entry 9 goes to byte 288, offset 32 of the second catalog sector. The 11 cleared sectors hold 88
// entries, the system's own included.
void RDOSDisk::AddRaw(const std::array<uint8_t, 32>& entry) {
  const int at = entries_++ * 32;
  std::copy(entry.begin(), entry.end(), SectorN(spt_ + at / 256) + at % 256);
}

// Writes just the catalog entry: Start comes from the caller and data sectors are left alone. The
// name keeps its case.
void RDOSDisk::Add(const RDOSFile& f) {
  std::array<uint8_t, 32> e{};
  for (int i = 0; i < 24; ++i) {
    e[static_cast<std::size_t>(i)] =
        static_cast<std::size_t>(i) < f.Name.size()
            ? static_cast<uint8_t>(f.Name[static_cast<std::size_t>(i)] | 0x80)
            : 0xA0;
  }
  e[24] = f.TypeByte;
  e[25] = static_cast<uint8_t>(f.Sectors);
  e[26] = static_cast<uint8_t>(f.Address & 0xFF);
  e[27] = static_cast<uint8_t>(f.Address >> 8);
  e[28] = static_cast<uint8_t>(f.Length & 0xFF);
  e[29] = static_cast<uint8_t>(f.Length >> 8);
  e[30] = static_cast<uint8_t>(f.Start & 0xFF);
  e[31] = static_cast<uint8_t>(f.Start >> 8);
  AddRaw(e);
}

Bytes RDOSDisk::Image() const {
  // Version 1 puts 13 sectors in 16-sector tracks: sector 1 goes to position 7, and positions 1, 8
  // and 15 stay zero. Version 2 keeps plain order.
  const int stride = version_ == 2 ? 13 : 16;
  Bytes out(static_cast<std::size_t>(35 * stride * 256), 0);
  for (int t = 0; t < 35; ++t) {
    for (int s = 0; s < spt_; ++s) {
      int pos = s;
      if (version_ == 1) pos = kAltPositions[static_cast<std::size_t>(s)];
      if (version_ == 3) pos = kProDOSPositions[static_cast<std::size_t>(s)];
      const auto& src = s_[static_cast<std::size_t>(t * spt_ + s)];
      std::copy(src.begin(), src.end(), out.begin() + (t * stride + pos) * 256);
    }
  }
  return out;
}

// The numbers are written as given and not compared with inner, so a header can disagree with its
// data.
Bytes Wrap2MG(const Bytes& inner, uint32_t format, uint32_t blocks, uint32_t dataLength,
              uint32_t dataStart) {
  Bytes out(64, 0);
  const auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = '2';
  out[1] = 'I';
  out[2] = 'M';
  out[3] = 'G';
  out[4] = 'T';
  out[5] = 'E';
  out[6] = 'S';
  out[7] = 'T';
  out[8] = 64;
  out[10] = 1;
  put32(12, format);
  put32(20, blocks);
  put32(24, dataStart);
  put32(28, dataLength);
  // Zero-fills from the 64-byte header up to dataStart; a value below 64 would cut the header
  // short.
  out.resize(dataStart, 0);
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}

}  // namespace gq::disk::testing
