#pragma once
// An Apple II disk image held in memory: its bytes, format and sector order, a current track and
// sector, and the file systems read and written through them (Apple DOS 3.2/3.3, ProDOS, Pascal,
// RDOS), the generic catalog, the BASIC listings and the nibble encoder.
//
// Sizes, track and sector numbers, chain links and catalog entries in an image are claims: every
// walk over them is bounded by the image, and every sector access that would leave the bytes is
// refused. A wrapper has no lock; operations on one wrapper must not overlap.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors/error.h"
#include "disk/format.h"
#include "disk/records.h"

namespace gq::disk {

// The largest image a wrapper takes (a 32 MiB volume behind a 2MG header by default).
int64_t MaxDiskBytes();
void SetMaxDiskBytes(int64_t bytes);

class Nibbler {
 public:
  virtual ~Nibbler() = default;
  virtual uint8_t GetNibble(int offset) = 0;
  virtual void SetNibble(int offset, uint8_t value) = 0;
};

struct Header2MG {
  std::array<uint8_t, 64> Data{};
  void SetData(std::span<const uint8_t> bytes);
  std::string GetID() const;
  std::string GetCreatorID() const;
  int GetHeaderSize() const;
  int GetVersion() const;
  uint32_t GetImageFormat() const;
  uint32_t GetDOSFlags() const;
  uint32_t GetProDOSBlocks() const;
  uint32_t GetDiskDataStart() const;
  uint32_t GetDiskDataLength() const;
};

struct ReadResult {
  int Length = 0;
  int Address = 0;
  Bytes Data;
};

struct ProDOSCatalog {
  VDH Header;
  std::vector<ProDOSFileDescriptor> Entries;
};

struct ProDOSDirBlocks {
  VDH Header;
  std::vector<int> Blocks;
  std::vector<Bytes> Buffers;
};

class DSKWrapper;
using DSKPtr = std::shared_ptr<DSKWrapper>;

// Takes the bytes (shared with the caller when given as a store), checks the size and identifies
// the image. Fails with "Incorrect disk bytes".
Result<DSKPtr> NewDSKWrapperBin(std::shared_ptr<Nibbler> nibbler, Bytes data,
                                const std::string& filename);
Result<DSKPtr> NewDSKWrapperShared(std::shared_ptr<Nibbler> nibbler, std::shared_ptr<Bytes> store,
                                   std::size_t offset, std::size_t length,
                                   const std::string& filename);

std::string Checksum(std::span<const uint8_t> bytes);
int PokeToAscii(int v, bool usealt);
Bytes ApplesoftDetoks(std::span<const uint8_t> data);
Bytes IntegerDetoks(std::span<const uint8_t> data);
Bytes StripText(std::span<const uint8_t> data);
const std::map<int, std::string>& ApplesoftTokens();
const std::map<int, std::string>& IntegerTokens();
const std::map<std::string, int>& ApplesoftReverse();
const std::map<std::string, int>& IntegerReverse();
// The boot-code fingerprint table.
const std::map<std::string, DiskFormat>& Identity();

// 4-and-4 address bytes.
std::array<uint8_t, 2> Encode44(uint8_t v);
uint8_t Decode44(std::span<const uint8_t> b);
std::pair<int, int> NibbleOffsetToTS(int offset);
extern const std::array<uint8_t, 64> NIBBLE_62;
extern const std::array<uint8_t, 32> NIBBLE_53;

class DSKWrapper {
 public:
  // ---- Data ----
  std::shared_ptr<Bytes> Store;  // owner of the bytes that Data views
  std::span<uint8_t> Data;
  int Layout = SectorOrderDOS33;
  int CurrentTrack = 0;
  int CurrentSector = 0;
  int64_t SectorPointer = 0;
  DiskFormat Format;
  int RDOSFormat = RDOS_Unknown;
  std::string Filename;
  std::shared_ptr<Nibbler> Nibbles;
  std::vector<int> CurrentSectorOrder = DOS_33_SECTOR_ORDER;
  std::vector<int> CatalogSectorOrder;
  bool WriteProtected = false;
  bool NibblesChanged = false;
  int DOSVolumeID = 0;
  bool Wrapped = false;  // the image inside a 2MG header

