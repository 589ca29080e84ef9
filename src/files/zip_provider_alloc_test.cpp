// What reading an archive allocates, watched through the program's own allocation functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "files/limits.h"
#include "files/testing/zip_testutil.h"
#include "files/zip_provider.h"

namespace {

// On only around the read under test, so building the archive does not count.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

// Keeps the largest request, not a sum. A failed exchange reloads `seen`, so the loop ends once
// another thread has stored a larger value. malloc(0) may return null, hence at least one byte.
void* Allocate(size_t n) {
  if (watching.load(std::memory_order_relaxed)) {
    size_t seen = largest.load(std::memory_order_relaxed);
    while (n > seen && !largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Every form goes through malloc and free, so they can be mixed. libzip is a C library with its
// own malloc calls, which are not seen here.
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace gq::files {
namespace {

using filerecord::FileRecord;
using testsupport::MakeZip;

// Patches every copy of the entry's uncompressed size (local header and central directory).
std::string Claiming(std::string zip, uint32_t size) {
  // Writes the size with its lowest byte first, as zip headers store it.
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  };
  for (size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; at += 4) put(at + 22);
  for (size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4) put(at + 24);
  return zip;
}

TEST(ZipProviderAllocation, AnEntryClaimingMuchAndHoldingLittleCostsWhatItHolds) {
  SizeCapsKept caps;
  // Raised to 1 GiB so the 200 MiB claim passes the cap check and reaches the reading step.
  SetMaxEntrySize(int64_t{1} << 30);
  SetMaxArchiveSize(int64_t{1} << 30);
  struct Case {
    std::string name;
    uint32_t claim;
  };
  for (const Case& c : {Case{"200 MiB", 200u << 20}, Case{"just over the content", 101}}) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<FileRecord>();
    source->Content = Claiming(MakeZip({{"a.txt", std::string(100, 'x')}}), c.claim);
    largest = 0;
    watching = true;
    auto provider = NewZipProvider(source, "/mine/claims.zip");
    // The first read failed, so this one unpacks again, still being watched.
    const Status read = provider->ArchiveStatus();
    watching = false;
    ASSERT_FALSE(read);
    EXPECT_LT(largest.load(), size_t{1} << 20) << "the claim was allocated";
  }
  // An honest entry still reads whole, also one larger than a read step.
  const std::string big(300 * 1024 + 7, 'y');
  auto source = std::make_shared<FileRecord>();
  source->Content = MakeZip({{"big.txt", big}});
  auto provider = NewZipProvider(source, "/mine/big.zip");
  ASSERT_TRUE(provider->ArchiveStatus());
  const auto got = provider->GetFileContent("", "big.txt");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Content, big);
}

}  // namespace
}  // namespace gq::files
