// The command history: entries, recall, and the history file of the current gyrodeck, written
// a few seconds after each new entry.

#include <chrono>
#include <string_view>

#include "core/interpreter/interpreter.h"
#include "core/types/lower_case.h"
#include "files/pathspace.h"
#include "files/provider.h"
#include "files/userarea.h"
#include "files/users.h"
#include "log/log.h"
#include "utils/word_wait.h"

namespace gq::interpreter {

namespace {

// Added to the file name for the copy that WriteHistory fills first and LoadHistory falls back to.
constexpr std::string_view kPartSuffix = ".part";

// Gives the folder in the form the providers are asked with here: lower case, trimmed, with one
// slash put in front. Calls made straight on a provider need this form, while the ViaProvider
// helpers are given the folder as it came.
std::string ProviderFolder(const std::string& folder) {
  std::string p = "/" + files::TrimSlashes(types::LowerCase(folder));
  return p;
}

// The provider that holds the file, or none.
files::ProviderPtr Holder(const std::string& folder, const std::string& name) {
  const std::string p = ProviderFolder(folder);
  const std::string f = types::LowerCase(name);
  // The first provider in the list that has the file wins, so the order of the list decides when
  // several hold the same name.
  for (const auto& provider : files::UDProvider()) {
    if (provider->Exists(p, f)) return provider;
  }
  return nullptr;
}

// Cuts the text at each '\n' and drops every '\r' at the end of a piece, so "x\ny\r\r\n\nz" gives
// x, y, an empty entry and z. The result has at least one entry: an empty text gives one empty
// entry, and a text that ends in a line end gives an empty last one.
std::vector<RuneString> SplitEntries(std::string_view text) {
  std::vector<RuneString> entries;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    std::string_view piece = text.substr(start, nl == text.npos ? text.npos : nl - start);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    RuneString entry;
    entry.Assign(piece);
    entries.push_back(std::move(entry));
    // The piece after the last line end is pushed before the loop ends, so text without a closing
    // line end keeps its last entry.
    if (nl == text.npos) break;
    start = nl + 1;
  }
  return entries;
}

}  // namespace

// ---- Entries ----

void Interpreter::AddToHistory(const RuneString& line) {
  {
    std::lock_guard lock(hist_mu_);
    // Only a repeat of the newest entry is dropped: A, B, B, A is kept as A, B, A.
    if (History.empty() || !(History.back() == line)) History.push_back(line);
    // One past the last entry means that nothing is being recalled, so the next BackHistory gives
    // the newest entry.
    HistIndex = static_cast<int64_t>(History.size());
    HistSaved = false;
  }
  ScheduleHistorySave();
}

// Adds like AddToHistory but leaves HistIndex where it is, so that BackHistory and ForwardHistory
// can keep an edited line without losing their place.
void Interpreter::AddToHistoryNoIndex(const RuneString& line) {
  {
    std::lock_guard lock(hist_mu_);
    if (History.empty() || !(History.back() == line)) History.push_back(line);
    HistSaved = false;
  }
  ScheduleHistorySave();
}

// Steps to the previous entry, given the line now being edited. A recalled entry that was changed
// is first added at the end. With A, B and HistIndex 1, going back from an edited "B2" makes the
// list A, B, B2, sets HistIndex to 0 and returns A. At the oldest entry the line comes back as it
// is.
RuneString Interpreter::BackHistory(const RuneString& line) {
  bool keep = false;
  {
    std::lock_guard lock(hist_mu_);
    if (HistIndex < 1) return line;
    // When HistIndex is past the end the line is not a recalled entry, so it is not kept.
    keep = HistIndex < static_cast<int64_t>(History.size()) &&
           !(History[static_cast<size_t>(HistIndex)] == line);
  }
  // Called with hist_mu_ released, because AddToHistoryNoIndex takes that lock itself.
  if (keep) AddToHistoryNoIndex(line);
  std::lock_guard lock(hist_mu_);
  HistIndex = std::min<int64_t>(HistIndex, static_cast<int64_t>(History.size())) - 1;
  return History[static_cast<size_t>(HistIndex)];
}

// Steps to the next entry and keeps a changed line as BackHistory does. With three entries and
// HistIndex 2, an unchanged line moves HistIndex to 3, and the empty result stands for a fresh
// line. From there a further call hands the line back.
RuneString Interpreter::ForwardHistory(const RuneString& line) {
  bool keep = false;
  {
    std::lock_guard lock(hist_mu_);
    if (HistIndex >= static_cast<int64_t>(History.size())) return line;
    keep = !(History[static_cast<size_t>(HistIndex)] == line);
  }
  if (keep) AddToHistoryNoIndex(line);
  std::lock_guard lock(hist_mu_);
  ++HistIndex;
  if (HistIndex >= static_cast<int64_t>(History.size())) return {};
  return History[static_cast<size_t>(HistIndex)];
}

