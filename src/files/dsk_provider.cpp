/*
 * Serves the catalog of an Apple II disk image as folders and files, and turns image files into
 * such providers. A provider fetches its image pointer under a lock and works on that copy for the
 * rest of the call, so a drive's image may be swapped meanwhile. MountDSKImage puts one image
 * behind both an overlay and a drive. The opener at the end builds providers for the overlay
 * table, with nibble and WOZ images write-protected.
 */
#include "files/dsk_provider.h"

#include <sstream>

#include "core/hardware/apple2/woz/woz.h"
#include "core/memory/membytes_slice.h"
#include "disk/dsk.h"
#include "files/kelcontainer.h"
#include "files/overlays.h"
#include "files/pathspace.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

// The cast to unsigned char keeps toupper defined for bytes above 127, which are negative where
// char is signed.
std::string UpperText(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

disk::Bytes ToBytes(std::string_view s) { return disk::Bytes(s.begin(), s.end()); }

}  // namespace

// The empty path and "/" both mean the base folder when one is set; other paths pass through
// unchanged.
std::string DSKFileProvider::Folder(const std::string& p) const {
  if ((p.empty() || p == "/") && !basedir_.empty()) return basedir_;
  return p;
}

Status DSKFileProvider::ChDir(const std::string& p) {
  if (p == "..") {
    if (cwd_.empty() || cwd_ == "/") return Fail(std::string(FPAccess));
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      const auto slash = cwd_.find('/', start);
      parts.push_back(
          cwd_.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    std::string out;
    for (std::size_t i = 0; i + 2 < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    cwd_ = out;
    return {};
  }
  if (!p.empty() && p[0] == '/') {
    cwd_ = (p == "/" && !basedir_.empty()) ? basedir_ : p;
  }
  // A path without a leading slash leaves the folder as it is and still succeeds.
  return {};
}

Listing DSKFileProvider::Dir(const std::string& spec) {
  Listing out;
  const auto pack = Image();
  // No image gives an empty listing with no error set.
  if (!pack) return out;
  auto cat = pack->GenericGetCatalog(cwd_, spec.empty() ? "*" : spec);
  if (!cat) {
    out.Err = std::unexpected(cat.error());
    return out;
  }
  for (const auto& row : *cat) {
    FileDef def;
    // shared_from_this throws unless a shared_ptr already owns the provider, which
    // NewDSKFileProvider sees to.
    def.Owner = shared_from_this();
    def.Size = row.Size;
    def.Description = row.Type;
    if (row.Directory) {
      // A folder keeps its whole catalog name, as in "docs.DIR", and its Path stays empty.
      def.Name = row.Name;
      def.Kind = DIRECTORY;
      out.Folders.push_back(std::move(def));
      continue;
    }
    // The last dot divides the name: "hello.APL" becomes Name "hello" and Extension "APL".
    const auto dot = row.Name.rfind('.');
    def.Name = dot == std::string::npos ? row.Name : row.Name.substr(0, dot);
    def.Extension = dot == std::string::npos ? "" : row.Name.substr(dot + 1);
    // In the root the join gives "/hello.APL", and trimming makes it "hello.APL".
    def.Path = TrimSlashes(cwd_ + "/" + row.Name);
    def.Kind = FILE;
    def.Writable = false;
    out.Files.push_back(std::move(def));
  }
  return out;
}

Listing DSKFileProvider::DirFromBase(const std::string& p, const std::string& pattern) {
  const std::string folder = Folder(p);
  log::Verbosef("DSK.DirFromBase(%s, %s)\n", folder.c_str(), pattern.c_str());
  if (!Exists(folder, "")) {
    log::VerbosePrintln("Path does not exist");
    return {};
  }
  log::VerbosePrintln("Path exists");
  // Dir lists cwd_, so the folder is swapped in for one call and put back afterwards. An early
  // return between the two would leave the provider in the wrong folder.
  const std::string saved = cwd_;
  cwd_ = folder;
  Listing out = Dir(pattern);
  cwd_ = saved;
  return out;
}

bool DSKFileProvider::Exists(const std::string& p, const std::string& f) {
  const auto pack = Image();
  if (!pack) return false;
  // With neither folder nor name the question is just whether an image is present; the catalog is
  // not read.
  if (p.empty() && f.empty()) return true;
  const std::string folder = Folder(p);
  log::Verbosef("*** DSK::Exists(%s, %s)\n", folder.c_str(), f.c_str());
  log::Verbosef("Format read is %s\n", pack->Format.String().c_str());
  auto cat = pack->GenericGetCatalog(folder, UpperText(f));
  if (!cat) {
    log::Verbosef("Err: %s\n", cat.error().Message.c_str());
    return false;
  }
  return !cat->empty();
}

Result<filerecord::FileRecord> DSKFileProvider::GetFileContent(const std::string& p,
                                                               const std::string& f) {
  log::Verbosef("DSKFileProvider.GetFileContent(%s, %s)\n", p.c_str(), f.c_str());
  const auto pack = Image();
  if (!pack) return Fail("FILE NOT FOUND");
  const std::string folder = Folder(p);
  auto read = pack->GenericReadData(folder, f);
  // Any read error is reported as a missing file; its own message is dropped.
  if (!read) return Fail("FILE NOT FOUND");
  filerecord::FileRecord rec;
  rec.FileName = f;
  rec.FilePath = folder;
  rec.Content.assign(read->second.begin(), read->second.end());
  rec.ContentSize = static_cast<int64_t>(rec.Content.size());
  rec.Address = read->first;
  return rec;
}

Status DSKFileProvider::SetCurrentPath(const std::string& p, bool) {
  // The folder is not looked up in the catalog, so one that does not exist is accepted here.
  cwd_ = Folder(p);
  return {};
}

Status DSKFileProvider::SetFileContent(const std::string&, const std::string& f,
                                       std::string_view bytes) {
  std::shared_ptr<disk::DSKWrapper> pack;
  std::string wbFolder, wbName;
  {
    // The lock covers just these copies: mu_ is not recursive, so a save below that came back to
    // this provider would deadlock under it.
    std::lock_guard lock(mu_);
    pack = pack_;
    wbFolder = wb_folder_;
    wbName = wb_name_;
  }
  if (!pack || pack->Format.ID != disk::DF_DOS_SECTORS_16) return Fail(std::string(FPAccess));
  // Images made from nibble and WOZ files are not what their file holds: nothing saved there
  // could be kept.
  if (pack->WriteProtected) return Fail(std::string(FPAccess));
  // A name whose extension names a DOS type is stored without it, as the catalog lists it
  // (hello.bin is listed and read back as hello.BIN).
  std::string name = f;
  const std::string ext = GetExt(f);
  const int kind = disk::AppleDOSFileTypeFromExt(ext);
  // The type is turned back into its extension and compared, so an extension that the lookup maps
  // to a type with another one stays part of the name. For "new.bin" the two agree, and 7 - 3 - 1
  // = 3 characters leave "new".
  if (!ext.empty() && disk::AppleDOSTypeExt(kind) == UpperText(ext) &&
      disk::AppleDOSTypeKnown(kind)) {
    name = f.substr(0, f.size() - ext.size() - 1);
  }
  const auto data = ToBytes(bytes);
  if (auto r = pack->AppleDOSWriteFile(name, kind, data, 0x4000); !r) return r;
  if (wbName.empty()) return {};
  const auto& store = *pack->Store;
  // The whole image is saved, not just the changed sectors. If this fails the error is returned,
  // but the image in memory already holds the new file.
  return WriteBytesViaProvider(
      wbFolder, wbName,
      std::string_view(reinterpret_cast<const char*>(store.data()), store.size()));
}

std::shared_ptr<DSKFileProvider> NewDSKFileProvider(const std::string& basedir, int priority) {
  return std::make_shared<DSKFileProvider>(basedir, priority);
}

std::shared_ptr<DSKFileProvider> DriveProvider(int drive) {
  // Created at the first call and kept for the life of the program; a mount changes the image
  // inside, so pointers handed out earlier show the new disk.
  static const auto dskp0 = NewDSKFileProvider("", 0);
  static const auto dskp1 = NewDSKFileProvider("", 0);
  if (drive == 0) return dskp0;
  if (drive == 1) return dskp1;
  return nullptr;
}

Result<std::string> MountDSKImage(const std::string& folder, const std::string& name, int drive) {
  // Reading and decoding come first, so a failure leaves the overlays and drives as they were.
  auto read = ReadBytesViaProvider(folder, name);
  if (!read) return std::unexpected(read.error());
  auto image = disk::NewDSKWrapperBin(nullptr, ToBytes(read->Content), name);
  if (!image) return std::unexpected(image.error());
  auto provider = NewDSKFileProvider("", 0);
  provider->RegisterImage(*image);
  provider->SetWriteBack(folder, name);
  const std::string key = TrimSlashes(folder) + "/" + name;
  AddMapping(key, "", provider);
  if (auto d = DriveProvider(drive)) {
    // The drive shares the overlay's image object, so a file saved through one is seen through the
    // other.
    d->RegisterImage(*image);
    d->SetWriteBack(folder, name);
    return drive == 0 ? std::string("/disk0/") : std::string("/disk1/");
  }
  return folder + "/" + name;
}

namespace {

class DiskImageOpener : public ImageOpener {
 public:
  Result<ProviderPtr> FromNibbles(const std::string& bytes, const std::string& name) override {
    const auto nibbles = ToBytes(bytes);
    auto sectors = woz::DeNibblizeImage(nibbles, nullptr);
    if (!sectors) return std::unexpected(sectors.error());
    auto image = disk::NewDSKWrapperBin(nullptr, std::move(*sectors), name);
    if (!image) return std::unexpected(image.error());
    return Wrap(*image, true, "");
  }

  Result<ProviderPtr> FromWOZ(const std::string& bytes) override {
    std::istringstream in(bytes);
    auto buffer = std::make_shared<memory::MemByteSlice>(disk::Bytes(bytes.size(), 0));
    auto img = woz::NewWOZImage(in, buffer);
    if (!img) return std::unexpected(img.error());
    auto image = (*img)->ConvertToDSK();
    if (!image) return std::unexpected(image.error());
    return Wrap(*image, true, "");
  }

  Result<ProviderPtr> FromDiskImage(const std::string& bytes, const std::string& name) override {
    auto image = disk::NewDSKWrapperBin(nullptr, ToBytes(bytes), name);
    if (!image) return std::unexpected(image.error());
    // The name is also the path that changes are written back to.
    return Wrap(*image, false, name);
  }

  Result<ProviderPtr> FromPack(std::shared_ptr<filerecord::FileRecord> record,
                               const std::string& path) override {
    auto pack = NewKelContainer(*record, path);
    if (!pack) return std::unexpected(pack.error());
    return ProviderPtr(*pack);
  }

 private:
  static ProviderPtr Wrap(std::shared_ptr<disk::DSKWrapper> image, bool protect,
                          const std::string& path) {
    // Set before the move below empties the pointer; SetFileContent refuses an image marked so.
    image->WriteProtected = protect;
    auto provider = NewDSKFileProvider("", 0);
    provider->RegisterImage(std::move(image));
    // Images made from nibbles are never written back: they are not what the file holds.
    if (!protect && !path.empty()) provider->SetWriteBack(GetPath(path), GetFilename(path));
    return provider;
  }
};

}  // namespace

std::shared_ptr<ImageOpener> NewDiskImageOpener() { return std::make_shared<DiskImageOpener>(); }

void StartDiskImages() { SetImageOpener(NewDiskImageOpener()); }

}  // namespace gq::files
