// The network file operations of the client: per-file requests (cache, validate, exists, lock,
// make directory, delete, share, metadata, rename, append, load address), whole-file loads,
// stores and listings, the project requests, and legacy files over HTTP.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "api/client.h"
#include "core/settings/network.h"
#include "core/settings/text.h"
#include "net/http/http_client.h"
#include "utils/digest.h"

namespace gq::api {
namespace {

// The word whose digest exists and lock requests carry in place of a file's.
constexpr std::string_view kPlaceholderWord = "GYRO";

std::string Optional(const std::string& additional) {
  return additional.empty() ? std::string() : ":" + additional;
}

std::string DigestBytes(const filerecord::Digest& d) { return std::string(d.begin(), d.end()); }

std::string TrimSlashes(std::string s) {
  const std::size_t start = s.find_first_not_of('/');
  if (start == std::string::npos) return {};
  const std::size_t end = s.find_last_not_of('/');
  return s.substr(start, end - start + 1);
}

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    out.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) return out;
    start = colon + 1;
  }
}

// Each "/"-separated segment percent-escaped: only unreserved characters stay as they are.
std::string EscapePath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Status Failed(const Result<WirelaceBundle>& reply) { return std::unexpected(reply.error()); }

// The reply of a request that only succeeds or fails: ERR gives the text, anything else success.
Status Plain(const Result<WirelaceBundle>& reply, std::string_view errText) {
  if (!reply) return Failed(reply);
  if (reply->ID == "ERR") return Fail(errText.empty() ? reply->Payload : std::string(errText));
  return {};
}

}  // namespace

std::string PlaceholderDigest() { return utils::MD5Raw(kPlaceholderWord); }

std::string WirePath(const std::string& filepath, const std::string& filename) {
  std::string path = filepath + "/" + filename;
  if (path.size() > 1 && path.front() == '/') path.erase(0, 1);
  return path;
}

std::string Client::FilledSession() {
  std::lock_guard lock(mu_);
  if (session_.empty()) session_ = settings::APIPlaceholderSession.Get();
  return session_;
}

Result<WirelaceBundle> Client::PlainExchange(const std::string& id, const std::string& fields) {
  if (!GetDT()) return Fail("Not connected");
  return Exchange(id, Session() + fields, true);
}

FileReply Client::LoadReply(Result<WirelaceBundle> reply) {
  FileReply out;
  if (!reply) {
    out.Err = Failed(reply);
    return out;
  }
  out.ReplyID = reply->ID;
  if (reply->ID == "FIL") {
    (void)out.Record.UnJSON(reply->Payload);
  } else if (reply->ID == "ERR") {
    out.Err = Fail("registration failed");
  }
  return out;
}

FileReply Client::CacheCustomFile(const std::string& req, const std::string& additional,
                                  const std::string& filepath, const std::string& filename,
                                  const std::string& data) {
  FileReply out;
  auto reply = SessionExchange(
      req, utils::MD5Raw(data) + WirePath(filepath, filename) + Optional(additional));
  if (!reply) {
    out.Err = Failed(reply);
    return out;
  }
  out.ReplyID = reply->ID;
  if (reply->ID == "COK") {
    (void)out.Record.UnJSON(reply->Payload);
    out.Record.Content = data;
  } else if (reply->ID == "FIL") {
    (void)out.Record.UnJSON(reply->Payload);
  } else if (reply->ID == "ERR") {
    out.Err = Fail("i/o error");
  }
  return out;
}

FileReply Client::ValidateCacheCustomFile(const std::string& req, const std::string& additional,
                                          const filerecord::FileRecord& current) {
  FileReply out;
  auto reply =
      SessionExchange(req, DigestBytes(current.Checksum) +
                               WirePath(current.FilePath, current.FileName) + Optional(additional));
  if (!reply) {
    out.Err = Failed(reply);
    return out;
  }
  out.ReplyID = reply->ID;
  if (reply->ID == "COK") {
    out.Record = current;
  } else if (reply->ID == "FIL") {
    (void)out.Record.UnJSON(reply->Payload);
  } else if (reply->ID == "ERR") {
    out.Err = Fail("i/o error");
  }
  return out;
}

