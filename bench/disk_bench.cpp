// bench-deps: gq_disk gq_disk_testing gq_core_hardware_apple2_woz gq_core_memory
// Disk images as the file catalog meets them: identification, catalogs, file reads, nibble
// encoding and decoding, WOZ conversion and writes.

#include <benchmark/benchmark.h>

#include <functional>
#include <sstream>

#include "core/hardware/apple2/woz/woz.h"
#include "disk/dsk.h"
#include "disk/testing/builder.h"
#include "disk/testing/woz_builder.h"

namespace {

using gq::disk::Bytes;
namespace dt = gq::disk::testing;

// A DOS 3.3 disk full of files: 40 binary files of 3 KB and programs.
Bytes FullDOSDisk() {
  // The catalog gets 42 entries: 38 binary files, then 4 programs that share the same content and
  // differ by name.
  dt::DOSDisk d;
  for (int i = 0; i < 38; ++i) {
    Bytes data(3000);
    // Each byte is the low eight bits of i + j, so every file starts with its own number: FILE5
    // begins 5, 6, 7 and wraps to 0 at j = 251.
    for (std::size_t j = 0; j < data.size(); ++j) data[j] = static_cast<uint8_t>(i + j);
    d.AddFile("FILE" + std::to_string(i), gq::disk::FileTypeBIN, dt::BinaryContent(0x2000, data));
  }
  for (int i = 0; i < 4; ++i)
    d.AddFile("PROG" + std::to_string(i), gq::disk::FileTypeAPP,
              dt::ProgramContent(dt::ApplesoftHello()));
  return d.DOSOrder();
}

// An 800K volume of 6 folders with 20 files each and 2 nested folders each.
Bytes Big800K() {
  // The volume has 1600 blocks of 512 bytes, or 819200 bytes. The loops add 6 × (1 + 20 + 2 × (1 +
  // 10)) = 258 entries, folders included.
  dt::ProDOSVolume v(1600);
  for (int f = 0; f < 6; ++f) {
    // AddDir returns the value that later calls take as their parent, so a folder has to be added
    // before its contents. File names repeat from folder to folder and are unique just within one.
    const int dir = v.AddDir(2, "DIR" + std::to_string(f));
    for (int i = 0; i < 20; ++i) v.AddFile(dir, "F" + std::to_string(i), 0x04, Bytes(700, 'x'));
    for (int n = 0; n < 2; ++n) {
      const int inner = v.AddDir(dir, "SUB" + std::to_string(n));
      for (int i = 0; i < 10; ++i) v.AddFile(inner, "G" + std::to_string(i), 0x06, Bytes(300, 'y'));
    }
  }
  return v.Linear();
}

// The result is dereferenced without a test, so callers must pass an image that NewDSKWrapperBin
// accepts. The bytes come in by value, which leaves a caller's own image untouched for the next
// pass.
gq::disk::DSKPtr Open(Bytes b, const std::string& name) {
  return *gq::disk::NewDSKWrapperBin(nullptr, std::move(b), name);
}

// The image is built once, before the timed loop, so its construction costs nothing in the result.
// The outcome is not dereferenced, unlike in Open, which lets a case with an unrecognizable image
// run here too.
void BM_Identify(benchmark::State& state, std::function<Bytes()> make, std::string name) {
  const Bytes image = make();
  for (auto _ : state) benchmark::DoNotOptimize(gq::disk::NewDSKWrapperBin(nullptr, image, name));
}
// The name passed along carries the extension that goes with the sector layout: the DOS-ordered
// images here use .dsk, the block-ordered and linear ones .po.
BENCHMARK_CAPTURE(BM_Identify, dos33, FullDOSDisk, std::string("a.dsk"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    BM_Identify, dos33_block,
    [] {
      dt::DOSDisk d;
      d.AddFile("A", 0, Bytes(10, 'a'));
      return d.BlockOrder();
    },
    std::string("a.po"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    BM_Identify, prodos140, [] { return dt::ProDOSVolume().DOSOrder(); }, std::string("a.dsk"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Identify, prodos800, Big800K, std::string("a.po"))
    ->Unit(benchmark::kMicrosecond);
// 1600 blocks × 512 bytes = 819200, so both size arguments have to change together with the size
// of the volume.
BENCHMARK_CAPTURE(
    BM_Identify, twomg,
    [] { return dt::Wrap2MG(dt::ProDOSVolume(1600).Linear(), 1, 1600, 819200); },
    std::string("a.2mg"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    BM_Identify, pascal,
    [] {
      return dt::PascalImage("WORK", {{"A.TEXT", 3, 10, 12, 100}});
    },
    std::string("a.dsk"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(
    BM_Identify, rdos33, [] { return dt::RDOSDisk(3).Image(); }, std::string("a.dsk"))
    ->Unit(benchmark::kMicrosecond);
// 143360 bytes is 35 tracks × 16 sectors × 256 bytes, the size of a 140K disk, so the size alone
// cannot rule the image out.
BENCHMARK_CAPTURE(
    BM_Identify, unrecognized, [] { return Bytes(143360, 0); }, std::string("a.dsk"))
    ->Unit(benchmark::kMicrosecond);

// Identify, list and read every file of a full 140K DOS 3.3 image.
void BM_DOSIdentifyListReadAll(benchmark::State& state) {
  // Each pass opens a new copy of the image, so the copy and the identification are part of the
  // time. The names from the catalog go straight back into the read, so both calls must agree on
  // how a name is written.
  const Bytes image = FullDOSDisk();
  for (auto _ : state) {
    auto dsk = Open(image, "a.dsk");
    auto cat = dsk->GenericGetCatalog("", "*");
    for (const auto& row : *cat) benchmark::DoNotOptimize(dsk->GenericReadData("", row.Name));
  }
}
BENCHMARK(BM_DOSIdentifyListReadAll)->Unit(benchmark::kMicrosecond);

// Goes depth first and counts a folder's row before descending into it. The root is the empty
// path, so the first level uses the bare name and deeper ones are joined with a slash: "", "DIR0",
// "DIR0/SUB1". The count only grows, so the caller must zero it.
void Walk(gq::disk::DSKWrapper& dsk, const std::string& path, int& rows) {
  auto cat = dsk.GenericGetCatalog(path, "*");
  for (const auto& row : *cat) {
    ++rows;
    if (row.Directory) Walk(dsk, path.empty() ? row.Name : path + "/" + row.Name, rows);
  }
}

void BM_ProDOS800RecursiveCatalog(benchmark::State& state) {
  auto dsk = Open(Big800K(), "a.po");
  int rows = 0;
  for (auto _ : state) {
    // Reset on each pass so that the counter reports one walk and not the sum of them all.
    rows = 0;
    Walk(*dsk, "", rows);
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ProDOS800RecursiveCatalog)->Unit(benchmark::kMicrosecond);

void BM_ProDOSReadSapling(benchmark::State& state) {
  dt::ProDOSVolume v;
  // 131071 bytes fill 256 blocks of 512, the most that the single index block of a sapling file
  // can address. A larger file would take the tree form and measure something else.
  v.AddFile(2, "BIG", 0x06, Bytes(128 * 1024 - 1, 'b'));
  auto dsk = Open(v.DOSOrder(), "a.dsk");
  for (auto _ : state) benchmark::DoNotOptimize(dsk->GenericReadData("", "big.BIN"));
  // The size must stay equal to that of the file added above, or the reported throughput is wrong.
  state.SetBytesProcessed(state.iterations() * (128 * 1024 - 1));
}
BENCHMARK(BM_ProDOSReadSapling)->Unit(benchmark::kMicrosecond);

void BM_DOSReadFile(benchmark::State& state) {
  dt::DOSDisk d;
  d.AddFile("BIG", gq::disk::FileTypeBIN, dt::BinaryContent(0x800, Bytes(32000, 'q')));
  auto dsk = Open(d.DOSOrder(), "a.dsk");
  for (auto _ : state) benchmark::DoNotOptimize(dsk->GenericReadData("", "big.BIN"));
  state.SetBytesProcessed(state.iterations() * 32000);
}
BENCHMARK(BM_DOSReadFile)->Unit(benchmark::kMicrosecond);

void BM_Nibblize(benchmark::State& state) {
  auto dsk = Open(FullDOSDisk(), "a.dsk");
  for (auto _ : state) benchmark::DoNotOptimize(dsk->Nibblize());
}
BENCHMARK(BM_Nibblize)->Unit(benchmark::kMicrosecond);

void BM_DeNibblize(benchmark::State& state) {
  auto dsk = Open(FullDOSDisk(), "a.dsk");
  // Encoding happens once, outside the loop, so the time is that of decoding alone.
  const Bytes nibbles = dsk->Nibblize();
  for (auto _ : state) benchmark::DoNotOptimize(gq::woz::DeNibblizeImage(nibbles, nullptr));
}
BENCHMARK(BM_DeNibblize)->Unit(benchmark::kMicrosecond);

void BM_ConvertWOZ(benchmark::State& state) {
  auto dsk = Open(FullDOSDisk(), "a.dsk");
  std::vector<Bytes> tracks;
  // The WOZ file is assembled from the disk's own nibble tracks, 0 to 34, before the timing
  // starts.
  for (int t = 0; t < 35; ++t) tracks.push_back(dsk->NibblizeTrack(t).first);
  const Bytes file = dt::WOZ1Image(tracks);
  const std::string text(file.begin(), file.end());
  for (auto _ : state) {
    // Reading uses up a stream, so each pass needs a new one. Its copy of the text and the parsing
    // are timed along with the conversion.
    std::istringstream in(text);
    auto img = gq::woz::NewWOZImage(in, nullptr);
    benchmark::DoNotOptimize((*img)->ConvertToDSK());
  }
}
BENCHMARK(BM_ConvertWOZ)->Unit(benchmark::kMicrosecond);

void BM_AppleDOSWrite32K(benchmark::State& state) {
  const Bytes image = dt::DOSDisk().DOSOrder();
  const Bytes data(32 * 1024, 'w');
  // The disk is opened once and each pass writes the same name, so passes after the first time a
  // write to a disk that has already taken one, not to a blank disk.
  auto dsk = Open(image, "a.dsk");
  for (auto _ : state) {
    benchmark::DoNotOptimize(dsk->AppleDOSWriteFile("FILE", gq::disk::FileTypeBIN, data, 0x4000));
  }
}
BENCHMARK(BM_AppleDOSWrite32K)->Unit(benchmark::kMicrosecond);

void BM_ProDOSWrite128K(benchmark::State& state) {
  auto dsk = Open(dt::ProDOSVolume().DOSOrder(), "a.dsk");
  // The data takes 256 blocks and an index block, 257 of the 280 on a 140K volume. Two copies
  // cannot fit, so repeated passes succeed only if the write reuses the blocks of the earlier
  // copy.
  const Bytes data(128 * 1024 - 1, 'w');
  for (auto _ : state) benchmark::DoNotOptimize(dsk->PRODOSWriteFile("", "FILE", 0x06, data, 0));
}
BENCHMARK(BM_ProDOSWrite128K)->Unit(benchmark::kMicrosecond);

}  // namespace
