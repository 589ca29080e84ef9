#pragma once
// The interpreters' file buffers: a file is opened into a record held in memory, printed output
// goes into the record, and the record is written back through the path space when it is closed.
// One buffer can be the dribble file, which receives a copy of what the text screen prints.
//
// The table is process-wide and every operation holds its one lock for its whole run, write-back
// included. Buffers are keyed by the normalised path (lower case, "//" collapsed, "." and ".."
// resolved), so one file named through two spellings of its folder is one buffer.
//
// A buffer is in write mode when its record is Locked; only such buffers take writes and are
// written back. A stream buffer (RecordSize 0) is cut at the write position by a write and the
// data appended; a record buffer is overwritten in place and never grows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"
#include "filerecord/filerecord.h"

namespace gq::files {

inline constexpr std::string_view kFileAlreadyOpen = "FILE ALREADY OPEN";
inline constexpr std::string_view kFileNotOpen = "FILE NOT OPEN";
inline constexpr std::string_view kFileNotInWriteMode = "FILE NOT IN WRITE MODE";
inline constexpr std::string_view kRecordTooLong = "RECORD TOO LONG";

// The key of a folder and name: "/" + the path in lower case, "//" collapsed and "." and ".."
// resolved ("..") at the root stays at the root).
std::string BufferKey(std::string_view folder, std::string_view name);

// Opens a buffer in read mode (write mode when the stored file is locked). A file that cannot be
// read gives an empty buffer.
Status DOSOPEN(const std::string& folder, const std::string& name, int64_t recordSize);
// Opens a buffer in write mode and makes it the dribble buffer.
Status DOSDRIBBLE(const std::string& folder, const std::string& name);
// Ends dribbling and writes the dribble buffer back; succeeds when not dribbling.
Status DOSNODRIBBLE();
// Writes into the dribble buffer while dribbling; succeeds without effect otherwise.
Status DOSDRIBBLEDATA(std::string_view bytes);
Status DOSPRINT(const std::string& folder, const std::string& name, std::string_view bytes);
// Closes one buffer, writing it back when in write mode; a name not open is no error.
Status DOSCLOSE(const std::string& folder, const std::string& name);
// Writes back every buffer in write mode (errors ignored), empties the table and ends dribbling.
Status DOSCLOSEALL();
// The file names of the open buffers, in no particular order.
std::vector<std::string> DOSBUFFERS();

// Writes the bytes into a buffer record as DOSPRINT does.
Status BufferWrite(filerecord::FileRecord& r, std::string_view bytes);

// The key of the dribble buffer; empty while not dribbling.
std::string Dribble();
// Whether a dribble buffer is open: !Dribble().empty() without the table's lock or a copy.
bool IsDribbling();
// A copy of the open buffer, for readers of positions and content.
std::optional<filerecord::FileRecord> GetBuffer(const std::string& folder, const std::string& name);

}  // namespace gq::files
