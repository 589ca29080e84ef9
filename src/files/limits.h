#pragma once
// Bounds on what the file system takes in from outside: sizes in files and archives are claims,
// so every read and every unpacked entry is capped. The caps are process-wide settings, read and
// set from any thread.

#include <cstdint>

namespace gq::files {

inline constexpr int64_t kDefaultSizeCap = int64_t{256} << 20;  // 256 MiB

// The largest host file a read takes whole.
int64_t MaxReadSize();
void SetMaxReadSize(int64_t bytes);

// The largest unpacked size of one archive entry.
int64_t MaxEntrySize();
void SetMaxEntrySize(int64_t bytes);

// The largest unpacked size of all entries of one archive together.
int64_t MaxArchiveSize();
void SetMaxArchiveSize(int64_t bytes);

// Restores the three caps when it ends; tests lower them for their own length.
class SizeCapsKept {
 public:
  SizeCapsKept() : read_(MaxReadSize()), entry_(MaxEntrySize()), archive_(MaxArchiveSize()) {}
  ~SizeCapsKept() {
    SetMaxReadSize(read_);
    SetMaxEntrySize(entry_);
    SetMaxArchiveSize(archive_);
  }
  SizeCapsKept(const SizeCapsKept&) = delete;
  SizeCapsKept& operator=(const SizeCapsKept&) = delete;

 private:
  int64_t read_, entry_, archive_;
};

}  // namespace gq::files
