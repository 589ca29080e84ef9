/*
 * Decodes and edits the byte arrays of catalog and volume records for Apple DOS, ProDOS, Pascal
 * and RDOS disks. Getters and setters touch the record's own array; the Publish methods then work
 * at the position stored beside it, so the position fields must be right before Publish is called.
 * The ProDOS directory header and file entry share one set of helpers for names, 16-bit values,
 * date stamps and writing back. Display names join the decoded name to an extension that the type
 * tables supply.
 */
#include "disk/records.h"

#include <algorithm>
#include <ctime>

#include "disk/dsk.h"
#include "disk/internal.h"
#include "log/log.h"

namespace gq::disk {

using internal::Lower;
using internal::Trim;
using internal::Upper;

// ---- Apple DOS ----

bool VTOC::IsTSFree(int track, int sector) const {
  // Four bytes per track from offset 56 fill the sector exactly: track 49 starts at 252 and its
  // last byte is 255, so a larger track would index past Data.
  if (track < 0 || track > 49 || sector < 0 || sector > 31) return false;
  const std::size_t base = 56 + 4 * static_cast<std::size_t>(track);
  // Sectors 16..31 use the second half of the four bytes, in the same pattern.
  const std::size_t half = sector >= 16 ? 2 : 0;
  const int s = sector & 15;
  // The first byte of each pair covers sectors 8 to 15 and the second 0 to 7. Track 17, sector 9
  // gives byte 124 and bit 1; sector 3 gives byte 125 and bit 3.
  const std::size_t byte = base + half + (s < 8 ? 1 : 0);
  return (Data[byte] >> (s & 7)) & 1;
}

// Uses the same byte and bit arithmetic as IsTSFree, so the two must change together. A set bit
// means free.
void VTOC::SetTSFree(int track, int sector, bool free) {
  if (track < 0 || track > 49 || sector < 0 || sector > 31) return;
  const std::size_t base = 56 + 4 * static_cast<std::size_t>(track);
  const std::size_t half = sector >= 16 ? 2 : 0;
  const int s = sector & 15;
  const std::size_t byte = base + half + (s < 8 ? 1 : 0);
  const uint8_t bit = static_cast<uint8_t>(1u << (s & 7));
  if (free) {
    Data[byte] |= bit;
  } else {
    Data[byte] &= static_cast<uint8_t>(~bit);
  }
}

Status VTOC::Publish(DSKWrapper& dsk) const {
  // Write takes no address, so the seek has to come first, and a failed seek returns before
  // anything is written.
  if (auto r = dsk.Seek(t, s); !r) return r;
  return dsk.Write(Data);
}

void VTOC::Dump() const {
  log::Verbosef("Tracks : %d\nSectors: %d\nOrder  : %d\nVersion: %d\n", GetTracks(), GetSectors(),
                GetTrackOrder(), GetDOSVersion());
}

void VTOC::DumpMap() const {
  log::Verbosef(
      "Disk has %d tracks and %d sectors per track, %d bytes per sector (ordering %d)...\n",
      GetTracks(), GetSectors(), BytesPerSector(), GetTrackOrder());
  log::Verbosef("Volume ID is %d\n", GetVolumeID());
  log::Verbosef("Catalog starts at T%d, S%d\n", Data[1], Data[2]);
  // The loop variables hide the members t and s, so they walk the map and not the VTOC's own
  // position. The caps of 50 and 32 keep an oversized geometry byte from printing cells that the
  // bitmap doesn't hold.
  for (int t = 0; t < GetTracks() && t < 50; ++t) {
    std::string line;
    for (int s = 0; s < GetSectors() && s < 32; ++s) line.push_back(IsTSFree(t, s) ? '.' : 'X');
    log::Verbosef("TRACK %.2x: |%s|\n", t, line.c_str());
  }
}

bool FileDescriptor::NameOK() const {
  for (int i = 3; i < 33; ++i) {
    if (Data[static_cast<std::size_t>(i)] < 32) return false;
  }
  return true;
}

std::string FileDescriptor::NameUnadorned() const {
  std::string s;
  for (int i = 3; i < 33; ++i)
    s.push_back(static_cast<char>(PokeToAscii(Data[static_cast<std::size_t>(i)], false) & 0xFF));
  return Lower(Trim(s));
}

std::string FileDescriptor::Name() const { return NameUnadorned() + "." + AppleDOSTypeExt(Type()); }

void FileDescriptor::SetName(const std::string& name) {
  // Padding comes first, so a short name is followed by high-bit spaces (0xA0) and not by the tail
  // of the old name.
  for (int i = 3; i < 33; ++i) Data[static_cast<std::size_t>(i)] = 0xA0;
  for (std::size_t i = 0; i < name.size() && i < 30; ++i) {
    uint8_t b = static_cast<uint8_t>(name[i]);
    // Control characters and bytes outside ASCII become spaces. The high bit is then set: 'A'
    // (0x41) is stored as 0xC1.
    if (b < 32 || b >= 128) b = ' ';
    Data[3 + i] = static_cast<uint8_t>(b | 0x80);
  }
}

// One of three signs is enough: 0xFF in the first byte, a type code with no row in the table, or a
// sector count of zero.
bool FileDescriptor::IsUnused() const {
  return Data[0] == 0xFF || !AppleDOSTypeKnown(Type()) || TotalSectors() == 0;
}

Status FileDescriptor::Publish(DSKWrapper& dsk) const {
  auto sector = dsk.ReadSector(trackid, sectorid);
  if (!sector) return std::unexpected(sector.error());
  // The entry must fit in the 256-byte sector, so 221 is the last offset accepted (221 + 35 =
  // 256).
  if (sectoroffset < 0 || sectoroffset + 35 > 256) return Fail("Invalid entry");
  std::copy(Data.begin(), Data.end(), sector->begin() + sectoroffset);
  return {};
}

// ---- ProDOS ----

TimePoint prodosStampBytesToTime(const uint8_t* b) {
  // The date is little-endian, with seven bits of year, four of month and five of day. Bytes 6F AA
  // give 0xAA6F: year 85, month 3, day 15, so 15 March 1985.
  const int date = b[0] | (b[1] << 8);
  int year = 1900 + (date >> 9);
  // Year fields 70 to 127 mean 1970 to 2027, and 0 to 69 mean 2000 to 2069.
  if ((date >> 9) < 70) year += 100;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = b[3];
  tm.tm_min = b[2] & 0x3F;
  tm.tm_sec = 0;
  // A negative value lets mktime work out daylight saving. The stamp is taken as local time, as
  // localtime_r produces it on the way out, so both directions depend on the host's time zone.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::array<uint8_t, 4> timeToProdosStampBytes(TimePoint time) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  localtime_r(&tt, &tm);
  const int year = tm.tm_year + 1900;
  // 1999 is stored as 99 and 2024 as 24. Seconds have no place in the stamp, so a round trip keeps
  // the time only to the minute.
  const int field = year <= 1999 ? year - 1900 : year - 2000;
  const int date = (field & 0x7F) * 512 + (tm.tm_mon + 1) * 32 + tm.tm_mday;
  return {static_cast<uint8_t>(date & 0xFF), static_cast<uint8_t>((date >> 8) & 0xFF),
          static_cast<uint8_t>(tm.tm_min), static_cast<uint8_t>(tm.tm_hour)};
}

namespace {

void SetNameBytes(std::array<uint8_t, 39>& data, const std::string& name) {
  std::string up = Upper(name);
  if (up.size() > 15) up.resize(15);
  for (std::size_t i = 0; i < up.size(); ++i) data[1 + i] = static_cast<uint8_t>(up[i]);
  // The low nibble holds the length, hence the cut at 15 characters; the high nibble is the
  // storage type and must survive a rename. Bytes past a shorter new name keep their old values,
  // and NameFrom stops at the length.
  data[0] = static_cast<uint8_t>((data[0] & 0xF0) | up.size());
}

std::string NameFrom(const std::array<uint8_t, 39>& data) {
  std::string s;
  const int n = data[0] & 0x0F;
  for (int i = 0; i < n; ++i)
    s.push_back(
        static_cast<char>(PokeToAscii(data[1 + static_cast<std::size_t>(i)], false) & 0xFF));
  return Trim(s);
}

void Set16(std::array<uint8_t, 39>& d, std::size_t at, int v) {
  d[at] = static_cast<uint8_t>(v & 0xFF);
  d[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void SetStamp(std::array<uint8_t, 39>& d, std::size_t at, TimePoint t) {
  const auto s = timeToProdosStampBytes(t);
  std::copy(s.begin(), s.end(), d.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads the whole block, replaces 39 bytes and writes it back, so neighbouring entries are
// preserved. After a read error, or with an offset above 473 (473 + 39 = 512), nothing is written.
Status PublishRecord(DSKWrapper& dsk, int block, int offset, const std::array<uint8_t, 39>& data) {
  auto buf = dsk.PRODOSGetBlock(block);
  if (!buf) return std::unexpected(buf.error());
  if (offset < 0 || offset + 39 > 512) return Fail("Invalid entry");
  std::copy(data.begin(), data.end(), buf->begin() + offset);
  return dsk.PRODOSWrite(block, *buf);
}

}  // namespace

std::string VDH::GetVolumeName() const { return NameFrom(Data); }
void VDH::SetName(const std::string& name) { SetNameBytes(Data, name); }
void VDH::SetCreateTime(TimePoint t) { SetStamp(Data, 24, t); }
void VDH::SetFileCount(int v) { Set16(Data, 33, v); }
void VDH::SetDirParentPointer(int v) { Set16(Data, 35, v); }
void VDH::SetTotalBlocks(int v) { Set16(Data, 37, v); }
Status VDH::Publish(DSKWrapper& dsk) const {
  log::Verbosef("Writing dir header at block %d\n", blockid);
  return PublishRecord(dsk, blockid, blockoffset, Data);
}

std::string ProDOSFileDescriptor::NameUnadorned() const { return Lower(NameFrom(Data)); }
std::string ProDOSFileDescriptor::Name() const {
  return NameUnadorned() + "." + ProDOSTypeExt(Type());
}
void ProDOSFileDescriptor::SetName(const std::string& name) { SetNameBytes(Data, name); }
void ProDOSFileDescriptor::SetIndexBlock(int b) { Set16(Data, 17, b); }
void ProDOSFileDescriptor::SetTotalBlocks(int b) { Set16(Data, 19, b); }
void ProDOSFileDescriptor::SetSize(int n) {
  Data[21] = static_cast<uint8_t>(n & 0xFF);
  Data[22] = static_cast<uint8_t>((n >> 8) & 0xFF);
  Data[23] = static_cast<uint8_t>((n >> 16) & 0xFF);
}
void ProDOSFileDescriptor::SetCreateTime(TimePoint t) { SetStamp(Data, 24, t); }
void ProDOSFileDescriptor::SetLocked(bool lock) {
  if (lock) {
    // Locking clears destroy, rename and write (0xC2) but keeps the readable and changed bits, so
    // 0xC3 becomes 0x01.
    Data[30] &= 0x21;
  } else {
    // Unlocking grants all three rights together, whichever were clear before.
    Data[30] |= 0xC2;
  }
}
void ProDOSFileDescriptor::SetAuxType(int v) { Set16(Data, 31, v); }
void ProDOSFileDescriptor::SetModTime(TimePoint t) { SetStamp(Data, 33, t); }
void ProDOSFileDescriptor::SetHeaderPointer(int b) { Set16(Data, 37, b); }
Status ProDOSFileDescriptor::Publish(DSKWrapper& dsk) const {
  return PublishRecord(dsk, blockid, blockoffset, Data);
}

bool ProDOSVolumeBitmap::IsBlockFree(int b) const {
  if (b < 0 || b >= 4096) return false;
  // Block 0 is the top bit, the reverse of the VTOC's order within a byte. Block 10 is in byte 1,
  // shifted down by 5.
  return (Data[static_cast<std::size_t>(b / 8)] >> (7 - b % 8)) & 1;
}

bool ProDOSVolumeBitmap::SetBlockFree(int b, bool free) {
  if (b < 0 || b >= 4096) return false;
  const uint8_t bit = static_cast<uint8_t>(1u << (7 - b % 8));
  auto& byte = Data[static_cast<std::size_t>(b / 8)];
  if (free) {
    byte |= bit;
  } else {
    byte &= static_cast<uint8_t>(~bit);
  }
  return true;
}

// ---- Pascal ----

void PascalVolumeHeader::SetData(const uint8_t* bytes, std::size_t n) {
  // A shorter input replaces the front and leaves the remaining bytes unchanged.
  std::copy_n(bytes, std::min<std::size_t>(n, 26), data.begin());
}

std::string PascalVolumeHeader::GetName() const {
  std::string s(data.begin() + 7, data.begin() + 7 + GetNameLength());
  return Trim(s) + "." + PascalTypeExt(GetType());
}

void PascalFileEntry::SetData(const uint8_t* bytes, std::size_t n) {
  std::copy_n(bytes, std::min<std::size_t>(n, 26), data.begin());
}

std::string PascalFileEntry::GetName() const {
  return std::string(data.begin() + 7, data.begin() + 7 + std::min(GetNameLength(), 15));
}

int64_t PascalFileEntry::GetFileSize() const {
  // The last block counts only by its used bytes. Start 6, next 10 and 100 bytes remaining give 3
  // * 512 + 100 = 1,636.
  return (int64_t{GetNextBlock()} - GetStartBlock() - 1) * 512 + GetBytesRemaining();
}

// ---- RDOS ----

void RDOSFileDescriptor::SetData(const uint8_t* bytes, std::size_t n) {
  std::copy_n(bytes, std::min<std::size_t>(n, 32), data.begin());
}

std::string RDOSFileDescriptor::NameUnadorned() const {
  std::string s;
  for (int i = 0; i < RDOS_NAME_LENGTH; ++i) {
    // The high bit is dropped before the zero test, so 0x80 ends the name just as 0x00 does.
    const char c = static_cast<char>(data[static_cast<std::size_t>(i)] & 0x7F);
    if (c == 0) break;
    s.push_back(c);
  }
  const auto e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

int RDOSFileDescriptor::Type() const {
  switch (data[24]) {
    case 0xC1:
      return FileType_RDOS_AppleSoft;
    case 0xC2:
      return FileType_RDOS_Binary;
    case 0xD4:
      return FileType_RDOS_Text;
    default:
      return FileType_RDOS_Unknown;
  }
}

std::string RDOSFileDescriptor::Name() const { return NameUnadorned() + "." + RDOSTypeExt(Type()); }

}  // namespace gq::disk
