#pragma once
// The unit in which file content and its metadata travel between providers, caches, file buffers
// and the network, with its JSON and BSON forms. All records are plain values.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/error.h"

namespace gq::filerecord {

// A point in time with its zone: Unix seconds and nanoseconds in UTC, plus the zone's offset.
// The default value is the zero time, 0001-01-01T00:00:00Z.
struct TimeStamp {
  static constexpr int64_t kZeroSeconds = -62135596800;

  int64_t Seconds = kZeroSeconds;
  int32_t Nanos = 0;
  int32_t OffsetSeconds = 0;

  bool IsZero() const { return Seconds == kZeroSeconds && Nanos == 0; }
  int64_t UnixMillis() const { return Seconds * 1000 + Nanos / 1000000; }
  static TimeStamp FromUnixMillis(int64_t ms);

  // RFC 3339, with the fraction of the second when it is not zero and the zone offset.
  std::string Format() const;
  static std::optional<TimeStamp> Parse(std::string_view text);

  bool operator==(const TimeStamp&) const = default;
};

using Digest = std::array<uint8_t, 16>;
using MetaTable = std::map<std::string, std::string>;

struct FileRecord {
  std::string ID;  // 12 raw bytes, empty when unset
  std::string FileName;
  std::string FilePath;
  std::optional<std::vector<std::string>> Categories;
  std::string Owner;
  bool UserCanWrite = false;
  std::string Content;
  int64_t ContentSize = 0;
  int64_t Address = 0;
  int64_t Version = 0;
  Digest Checksum{};
  TimeStamp Created;
  TimeStamp Modified;
  std::string Creator;
  std::string Modifier;
  std::string Description;
  bool Locked = false;
  std::string LockUser;
  TimeStamp LockedTime;
  std::string LocalPath;
  bool Directory = false;
  bool DirIsFile = false;
  bool Deleted = false;
  std::optional<MetaTable> MetaData;
  int64_t PositionRead = 0;
  int64_t PositionWrite = 0;
  int64_t RecordSize = 0;

  // A non-empty value is stored under the name; an empty one removes the entry.
  void AddMeta(const std::string& name, const std::string& value);
  std::string GetMeta(const std::string& name, const std::string& fallback);

  std::string JSON() const;
  // Keeps whatever was decoded. A number too large for its field leaves that field unchanged and
  // is the error returned; other problems are not reported.
  Status UnJSON(std::string_view bytes);
  std::string BSON() const;
  void UnBSON(std::string_view bytes);

  void Write(char byte) { Content.push_back(byte); }
  void WriteBytes(std::string_view bytes) { Content.append(bytes); }
  // Copies from PositionRead on; "EOF" once nothing remains.
  Result<std::size_t> ReadBytes(std::span<char> buffer);
  bool CanWrite(std::string_view /*user*/) const { return UserCanWrite; }

  bool operator==(const FileRecord&) const = default;
};

enum BugType : int64_t { BT_BUG = 0, BT_FEATURE = 1 };
enum BugState : int64_t {
  BS_NEW = 0,
  BS_OPEN = 1,
  BS_INPROGRESS = 2,
  BS_WAITING = 3,
  BS_RETEST = 4,
  BS_FIXED = 5,
  BS_CLOSED = 6
};
enum MsgType : int64_t {
  MT_EMAIL = 0,
  MT_WALL = 1,
  MT_TOPIC = 2,
  MT_ATTACHMENT = 3,
  MT_TOPIC_REPLY = 4
};
enum MsgState : int64_t { MS_NEW = 0, MS_READ = 1, MS_ARCHIVED = 2 };

std::string String(BugType t);
std::string String(BugState s);

struct BugComment {
  int64_t CommentId = 0;
  std::string User;
  std::string Content;
  TimeStamp Created;
  bool operator==(const BugComment&) const = default;
};

struct BugAttachment {
  int64_t AttachmentId = 0;
  std::string Name;
  std::string Content;
  TimeStamp Created;
  bool operator==(const BugAttachment&) const = default;
};

struct BugReport {
  std::string ID;
  int64_t DefectID = 0;
  BugState State = BS_NEW;
  BugType Type = BT_BUG;
  std::string Summary;
  std::string Body;
  std::string Creator;
  TimeStamp Created;
  std::string Filepath;
  std::string Filename;
  std::string Assigned;
  std::optional<std::vector<BugComment>> Comments;
  std::optional<std::vector<BugAttachment>> Attachments;

  std::string BSON() const;
  void UnBSON(std::string_view bytes);

  bool operator==(const BugReport&) const = default;
};

struct RemoteInstance {
  std::string Host;
  int64_t Port = 0;
  std::string Owner;
  int64_t PID = 0;
  Digest CheckSum{};
  std::string Freeze;
  std::string UUID;
  std::optional<std::vector<std::string>> ViewGroups;
  std::optional<std::vector<std::string>> UseGroups;
  std::optional<std::vector<std::string>> AdminGroups;

  std::string JSON() const;
  // As FileRecord::UnJSON.
  Status UnJSON(std::string_view bytes);

  bool operator==(const RemoteInstance&) const = default;
};

// Decodes a JSON array of remote instances; problems are not reported.
std::vector<RemoteInstance> RemoteInstancesFromJSON(std::string_view bytes);

}  // namespace gq::filerecord
