/*
 * Routes file operations on virtual folders to the provider that should answer. The folder path is
 * lowercased and trimmed, then an overlay is looked for, and then the providers from UDProvider
 * are tried in order: a read looks for one that has the file, a write takes the first that is not
 * read-only. Reads and existence tests call ResolveBrowseable before hasOverlay, so an archive is
 * mounted by the time the overlay is looked up; the writing functions do not. FolderReads joins
 * test and read for callers that want both.
 */
#include "files/pathspace.h"

#include <cctype>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/settings/locked.h"
#include "core/settings/settings.h"
#include "core/settings/switches.h"
#include "files/overlays.h"
#include "files/provider.h"
#include "files/userarea.h"
#include "log/log.h"
#include "utils/strings.h"

namespace gq::files {

namespace {

using utils::Lower;

settings::Locked<std::shared_ptr<BusClock>>& Clocks() {
  static settings::Locked<std::shared_ptr<BusClock>> clock;
  return clock;
}

std::shared_ptr<BusClock> TheClock() { return Clocks().Get(); }

// Keeps the bus clock running for its lifetime; stops it again when it was stopped before.
class ClockKept {
 public:
  // The pointer is kept for the object's lifetime, so the destructor acts on the same clock even
  // if SetBusClock installs another in between. Without a clock both ends do nothing.
  ClockKept() : clock_(TheClock()) {
    if (!clock_) return;
    // Has to be read before StartClock, or the destructor could not tell a clock that was already
    // running from one started here.
    was_running_ = clock_->IsRunning();
    clock_->StartClock(clock_->ClockTime());
  }
  ~ClockKept() {
    // With IsRemInt set, the clock is left running even when this object started it.
    if (!clock_ || was_running_ || settings::IsRemInt) return;
    clock_->ClearRunning();
    log::VerbosePrintln("Stop the clock...");
  }
  // A copy would stop the clock when it goes, while the first object still needs it.
  ClockKept(const ClockKept&) = delete;
  ClockKept& operator=(const ClockKept&) = delete;

 private:
  std::shared_ptr<BusClock> clock_;
  bool was_running_ = false;
};

// An empty element comes from doubled slashes, as in "a//b".
bool BadElement(std::string_view e) {
  return e.empty() || e == "." || e == ".." || e.find('\0') != e.npos;
}

}  // namespace

std::shared_ptr<BusClock> GetBusClock() { return TheClock(); }

void SetBusClock(std::shared_ptr<BusClock> clock) { Clocks().Set(std::move(clock)); }

// Tells whether folder and file name stay inside the path space. Slashes at the ends of the folder
// do not matter, and an empty folder is the root and passes. "/a/../b" is trimmed to "a/../b" and
// fails at its second element. An empty file name passes, which MkdirViaProvider relies on, and a
// file name must be a single element.
bool SafePath(std::string_view p, std::string_view f) {
  const std::string trimmed = TrimSlashes(p);
  if (p.find('\0') != p.npos) return false;
  if (!trimmed.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t at = trimmed.find('/', start);
      if (BadElement(std::string_view(trimmed).substr(
              start, at == std::string::npos ? std::string::npos : at - start)))
        return false;
      if (at == std::string::npos) break;
      start = at + 1;
    }
  }
  return f.empty() || (!BadElement(f) && f.find('/') == f.npos && f.find('\\') == f.npos);
}

namespace {

// The first provider that has the file answers, its error included (a file too large is not a
// missing one); an entry a provider refuses to show is refused, not missing. has(i, provider)
// tells whether provider i has the file.
template <class Has>
Result<filerecord::FileRecord> ReadFromProviders(const std::vector<ProviderPtr>& providers,
                                                 const std::string& p, const std::string& f,
                                                 Has has) {
  std::optional<Error> failed;
  for (std::size_t i = 0; i < providers.size(); ++i) {
    FileProvider& provider = *providers[i];
    if (!has(i, provider)) {
      if (auto refused = provider.Refused(p, f, false); !refused && !failed)
        failed = refused.error();
      continue;
    }
    auto record = provider.GetFileContent(p, f);
    log::Verbosef("GetFileContent(%s,%s) -> %zu, %s\n", p.c_str(), f.c_str(),
                  record ? record->Content.size() : 0,
                  record ? "<nil>" : record.error().Message.c_str());
    // A failed read does not end the search: a later provider that has the file can still answer.
    // The first error is kept and returned only when none does.
    if (record) return record;
    if (!failed) failed = record.error();
  }
  if (failed) return std::unexpected(*failed);
  return Fail(std::string(FPNotExist));
}

}  // namespace

