#include "files/presentation_state.h"

#include <array>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/settings/settings.h"
#include "files/internal_provider.h"
#include "files/local_provider.h"
#include "files/pathspace.h"
#include "files/userarea.h"
#include "files/zip_provider.h"
#include "log/log.h"
#include "presentation/presentation.h"
#include "utils/digest.h"
#include "utils/thread_start.h"

namespace gq::files {
namespace {

constexpr std::string_view DefaultsFolder = "/boot/defaults";
constexpr std::string_view UserDefaultsFolder = "/settings/default";

// "/" + the folder without slashes at its ends.
std::string FolderOf(std::string_view folder) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return "/" + std::string(folder);
}

std::string FileOf(std::string_view section) { return std::string(section) + ".cfg"; }

// Takes what reading a section file gave into p. Returns whether the file was read, and in
// parsed whether its text was taken.
bool TakeSection(presentation::Presentation& p, std::string_view section,
                 const std::optional<Result<filerecord::FileRecord>>& record,
                 bool* parsed = nullptr) {
  if (!record || !*record) return false;
  const bool ok = p.LoadBytes(std::string(section), (*record)->Content).has_value();
  if (parsed) *parsed = ok;
  return true;
}

// Reads one section file of the folder dir into p, as TakeSection takes it.
bool ReadSection(presentation::Presentation& p, const std::string& dir, std::string_view section,
                 bool trace_found, bool* parsed = nullptr) {
  const std::string name = FileOf(section);
  // Verbose logs trace the look and the read apart, each through every provider.
  if (!settings::Verbose.load()) {
    return TakeSection(p, section, ReadIfThereViaProvider(dir, name), parsed);
  }
  if (!ExistsViaProvider(dir, name)) return false;
  if (trace_found) log::Verbosef("presentation state exists: %s\n", (dir + "/" + name).c_str());
  return TakeSection(p, section, ReadBytesViaProvider(dir, name), parsed);
}

// Reads each known section file of the folder into p; returns how many were read.
int ReadSections(presentation::Presentation& p, const std::string& folder, bool trace_found) {
  const std::string dir = FolderOf(folder);
  int found = 0;
  for (const std::string_view s : presentation::Sections) {
    if (ReadSection(p, dir, s, trace_found)) ++found;
  }
  return found;
}

template <typename Store>
Status SaveSections(presentation::Presentation& p, Store&& store) {
  for (const auto& [section, graph] : p.G) {
    const std::string bytes = p.GetBytes(section);
    log::Verbosef("Saving state %s (%d bytes)\n", section.c_str(), static_cast<int>(bytes.size()));
    Status result = store(FileOf(section), bytes);
    log::Verbosef("Result: %s\n", result ? "<nil>" : result.error().Message.c_str());
    if (!result) return result;
  }
  return {};
}

}  // namespace

PresentationPtr OpenPresentationState(const std::string& folder) {
  log::Verbosef("Opening pstate: %s\n", folder.c_str());
  auto p = std::make_shared<presentation::Presentation>();
  p->Filepath = folder;
  (void)ReadSections(*p, folder, true);
  return p;
}