std::pair<bool, Status> Client::ExistsCustomFile(const std::string& req,
                                                 const std::string& additional,
                                                 const std::string& filepath,
                                                 const std::string& filename) {
  auto reply = SessionExchange(
      req, PlaceholderDigest() + WirePath(TrimSlashes(filepath), filename) + Optional(additional));
  if (!reply) return {false, Failed(reply)};
  return {reply->ID == "EOK", {}};
}

Status Client::LockCustomFile(const std::string& req, const std::string& additional,
                              const std::string& filepath, const std::string& filename) {
  return Plain(SessionExchange(
                   req, PlaceholderDigest() + WirePath(filepath, filename) + Optional(additional)),
               "LOCK FAILED");
}

Status Client::CreateCustomDir(const std::string& req, const std::string& additional,
                               const std::string& filepath, const std::string& filename) {
  return Plain(SessionExchange(req, WirePath(filepath, filename) + ":" + additional),
               "MKDIR FAILED");
}

Status Client::DeleteCustomFile(const std::string& req, const std::string& additional,
                                const std::string& filepath, const std::string& filename) {
  return Plain(SessionExchange(req, WirePath(filepath, filename) + ":" + additional),
               "DELETE FAILED");
}

std::pair<ShareReply, Status> Client::ShareCustomFile(const std::string& req,
                                                      const std::string& additional,
                                                      const std::string& filepath,
                                                      const std::string& filename) {
  auto reply = SessionExchange(
      req, std::string(16, '\0') + WirePath(filepath, filename) + Optional(additional));
  if (!reply) return {{}, Failed(reply)};
  if (reply->ID == "ERR") return {{}, Fail("i/o error")};
  if (reply->ID != "EXE") return {{}, {}};
  // host ":" port ":" created; missing fields read as empty.
  std::vector<std::string> fields = SplitColons(reply->Payload);
  fields.resize(std::max<std::size_t>(fields.size(), 3));
  return {{fields[0], ":" + fields[1], fields[2] != "0"}, {}};
}

Status Client::MetaDataCustomFile(const std::string& req, const std::string& additional,
                                  const std::string& filepath, const std::string& filename,
                                  const filerecord::MetaTable& meta) {
  filerecord::FileRecord record;
  record.FileName = WirePath(filepath, filename);
  record.Owner = additional;
  record.MetaData = meta;
  return Plain(SessionExchange(req, record.JSON()), "META UPDATE FAILED");
}

Status Client::RenameCustomFile(const std::string& req, const std::string& additional,
                                const std::string& filepath, const std::string& filename,
                                const std::string& newfilename) {
  return Plain(
      SessionExchange(req, WirePath(filepath, filename) + ":" + additional + ":" + newfilename),
      "RENAME FAILED");
}

Status Client::AppendCustomFile(const std::string& req, const std::string& additional,
                                const std::string& filepath, const std::string& filename,
                                const std::string& data) {
  return Plain(PlainExchange(req, filepath + "/" + filename + ":" + additional + ":" + data), "");
}

Status Client::CustomLoadAddress(const std::string& req, const std::string& additional,
                                 const std::string& filepath, const std::string& filename,
                                 int64_t address) {
  return Plain(PlainExchange(req, filepath + "/" + filename + ":" + additional + ":" +
                                      std::to_string(address)),
               "");
}

// The per-namespace forms.
using FR = filerecord::FileRecord;
using MT = filerecord::MetaTable;
using S = std::string;