RuneString Interpreter::LastHistory() {
  std::lock_guard lock(hist_mu_);
  return History.empty() ? RuneString{} : History.back();
}

int64_t Interpreter::HistoryCount() {
  std::lock_guard lock(hist_mu_);
  return static_cast<int64_t>(History.size());
}

// Counts back from 1, the newest entry: with three entries, 1 reads index 2 and 3 reads index 0.
// Anything outside 1 to the count gives an empty string.
std::string Interpreter::HistoryLatestItem(int64_t n) {
  std::lock_guard lock(hist_mu_);
  const auto count = static_cast<int64_t>(History.size());
  if (n < 1 || n > count) return {};
  return History[static_cast<size_t>(count - n)].String();
}

// Returns up to n entries, the newest first, which is the reverse of the order in the file.
StringList Interpreter::HistoryLastN(int64_t n) {
  std::lock_guard lock(hist_mu_);
  StringList out;
  if (n < 1) return out;
  for (auto it = History.rbegin(); it != History.rend() && static_cast<int64_t>(out.size()) < n;
       ++it) {
    out.push_back(it->String());
  }
  return out;
}

int64_t Interpreter::HistoryIndex() {
  std::lock_guard lock(hist_mu_);
  return HistIndex;
}
std::string Interpreter::HistoryPath() {
  std::lock_guard lock(hist_mu_);
  return HistPath;
}
bool Interpreter::HistorySaved() {
  std::lock_guard lock(hist_mu_);
  return HistSaved;
}

// ---- Files ----

Status Interpreter::SaveHistory(const std::string& path) {
  {
    std::lock_guard lock(hist_mu_);
    // The flag belongs to the entries and not to a path, so a saved history is not written to
    // another path either; SaveHistoryForce does that.
    if (HistSaved) return {};
  }
  return WriteHistory(path);
}

Status Interpreter::SaveHistoryForce(const std::string& path) { return WriteHistory(path); }

// Copies the entries to text under the lock and does the file work after releasing it, so adding a
// line does not wait for the disk. The steps are: write the .part file, delete the old file,
// rename. Until the delete the old file is whole, and from then until the rename the .part file
// holds everything, which LoadHistory can read.
Status Interpreter::WriteHistory(const std::string& raw) {
  const std::string path = files::ReplaceDoubleSlashes(raw);
  std::string text;
  {
    std::lock_guard lock(hist_mu_);
    // After a failed load the memory lacks what the file held, so a save to that same path would
    // destroy it.
    if (HistUnreadable && path == HistPath) {
      return Fail("history file " + path + " could not be read; it is not written over");
    }
    for (const auto& entry : History) text += entry.String() + "\r\n";
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    // Set under the same lock that copied the entries: a line added during the write turns the
    // flag back to false, and its own deadline then saves it.
    HistSaved = true;
    HistPath = path;
  }
  const std::string folder = files::GetPath(raw);
  const std::string name = files::GetFilename(raw);
  const std::string part = name + std::string(kPartSuffix);
  // The new content goes to a file of its own first, so a failed write leaves the old file.
  if (auto st = files::WriteBytesViaProvider(folder, part, text); !st) return st;
  auto holder = Holder(folder, part);
  // If no provider reports the .part file there is nothing to rename, so the text is written
  // straight to its final name.
  if (!holder) return files::WriteBytesViaProvider(folder, name, text);
  const std::string p = ProviderFolder(folder);
  const std::string f = types::LowerCase(name);
  if (holder->Exists(p, f)) {
    if (auto st = holder->Delete(p, f); !st) return st;
  }
  return holder->Rename(p, types::LowerCase(part), f);
}

// A missing file is no error: it loads as one empty entry. A file that exists but cannot be read
// gives the error, and still replaces the history and sets HistPath, with HistUnreadable guarding
// the file from then on.
Status Interpreter::LoadHistory(const std::string& raw) {
  const std::string path = files::ReplaceDoubleSlashes(raw);
  const std::string folder = files::GetPath(raw);
  const std::string name = files::GetFilename(raw);
  std::string content;
  bool unreadable = false;
  Status result;
  // Returns whether the file exists, not whether it could be read, so an unreadable history file
  // does not lead on to the .part file.
  auto read = [&](const std::string& file) -> bool {
    if (!files::ExistsViaProvider(folder, file)) return false;
    auto record = files::ReadBytesViaProvider(folder, file);
    if (record) {
      content.assign(record->Content.begin(), record->Content.end());
    } else {
      unreadable = true;
      result = std::unexpected(record.error());
    }
    return true;
  };
  // A save cut short between its two steps leaves only the new file; one killed while it wrote
  // leaves a temporary, which nothing else would remove.
  const std::string lowered = types::LowerCase(name);
  (void)files::RemoveStaleTemporaries(folder, [&](std::string_view file) {
    const std::string f = types::LowerCase(std::string(file));
    return f == lowered || f == lowered + std::string(kPartSuffix);
  });
  if (!read(name)) (void)read(name + std::string(kPartSuffix));
  if (unreadable)
    log::Printf("history %s not read: %s", path.c_str(), result.error().Message.c_str());
  auto entries = SplitEntries(content);
  // The file has been read by now, and all the fields change under one lock, so entries, index and
  // path are seen together.
  std::lock_guard lock(hist_mu_);
  History = std::move(entries);
  HistIndex = static_cast<int64_t>(History.size());
  HistSaved = true;
  HistPath = path;
  HistUnreadable = unreadable;
  return result;
}

