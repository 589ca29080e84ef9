#include "filerecord/filerecord.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "filerecord/bson.h"
#include "utils/strings.h"

namespace gq::filerecord {

namespace {

using utils::Lower;

using Json = nlohmann::ordered_json;

constexpr std::string_view kB64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kB64[(v >> s) & 63]);
  }
  if (i < in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
    out.push_back(kB64[(v >> 18) & 63]);
    out.push_back(kB64[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> UnBase64(std::string_view in) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=') break;
    const auto p = kB64.find(c);
    if (p == std::string_view::npos) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(p);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::string HexID(std::string_view id) {
  std::string out;
  for (char c : id) out += fmt::format("{:02x}", static_cast<uint8_t>(c));
  return out;
}

std::optional<std::string> UnHexID(std::string_view hex) {
  if (hex.empty()) return std::string();
  if (hex.size() != 24) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i + k])));
      if (c >= '0' && c <= '9')
        v = v * 16 + (c - '0');
      else if (c >= 'a' && c <= 'f')
        v = v * 16 + (c - 'a' + 10);
      else
        return std::nullopt;
    }
    out.push_back(static_cast<char>(v));
  }
  return out;
}

Json DigestJson(const Digest& d) {
  Json a = Json::array();
  for (uint8_t b : d) a.push_back(b);
  return a;
}

Json ListJson(const std::optional<std::vector<std::string>>& list) {
  if (!list) return nullptr;
  return Json(*list);
}

// A member decoder: the lower-cased member name and what to do with its value.
using Decoder = std::pair<std::string, std::function<void(const Json&)>>;

void DecodeObject(const Json& obj, const std::vector<Decoder>& decoders) {
  if (!obj.is_object()) return;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string key = Lower(it.key());
    for (const auto& [name, decode] : decoders) {
      if (name == key) {
        decode(it.value());
        break;
      }
    }
  }
}

Decoder Text(std::string name, std::string& field) {
  return {Lower(name), [&field](const Json& v) {
            if (v.is_string()) field = v.get<std::string>();
          }};
}
Decoder Flag(std::string name, bool& field) {
  return {Lower(name), [&field](const Json& v) {
            if (v.is_boolean()) field = v.get<bool>();
          }};
}
// A number for a signed 64-bit field. A float is cut to its whole part; a value the field cannot
// hold leaves the field as it was and is the decode's problem.
Decoder Int(std::string name, int64_t& field, Status& problem) {
  return {Lower(name), [&field, &problem, name](const Json& v) {
            std::optional<int64_t> value;
            if (v.is_number_unsigned()) {
              const auto u = v.get<uint64_t>();
              if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                value = static_cast<int64_t>(u);
            } else if (v.is_number_integer()) {
              value = v.get<int64_t>();
            } else if (v.is_number_float()) {
              // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
              const double d = v.get<double>();
              if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                value = static_cast<int64_t>(d);
            } else {
              return;
            }
            if (value) {
              field = *value;
            } else if (problem) {
              problem = Fail("json: " + name + " out of range");
            }
          }};
}
Decoder Bytes(std::string name, std::string& field) {
  return {Lower(name), [&field](const Json& v) {
            if (v.is_null()) field.clear();
            if (!v.is_string()) return;
            if (auto b = UnBase64(v.get_ref<const std::string&>())) field = std::move(*b);
          }};
}
Decoder Sum(std::string name, Digest& field) {
  return {Lower(name), [&field](const Json& v) {
            if (!v.is_array()) return;
            for (std::size_t i = 0; i < v.size() && i < field.size(); ++i) {
              if (v[i].is_number_integer()) field[i] = static_cast<uint8_t>(v[i].get<int64_t>());
            }
          }};
}
Decoder Time(std::string name, TimeStamp& field) {
  return {Lower(name), [&field](const Json& v) {
            if (!v.is_string()) return;
            if (auto t = TimeStamp::Parse(v.get_ref<const std::string&>())) field = *t;
          }};
}
Decoder List(std::string name, std::optional<std::vector<std::string>>& field) {
  return {Lower(name), [&field](const Json& v) {
            if (v.is_null()) {
              field.reset();
            } else if (v.is_array()) {
              std::vector<std::string> out;
              for (const auto& e : v) {
                if (e.is_string()) out.push_back(e.get<std::string>());
              }
              field = std::move(out);
            }
          }};
}

