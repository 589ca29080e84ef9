// Zip archives: reading the table, listing, every entry's content, and a change packed back.
#include "filerecord/filerecord.h"
#include "files/zip_provider.h"
#include "fuzz/fuzz_support.h"

namespace {

using gq::files::NewZipProvider;

// The callback keeps the raw pointer, so the string must outlive the provider; both callers
// declare it first. Each call replaces the whole string, so it holds the latest archive only. With
// a null pointer the bytes are dropped and success is still reported.
std::shared_ptr<gq::files::ZipFileProvider> Open(std::string bytes, std::string* packed) {
  auto record = std::make_shared<gq::filerecord::FileRecord>();
  record->Content = std::move(bytes);
  return NewZipProvider(record, "/f.zip",
                        [packed](const std::string&, const std::string&, std::string_view b) {
                          if (packed) packed->assign(b);
                          return gq::Status{};
                        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string packed;
  auto zip = Open(gq::fuzz::Text(data, size), &packed);
  // An archive whose table did not read is not listed or changed.
  if (!zip->ArchiveStatus()) return 0;
  const auto top = zip->Dir("*.*");
  for (const auto& f : top.Files) (void)zip->GetFileContent("", f.NameExt());
  for (const auto& d : top.Folders) {
    // Goes one folder deep; folders inside these are not entered.
    const auto inner = zip->DirFromBase(d.Name, "*.*");
    for (const auto& f : inner.Files) (void)zip->GetFileContent(d.Name, f.NameExt());
  }
  // Only after a successful change is the packed archive opened again, to run the reader over the
  // writer's output.
  if (zip->SetFileContent("", "new.txt", "fresh")) (void)Open(packed, nullptr)->ArchiveStatus();
  return 0;
}

void gq::fuzz::WriteSeeds(const std::filesystem::path& dir) {
  std::string packed;
  auto zip = Open("", &packed);
  if (!zip->SetFileContent("", "readme.txt", "hello")) return;
  // Saved before the next change, which packs into the same string.
  PutSeed(dir, "one.zip", packed);
  if (!zip->MkDir("", "sub") || !zip->SetFileContent("sub", "b.txt", std::string(300, 'b'))) return;
  PutSeed(dir, "folders.zip", packed);
}
