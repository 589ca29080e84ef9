#pragma once
// A pack: a zip archive whose top-level entry "KELID" names it, holding its boot files and its
// presentation-state section files ("boot.cfg", "control.cfg", ...). Every file operation is the
// zip provider's.
//
// The presentation state is read once, at the first getter, through the path space at the pack's
// path (found there only while an overlay shows the pack's entries) and kept; the getters never
// fail and fall back to their defaults key by key. A pack has no lock of its own: one thread at a
// time uses it.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "files/zip_provider.h"

namespace gq::presentation {
class Presentation;
}

namespace gq::files {

struct Backdrop {
  std::string Source;
  double Opacity = 1;
  double ZRatio = 0;
  double Zoom = 16;
  bool CamTrack = false;
};

struct MusicTrack {
  std::string Source;
  int64_t LeadIn = 0;
  int64_t FadeIn = 0;
};

class KelContainer : public ZipFileProvider {
 public:
  KelContainer(std::shared_ptr<filerecord::FileRecord> source, std::string fullpath,
               ArchiveWriter writer = {});

  std::string kelid;

  // Keeps an existing identity untouched; otherwise stores a new one, then the boot sections and
  // the boot files. The first failed write is returned.
  Status Init(const std::vector<filerecord::FileRecord>& bootfiles, const std::string& profile);

  std::string GetStartup();
  std::string GetAux();
  std::string GetProfile(const std::string& def);
  std::string GetDescription();
  std::vector<std::string> GetControlFiles();
  MusicTrack GetMusicTrack();
  Backdrop GetBackdrop();

 private:
  // The kept state, read on first use; the error of that read is kept too.
  std::pair<std::shared_ptr<presentation::Presentation>, Status> loadPresentationState();
  // Writes "boot.cfg" and "control.cfg" for the boot files; nothing without boot files.
  void createIni(const std::vector<filerecord::FileRecord>& bootfiles, const std::string& profile);

  std::shared_ptr<presentation::Presentation> p_;
  Status perr_;
  bool loaded_ = false;
};

// A pack over an archive record at a path-space path; a new pack holds only its identity. Bytes
// that do not read as an archive give the read error and nothing is written.
Result<std::shared_ptr<KelContainer>> NewKelContainer(const filerecord::FileRecord& archive,
                                                      const std::string& path,
                                                      ArchiveWriter writer = {});
// A new pack at the path holding the boot files: the first is the start file, the rest
// auxiliary disks.
Result<std::shared_ptr<KelContainer>> NewKelContainerFromFile(
    const std::vector<filerecord::FileRecord>& bootfiles, const std::string& path,
    const std::string& profile, ArchiveWriter writer = {});

// 2n lower-case hexadecimal digits from n pseudo-random bytes.
std::string randomId(int n);

}  // namespace gq::files