Json Parse(std::string_view bytes) {
  return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

std::string Dump(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// BSON helpers: apply each element to the field whose key it names.
using BsonDecoder = std::pair<std::string_view, std::function<void(const bson::Element&)>>;

void DecodeDocument(std::string_view doc, const std::vector<BsonDecoder>& decoders) {
  for (const auto& e : bson::Read(doc)) {
    for (const auto& [key, decode] : decoders) {
      if (key == e.Key) {
        decode(e);
        break;
      }
    }
  }
}

BsonDecoder BText(std::string_view key, std::string& field) {
  return {key, [&field](const bson::Element& e) {
            if (auto v = e.AsString()) field = std::move(*v);
          }};
}
BsonDecoder BFlag(std::string_view key, bool& field) {
  return {key, [&field](const bson::Element& e) {
            if (auto v = e.AsBool()) field = *v;
          }};
}
template <class T>
BsonDecoder BInt(std::string_view key, T& field) {
  return {key, [&field](const bson::Element& e) {
            if (auto v = e.AsInt()) field = static_cast<T>(*v);
          }};
}
BsonDecoder BBytes(std::string_view key, std::string& field) {
  return {key, [&field](const bson::Element& e) {
            if (auto v = e.AsBinary()) field = std::move(*v);
          }};
}
BsonDecoder BSum(std::string_view key, Digest& field) {
  return {key, [&field](const bson::Element& e) {
            auto v = e.AsBinary();
            if (!v) return;
            field = {};
            std::copy_n(v->begin(), std::min(v->size(), field.size()), field.begin());
          }};
}
BsonDecoder BTime(std::string_view key, TimeStamp& field) {
  return {key, [&field](const bson::Element& e) {
            if (auto v = e.AsDateTime()) field = TimeStamp::FromUnixMillis(*v);
          }};
}
BsonDecoder BId(std::string& field) {
  return {"_id", [&field](const bson::Element& e) {
            if (e.Kind == bson::kObjectId) field = std::string(e.Value);
          }};
}

// One writer for every array of the records: a null for an absent list, otherwise an array
// document whose elements are keyed "0", "1", ... and written by `element`.
template <class T, class WriteElement>
void BArray(bson::Writer& w, std::string_view key, const std::optional<std::vector<T>>& list,
            WriteElement element) {
  if (!list) {
    w.Null(key);
    return;
  }
  bson::Writer array;
  for (std::size_t i = 0; i < list->size(); ++i) element(array, std::to_string(i), (*list)[i]);
  w.Array(key, array.Finish());
}

void BList(bson::Writer& w, std::string_view key,
           const std::optional<std::vector<std::string>>& list) {
  BArray(w, key, list,
         [](bson::Writer& a, const std::string& i, const std::string& text) { a.String(i, text); });
}

// An array of documents, each written by `fields`.
template <class T, class WriteFields>
void BDocuments(bson::Writer& w, std::string_view key, const std::optional<std::vector<T>>& list,
                WriteFields fields) {
  BArray(w, key, list, [&](bson::Writer& a, const std::string& i, const T& item) {
    bson::Writer d;
    fields(d, item);
    a.Document(i, d.Finish());
  });
}

// Reads an array of documents into `field`: null clears it, each document element is decoded
// by `decode`, other kinds leave the field alone.
template <class T, class Decode>
BsonDecoder BDocumentList(std::string_view key, std::optional<std::vector<T>>& field,
                          Decode decode) {
  return {key, [&field, decode](const bson::Element& e) {
            if (e.Kind == bson::kNull) field.reset();
            if (e.Kind != bson::kArray) return;
            field.emplace();
            for (const auto& item : bson::Read(e.Value)) {
              if (item.Kind != bson::kDocument) continue;
              T value;
              decode(item.Value, value);
              field->push_back(std::move(value));
            }
          }};
}

BsonDecoder BTextList(std::string_view key, std::optional<std::vector<std::string>>& field) {
  return {key, [&field](const bson::Element& e) {
            if (e.Kind == bson::kNull) {
              field.reset();
            } else if (e.Kind == bson::kArray) {
              std::vector<std::string> out;
              for (const auto& item : bson::Read(e.Value)) {
                if (auto s = item.AsString()) out.push_back(std::move(*s));
              }
              field = std::move(out);
            }
          }};
}

}  // namespace

void FileRecord::AddMeta(const std::string& name, const std::string& value) {
  if (!MetaData) MetaData.emplace();
  if (value.empty())
    MetaData->erase(name);
  else
    (*MetaData)[name] = value;
}

std::string FileRecord::GetMeta(const std::string& name, const std::string& fallback) {
  if (!MetaData) MetaData.emplace();
  const auto it = MetaData->find(name);
  return it == MetaData->end() ? fallback : it->second;
}

Result<std::size_t> FileRecord::ReadBytes(std::span<char> buffer) {
  const auto size = static_cast<int64_t>(Content.size());
  if (PositionRead < 0 || PositionRead >= size) return Fail("EOF");
  const auto n = static_cast<std::size_t>(
      std::min<int64_t>(size - PositionRead, static_cast<int64_t>(buffer.size())));
  std::copy_n(Content.begin() + PositionRead, n, buffer.begin());
  PositionRead += static_cast<int64_t>(n);
  return n;
}

std::string FileRecord::JSON() const {
  Json j;
  j["ID"] = HexID(ID);
  j["FileName"] = FileName;
  j["FilePath"] = FilePath;
  j["Categories"] = ListJson(Categories);
  j["Owner"] = Owner;
  j["UserCanWrite"] = UserCanWrite;
  j["Content"] = Base64(Content);
  j["ContentSize"] = ContentSize;
  j["Address"] = Address;
  j["Version"] = Version;
  j["Checksum"] = DigestJson(Checksum);
  j["Created"] = Created.Format();
  j["Modified"] = Modified.Format();
  j["Creator"] = Creator;
  j["Modifier"] = Modifier;
  j["Description"] = Description;
  j["Locked"] = Locked;
  j["LockUser"] = LockUser;
  j["LockedTime"] = LockedTime.Format();
  j["LocalPath"] = LocalPath;
  j["Directory"] = Directory;
  j["DirIsFile"] = DirIsFile;
  j["Deleted"] = Deleted;
  j["MetaData"] = MetaData ? Json(*MetaData) : Json(nullptr);
  j["PositionRead"] = PositionRead;
  j["PositionWrite"] = PositionWrite;
  j["RecordSize"] = RecordSize;
  return Dump(j);
}

Status FileRecord::UnJSON(std::string_view bytes) {
  const Json j = Parse(bytes);
  Status problem;
  DecodeObject(j, {
                      {"id",
                       [this](const Json& v) {
                         if (!v.is_string()) return;
                         if (auto id = UnHexID(v.get_ref<const std::string&>()))
                           ID = std::move(*id);
                       }},
                      Text("FileName", FileName),
                      Text("FilePath", FilePath),
                      List("Categories", Categories),
                      Text("Owner", Owner),
                      Flag("UserCanWrite", UserCanWrite),
                      Bytes("Content", Content),
                      Int("ContentSize", ContentSize, problem),
                      Int("Address", Address, problem),
                      Int("Version", Version, problem),
                      Sum("Checksum", Checksum),
                      Time("Created", Created),
                      Time("Modified", Modified),
                      Text("Creator", Creator),
                      Text("Modifier", Modifier),
                      Text("Description", Description),
                      Flag("Locked", Locked),
                      Text("LockUser", LockUser),
                      Time("LockedTime", LockedTime),
                      Text("LocalPath", LocalPath),
                      Flag("Directory", Directory),
                      Flag("DirIsFile", DirIsFile),
                      Flag("Deleted", Deleted),
                      {"metadata",
                       [this](const Json& v) {
                         if (v.is_null()) {
                           MetaData.reset();
                         } else if (v.is_object()) {
                           MetaTable table;
                           for (auto it = v.begin(); it != v.end(); ++it) {
                             if (it.value().is_string())
                               table[it.key()] = it.value().get<std::string>();
                           }
                           MetaData = std::move(table);
                         }
                       }},
                      Int("PositionRead", PositionRead, problem),
                      Int("PositionWrite", PositionWrite, problem),
                      Int("RecordSize", RecordSize, problem),
                  });
  return problem;
}

std::string FileRecord::BSON() const {
  bson::Writer w;
  if (!ID.empty()) w.ObjectId("_id", ID);
  w.String("filename", FileName);
  w.String("filepath", FilePath);
  BList(w, "categories", Categories);
  w.String("owner", Owner);
  w.Bool("usercanwrite", UserCanWrite);
  w.Binary("content", Content);
  w.Int("contentsize", ContentSize);
  w.Int("address", Address);
  w.Int("version", Version);
  w.Binary("checksum",
           std::string_view(reinterpret_cast<const char*>(Checksum.data()), Checksum.size()));
  w.DateTime("created", Created.UnixMillis());
  w.DateTime("modified", Modified.UnixMillis());
  w.String("creator", Creator);
  w.String("modifier", Modifier);
  w.String("description", Description);
  w.Bool("locked", Locked);
  w.String("lockuser", LockUser);
  w.DateTime("lockedtime", LockedTime.UnixMillis());
  w.String("localpath", LocalPath);
  w.Bool("directory", Directory);
  w.Bool("dirisfile", DirIsFile);
  w.Bool("deleted", Deleted);
  if (MetaData) {
    bson::Writer m;
    for (const auto& [k, v] : *MetaData) m.String(k, v);
    w.Document("metadata", m.Finish());
  } else {
    w.Null("metadata");
  }
  w.Int("positionread", PositionRead);
  w.Int("positionwrite", PositionWrite);
  w.Int("recordsize", RecordSize);
  return w.Finish();
}

void FileRecord::UnBSON(std::string_view bytes) {
  DecodeDocument(bytes, {
                            BId(ID),
                            BText("filename", FileName),
                            BText("filepath", FilePath),
                            BTextList("categories", Categories),
                            BText("owner", Owner),
                            BFlag("usercanwrite", UserCanWrite),
                            BBytes("content", Content),
                            BInt("contentsize", ContentSize),
                            BInt("address", Address),
                            BInt("version", Version),
                            BSum("checksum", Checksum),
                            BTime("created", Created),
                            BTime("modified", Modified),
                            BText("creator", Creator),
                            BText("modifier", Modifier),
                            BText("description", Description),
                            BFlag("locked", Locked),
                            BText("lockuser", LockUser),
                            BTime("lockedtime", LockedTime),
                            BText("localpath", LocalPath),
                            BFlag("directory", Directory),
                            BFlag("dirisfile", DirIsFile),
                            BFlag("deleted", Deleted),
                            {"metadata",
                             [this](const bson::Element& e) {
                               if (e.Kind == bson::kNull) {
                                 MetaData.reset();
                               } else if (e.Kind == bson::kDocument) {
                                 MetaTable table;
                                 for (const auto& item : bson::Read(e.Value)) {
                                   if (auto s = item.AsString())
                                     table[std::string(item.Key)] = std::move(*s);
                                 }
                                 MetaData = std::move(table);
                               }
                             }},
                            BInt("positionread", PositionRead),
                            BInt("positionwrite", PositionWrite),
                            BInt("recordsize", RecordSize),
                        });
}

std::string String(BugType t) {
  switch (t) {
    case BT_BUG:
      return "Bug";
    case BT_FEATURE:
      return "Feature";
  }
  return "Invalid";
}

std::string String(BugState s) {
  switch (s) {
    case BS_NEW:
      return "New";
    case BS_OPEN:
      return "Open";
    case BS_INPROGRESS:
      return "Progress";
    case BS_WAITING:
      return "Waiting";
    case BS_RETEST:
      return "Retest";
    case BS_FIXED:
      return "Fixed";
    case BS_CLOSED:
      return "Closed";
  }
  return "Invalid";
}

std::string BugReport::BSON() const {
  bson::Writer w;
  if (!ID.empty()) w.ObjectId("_id", ID);
  w.Int64("defectid", DefectID);
  w.Int("state", State);
  w.Int("type", Type);
  w.String("summary", Summary);
  w.String("body", Body);
  w.String("creator", Creator);
  w.DateTime("created", Created.UnixMillis());
  w.String("filepath", Filepath);
  w.String("filename", Filename);
  w.String("assigned", Assigned);
  BDocuments(w, "comments", Comments, [](bson::Writer& d, const BugComment& c) {
    d.Int("commentid", c.CommentId);
    d.String("user", c.User);
    d.String("content", c.Content);
    d.DateTime("created", c.Created.UnixMillis());
  });
  BDocuments(w, "attachments", Attachments, [](bson::Writer& d, const BugAttachment& a) {
    d.Int("attachmentid", a.AttachmentId);
    d.String("name", a.Name);
    d.Binary("content", a.Content);
    d.DateTime("created", a.Created.UnixMillis());
  });
  return w.Finish();
}

void BugReport::UnBSON(std::string_view bytes) {
  DecodeDocument(
      bytes,
      {
          BId(ID),
          BInt("defectid", DefectID),
          BInt("state", State),
          BInt("type", Type),
          BText("summary", Summary),
          BText("body", Body),
          BText("creator", Creator),
          BTime("created", Created),
          BText("filepath", Filepath),
          BText("filename", Filename),
          BText("assigned", Assigned),
          BDocumentList("comments", Comments,
                        [](std::string_view doc, BugComment& c) {
                          DecodeDocument(
                              doc, {BInt("commentid", c.CommentId), BText("user", c.User),
                                    BText("content", c.Content), BTime("created", c.Created)});
                        }),
          BDocumentList("attachments", Attachments,
                        [](std::string_view doc, BugAttachment& a) {
                          DecodeDocument(
                              doc, {BInt("attachmentid", a.AttachmentId), BText("name", a.Name),
                                    BBytes("content", a.Content), BTime("created", a.Created)});
                        }),
      });
}

namespace {

Status DecodeInstance(const Json& j, RemoteInstance& r) {
  Status problem;
  DecodeObject(
      j, {Text("Host", r.Host), Int("Port", r.Port, problem), Text("Owner", r.Owner),
          Int("PID", r.PID, problem), Sum("CheckSum", r.CheckSum), Bytes("Freeze", r.Freeze),
          Text("UUID", r.UUID), List("ViewGroups", r.ViewGroups), List("UseGroups", r.UseGroups),
          List("AdminGroups", r.AdminGroups)});
  return problem;
}

}  // namespace

std::string RemoteInstance::JSON() const {
  Json j;
  j["Host"] = Host;
  j["Port"] = Port;
  j["Owner"] = Owner;
  j["PID"] = PID;
  j["CheckSum"] = DigestJson(CheckSum);
  j["Freeze"] = Base64(Freeze);
  j["UUID"] = UUID;
  j["ViewGroups"] = ListJson(ViewGroups);
  j["UseGroups"] = ListJson(UseGroups);
  j["AdminGroups"] = ListJson(AdminGroups);
  return Dump(j);
}

Status RemoteInstance::UnJSON(std::string_view bytes) {
  return DecodeInstance(Parse(bytes), *this);
}

std::vector<RemoteInstance> RemoteInstancesFromJSON(std::string_view bytes) {
  std::vector<RemoteInstance> out;
  const Json j = Parse(bytes);
  if (!j.is_array()) return out;
  for (const auto& item : j) {
    RemoteInstance r;
    (void)DecodeInstance(item, r);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace gq::filerecord
