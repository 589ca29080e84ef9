// Disk images (DSK, DO, PO, 2MG, NIB, WOZ): identification, the catalog, every file read, and a
// write, a new directory, a rename and a delete on what was found. The first byte picks the kind.
#include <sstream>

#include "core/hardware/apple2/woz/woz.h"
#include "core/memory/membytes_slice.h"
#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/woz_builder.h"
#include "fuzz/fuzz_support.h"

namespace {

using gq::disk::Bytes;
using gq::disk::DSKPtr;

// Turns fuzz input into a disk image, opens it by kind, walks its catalog, changes it and finally
// converts it to nibbles. The index into these names is the kind: the entry point derives it from
// the first byte, Open uses it to choose a decoder and a file name, and the seed writer puts it in
// front of each image. Input that does not open is dropped early, and later operations may fail
// freely because their results are ignored.
const char* const kNames[] = {"a.dsk", "a.do", "a.po", "a.2mg", "a.nib", "a.woz"};

// Kinds 0 to 3 go straight to the disk wrapper. NIB data is first decoded to sectors, and WOZ data
// is read as a stream and then converted. Any failed step returns null.
DSKPtr Open(int kind, Bytes bytes) {
  if (kind == 4) {
    auto sectors = gq::woz::DeNibblizeImage(bytes, nullptr);
    if (!sectors) return nullptr;
    auto d = gq::disk::NewDSKWrapperBin(nullptr, std::move(*sectors), kNames[kind]);
    return d ? *d : nullptr;
  }
  if (kind == 5) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    auto buffer = std::make_shared<gq::memory::MemByteSlice>(Bytes(bytes.size(), 0));
    auto img = gq::woz::NewWOZImage(in, buffer);
    if (!img) return nullptr;
    auto d = (*img)->ConvertToDSK();
    return d ? *d : nullptr;
  }
  auto d = gq::disk::NewDSKWrapperBin(nullptr, std::move(bytes), kNames[kind]);
  return d ? *d : nullptr;
}