  // ---- Image and addressing ----
  void Identify();
  Status SetTrack(int t);
  Status SetSector(int s);
  Status Seek(int t, int s);
  void SetSectorPointer();
  // The 256 bytes at SectorPointer; refused when they do not lie within the image.
  Result<std::span<uint8_t>> Read();
  Status Write(std::span<const uint8_t> data);
  // Seek and Read together.
  Result<std::span<uint8_t>> ReadSector(int t, int s);
  void SetData(Bytes data);
  std::pair<int, int> HuntVTOC(int t, int s) const;
  std::string ChecksumDisk() const;
  std::string ChecksumSector(int t, int s);
  Bytes GetNibbles();
  void SetNibbles(std::span<const uint8_t> data);
  void UpdateTrack(int) { NibblesChanged = true; }
  bool IsChanged() const { return NibblesChanged; }
  int64_t Size() const { return static_cast<int64_t>(Data.size()); }

  // ---- 2MG ----
  struct TwoMG {
    bool Found = false;
    DiskFormat Format;
    int Order = 0;
    DSKPtr Inner;
  };
  TwoMG Is2MG();

  // ---- Generic ----
  Result<std::vector<DSKFileMetaData>> GenericGetCatalog(const std::string& path,
                                                         const std::string& pattern);
  Result<std::pair<int, Bytes>> GenericReadData(const std::string& path, const std::string& name);

  // ---- Apple DOS ----
  Result<VTOC> AppleDOSGetVTOC();
  Result<std::pair<VTOC, std::vector<FileDescriptor>>> AppleDOSGetCatalog(
      const std::string& pattern);
  Result<ReadResult> AppleDOSReadFile(const FileDescriptor& fd);
  Result<ReadResult> AppleDOSReadFileRaw(const FileDescriptor& fd);
  // With an error the value holds what was read before it.
  std::pair<Bytes, Status> AppleDOSReadFileSectors(const FileDescriptor& fd, int maxblocks);
  std::pair<std::vector<TSPair>, Status> AppleDOSGetFileSectors(const FileDescriptor& fd,
                                                                int maxblocks);
  std::pair<std::vector<TSPair>, Status> AppleDOSGetTSListSectors(const FileDescriptor& fd,
                                                                  int maxblocks);
  std::pair<std::vector<bool>, Status> AppleDOSUsedBitmap();
  Result<FileDescriptor> AppleDOSNamedCatalogEntry(const std::string& name);
  Result<FileDescriptor> AppleDOSNextFreeCatalogEntry(const std::string& name);
  struct AppleDOSProbe {
    bool Found = false;
    DiskFormat Format;
    int Order = 0;
  };
  AppleDOSProbe IsAppleDOS();

  // ---- Apple DOS write ----
  Result<std::pair<std::vector<TSPair>, std::vector<TSPair>>> AppleDOSGetFreeSectors(int size);
  Status AppleDOSWriteFile(const std::string& name, int kind, std::span<const uint8_t> data,
                           int loadAddr);
  Status AppleDOSDeleteFile(const std::string& name);
  Status AppleDOSRemoveFile(const FileDescriptor& fd);
  Status AppleDOSSetLocked(const std::string& name, bool lock);
  Status AppleDOSRenameFile(const std::string& name, const std::string& newname);

  // ---- ProDOS blocks ----
  std::tuple<int, int, int> PRODOSGetBlockSectors(int block) const;
  Result<Bytes> PRODOSGetBlock(int block);
  std::tuple<int, int, int> PRODOS800GetBlockSectors(int block) const;
  Result<Bytes> PRODOS800GetBlock(int block);
  Status PRODOSWrite(int block, std::span<const uint8_t> data);
  Result<VDH> PRODOSGetVDH(int block);
  Result<VDH> PRODOS800GetVDH(int block);
  Result<ProDOSVolumeBitmap> PRODOSGetVolumeBitmap();
  Result<ProDOSVolumeBitmap> PRODOS800GetVolumeBitmap();