namespace {

// The soft open; found counts the folder's own section files. With none found p holds the
// defaults of every section, as a default state of the folder would.
// With folderThere given, the folder is known to be there or not: one that is not holds no
// section, and its files are not looked for one by one.
PresentationPtr OpenSoft(interfaces::Interpretable* ent, const std::string& folder, int& found,
                         std::optional<bool> folderThere = std::nullopt) {
  // A section of the folder replaces the default one, which is read only where the folder's is
  // missing or unreadable. Verbose logs trace every default read, so there all are read first.
  const bool allDefaults = settings::Verbose.load();
  PresentationPtr p;
  if (allDefaults) {
    p = NewPresentationStateDefault(ent, folder);
  } else {
    p = std::make_shared<presentation::Presentation>();
    p->Filepath = folder;
  }
  log::VerbosePrintln(folder);
  const std::string dir = FolderOf(folder);
  const std::string defaults = FolderOf(DefaultsFolder);
  found = 0;
  const bool lookInFolder = folderThere.value_or(true);
  if (allDefaults) {
    for (const std::string_view s : presentation::Sections) {
      log::Verbosef("Looking for %s\n", (dir + "/" + FileOf(s)).c_str());
      if (lookInFolder && ReadSection(*p, dir, s, false)) ++found;
    }
    return p;
  }
  // The folder's sections first, then the defaults of those it could not give, each folder
  // resolved once for all its files.
  std::vector<std::string> names;
  for (const std::string_view s : presentation::Sections) names.push_back(FileOf(s));
  std::array<bool, presentation::Sections.size()> parsed{};
  if (lookInFolder) {
    const auto records = ReadEachIfThereViaProvider(dir, names);
    for (size_t i = 0; i < names.size(); ++i) {
      if (TakeSection(*p, presentation::Sections[i], records[i], &parsed[i])) ++found;
    }
  }
  std::vector<std::string> missing;
  std::vector<std::string_view> sections;
  for (size_t i = 0; i < names.size(); ++i) {
    if (parsed[i]) continue;
    missing.push_back(names[i]);
    sections.push_back(presentation::Sections[i]);
  }
  const auto records = ReadEachIfThereViaProvider(defaults, missing);
  for (size_t i = 0; i < missing.size(); ++i) (void)TakeSection(*p, sections[i], records[i]);
  return p;
}

}  // namespace

Result<PresentationPtr> OpenPresentationStateSoft(interfaces::Interpretable* ent,
                                                  const std::string& folder) {
  int found = 0;
  PresentationPtr p = OpenSoft(ent, folder, found);
  if (found == 0) return Fail("Not found");
  return p;
}

PresentationPtr NewPresentationStateDefault(interfaces::Interpretable*, const std::string& path) {
  auto p = std::make_shared<presentation::Presentation>();
  p->Filepath = path;
  (void)ReadSections(*p, std::string(DefaultsFolder), false);
  return p;
}

Status SavePresentationState(presentation::Presentation& p, ZipFileProvider& pack) {
  return SaveSections(p, [&](const std::string& name, const std::string& bytes) {
    return pack.SetFileContent("", name, bytes);
  });
}

Status SavePresentationStateToFolder(presentation::Presentation& p, const std::string& folder) {
  std::string dir = folder;
  for (char& c : dir) {
    if (c == '\\') c = '/';
  }
  if (!ExistsViaProvider(GetPath(dir), GetFilename(dir))) {
    if (Status made = MkdirViaProvider(dir); !made) return made;
  }
  return SaveSections(p, [&](const std::string& name, const std::string& bytes) {
    return WriteBytesViaProvider(dir, name, bytes);
  });
}

namespace {

PresentationPtr ReadDefaultState(interfaces::Interpretable* ent) {
  const std::string folder(UserDefaultsFolder);
  const auto folderExists = [&folder] {
    return ExistsViaProvider(GetPath(folder), GetFilename(folder));
  };
  // Verbose starts trace every look for a section file, so they look for each one as before.
  std::optional<bool> folderThere;
  if (!settings::Verbose.load()) folderThere = folderExists();
  int found = 0;
  PresentationPtr p = OpenSoft(ent, folder, found, folderThere);
  if (found > 0) return p;
  // The embedded defaults stand for every section the folder lacks, so copying them there would
  // only cost a start its writes and syncs; the folder is made so that a user's own file has a
  // place, and a section is written only when it holds something of the user's.
  if (!(folderThere ? *folderThere : folderExists())) (void)MkdirViaProvider(folder);
  // The soft open has already read every default section into p: reading them again would give
  // the same state. Verbose starts keep the second read, whose file reads they trace.
  if (!settings::Verbose.load()) return p;
  return NewPresentationStateDefault(ent, folder);
}

// The pending read ahead: what it is for (the user area and the verbose switch, which decide
// what a read does) and where its result lands.
struct AheadRead {
  uint64_t id = 0;  // the handle's
  std::string home;
  bool verbose = false;
  PresentationPtr state;
  std::exception_ptr failed;
  std::jthread reader;
};

std::mutex aheadMu;
std::unique_ptr<AheadRead> ahead;  // guarded by aheadMu
uint64_t lastAheadId = 0;          // guarded by aheadMu

// The pending read (only the one of that handle when id is not 0), taken out of its place and
// finished.
std::unique_ptr<AheadRead> TakeAhead(uint64_t id) {
  std::unique_ptr<AheadRead> taken;
  {
    std::lock_guard lock(aheadMu);
    if (ahead && (id == 0 || ahead->id == id)) taken = std::move(ahead);
  }
  if (taken && taken->reader.joinable()) taken->reader.join();
  return taken;
}

}  // namespace