void Walk(gq::disk::DSKWrapper& d, const std::string& path, int depth) {
  auto cat = d.GenericGetCatalog(path, "*");
  if (!cat) return;
  for (const auto& f : *cat) {
    if (f.Directory) {
      // The root path is empty, so its children get no leading slash: DOCS, then DOCS/SUB. The
      // depth limit also stops a damaged image whose directories point back to each other from
      // recursing forever.
      if (depth < 3) Walk(d, path.empty() ? f.Name : path + "/" + f.Name, depth + 1);
      continue;
    }
    (void)d.GenericReadData(path, f.Ext.empty() ? f.Name : f.Name + "." + f.Ext);
  }
  // 700 bytes need more than one unit of storage on either system: three 256-byte DOS sectors or
  // two 512-byte ProDOS blocks.
  const Bytes data(700, 0x41);
  // The steps build on each other: FZ is written, renamed to FY, has its lock changed and is then
  // deleted. The DOS branch locks the file before the delete, while the ProDOS branch unlocks it.
  if (d.Format.IsOneOf({gq::disk::DF_DOS_SECTORS_13, gq::disk::DF_DOS_SECTORS_16})) {
    (void)d.AppleDOSWriteFile("FZ", gq::disk::FileTypeBIN, data, 0x800);
    (void)d.AppleDOSRenameFile("FZ", "FY");
    (void)d.AppleDOSSetLocked("FY", true);
    (void)d.AppleDOSDeleteFile("FY");
  } else if (d.Format.IsOneOf({gq::disk::DF_PRODOS, gq::disk::DF_PRODOS_400KB,
                               gq::disk::DF_PRODOS_800KB, gq::disk::DF_PRODOS_CUSTOM})) {
    (void)d.PRODOSWriteFile(path, "FZ", 4, data, 0);
    (void)d.PRODOSCreateDirectory(path, "FD");
    (void)d.PRODOSRenameFile(path, "FZ", "FY");
    (void)d.PRODOSSetLocked(path, "FY", false);
    (void)d.PRODOSDeleteFile(path, "FY");
    // The catalog was read before the writes, so this removes an entry that came with the image.
    if (!cat->empty()) (void)d.PRODOSDeleteFile(path, cat->front().Name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The remainder maps each byte to a valid kind; 10 gives 4, the NIB path. The image itself
  // starts at the second byte.
  const int kind = data[0] % 6;
  auto d = Open(kind, Bytes(data + 1, data + size));
  if (!d) return 0;
  Walk(*d, "", 0);
  (void)d->Nibblize();
  return 0;
}

namespace {
// The reverse of the entry point's split: one kind byte, then the image. Kinds 0 to 5 pass through
// its % 6 unchanged.
std::string WithKind(int kind, const Bytes& b) {
  std::string s(1, static_cast<char>(kind));
  return s.append(b.begin(), b.end());
}
}  // namespace

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  using namespace gq::disk::testing;
  DOSDisk dos;
  dos.AddFile("HELLO", gq::disk::FileTypeAPP, ProgramContent(ApplesoftHello()));
  dos.AddFile("DATA", gq::disk::FileTypeBIN, BinaryContent(0x2000, Bytes(300, 0x11)));
  ProDOSVolume pro;
  // 2 is the block where a ProDOS root directory starts. AddDir returns the number to use as the
  // parent for files inside the new directory.
  pro.AddFile(2, "HELLO", 0xFC, ApplesoftHello(), 0x801);
  pro.AddFile(2, "NOTES", 0x04, Bytes(700, 'n'));
  const int sub = pro.AddDir(2, "DOCS");
  pro.AddFile(sub, "README", 0x04, Bytes(40, 'r'));
  PutSeed(dir, "dos.dsk", WithKind(0, dos.DOSOrder()));
  PutSeed(dir, "dos.do", WithKind(1, dos.DOSOrder()));
  PutSeed(dir, "prodos.po", WithKind(2, pro.Linear()));
  PutSeed(dir, "prodos.dsk", WithKind(0, pro.DOSOrder()));
  // 280 blocks of 512 bytes are the 143360 bytes given as the data length.
  PutSeed(dir, "prodos.2mg", WithKind(3, Wrap2MG(pro.Linear(), 1, 280, 143360)));
  PutSeed(dir, "pascal.dsk", WithKind(0, PascalImage("FUZZ", {{"A.TEXT", 3, 10, 12, 100}})));
  RDOSDisk rdos(3);
  rdos.Add({"GAME", 0xC2, 2, 0x800, 300, 40});
  PutSeed(dir, "rdos.dsk", WithKind(0, rdos.Image()));
  auto image = gq::disk::NewDSKWrapperBin(nullptr, dos.DOSOrder(), "dos.dsk");
  // Without this image there are no nibbles, so the NIB and both WOZ seeds are left out.
  if (!image) return;
  const Bytes nibbles = (*image)->Nibblize();
  PutSeed(dir, "dos.nib", WithKind(4, nibbles));
  std::vector<WozBytes> tracks;
  // Cuts the nibble stream into whole tracks; a shorter remainder at the end would be skipped.
  for (size_t at = 0; at + gq::disk::TRACK_NIBBLE_LENGTH <= nibbles.size();
       at += gq::disk::TRACK_NIBBLE_LENGTH) {
    tracks.emplace_back(
        nibbles.begin() + static_cast<std::ptrdiff_t>(at),
        nibbles.begin() + static_cast<std::ptrdiff_t>(at + gq::disk::TRACK_NIBBLE_LENGTH));
  }
  // Must come before the resize below, which shortens these same tracks in place.
  PutSeed(dir, "dos2.woz", WithKind(5, WOZ2Image(tracks)));
  // A WOZ 1 record holds a shorter track: the gaps give way.
  for (auto& t : tracks) t.resize(6400);
  PutSeed(dir, "dos1.woz", WithKind(5, WOZ1Image(tracks)));
}