// Loads entries from memory instead of a file. HistPath gets a fixed name, and delayed saves of
// later entries go there.
Status Interpreter::LoadHistoryString(const Bytes& data) {
  auto entries =
      SplitEntries(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  std::lock_guard lock(hist_mu_);
  History = std::move(entries);
  HistIndex = static_cast<int64_t>(History.size());
  HistSaved = true;
  HistPath = "/dummy.txt";
  HistUnreadable = false;
  return {};
}

// Empties the history but first renames its file, so the old entries stay on disk. HistPath is
// left alone, so the next entry starts a new file under the old name.
void Interpreter::ClearHistory() {
  std::string path;
  {
    std::lock_guard lock(hist_mu_);
    path = HistPath;
  }
  if (!path.empty()) {
    const std::string folder = files::GetPath(path);
    const std::string name = files::GetFilename(path);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    std::string kept = name;
    const std::string stamp = "_" + std::to_string(seconds) + ".txt";
    // Puts the stamp before the extension: at second 1000, "a.txt" becomes "a_1000.txt". The
    // search goes on behind the inserted text, which itself ends in ".txt" and would otherwise be
    // found again without end.
    for (size_t at = kept.find(".txt"); at != std::string::npos;
         at = kept.find(".txt", at + stamp.size())) {
      kept.replace(at, 4, stamp);
    }
    if (auto holder = Holder(folder, name)) {
      (void)holder->Rename(ProviderFolder(folder), types::LowerCase(name), kept);
    }
  }
  std::lock_guard lock(hist_mu_);
  History.clear();
  HistIndex = 0;
}

// ---- Delayed save ----

void Interpreter::ScheduleHistorySave() {
  // Deadlines come in time order, so only the first of a run changes what the saver waits for:
  // a saver waiting on an earlier deadline is not woken (and does not take the lock from the
  // line being entered) for every line typed.
  bool first = false;
  {
    std::lock_guard lock(saver_mu_);
    first = save_deadlines_.empty();
    save_deadlines_.push_back(std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(HistorySaveDelayMs.load()));
  }
  {
    std::lock_guard lock(threads_mu_);
    if (!saver_.joinable()) {
      // The thread shares ownership of the phase, so it can still read it when the interpreter no
      // longer exists.
      auto phase = std::make_shared<std::atomic<int32_t>>(kSaverWaiting);
      saver_phase_ = phase;
      saver_ = std::jthread([this, phase](std::stop_token stop) {
        int32_t waiting = kSaverWaiting;
        // Cancelled before its first turn: the interpreter may be gone already.
        if (!phase->compare_exchange_strong(waiting, kSaverRunning)) return;
        HistorySaverLoop(stop);
        // From here on the thread touches only the phase and not the interpreter.
        phase->store(kSaverEnded);
        utils::WakeAllOn(*phase);
      });
    }
  }
  if (first) saver_cv_.notify_all();
}

// Takes the deadlines one by one and saves if something is unsaved. A stop ends the loop without
// saving for the deadlines still queued.
void Interpreter::HistorySaverLoop(std::stop_token stop) {
  std::unique_lock lock(saver_mu_);
  while (!stop.stop_requested()) {
    if (save_deadlines_.empty()) {
      saver_cv_.wait(lock, stop, [this] { return !save_deadlines_.empty(); });
      continue;
    }
    const TimePoint due = save_deadlines_.front();
    // The condition is always false, so a notification does not end this wait. It ends at the
    // deadline or on a stop, which the next check tells apart.
    if (saver_cv_.wait_until(lock, stop, due, [] { return false; })) continue;
    if (stop.stop_requested()) break;
    if (std::chrono::steady_clock::now() < due) continue;
    save_deadlines_.pop_front();
    // Released during the save, so that ScheduleHistorySave can queue further deadlines meanwhile.
    lock.unlock();
    try {
      std::string path;
      bool saved = true;
      {
        std::lock_guard hist(hist_mu_);
        path = HistPath;
        saved = HistSaved;
      }
      // One save covers all entries so far. Of two lines typed 5 ms apart, the first deadline can
      // write both, and the second then finds nothing to do.
      if (!path.empty() && !saved) {
        if (auto st = SaveHistory(path); !st) {
          log::Printf("history not saved: %s", st.error().Message.c_str());
        }
      }
    } catch (...) {
      log::Println("history save failed");
    }
    lock.lock();
  }
}

}  // namespace gq::interpreter