  // ---- ProDOS read ----
  struct ProDOSProbe {
    bool Found = false;
    DiskFormat Format;
    int Order = 0;
  };
  ProDOSProbe IsProDOS();
  Result<ProDOSCatalog> PRODOSGetCatalog(int keyBlock, const std::string& pattern);
  Result<ProDOSCatalog> PRODOSGetCatalogPathed(int start, const std::string& path,
                                               const std::string& pattern);
  std::pair<Bytes, Status> PRODOSReadFileSectors(const ProDOSFileDescriptor& fd);
  Result<ReadResult> PRODOSReadFile(const ProDOSFileDescriptor& fd);
  Result<ReadResult> PRODOSReadFileRaw(const ProDOSFileDescriptor& fd);
  std::string PRODOSChecksumBlock(int block);
  std::string PRODOS800ChecksumBlock(int block);

  // ---- ProDOS write ----
  Result<ProDOSDirBlocks> PRODOSGetDirBlocks(int keyBlock);
  Result<ProDOSDirBlocks> PRODOSFindDirBlocks(int start, const std::string& path);
  Result<ProDOSFileDescriptor> PRODOSGetNamedEntry(const std::string& path,
                                                   const std::string& name);
  Result<ProDOSFileDescriptor> PRODOSGetFirstFreeEntry(const std::string& path,
                                                       const std::string& name, bool grow);
  Result<std::vector<int>> PRODOSGetFreeBlocks(int count, int total);
  Status PRODOSMarkBlocks(const std::vector<int>& blocks, bool free);
  Status PRODOSWriteFile(const std::string& path, const std::string& name, int type,
                         std::span<const uint8_t> data, int auxType);
  Status PRODOSWriteSaplingBlocks(int indexBlock, const std::vector<int>& dataBlocks,
                                  std::span<const uint8_t> data);
  Status PRODOSCreateDirectory(const std::string& path, const std::string& name);
  Status PRODOSInitDirectoryBlock(int target, int parentKey, int entriesPerBlock, int entryLength,
                                  int entryNum, const std::string& name);
  Status PRODOSDeleteFile(const std::string& path, const std::string& name);
  Status PRODOSDeleteDirectory(const std::string& path, const std::string& name);
  Status PRODOSSetLocked(const std::string& path, const std::string& name, bool lock);
  Status PRODOSRenameFile(const std::string& path, const std::string& name,
                          const std::string& newname);

  // ---- Pascal ----
  std::pair<bool, std::string> IsPascal();
  Result<std::vector<PascalFileEntry>> PascalGetCatalog(const std::string& pattern);
  std::pair<std::vector<bool>, Status> PascalUsedBitmap();
  Result<Bytes> PascalReadFile(const PascalFileEntry& fe);

  // ---- RDOS ----
  std::pair<bool, int> IsRDOS() const;
  Result<std::vector<RDOSFileDescriptor>> RDOSGetCatalog(const std::string& pattern);
  std::pair<std::vector<bool>, Status> RDOSUsedBitmap();
  Result<Bytes> RDOSReadFileRaw(const RDOSFileDescriptor& fd);
  Result<std::pair<int, Bytes>> RDOSReadFile(const RDOSFileDescriptor& fd);

  // ---- Nibbles ----
  Bytes Nibblize();
  Bytes Nibblize62();
  Bytes Nibblize53();
  std::pair<Bytes, Bytes> NibblizeTrack(int track);

 private:
  void Nibblize_();
  void ZeroNibbles();
  int Volume() const { return DOSVolumeID == 0 ? 254 : DOSVolumeID; }
  // The blocks of a ProDOS volume that its own walks may visit.
  int ProDOSBlockBound();
  Result<ProDOSDirBlocks> FindDirBlocksIn(int start, const std::string& path, int depth);
  Status DeleteDirectory(const std::string& path, const std::string& name, int depth);
  Result<ProDOSFileDescriptor> ScanEntries(const std::string& path, const std::string& name,
                                           bool wantFree);
};

}  // namespace gq::disk