Result<filerecord::FileRecord> ReadBytesViaProvider(const std::string& praw,
                                                    const std::string& fraw) {
  ClockKept clock;
  LedOn light;
  const std::string f = Lower(fraw);
  std::string p = TrimSlashes(Lower(praw));
  // The root is passed on as "/", since trimming leaves nothing of it.
  if (p.empty()) p = "/";
  log::Verbosef("ReadBytesViaProvider() path = %s, file = %s\n", p.c_str(), f.c_str());
  ResolveBrowseable(p);
  if (auto over = hasOverlay(p)) {
    log::Verbosef("Using overlay with rp = %s\n", over->Rest.c_str());
    // An empty rest means the overlay's own top folder, which is wherever its provider currently
    // stands.
    const std::string folder = over->Rest.empty() ? over->Provider->GetCurrentPath() : over->Rest;
    log::Verbosef("Path=%s, f=%s\n", folder.c_str(), f.c_str());
    // A file the overlay lacks is looked for in the providers below, but an error from reading one
    // it has is returned at once.
    if (over->Provider->Exists(folder, f)) {
      auto record = over->Provider->GetFileContent(folder, f);
      if (!record) log::VerbosePrintln(record.error().Message);
      return record;
    }
  }
  const std::vector<ProviderPtr> providers = UDProvider();
  return ReadFromProviders(
      providers, p, f, [&](std::size_t, FileProvider& provider) { return provider.Exists(p, f); });
}

Status WriteBytesViaProvider(const std::string& praw, const std::string& fraw,
                             std::string_view bytes) {
  return WriteBytesAsNamed(praw, Lower(fraw), bytes);
}

// Keeps the letter case of the file name and lowercases only the folder; WriteBytesViaProvider
// lowercases the name before it calls this.
Status WriteBytesAsNamed(const std::string& praw, const std::string& f, std::string_view bytes) {
  LedOn light;
  if (!SafePath(praw, f)) return Fail(std::string(FPAccess));
  const std::string p = "/" + TrimSlashes(Lower(praw));
  log::Verbosef("WriteBytesViaProvider() path = %s, file = %s\n", p.c_str(), f.c_str());
  if (auto over = hasOverlay(p)) {
    const std::string folder = over->Rest.empty() ? over->Provider->GetCurrentPath() : over->Rest;
    auto st = over->Provider->SetFileContent(folder, f, bytes);
    if (!st) {
      log::Verbosef("Failed to save %s/%s via overlaid %s provider: %s\n", p.c_str(), f.c_str(),
                    over->Provider->TypeName().c_str(), st.error().Message.c_str());
    } else {
      log::Verbosef("Saved %s/%s via provider\n", p.c_str(), f.c_str());
    }
    // The overlay's answer is final, so a failed write is not tried again in the providers
    // underneath.
    return st;
  }
  const auto providers = UDProvider();
  for (std::size_t i = 0; i < providers.size(); ++i) {
    log::Verbosef("Gonna try %s\n", providers[i]->TypeName().c_str());
    if (providers[i]->IsReadOnly()) continue;
    log::Verbosef(
        "WriteBytesViaProvider() path = %s, file = %s, provider index %zu is WRITABLE :D\n",
        p.c_str(), f.c_str(), i);
    // Only the first writable provider is tried, and its failure is returned instead of moving on
    // to the next.
    return providers[i]->SetFileContent(p, f, bytes);
  }
  log::VerbosePrintln("Got here sadly...");
  return Fail(std::string(FPAccess));
}