FileReply Client::CacheUserFile(const S& p, const S& f, const S& d) {
  return CacheCustomFile("UCF", "", p, f, d);
}
FileReply Client::CacheSystemFile(const S& p, const S& f, const S& d) {
  return CacheCustomFile("SCF", "", p, f, d);
}
FileReply Client::CacheLegacyFile(const S& p, const S& f, const S& d) {
  return CacheCustomFile("LCF", "", p, f, d);
}
FileReply Client::CacheProjectFile(const S& project, const S& p, const S& f, const S& d) {
  return CacheCustomFile("PCF", project, p, f, d);
}
FileReply Client::CacheRemIntFile(const S& instance, const S& p, const S& f, const S& d) {
  return CacheCustomFile("ICF", instance, p, f, d);
}
FileReply Client::ValidateCacheUserFile(const FR& c) {
  return ValidateCacheCustomFile("UCF", "", c);
}
FileReply Client::ValidateCacheSystemFile(const FR& c) {
  return ValidateCacheCustomFile("SCF", "", c);
}
FileReply Client::ValidateCacheLegacyFile(const FR& c) {
  return ValidateCacheCustomFile("LCF", "", c);
}
FileReply Client::ValidateCacheProjectFile(const S& project, const FR& c) {
  return ValidateCacheCustomFile("PCF", project, c);
}
std::pair<bool, Status> Client::ExistsUserFile(const S& p, const S& f) {
  return ExistsCustomFile("UEF", "", p, f);
}
std::pair<bool, Status> Client::ExistsSystemFile(const S& p, const S& f) {
  return ExistsCustomFile("SEF", "", p, f);
}
std::pair<bool, Status> Client::ExistsLegacyFile(const S& p, const S& f) {
  return ExistsCustomFile("LEF", "", p, f);
}
std::pair<bool, Status> Client::ExistsProjectFile(const S& project, const S& p, const S& f) {
  return ExistsCustomFile("PEF", project, p, f);
}
std::pair<bool, Status> Client::ExistsRemIntFile(const S& instance, const S& p, const S& f) {
  return ExistsCustomFile("IEF", instance, p, f);
}
Status Client::LockUserFile(const S& p, const S& f) { return LockCustomFile("ULF", "", p, f); }
Status Client::LockSystemFile(const S& p, const S& f) { return LockCustomFile("SLF", "", p, f); }
Status Client::LockLegacyFile(const S& p, const S& f) { return LockCustomFile("LLF", "", p, f); }
Status Client::LockProjectFile(const S& project, const S& p, const S& f) {
  return LockCustomFile("PLF", project, p, f);
}
Status Client::LockRemIntFile(const S& instance, const S& p, const S& f) {
  return LockCustomFile("ILF", instance, p, f);
}
Status Client::CreateUserDir(const S& p, const S& f) { return CreateCustomDir("UCD", "", p, f); }
Status Client::CreateSystemDir(const S& p, const S& f) { return CreateCustomDir("SCD", "", p, f); }
Status Client::CreateLegacyDir(const S& p, const S& f) { return CreateCustomDir("LCD", "", p, f); }
Status Client::CreateAProjectDir(const S& project, const S& p, const S& f) {
  return CreateCustomDir("PCD", project, p, f);
}
Status Client::CreateRemIntDir(const S& instance, const S& p, const S& f) {
  return CreateCustomDir("ICD", instance, p, f);
}
Status Client::DeleteUserFile(const S& p, const S& f) { return DeleteCustomFile("UDF", "", p, f); }
Status Client::DeleteSystemFile(const S& p, const S& f) {
  return DeleteCustomFile("SDF", "", p, f);
}
Status Client::DeleteLegacyFile(const S& p, const S& f) {
  return DeleteCustomFile("LDF", "", p, f);
}
Status Client::DeleteProjectFile(const S& project, const S& p, const S& f) {
  return DeleteCustomFile("PDF", project, p, f);
}
std::pair<ShareReply, Status> Client::ShareUserFile(const S& p, const S& f) {
  return ShareCustomFile("USH", "", p, f);
}
std::pair<ShareReply, Status> Client::ShareSystemFile(const S& p, const S& f) {
  return ShareCustomFile("SSH", "", p, f);
}
std::pair<ShareReply, Status> Client::ShareLegacyFile(const S& p, const S& f) {
  return ShareCustomFile("LSH", "", p, f);
}
std::pair<ShareReply, Status> Client::ShareProjectFile(const S& project, const S& p, const S& f) {
  return ShareCustomFile("PSH", project, p, f);
}
Status Client::MetaDataUserFile(const S& p, const S& f, const MT& m) {
  return MetaDataCustomFile("UMD", "", p, f, m);
}
Status Client::MetaDataSystemFile(const S& p, const S& f, const MT& m) {
  return MetaDataCustomFile("SMD", "", p, f, m);
}
Status Client::MetaDataLegacyFile(const S& p, const S& f, const MT& m) {
  return MetaDataCustomFile("LMD", "", p, f, m);
}
Status Client::MetaDataProjectFile(const S& project, const S& p, const S& f, const MT& m) {
  return MetaDataCustomFile("PMD", project, p, f, m);
}
Status Client::MetaDataRemIntFile(const S& instance, const S& p, const S& f, const MT& m) {
  return MetaDataCustomFile("IMD", instance, p, f, m);
}
Status Client::RenameUserFile(const S& p, const S& f, const S& n) {
  return RenameCustomFile("RFU", "", p, f, n);
}
Status Client::RenameSystemFile(const S& p, const S& f, const S& n) {
  return RenameCustomFile("RFS", "", p, f, n);
}
Status Client::RenameLegacyFile(const S& p, const S& f, const S& n) {
  return RenameCustomFile("RFL", "", p, f, n);
}
Status Client::RenameProjectFile(const S& project, const S& p, const S& f, const S& n) {
  return RenameCustomFile("RFP", project, p, f, n);
}
Status Client::AppendUserFile(const S& p, const S& f, const S& d) {
  return AppendCustomFile("AUF", "", p, f, d);
}
Status Client::AppendSystemFile(const S& p, const S& f, const S& d) {
  return AppendCustomFile("ASF", "", p, f, d);
}
Status Client::AppendLegacyFile(const S& p, const S& f, const S& d) {
  return AppendCustomFile("ALF", "", p, f, d);
}
Status Client::AppendProjectFile(const S& project, const S& p, const S& f, const S& d) {
  return AppendCustomFile("APF", project, p, f, d);
}
Status Client::SetUserLoadAddress(const S& p, const S& f, int64_t a) {
  return CustomLoadAddress("USA", "", p, f, a);
}
Status Client::SetSystemLoadAddress(const S& p, const S& f, int64_t a) {
  return CustomLoadAddress("SSA", "", p, f, a);
}
Status Client::SetLegacyLoadAddress(const S& p, const S& f, int64_t a) {
  return CustomLoadAddress("LSA", "", p, f, a);
}
Status Client::SetProjectLoadAddress(const S& project, const S& p, const S& f, int64_t a) {
  return CustomLoadAddress("PSA", project, p, f, a);
}

