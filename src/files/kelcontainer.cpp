/*
 * Creates and opens packs and reads their boot settings back. Both factory functions construct the
 * container and then call Init, which looks for the identity entry to tell a finished pack from a
 * new one and fills a new one. Settings go out through createIni and come back through
 * loadPresentationState, which all the getters share. That state is loaded once, so the first
 * getter call fixes what the later ones see.
 */
#include "files/kelcontainer.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <mutex>
#include <random>

#include "core/settings/settings.h"
#include "files/hostfs.h"
#include "files/presentation_state.h"
#include "files/provider.h"
#include "log/log.h"
#include "presentation/presentation.h"

namespace gq::files {
namespace {

constexpr std::string_view IdEntry = "KELID";

// The boot file's entry name: "bin" files carry their load address.
std::string EntryName(const filerecord::FileRecord& r) {
  // The last dot counts: "a.b.bin" splits into "a.b" and "bin". A name without a dot is stored as
  // it is.
  const auto dot = r.FileName.rfind('.');
  if (dot == std::string::npos) return r.FileName;
  const std::string base = r.FileName.substr(0, dot);
  const std::string ext = r.FileName.substr(dot + 1);
  // The lower-case copy serves the comparison only; the extension is passed on as given. The cast
  // to unsigned char is needed because tolower is undefined for negative values.
  std::string lower = ext;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "bin") return r.FileName;
  // "prog.bin" with address 0x803 becomes "prog#0x0803.bin".
  return FormatLoadAddressName(base, r.Address, ext);
}

}  // namespace

std::string randomId(int n) {
  static std::mutex mu;
  // Seeded once, at the first call, and shared by all callers. The lock is needed because drawing
  // a number changes the generator.
  static std::mt19937_64 gen{std::random_device{}()};
  std::string out;
  std::lock_guard lock(mu);
  // The low byte of each draw is padded to two digits, 7 giving "07", so the length is always 2n.
  // An n of zero or less gives an empty string.
  for (int i = 0; i < n; ++i) out += fmt::format("{:02x}", static_cast<unsigned>(gen() & 0xff));
  return out;
}

KelContainer::KelContainer(std::shared_ptr<filerecord::FileRecord> source, std::string fullpath,
                           ArchiveWriter writer)
    : ZipFileProvider(std::move(source), std::move(fullpath), std::move(writer)) {}

Status KelContainer::Init(const std::vector<filerecord::FileRecord>& bootfiles,
                          const std::string& profile) {
  // An identity ends the work here, and the boot files and profile passed in are ignored. Any
  // failed read counts as having no identity, so NewKelContainer checks ArchiveStatus before it
  // calls this.
  if (auto id = GetFileContent("", std::string(IdEntry))) {
    kelid = id->Content;
    return {};
  }
  kelid = randomId(16);
  if (Status stored = SetFileContent("", std::string(IdEntry), kelid); !stored) return stored;
  createIni(bootfiles, profile);
  for (const auto& file : bootfiles) {
    log::Verbosef("bootfile.Filename = [%s]", file.FileName.c_str());
    if (Status stored = SetFileContent("", EntryName(file), file.Content); !stored) return stored;
  }
  return {};
}

void KelContainer::createIni(const std::vector<filerecord::FileRecord>& bootfiles,
                             const std::string& profile) {
  if (bootfiles.empty()) return;
  presentation::Presentation p;
  p.Filepath = GetPath();
  // The sections record the plain file names, whereas Init stores the contents under EntryName, so
  // a "bin" file appears here without its address.
  const std::string& first = bootfiles.front().FileName;
  p.WriteString("boot", "init.description", "pakfile of " + first);
  p.WriteString("boot", "init.startfile", first);
  // Index 0 is the start file, so the index doubles as the disk number: four boot files give
  // auxdisk1 to auxdisk3.
  for (size_t n = 1; n < bootfiles.size(); ++n) {
    p.WriteString("boot", fmt::sprintf("init.auxdisk%d", static_cast<int>(n)),
                  bootfiles[n].FileName);
  }
  // The loop above writes nothing for a single boot file, so auxdisk1 gets this fixed name, and
  // GetAux returns it.
  if (bootfiles.size() == 1) p.WriteString("boot", "init.auxdisk1", "_.nib");
  p.WriteString("boot", "init.profile", profile);
  p.WriteString("control", "init.controlprograms", "control,control2,control3,control4");
  (void)SavePresentationState(p, *this);
}

std::pair<std::shared_ptr<presentation::Presentation>, Status>
KelContainer::loadPresentationState() {
  // The flag is set whatever the read gave, so an empty outcome is kept as well. A getter called
  // before the overlay shows the pack therefore leaves it on the defaults for good.
  if (!loaded_) {
    p_ = OpenPresentationState(GetPath());
    perr_ = {};
    loaded_ = true;
  }
  return {p_, perr_};
}

