/*
 * Converts the client's records to JSON text and back. Decoding parses the text once, then walks
 * each object against a table of members, whose readers check the value's type and write straight
 * into the record's fields; nested records and lists go through the same walk. Encoding builds an
 * ordered object, so members appear in the order they are assigned, and one function turns it into
 * text. A member that is absent or null leaves its field untouched, so what a decoded record holds
 * also depends on what the caller passed in.
 */
#include "webclient/records.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

#include "utils/json_bounded.h"

namespace gq::webclient {
namespace {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

// Folds ASCII letters only and ignores the locale, so member names compare the same everywhere;
// other bytes pass unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The member is given as the reply spelled it, since ReadObject passes the key and not the table's
// name: {"ID": "x"} reports member "ID".
Error Wrong(const std::string& member, const char* what) {
  return Error{"json: member \"" + member + "\": " + what};
}

// One member a record reads: its name and the reader of its value (never called for null).
struct Member {
  // The readers made below hold references to the record's fields, so a table must not outlive the
  // record it was built for.
  const char* Name;
  std::function<Status(const json&, const std::string&)> Read;
};

Status ReadInt(const json& v, const std::string& name, int64_t& out) {
  // is_number_integer is also true for unsigned values, and the parser stores non-negative whole
  // numbers as unsigned. The second test sends those to the range check below, where
  // 9223372036854775808, one above the int64_t maximum, is refused instead of wrapping to a
  // negative number.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<int64_t>();
    return {};
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return std::unexpected(Wrong(name, "not a whole 64-bit number"));
    out = static_cast<int64_t>(u);
    return {};
  }
  // Numbers with a fraction or exponent arrive here, even 1.0, as do whole numbers too large for
  // 64 bits, which the parser keeps as floating point.
  if (v.is_number()) return std::unexpected(Wrong(name, "not a whole 64-bit number"));
  return std::unexpected(Wrong(name, "not an integer"));
}
Status ReadText(const json& v, const std::string& name, std::string& out) {
  if (!v.is_string()) return std::unexpected(Wrong(name, "not a text"));
  out = v.get<std::string>();
  return {};
}
Status ReadFlag(const json& v, const std::string& name, bool& out) {
  if (!v.is_boolean()) return std::unexpected(Wrong(name, "not a flag"));
  out = v.get<bool>();
  return {};
}

Member Int(const char* n, int64_t& f) {
  return {n, [&f](const json& v, const std::string& name) { return ReadInt(v, name, f); }};
}
Member Text(const char* n, std::string& f) {
  return {n, [&f](const json& v, const std::string& name) { return ReadText(v, name, f); }};
}
Member Flag(const char* n, bool& f) {
  return {n, [&f](const json& v, const std::string& name) { return ReadFlag(v, name, f); }};
}

// Reads an object's members into the table; null leaves everything as it was.
Status ReadObject(const json& v, const char* what, const std::vector<Member>& members) {
  if (v.is_null()) return {};
  if (!v.is_object())
    return std::unexpected(Error{std::string("json: ") + what + " is not an object"});
  // Keys without a table entry are ignored. The json type iterates in sorted key order, so for
  // {"id": 2, "ID": 1} "ID" is applied first and "id" last, leaving 2 whatever the order in the
  // text.
  for (const auto& [key, value] : v.items()) {
    if (value.is_null()) continue;
    const std::string lower = Lower(key);
    for (const auto& m : members) {
      if (lower != Lower(m.Name)) continue;
      // The first failure ends the walk, and members read before it stay written in the record.
      if (auto ok = m.Read(value, key); !ok) return ok;
      break;
    }
  }
  return {};
}

// Adding a field takes an entry here and an assignment in ProjectJSON; the two lists are not tied
// together.
std::vector<Member> ProjectMembers(JProject& p) {
  return {Int("id", p.Id),
          Text("name", p.Name),
          Text("description", p.Description),
          Text("workspace", p.Workspace),
          Flag("active", p.Active),
          Text("snapshotFile", p.SnapshotFile),
          Text("shareURL", p.ShareURL),
          Flag("isShared", p.IsShared),
          Flag("hasSnapshot", p.HasSnapshot),
          Flag("isPublished", p.IsPublished),
          Int("publishedId", p.PublishedId),
          Text("originalName", p.OriginalName),
          Int("originalUser", p.OriginalUser),
          Text("originalUserName", p.OriginalUserName),
          Int("userId", p.UserId),
          Text("userName", p.UserName),
          Text("age", p.AgeStr),
          Flag("fork", p.Fork),
          Text("signature", p.Signature)};
}

Status ReadProject(const json& v, JProject& p) {
  return ReadObject(v, "project", ProjectMembers(p));
}

Status ReadUser(const json& v, JUser& u) {
  Member badges{"badges", [&u](const json& b, const std::string& name) -> Status {
                  if (!b.is_array()) return std::unexpected(Wrong(name, "not a list"));
                  std::vector<std::string> out;
                  for (const auto& item : b) {
                    std::string s;
                    // A null entry becomes an empty text and keeps its position: ["a", null] gives
                    // "a" and "".
                    if (!item.is_null()) {
                      if (auto ok = ReadText(item, name, s); !ok) return ok;
                    }
                    out.push_back(std::move(s));
                  }
                  // Replaced only after the whole list was read, so a bad entry leaves the earlier
                  // badges in place.
                  u.Badges = std::move(out);
                  return {};
                }};
  return ReadObject(
      v, "user",
      {Int("id", u.Id), Text("name", u.Name), Text("country", u.Country), Text("email", u.Email),
       Flag("active", u.Active), badges, Text("passwd", u.Passwd)});
}

Status ReadResource(const json& v, ProjectResource& r) {
  return ReadObject(v, "resource",
                    {Int("blobId", r.BlobID), Text("name", r.Name), Text("type", r.Type),
                     Flag("active", r.Active)});
}

// Makes a member whose value is a list of records, each read by readOne into a fresh T. A null
// item therefore yields a default-constructed record. The list is built aside and moved in at the
// end: [] empties the field, while a failing item leaves it as it was.
template <class T, class F>
Member List(const char* n, std::vector<T>& f, F readOne) {
  return {n, [&f, readOne](const json& v, const std::string& name) -> Status {
            if (!v.is_array()) return std::unexpected(Wrong(name, "not a list"));
            std::vector<T> out;
            out.reserve(v.size());
            for (const auto& item : v) {
              T one;
              if (auto ok = readOne(item, one); !ok) return ok;
              out.push_back(std::move(one));
            }
            f = std::move(out);
            return {};
          }};
}

template <class T, class F>
Status Decode(const std::string& text, T& out, bool* isNull, F read) {
  // The template argument selects the sorted json type that the readers take, not the ordered one
  // used for encoding.
  json v = utils::ParseJsonBounded<json>(text);
  if (v.is_discarded()) return Fail("json: the reply is not JSON");
  // Lets a caller tell the text "null", which succeeds and changes nothing, from a real object. It
  // is set before the members are read, hence also when reading them fails, but not when the text
  // does not parse.
  if (isNull) *isNull = v.is_null();
  return read(v, out);
}

ordered_json ProjectJSON(const JProject& p) {
  ordered_json j;
  j["id"] = p.Id;
  j["name"] = p.Name;
  j["description"] = p.Description;
  // Members behind a condition are left out when empty, zero or false. Decoding such text into a
  // record already in use keeps the old value: an omitted "fork" does not reset Fork from true to
  // false.
  if (!p.Workspace.empty()) j["workspace"] = p.Workspace;
  j["active"] = p.Active;
  if (!p.SnapshotFile.empty()) j["snapshotFile"] = p.SnapshotFile;
  if (!p.ShareURL.empty()) j["shareURL"] = p.ShareURL;
  j["isShared"] = p.IsShared;
  j["hasSnapshot"] = p.HasSnapshot;
  j["isPublished"] = p.IsPublished;
  j["publishedId"] = p.PublishedId;
  if (!p.OriginalName.empty()) j["originalName"] = p.OriginalName;
  if (p.OriginalUser != 0) j["originalUser"] = p.OriginalUser;
  if (!p.OriginalUserName.empty()) j["originalUserName"] = p.OriginalUserName;
  if (p.UserId != 0) j["userId"] = p.UserId;
  if (!p.UserName.empty()) j["userName"] = p.UserName;
  if (!p.AgeStr.empty()) j["age"] = p.AgeStr;
  if (p.Fork) j["fork"] = p.Fork;
  if (!p.Signature.empty()) j["signature"] = p.Signature;
  return j;
}

ordered_json UserJSON(const JUser& u) {
  ordered_json j;
  j["id"] = u.Id;
  j["name"] = u.Name;
  j["country"] = u.Country;
  j["email"] = u.Email;
  j["active"] = u.Active;
  // An empty list is written as null, not []. ReadObject skips null, so decoding it does not clear
  // badges already held.
  j["badges"] = u.Badges.empty() ? ordered_json(nullptr) : ordered_json(u.Badges);
  j["passwd"] = u.Passwd;
  return j;
}

ordered_json ResourceJSON(const ProjectResource& r) {
  ordered_json j;
  j["blobId"] = r.BlobID;
  j["name"] = r.Name;
  j["type"] = r.Type;
  j["active"] = r.Active;
  return j;
}

// Text from outside may hold bytes that are not UTF-8: they are written replaced, not thrown.
std::string Dump(const ordered_json& j) {
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

std::string EncodeJSON(const JProject& v) { return Dump(ProjectJSON(v)); }
std::string EncodeJSON(const JUser& v) { return Dump(UserJSON(v)); }
std::string EncodeJSON(const JUserProfile& v) {
  ordered_json j;
  j["User"] = UserJSON(v.User);
  // Starting from array() makes an empty list come out as [] and not null, unlike a user's badges.
  ordered_json list = ordered_json::array();
  for (const auto& p : v.Projects) list.push_back(ProjectJSON(p));
  j["Projects"] = std::move(list);
  return Dump(j);
}
std::string EncodeJSON(const ProjectResource& v) { return Dump(ResourceJSON(v)); }
std::string EncodeJSON(const ProjectResources& v) {
  ordered_json list = ordered_json::array();
  for (const auto& r : v.Files) list.push_back(ResourceJSON(r));
  ordered_json j;
  j["files"] = std::move(list);
  return Dump(j);
}
std::string EncodeJSON(const FetchReq& v) {
  ordered_json j;
  j["url"] = v.URL;
  return Dump(j);
}
std::string EncodeJSON(const HTTPErrorStruct& v) {
  ordered_json j;
  j["statusCode"] = v.Code;
  j["message"] = v.Message;
  return Dump(j);
}

Status DecodeJSON(const std::string& text, JProject& out, bool* isNull) {
  return Decode(text, out, isNull, [](const json& v, JProject& p) { return ReadProject(v, p); });
}

Status DecodeJSON(const std::string& text, JUser& out, bool* isNull) {
  return Decode(text, out, isNull, [](const json& v, JUser& u) { return ReadUser(v, u); });
}

Status DecodeJSON(const std::string& text, ProjectResource& out, bool* isNull) {
  return Decode(text, out, isNull,
                [](const json& v, ProjectResource& r) { return ReadResource(v, r); });
}

// The user goes through ReadUser in place, so a partial "User" object updates just the members it
// names, whereas "Projects" replaces the whole list.
Status DecodeJSON(const std::string& text, JUserProfile& out, bool* isNull) {
  return Decode(text, out, isNull, [](const json& v, JUserProfile& p) {
    Member user{"User", [&p](const json& u, const std::string&) { return ReadUser(u, p.User); }};
    return ReadObject(v, "profile", {user, List("Projects", p.Projects, ReadProject)});
  });
}

Status DecodeJSON(const std::string& text, ProjectResources& out, bool* isNull) {
  // An object without "files" succeeds and leaves the list unchanged.
  return Decode(text, out, isNull, [](const json& v, ProjectResources& r) {
    return ReadObject(v, "resources", {List("files", r.Files, ReadResource)});
  });
}

Status DecodeJSON(const std::string& text, HTTPErrorStruct& out, bool* isNull) {
  // An error object may lack either member; the missing one keeps the value the caller set
  // beforehand.
  return Decode(text, out, isNull, [](const json& v, HTTPErrorStruct& e) {
    return ReadObject(v, "error", {Int("statusCode", e.Code), Text("message", e.Message)});
  });
}

}  // namespace gq::webclient