// Whole files.

FileReply Client::FetchUserFile(const S& p, const S& f) {
  return LoadReply(PlainExchange("ULD", p + "/" + f));
}

FileReply Client::FetchSystemFile(const S& p, const S& f) {
  std::string path = p;
  if (path.size() > 1 && path.front() == '/') path.erase(0, 1);
  return LoadReply(SessionExchange("SLD", path + "/" + f));
}

FileReply Client::FetchLegacyFileOld(const S& p, const S& f) {
  return LoadReply(PlainExchange("LLD", p + "/" + f));
}

FileReply Client::FetchProjectFile(const S& project, const S& p, const S& f) {
  return LoadReply(PlainExchange("PLD", p + "/" + f + ":" + project));
}

FileReply Client::FetchRemIntFile(const S& instance, const S& p, const S& f) {
  return LoadReply(PlainExchange("ILD", p + "/" + f + ":" + instance));
}

FileReply Client::FetchLegacyFile(const S& p, const S& f) {
  FileReply out;
  auto conn = CONN();
  const std::string host = conn ? conn->Hostname : Hostname;
  const std::string base = "http://" + host + ":" + settings::LegacyFilePort.Get() + "/";
  const std::string path = EscapePath(TrimSlashes(p + "/" + f));
  const net::HttpLimits limits{std::chrono::seconds(5), std::chrono::seconds(30),
                               static_cast<size_t>(settings::LegacyFileMaxBody.load())};
  auto get = [&](const std::string& url) -> Result<std::string> {
    auto reply = net::Get(url, limits);
    if (!reply) return std::unexpected(reply.error().Err);
    if (reply->Status < 200 || reply->Status > 299) return Fail("Bad status");
    return std::move(reply->Body);
  };
  auto meta = get(base + "meta/legacy/" + path);
  if (!meta) {
    out.Err = std::unexpected(meta.error());
    return out;
  }
  if (!nlohmann::json::accept(*meta)) {
    out.Err = Fail("invalid JSON file record");
    return out;
  }
  if (auto st = out.Record.UnJSON(*meta); !st) {
    out.Err = st;
    return out;
  }
  auto content = get(base + "files/legacy/" + path);
  if (!content) {
    out.Err = std::unexpected(content.error());
    return out;
  }
  out.Record.Content = std::move(*content);
  out.ReplyID = "FIL";
  return out;
}