PresentationPtr LoadDefaultState(interfaces::Interpretable* ent) {
  if (!ent) {
    if (auto taken = TakeAhead(0)) {
      // Read for another user area or switch, it is of no use to this call.
      if (taken->home == HomeDir() && taken->verbose == settings::Verbose.load()) {
        if (taken->failed) std::rethrow_exception(taken->failed);
        return taken->state;
      }
    }
  }
  return ReadDefaultState(ent);
}

bool DefaultStateReadAhead() {
  std::lock_guard lock(aheadMu);
  return ahead && ahead->home == HomeDir() && ahead->verbose == settings::Verbose.load();
}

DefaultStateAhead ReadDefaultStateAhead() {
  DefaultStateAhead handle;
  // A verbose start traces its reads where the slot's creation makes them, among its messages.
  if (settings::Verbose.load()) return handle;
  std::lock_guard lock(aheadMu);
  if (ahead) return handle;
  ahead = std::make_unique<AheadRead>();
  ahead->id = ++lastAheadId;
  ahead->home = HomeDir();
  ahead->verbose = false;
  AheadRead* read = ahead.get();
  read->reader = utils::StartBeside([read] {
    try {
      read->state = ReadDefaultState(nullptr);
    } catch (...) {
      read->failed = std::current_exception();
    }
  });
  handle.id_ = ahead->id;
  return handle;
}

DefaultStateAhead::DefaultStateAhead(DefaultStateAhead&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

DefaultStateAhead& DefaultStateAhead::operator=(DefaultStateAhead&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) (void)TakeAhead(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void DefaultStateAhead::Finish() const {
  if (id_ == 0) return;
  // The reader takes no lock: it is joined under the lock that keeps the pending read in place.
  std::lock_guard lock(aheadMu);
  if (ahead && ahead->id == id_ && ahead->reader.joinable()) ahead->reader.join();
}

DefaultStateAhead::~DefaultStateAhead() {
  if (id_ != 0) (void)TakeAhead(id_);
}

void CheckPaletteCfg() { ReplaceOutdatedPalette({}); }

void ReplaceOutdatedPalette(std::span<const std::string_view> outdated) {
  auto local = NewLocalFileProvider(HomeDir() + "/gyroquill", true, 0);
  auto current = local->GetFileContent("settings/default", "palette.cfg");
  if (!current) return;
  const std::string digest = utils::MD5Hex(current->Content);
  bool stale = false;
  for (const std::string_view d : outdated) stale = stale || d == digest;
  if (!stale) return;
  auto boot = NewInternalFileProvider(BootDir() + "/defaults", 0);
  auto fresh = boot->GetFileContent("", "palette.cfg");
  if (!fresh) throw Abort("embedded default palette.cfg missing: " + fresh.error().Message);
  (void)local->SetFileContent("settings/default", "palette.cfg", fresh->Content);
}

}  // namespace gq::files