// Asks whether a write would be refused without writing. It picks the overlay or provider by the
// same steps as WriteBytesAsNamed, and the two have to stay in step or the answer would concern
// another provider.
Status WriteRefusedViaProvider(const std::string& praw, const std::string& f) {
  if (!SafePath(praw, f) || f.empty()) return Fail(std::string(FPAccess));
  const std::string p = "/" + TrimSlashes(Lower(praw));
  if (auto over = hasOverlay(p)) {
    const std::string folder = over->Rest.empty() ? over->Provider->GetCurrentPath() : over->Rest;
    return over->Provider->Refused(folder, f, true);
  }
  for (const auto& provider : UDProvider()) {
    if (provider->IsReadOnly()) continue;
    return provider->Refused(p, f, true);
  }
  return Fail(std::string(FPAccess));
}

Status CreateBytesViaProvider(const std::string& praw, const std::string& fraw,
                              std::string_view bytes) {
  LedOn light;
  if (!SafePath(praw, fraw)) return Fail(std::string(FPAccess));
  const std::string f = Lower(fraw);
  const std::string p = "/" + TrimSlashes(Lower(praw));
  if (auto over = hasOverlay(p)) {
    const std::string folder = over->Rest.empty() ? over->Provider->GetCurrentPath() : over->Rest;
    // Same routing as a write, but the provider is asked to create the file.
    return over->Provider->CreateFileContent(folder, f, bytes);
  }
  for (const auto& provider : UDProvider()) {
    if (provider->IsReadOnly()) continue;
    return provider->CreateFileContent(p, f, bytes);
  }
  return Fail(std::string(FPAccess));
}

Status MkdirViaProvider(const std::string& raw) {
  if (!SafePath(raw, "")) return Fail(std::string(FPAccess));
  const std::string path = "/" + TrimSlashes(Lower(raw));
  if (auto over = hasOverlay(path)) {
    const std::string r = over->Rest.empty() ? over->Provider->GetCurrentPath() : over->Rest;
    // MkDir takes the parent and the new name apart: with an overlay on "disk0", "disk0/a/b"
    // leaves "a/b", which becomes "a" and "b".
    return over->Provider->MkDir(GetPath(r), GetFilename(r));
  }
  for (const auto& provider : UDProvider()) {
    if (provider->IsReadOnly()) continue;
    return provider->MkDir(GetPath(path), GetFilename(path));
  }
  return Fail(std::string(FPAccess));
}

bool ExistsViaProvider(const std::string& praw, const std::string& fraw) {
  LedOn light;
  const std::string f = Lower(fraw);
  const std::string lowered = Lower(praw);
  ResolveBrowseable("/" + TrimSlashes(lowered));
  const std::string p = TrimSlashes(lowered);
  if (auto over = hasOverlay(p)) {
    // The overlay's answer is final here, unlike in ReadBytesViaProvider, which goes on to the
    // providers when the overlay lacks the file.
    return over->Provider->Exists(
        over->Rest.empty() ? over->Provider->GetCurrentPath() : over->Rest, f);
  }
  for (const auto& provider : UDProvider()) {
    // For the root each provider is asked about its own current folder.
    if (provider->Exists(p.empty() ? provider->GetCurrentPath() : p, f)) return true;
  }
  return false;
}

namespace {

std::string FolderOf(const OverlayMatch& over) {
  return over.Rest.empty() ? over.Provider->GetCurrentPath() : over.Rest;
}

// Files of one folder read as ReadIfThereViaProvider reads each: the look as ExistsViaProvider
// makes it, then the read as ReadBytesViaProvider makes it, taking the answers the look has had.
// What the folder resolves to (its mount, its overlay, the providers) is asked once, when the
// first file needs it, and kept for the next files.
class FolderReads {
 public:
  explicit FolderReads(std::string p) : p_(std::move(p)) {}

