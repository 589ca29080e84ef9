/*
 * Opens a range of bytes as an Apple II disk image, works out its format and sector order, and
 * serves 256-byte sectors from it. Both ways of opening end in OpenView, which checks the range
 * and size, then runs Identify to set Format and Layout. Sector access goes through a cursor: Seek
 * turns a track and sector into SectorPointer, and Read and Write use that pointer, so a new
 * Format or Layout counts only from the next Seek. Writes go straight into the shared store.
 * Encoded tracks are passed to a Nibbler when there is one.
 */
#include "disk/dsk.h"

#include <openssl/evp.h>
#include <algorithm>

#include <atomic>
#include <cstdio>

#include "log/log.h"
#include "utils/strings.h"

namespace gq::disk {

namespace {

// 32 MiB plus 64 bytes for a header, 33554496 in all. It is atomic so that the limit can be
// changed while another thread opens an image; images already open are not checked again.
std::atomic<int64_t> g_max_disk_bytes{(int64_t{32} << 20) + 64};

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a name shorter than
  // the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int64_t MaxDiskBytes() { return g_max_disk_bytes.load(); }
void SetMaxDiskBytes(int64_t bytes) { g_max_disk_bytes.store(bytes); }

namespace {

Result<DSKPtr> OpenView(std::shared_ptr<Nibbler> nibbler, std::shared_ptr<Bytes> store,
                        std::size_t offset, std::size_t length, const std::string& filename,
                        bool wrapped) {
  // Comparing length with what is left after offset avoids a sum that could wrap. With a store of
  // 1000 bytes and an offset of 900, a length of 200 exceeds the remaining 100 and is refused.
  if (!store || offset > store->size() || length > store->size() - offset)
    return Fail("Incorrect disk bytes");
  const auto n = static_cast<int64_t>(length);
  // The old size is accepted only exactly; from the standard size up, any length to the limit
  // passes, and Identify sorts out the rest.
  if (!(n == STD_DISK_BYTES_OLD || (n >= STD_DISK_BYTES && n <= MaxDiskBytes())))
    return Fail("Incorrect disk bytes");
  auto dsk = std::make_shared<DSKWrapper>();
  // Data is a view into these bytes, not a copy, so the wrapper must hold a share of the store for
  // as long as it lives.
  dsk->Store = std::move(store);
  dsk->Data = std::span<uint8_t>(dsk->Store->data() + offset, length);
  dsk->Filename = filename;
  dsk->Nibbles = std::move(nibbler);
  dsk->Layout = SectorOrderDOS33;
  dsk->CurrentSectorOrder = DOS_33_SECTOR_ORDER;
  // Must be set before Identify: it stops Is2MG from opening a header inside a header, which at a
  // data offset of 0 would recurse without end.
  dsk->Wrapped = wrapped;
  dsk->Identify();
  log::Verbosef("Disk is %s with %s order\n", dsk->Format.String().c_str(),
                SectorOrderString(dsk->Layout).c_str());
  return dsk;
}

}  // namespace

Result<DSKPtr> NewDSKWrapperShared(std::shared_ptr<Nibbler> nibbler, std::shared_ptr<Bytes> store,
                                   std::size_t offset, std::size_t length,
                                   const std::string& filename) {
  return OpenView(std::move(nibbler), std::move(store), offset, length, filename, false);
}

Result<DSKPtr> NewDSKWrapperBin(std::shared_ptr<Nibbler> nibbler, Bytes data,
                                const std::string& filename) {
  // The size is taken before the move, since the order in which arguments are evaluated is not
  // fixed.
  const std::size_t n = data.size();
  return NewDSKWrapperShared(std::move(nibbler), std::make_shared<Bytes>(std::move(data)), 0, n,
                             filename);
}

Status DSKWrapper::SetTrack(int t) {
  // A refused track leaves the cursor where it was.
  if (t < 0 || t >= Format.TPD()) return Fail("Invalid track");
  CurrentTrack = t;
  SetSectorPointer();
  return {};
}

Status DSKWrapper::SetSector(int s) {
  // A sector number can be in range and still have no place in the current layout; SectorPosition
  // reports that as a negative value.
  if (s < 0 || s >= Format.USPT() || SectorPosition(Layout, s) < 0) return Fail("Invalid sector");
  CurrentSector = s;
  SetSectorPointer();
  return {};
}

// The track is set first, so when the sector is refused the cursor has already moved to the new
// track.
Status DSKWrapper::Seek(int t, int s) {
  if (auto r = SetTrack(t); !r) return r;
  return SetSector(s);
}

void DSKWrapper::SetSectorPointer() {
  const int pos = SectorPosition(Layout, CurrentSector);
  // With 16 sectors per track, track 17 and position 5 give (17 x 16 + 5) x 256 = 70912. The
  // pointer is relative to Data, not to Store.
  SectorPointer = (static_cast<int64_t>(CurrentTrack) * Format.SPT() + pos) * STD_BYTES_PER_SECTOR;
}

Result<std::span<uint8_t>> DSKWrapper::Read() {
  // SetTrack and SetSector check numbers against the format, not the bytes, so an image shorter
  // than its format claims is caught here.
  if (SectorPointer < 0 || SectorPointer + STD_BYTES_PER_SECTOR > Size())
    return Fail("Sector beyond image");
  // The result is a live view: changing it changes the image, and it must not outlive the store.
  // The cursor does not advance.
  return Data.subspan(static_cast<std::size_t>(SectorPointer), STD_BYTES_PER_SECTOR);
}

Status DSKWrapper::Write(std::span<const uint8_t> data) {
  if (SectorPointer < 0 || SectorPointer + STD_BYTES_PER_SECTOR > Size())
    return Fail("Sector beyond image");
  // Longer input is cut at 256 bytes; shorter input leaves the rest of the sector as it was.
  const std::size_t n = std::min<std::size_t>(data.size(), STD_BYTES_PER_SECTOR);
  std::copy_n(data.begin(), n, Data.begin() + SectorPointer);
  return {};
}

Result<std::span<uint8_t>> DSKWrapper::ReadSector(int t, int s) {
  if (auto r = Seek(t, s); !r) return std::unexpected(r.error());
  return Read();
}

void DSKWrapper::SetData(Bytes data) {
  // Other holders of the old store keep it and no longer share changes with this wrapper. Format,
  // Layout and the cursor stay as they were, because Identify is not run here.
  Store = std::make_shared<Bytes>(std::move(data));
  Data = std::span<uint8_t>(*Store);
}

std::pair<int, int> DSKWrapper::HuntVTOC(int t, int s) const {
  // Guards the division and remainder by s below.
  if (s <= 0) return {-1, -1};
  const std::size_t pieces = Data.size() / 256;
  for (std::size_t b = 0; b < pieces; ++b) {
    // Bytes 52 and 53 of a VTOC hold the track and sector counts. The first match in stored order
    // wins: with s = 16, piece 272 gives track 17, sector 0.
    if (Data[b * 256 + 52] == t && Data[b * 256 + 53] == s) {
      return {static_cast<int>(b / static_cast<std::size_t>(s)),
              static_cast<int>(b % static_cast<std::size_t>(s))};
    }
  }
  return {-1, -1};
}

// Gives the SHA-256 digest as 64 lowercase hex digits; empty input has a digest too, so the result
// is not an empty string.
std::string Checksum(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string DSKWrapper::ChecksumDisk() const { return Checksum(Data); }

// Moves the cursor as a side effect. When the read is refused, the caller gets the checksum of no
// bytes instead of an error.
std::string DSKWrapper::ChecksumSector(int t, int s) {
  (void)SetTrack(t);
  (void)SetSector(s);
  auto sector = Read();
  if (!sector) return Checksum({});
  return Checksum(*sector);
}

Bytes DSKWrapper::GetNibbles() {
  Bytes out(DISK_NIBBLE_LENGTH, 0);
  // Without a Nibbler the caller still gets a full-length buffer, all zeros.
  if (!Nibbles) return out;
  for (int i = 0; i < DISK_NIBBLE_LENGTH; ++i)
    out[static_cast<std::size_t>(i)] = Nibbles->GetNibble(i);
  return out;
}

void DSKWrapper::SetNibbles(std::span<const uint8_t> data) {
  if (!Nibbles) return;
  for (std::size_t i = 0; i < data.size(); ++i) Nibbles->SetNibble(static_cast<int>(i), data[i]);
}

void DSKWrapper::Nibblize_() {
  // The encoding is only of use to a store; without one nothing could observe it.
  if (!Nibbles) return;
  SetNibbles(Nibblize());
}

// Identify uses this for images it does not encode as tracks, so that nibbles from an earlier
// image do not linger.
void DSKWrapper::ZeroNibbles() {
  if (!Nibbles) return;
  SetNibbles(Bytes(DISK_NIBBLE_LENGTH, 0));
}

// The low five bits pick the character, the 32-wide range of r picks the base, and bit 0x400 is
// carried through. So 1 and 193 both give 65, 160 gives 32 and 225 gives 97. With usealt, 65 gives
// 129 instead of 65. From r = 256 on, the value passes through, masked to 11 bits.
int PokeToAscii(int v, bool usealt) {
  const int h = v & 0x400;
  const int c = v & 0x1F;
  const int r = v & 0x3FF;
  if (r < 32) return (c + 64) | h;
  if (r < 64) return (c + 32) | h;
  if (r < 96) return usealt ? ((c + 128) | h) : ((c + 64) | h);
  if (r < 128) return usealt ? ((c + 96) | h) : ((c + 32) | h);
  if (r < 160) return (c + 64) | h;
  if (r < 192) return (c + 32) | h;
  if (r < 224) return (c + 64) | h;
  if (r < 256) return (c + 96) | h;
  return v & 0x7FF;
}

// ---- 2MG ----

namespace {
uint32_t LE32(const uint8_t* p) {
  // Each byte is widened before shifting; as a plain int, a top byte of 128 or more would shift
  // into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

void Header2MG::SetData(std::span<const uint8_t> bytes) {
  // Input shorter than 64 bytes leaves the remaining header bytes as they were, which is zero in a
  // fresh header.
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 64), Data.begin());
}
std::string Header2MG::GetID() const { return std::string(Data.begin(), Data.begin() + 4); }
std::string Header2MG::GetCreatorID() const {
  return std::string(Data.begin() + 4, Data.begin() + 8);
}
int Header2MG::GetHeaderSize() const { return Data[8] | (Data[9] << 8); }
int Header2MG::GetVersion() const { return Data[10] | (Data[11] << 8); }
uint32_t Header2MG::GetImageFormat() const { return LE32(&Data[12]); }
uint32_t Header2MG::GetDOSFlags() const { return LE32(&Data[16]); }
uint32_t Header2MG::GetProDOSBlocks() const { return LE32(&Data[20]); }
uint32_t Header2MG::GetDiskDataStart() const { return LE32(&Data[24]); }
uint32_t Header2MG::GetDiskDataLength() const { return LE32(&Data[28]); }

DSKWrapper::TwoMG DSKWrapper::Is2MG() {
  TwoMG none;
  // One header level: an inner image that starts with a header again (a data offset of 0
  // names the same bytes) is taken as it stands.
  if (Wrapped || Data.size() < 64) return none;
  Header2MG h;
  h.SetData(Data);
  if (h.GetID() != "2IMG") return none;
  log::VerbosePrintln("Disk has 2MG Magic");
  log::Verbosef("Block count %u\n", h.GetProDOSBlocks());
  const uint64_t start = h.GetDiskDataStart();
  uint64_t length = h.GetDiskDataLength();
  const uint64_t size = Data.size();
  // A stated length shorter than what follows the start, such as 0, is stretched to the end of the
  // image. One that is too long stays as it is and is refused below.
  if (start <= size && size - start > length) length = size - start;
  if (length != STD_DISK_BYTES && length != PRODOS_400KB_DISK_BYTES &&
      length != PRODOS_800KB_DISK_BYTES) {
    log::Verbosef("Bad size %llu bytes @ start %llu\n", static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(start));
    return none;
  }
  // Testing start first keeps the unsigned subtraction from wrapping.
  if (start > size || length > size - start) return none;
  const uint32_t kind = h.GetImageFormat();
  if (kind != 0 && kind != 1) return none;
  // The product is taken in 64 bits: 8388608 blocks x 512 is 2^32, which would wrap to 0 in 32
  // bits and pass the test.
  const uint32_t blocks = h.GetProDOSBlocks();
  // A custom volume must fit in the inner image.
  if (kind == 1 && blocks != PRODOS_800KB_BLOCKS && blocks != PRODOS_400KB_BLOCKS &&
      (blocks == 0 || uint64_t{blocks} * 512 > length)) {
    return none;
  }
  // The header's start counts from Data, which may itself begin partway into Store, so both
  // distances are added.
  const std::size_t offset =
      static_cast<std::size_t>(Data.data() - Store->data()) + static_cast<std::size_t>(start);
  // The inner wrapper shares Store, so sector writes through it land in the bytes behind the
  // header.
  auto inner = OpenView(Nibbles, Store, offset, static_cast<std::size_t>(length), Filename, true);
  if (!inner) return none;
  TwoMG out;
  out.Found = true;
  out.Inner = *inner;
  if (kind == 0) {
    out.Format = GetDiskFormat(DF_DOS_SECTORS_16);
    out.Order = SectorOrderDOS33;
    return out;
  }
  out.Order = SectorOrderProDOSLinear;
  if (blocks == PRODOS_800KB_BLOCKS) {
    out.Format = GetDiskFormat(DF_PRODOS_800KB);
  } else if (blocks == PRODOS_400KB_BLOCKS) {
    out.Format = GetDiskFormat(DF_PRODOS_400KB);
  } else {
    // 40 sectors of 256 bytes per track: block n lies at n x 512 under either block reader.
    out.Format = DiskFormat{DF_PRODOS_CUSTOM, static_cast<int>(blocks), 40, 40, 80};
  }
  return out;
}

// ---- Identification ----

void DSKWrapper::Identify() {
  // The probes below run in order of precedence and most return on a match. Format starts from
  // none so that a repeated call does not inherit an earlier answer.
  Format = GetDiskFormat(DF_NONE);
  // Lowercasing makes the suffix tests ignore case; the wrapper keeps the lowercased name.
  Filename = utils::Lower(Filename);
  // The suffix is only a last resort, used when nothing in the contents settles the format.
  std::optional<int> hint;
  if (EndsWith(Filename, ".po")) hint = SectorOrderProDOS;
  if (EndsWith(Filename, ".do")) hint = SectorOrderDOS33;

  if (auto two = Is2MG(); two.Found) {
    // Only the inner wrapper's byte range is taken; format and order come from the header. Store
    // still holds the whole file.
    Data = two.Inner->Data;
    Layout = two.Order;
    Format = two.Format;
    return;
  }

  const auto order_for = [](int layout, const std::vector<int>& keep) -> std::vector<int> {
    if (layout == SectorOrderDOS33) return DOS_33_SECTOR_ORDER;
    if (layout == SectorOrderProDOS || layout == SectorOrderProDOSLinear)
      return PRODOS_SECTOR_ORDER;
    return keep;
  };

  auto pro = IsProDOS();
  log::Verbosef("Is ProDOS=%d, Format=%s, Layout=%s\n", pro.Found ? 1 : 0,
                pro.Format.String().c_str(), SectorOrderString(pro.Order).c_str());
  if (pro.Found) {
    if (pro.Format.ID == DF_PRODOS) {
      // The order the probe read the volume through is the one that reads it.
      Format = GetDiskFormat(DF_PRODOS);
      Layout = pro.Order;
      CurrentSectorOrder = order_for(Layout, CurrentSectorOrder);
      // Takes no arguments and works from the wrapper's own fields, so it has to come after they
      // are set.
      Nibblize_();
      return;
    }
    if (pro.Format.ID == DF_PRODOS_800KB) {
      Format = GetDiskFormat(DF_PRODOS_800KB);
      Layout = pro.Order;
      CurrentSectorOrder = order_for(Layout, CurrentSectorOrder);
      ZeroNibbles();
      return;
    }
    if (pro.Format.ID == DF_PRODOS_CUSTOM) {
      // There is no return here: the format is provisional. Later probes may replace it, and it
      // lets the volume header test near the end run.
      Format = GetDiskFormat(DF_PRODOS);
      Layout = pro.Order;
    }
  }

  log::VerbosePrintln("not prodos");
  if (auto [found, version] = IsRDOS(); found) {
    RDOSFormat = version;
    switch (version) {
      case RDOS_3:
        Format = GetDiskFormat(DF_RDOS_3);
        Layout = SectorOrderDOS33Alt;
        CurrentSectorOrder = DOS_33_SECTOR_ORDER;
        Nibblize_();
        break;
      case RDOS_32:
        // Stored order: a 13-sector track has no room for the alternate interleave.
        Format = GetDiskFormat(DF_RDOS_32);
        Layout = SectorOrderDOS32;
        CurrentSectorOrder = DOS_33_SECTOR_ORDER;
        ZeroNibbles();
        break;
      case RDOS_33:
        Format = GetDiskFormat(DF_RDOS_33);
        Layout = SectorOrderProDOS;
        CurrentSectorOrder = PRODOS_SECTOR_ORDER;
        Nibblize_();
        break;
      // An unlisted version still counts as RDOS and ends the search, with Format left at none.
      default:
        break;
    }
    return;
  }

  log::VerbosePrintln("not rdos");
  if (auto dos = IsAppleDOS(); dos.Found) {
    Format = dos.Format;
    Layout = dos.Order;
    // The cases are the numeric values of the sector order constants, so renumbering those would
    // change this mapping.
    switch (Layout) {
      case 0:
        CurrentSectorOrder = DOS_33_SECTOR_ORDER;
        break;
      case 1:
        CurrentSectorOrder = DOS_32_SECTOR_ORDER;
        break;
      case 2:
        CurrentSectorOrder = LINEAR_SECTOR_ORDER;
        break;
      case 3:
        CurrentSectorOrder = PRODOS_SECTOR_ORDER;
        break;
      case 4:
        CurrentSectorOrder = LINEAR_SECTOR_ORDER;
        break;
      // The order the probe reads such a disk through is the block order of a ".po" file, so
      // its physical sectors are those of a ProDOS-ordered image.
      case 5:
        CurrentSectorOrder = PRODOS_SECTOR_ORDER;
        break;
      default:
        break;
    }
    Nibblize_();
    return;
  }

  log::VerbosePrintln("not appledos");
  if (Data.size() >= 32) {
    // The key is the first 32 bytes as 64 lowercase hex digits, so the table's keys must have that
    // form. A match sets only Format, and the checks below still run and may override it.
    std::string key;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
      key.push_back(kHex[Data[static_cast<std::size_t>(i)] >> 4]);
      key.push_back(kHex[Data[static_cast<std::size_t>(i)] & 15]);
    }
    if (auto it = Identity().find(key); it != Identity().end()) Format = it->second;
  }

  // An image of exactly this length is taken as already encoded, so its bytes go to the Nibbler
  // unchanged.
  if (Data.size() == DISK_NIBBLE_LENGTH) {
    Format = GetDiskFormat(DF_DOS_SECTORS_16);
    SetNibbles(Data);
    return;
  }

  log::VerbosePrintln("not a nib");
  if (Data.size() != STD_DISK_BYTES_OLD && Data.size() != STD_DISK_BYTES &&
      Data.size() != PRODOS_800KB_DISK_BYTES) {
    // Any other size gives up here, dropping even a format found by fingerprint.
    Format = GetDiskFormat(DF_NONE);
    ZeroNibbles();
    return;
  }

  if (auto vtoc = AppleDOSGetVTOC(); vtoc && vtoc->GetTracks() == 35) {
    log::Verbosef("DOS Tracks = %d, Sectors = %d\n", vtoc->GetTracks(), vtoc->GetSectors());
    if (vtoc->GetSectors() == 16) {
      Layout = SectorOrderDOS33;
      CurrentSectorOrder = DOS_33_SECTOR_ORDER;
      Format = GetDiskFormat(DF_DOS_SECTORS_16);
      Nibblize_();
    } else if (vtoc->GetSectors() == 13) {
      Layout = SectorOrderDOS32;
      CurrentSectorOrder = DOS_32_SECTOR_ORDER;
      Format = GetDiskFormat(DF_DOS_SECTORS_13);
      Nibblize_();
    }
    return;
  }

  // A match without a volume name is not enough.
  if (auto [found, name] = IsPascal(); found && !name.empty()) {
    Format = GetDiskFormat(DF_PASCAL);
    Layout = SectorOrderDOS33;
    CurrentSectorOrder = DOS_33_SECTOR_ORDER;
    Nibblize_();
    return;
  }

  log::VerbosePrintln("not pascal");
  CurrentSectorOrder = PRODOS_SECTOR_ORDER;
  if (Format == GetDiskFormat(DF_PRODOS) && Data.size() == PRODOS_800KB_DISK_BYTES)
    Format = GetDiskFormat(DF_PRODOS_800KB);
  log::VerbosePrintln(Format.String());

  // Storage type 15 marks a ProDOS volume directory header, and its block total must fit the disk:
  // 280 x 512 = 143360 bytes, or 1600 x 512 = 819200. A failed read counts as no match.
  const auto volume_ok = [](const Result<VDH>& vdh, int blocks) {
    return vdh && vdh->GetStorageType() == 15 && vdh->GetTotalBlocks() == blocks;
  };
  if (Format.ID == DF_PRODOS) {
    if (volume_ok(PRODOSGetVDH(2), 280)) {
      Format = GetDiskFormat(DF_PRODOS);
      Layout = SectorOrderDOS33;
      CurrentSectorOrder = DOS_33_SECTOR_ORDER;
      Nibblize_();
      return;
    }
    Format = GetDiskFormat(DF_PRODOS);
    // The second try reads block 2 again through another layout, so Layout has to change before
    // the call.
    Layout = SectorOrderDOS33Alt;
    if (volume_ok(PRODOSGetVDH(2), 280)) {
      CurrentSectorOrder = PRODOS_SECTOR_ORDER;
      Nibblize_();
      return;
    }
  } else if (Format.ID == DF_PRODOS_800KB) {
    if (volume_ok(PRODOS800GetVDH(2), 1600)) {
      Format = GetDiskFormat(DF_PRODOS_800KB);
      Layout = SectorOrderDOS33;
      CurrentSectorOrder = DOS_33_SECTOR_ORDER;
      ZeroNibbles();
      return;
    }
  }

  log::VerbosePrintln("checking hint");
  // An empty hint compares unequal to both orders, so a name with neither suffix reaches the last
  // branch.
  if (hint == SectorOrderDOS33) {
    Layout = SectorOrderDOS33;
    CurrentSectorOrder = DOS_33_SECTOR_ORDER;
    Format = GetDiskFormat(DF_DOS_SECTORS_16);
  } else if (hint == SectorOrderProDOS) {
    Format = GetDiskFormat(DF_PRODOS);
    Layout = SectorOrderProDOS;
    CurrentSectorOrder = PRODOS_SECTOR_ORDER;
  } else {
    log::VerbosePrintln("using a shot in the dark");
    // Clears any provisional format from above, while the DOS order still lets the image be
    // encoded below.
    Format = GetDiskFormat(DF_NONE);
    Layout = SectorOrderDOS33;
    CurrentSectorOrder = DOS_33_SECTOR_ORDER;
  }
  Nibblize_();
}

}  // namespace gq::disk