std::string KelContainer::GetStartup() {
  auto [p, err] = loadPresentationState();
  // A Status is true on success. If it is true in here, the pointer must be null, hence the "no
  // state" text.
  if (!err || !p) {
    log::Verbosef("error reading p state: %s\n", err ? "no state" : err.error().Message.c_str());
    return "";
  }
  auto v = p->ReadString("boot", "init.startfile");
  if (!v) {
    log::Verbosef("error reading startup state: %s\n", v.error().Message.c_str());
    return "";
  }
  return *v;
}

std::string KelContainer::GetAux() {
  auto [p, err] = loadPresentationState();
  if (!p) return "";
  return p->ReadString("boot", "init.auxdisk1").value_or("");
}

std::string KelContainer::GetProfile(const std::string& def) {
  auto [p, err] = loadPresentationState();
  if (!p) return def;
  return p->ReadString("boot", "init.profile").value_or(def);
}

std::string KelContainer::GetDescription() {
  auto [p, err] = loadPresentationState();
  if (!p) return "";
  return p->ReadString("boot", "init.description").value_or("");
}

std::vector<std::string> KelContainer::GetControlFiles() {
  auto [p, err] = loadPresentationState();
  std::vector<std::string> names = {"control", "control2", "control3", "control4"};
  if (!p) return names;
  auto v = p->ReadString("control", "init.controlprograms");
  if (!v) return names;
  // The defaults are dropped only once a stored value has been read.
  names.clear();
  size_t start = 0;
  for (;;) {
    // "a,,b" gives "a", an empty name and "b". At the last part comma is npos and substr stops at
    // the end of the text. An empty value gives one empty name, not the defaults.
    const size_t comma = v->find(',', start);
    names.push_back(v->substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

MusicTrack KelContainer::GetMusicTrack() {
  MusicTrack m;
  auto [p, err] = loadPresentationState();
  if (!p) return m;
  // Each fallback is the field's own initial value, so a missing key leaves the field unchanged.
  m.Source = p->ReadString("audio", "init.music.source").value_or(m.Source);
  m.LeadIn = p->ReadInt("audio", "init.music.leadin").value_or(m.LeadIn);
  m.FadeIn = p->ReadInt("audio", "init.music.fadein").value_or(m.FadeIn);
  return m;
}

Backdrop KelContainer::GetBackdrop() {
  Backdrop b;
  auto [p, err] = loadPresentationState();
  if (!p) return b;
  b.Source = p->ReadString("video", "init.backdrop.source").value_or(b.Source);
  b.Opacity = p->ReadFloat("video", "init.backdrop.opacity").value_or(b.Opacity);
  b.ZRatio = p->ReadFloat("video", "init.backdrop.zrat").value_or(b.ZRatio);
  b.Zoom = p->ReadFloat("video", "init.backdrop.zoom").value_or(b.Zoom);
  // Kept as an integer in the state: any value but 0 turns it on.
  b.CamTrack = p->ReadInt("video", "init.backdrop.camtrack").value_or(0) != 0;
  return b;
}

Result<std::shared_ptr<KelContainer>> NewKelContainer(const filerecord::FileRecord& archive,
                                                      const std::string& path,
                                                      ArchiveWriter writer) {
  // The pack works on its own copy of the record, so the caller's stays as it was.
  auto pack = std::make_shared<KelContainer>(std::make_shared<filerecord::FileRecord>(archive),
                                             path, std::move(writer));
  // Bytes that are not an archive are refused before anything is written over them.
  if (Status readable = pack->ArchiveStatus(); !readable) return std::unexpected(readable.error());
  // Without boot files createIni returns at once, so this profile is not written.
  if (Status s = pack->Init({}, "apple2e-en"); !s) return std::unexpected(s.error());
  return pack;
}

Result<std::shared_ptr<KelContainer>> NewKelContainerFromFile(
    const std::vector<filerecord::FileRecord>& bootfiles, const std::string& path,
    const std::string& profile, ArchiveWriter writer) {
  // The record has a name and a folder but no content: the pack starts from an empty archive, and
  // there are no bytes to check first.
  auto source = std::make_shared<filerecord::FileRecord>();
  source->FileName = GetFilename(path);
  source->FilePath = files::GetPath(path);
  auto pack = std::make_shared<KelContainer>(std::move(source), path, std::move(writer));
  if (Status s = pack->Init(bootfiles, profile); !s) return std::unexpected(s.error());
  return pack;
}

}  // namespace gq::files