Status Client::StoreUserFile(const S& p, const S& f, const S& d) {
  return Plain(PlainExchange("USV", p + "/" + f + ":" + d), "registration failed");
}

Status Client::StoreSystemFile(const S& p, const S& f, const S& d) {
  if (auto st = EnsureTransport(); !st) return st;
  return Plain(PlainExchange("SSV", p + "/" + f + ":" + d), "registration failed");
}

Status Client::StoreLegacyFile(const S& p, const S& f, const S& d) {
  return Plain(PlainExchange("LSV", p + "/" + f + ":" + d), "failed");
}

Status Client::StoreProjectFile(const S& project, const S& p, const S& f, const S& d) {
  return Plain(PlainExchange("PSV", p + "/" + f + ":" + project + ":" + d), "");
}

Status Client::StoreRemIntFile(const S& instance, const S& p, const S& f, const S& d) {
  return Plain(PlainExchange("ISV", p + "/" + f + ":" + instance + ":" + d), "");
}

namespace {
Result<std::string> Listing(const Result<WirelaceBundle>& reply) {
  if (!reply) return std::unexpected(reply.error());
  if (reply->ID == "DIR") return reply->Payload;
  if (reply->ID == "ERR") return Fail("registration failed");
  return std::string();
}
}  // namespace

Result<std::string> Client::FetchUserDir(const S& p, const S& spec) {
  return Listing(PlainExchange("UDR", p + ":" + spec));
}

Result<std::string> Client::FetchSystemDir(const S& p, const S& spec) {
  // Dials under the current user name, which stays as it is.
  if (!GetDT()) {
    if (auto st = Attach(Username()); !st) return std::unexpected(st.error());
  }
  return Listing(PlainExchange("SDR", p + ":" + spec));
}

Result<std::string> Client::FetchLegacyDir(const S& p, const S& spec) {
  return Listing(PlainExchange("LDR", p + ":" + spec));
}

Result<std::string> Client::FetchProjectDir(const S& project, const S& p, const S& spec) {
  return Listing(PlainExchange("PDR", p + ":" + spec + ":" + project));
}

Result<std::string> Client::FetchRemIntDir(const S& instance, const S& p, const S& spec) {
  return Listing(PlainExchange("IDR", p + ":" + spec + ":" + instance));
}

Status Client::CreateProjectDir(const S& project) {
  return Plain(PlainExchange("PCR", project), "Project create failed");
}

std::pair<ProjectFlags, Status> Client::ProjectStatus(const S& project) {
  auto reply = PlainExchange("PST", project);
  if (!reply) return {{}, Failed(reply)};
  if (reply->ID == "ERR") return {{}, Fail("Project status failed")};
  if (reply->ID != "PSR") return {{}, {}};
  // A short reply leaves the missing flags false.
  const std::string& b = reply->Payload;
  auto yes = [&](std::size_t i) { return b.size() > i && b[i] == 'Y'; };
  return {{yes(0), yes(1), yes(2)}, {}};
}

std::pair<std::vector<std::string>, Status> Client::FetchProjectList() {
  auto reply = PlainExchange("FPL", "");
  if (!reply) return {{}, Failed(reply)};
  if (reply->ID == "ERR") return {{}, Fail("Project fetch list failed")};
  if (reply->ID != "APL") return {{}, {}};
  return {SplitColons(reply->Payload), {}};
}

}  // namespace gq::api