  std::optional<Result<filerecord::FileRecord>> Read(const std::string& f) {
    // found is the first provider that has the file, when the providers were asked.
    std::size_t found = 0;
    {
      // This light ends with the block and the read below makes its own, just as two separate
      // calls would.
      LedOn light;
      if (!looked_) {
        ResolveBrowseable("/" + p_);
        over_ = hasOverlay(p_);
        if (!over_) providers_ = UDProvider();
        // Set even when the file turns out to be missing, so later names reuse the overlay or the
        // providers found here.
        looked_ = true;
      }
      if (over_) {
        if (!over_->Provider->Exists(FolderOf(*over_), f)) return std::nullopt;
      } else {
        while (found < providers_.size() && !providers_[found]->Exists(p_, f)) ++found;
        if (found == providers_.size()) return std::nullopt;
      }
    }
    ClockKept clock;
    LedOn light;
    log::Verbosef("ReadBytesViaProvider() path = %s, file = %s\n", p_.c_str(), f.c_str());
    if (!resolved_) {
      // Without the leading slash that the look uses, as ReadBytesViaProvider passes it.
      ResolveBrowseable(p_);
      now_ = hasOverlay(p_);
      resolved_ = true;
    }
    if (now_) {
      log::Verbosef("Using overlay with rp = %s\n", now_->Rest.c_str());
      const std::string folder = FolderOf(*now_);
      log::Verbosef("Path=%s, f=%s\n", folder.c_str(), f.c_str());
      // If the read finds the overlay the look found, the look's answer still holds and Exists is
      // not asked twice.
      const bool same = over_ && now_->Provider == over_->Provider && now_->Rest == over_->Rest;
      if (same || now_->Provider->Exists(folder, f)) {
        auto record = now_->Provider->GetFileContent(folder, f);
        if (!record) log::VerbosePrintln(record.error().Message);
        return record;
      }
    }
    // Without the providers' answers from the look, they are asked anew.
    if (over_) {
      if (!asked_) providers_ = UDProvider();
      asked_ = true;
      // An index past the end marks that the look never asked the providers, so the search below
      // calls Exists on each one it reaches.
      found = providers_.size();
    }
    return ReadFromProviders(providers_, p_, f, [&](std::size_t i, FileProvider& provider) {
      // Uses what the look learned. With found at 2 of 4 providers, 0 and 1 are known to lack the
      // file, 2 is known to have it, and 3 is asked only if reading from 2 fails.
      return found < providers_.size() ? i >= found && (i == found || provider.Exists(p_, f))
                                       : provider.Exists(p_, f);
    });
  }

 private:
  const std::string p_;
  bool looked_ = false;
  std::optional<OverlayMatch> over_;  // at the look
  std::vector<ProviderPtr> providers_;
  bool asked_ = false;  // a read past the overlay has asked for the providers
  bool resolved_ = false;
  std::optional<OverlayMatch> now_;  // at the read
};

}  // namespace

std::optional<Result<filerecord::FileRecord>> ReadIfThereViaProvider(const std::string& praw,
                                                                     const std::string& fraw) {
  const std::string p = TrimSlashes(Lower(praw));
  if (p.empty()) {
    // The root goes through the two separate functions because they name it differently: the test
    // uses each provider's current folder, the read uses "/". FolderReads would pass an empty path
    // to both.
    if (!ExistsViaProvider(praw, fraw)) return std::nullopt;
    return ReadBytesViaProvider(praw, fraw);
  }
  return FolderReads(p).Read(Lower(fraw));
}

// Gives one entry per name in the order of names, empty where the file does not exist. A name
// listed twice is read twice.
std::vector<std::optional<Result<filerecord::FileRecord>>> ReadEachIfThereViaProvider(
    const std::string& praw, std::span<const std::string> names) {
  std::vector<std::optional<Result<filerecord::FileRecord>>> records;
  records.reserve(names.size());
  const std::string p = TrimSlashes(Lower(praw));
  // A folder path with a file type may be a pack that mounts on the way: each file is read on its
  // own then, as the mount would find it.
  if (p.empty() || !GetExt(p).empty()) {
    for (const std::string& name : names) records.push_back(ReadIfThereViaProvider(praw, name));
    return records;
  }
  // One object serves all names, so the overlay and the providers are looked up once. An overlay
  // added while the loop runs may therefore go unseen.
  FolderReads folder(p);
  for (const std::string& name : names) records.push_back(folder.Read(Lower(name)));
  return records;
}

}  // namespace gq::files
