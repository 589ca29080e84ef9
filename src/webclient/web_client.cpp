/*
 * Turns each operation on accounts, projects, resources and blobs into one HTTP request to the
 * project service and its reply into a value or an error. Requests go out through Request, which
 * adds the stored token and reports on the bus whether the service was reached. Login, Register
 * and AuthCheck store the user and token that later requests send, and ParseHTTPResponse swaps in
 * a renewed token when a reply carries one. mu_ guards this sign-in state and is not held while a
 * request is under way.
 */
#include "webclient/web_client.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>

#include "core/hardware/servicebus/servicebus.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "log/log.h"
#include "net/http/http_request.h"
#include "utils/numbers.h"

namespace gq::webclient {

namespace sb = servicebus;

namespace {

constexpr const char* kApi = "/api/v1";

// Compares ASCII ranges instead of using isalnum, so the locale has no influence and bytes of 0x80
// and above never count.
bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One half of a MIME type: 1 to 127 characters, the first a letter or digit. "svg+xml" passes and
// "+xml" does not. Slash, space and percent sign are not in the set.
bool IsMimePart(std::string_view part) {
  if (part.empty() || part.size() > 127 || !IsAlnum(part[0])) return false;
  for (unsigned char c : part.substr(1)) {
    if (!IsAlnum(c) &&
        std::string_view("!#$&^_.+-").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  }
  return true;
}

std::string LowerExt(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string StatusText(const char* prefix, int status) {
  return fmt::format("{}: Status {}", prefix, status);
}

}  // namespace

// The match is exact, so the caller passes the extension in lower case and without its dot.
bool IsSupportedExt(const std::string& ext) {
  static constexpr std::array<std::string_view, 9> kExts = {"png", "jpg", "jpeg", "ogg", "wav",
                                                            "mp3", "sng", "gqf",  "mdl"};
  for (auto e : kExts) {
    if (e == ext) return true;
  }
  return false;
}

// Digests the password's bytes followed by the salt's and returns 64 lower-case hex characters.
// The order and the letter case must stay as they are, because the service compares the text.
std::string HashSHA256(const std::string& password, const std::string& salt) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx, password.data(), password.size());
  EVP_DigestUpdate(ctx, salt.data(), salt.size());
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives its high half first: 0xAF becomes "af".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

Result<std::string> PathSegment(const std::string& text) {
  // Dots are not escaped below, so "." and ".." would pass unchanged and be taken as steps within
  // the path. An empty text would leave the segment out altogether.
  if (text.empty() || text == "." || text == "..") return Fail(kErrInvalidSegment);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Works on unsigned bytes, so that c >> 4 is a valid index for non-ASCII text too. "a/b" becomes
  // "a%2Fb" and stays one segment, and a percent sign becomes "%25", so the service can undo the
  // escaping without doubt.
  for (unsigned char c : text) {
    if (IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Accepts 1 to kMaxTokenBytes visible ASCII characters. Spaces and line breaks are refused because
// the token is sent as a header value, where a line break would start a new header.
bool IsValidToken(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  for (unsigned char c : token) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

bool IsValidMimeType(const std::string& type) {
  const size_t slash = type.find('/');
  // Splits at the first slash. A second one lands in the right half and is refused there, so
  // "a/b/c" fails, as does a type with parameters such as "text/html; charset=utf-8".
  if (slash == std::string::npos) return false;
  return IsMimePart(std::string_view(type).substr(0, slash)) &&
         IsMimePart(std::string_view(type).substr(slash + 1));
}

WebClient::WebClient(WebClientConfig config, BusPost post)
    : config_(std::move(config)), post_(std::move(post)) {
  // Request calls post_ without testing it, so an empty one is replaced here by a post to the
  // service bus.
  if (!post_) {
    post_ = [](sb::ServiceBusRequestType kind, sb::PayloadValue payload) {
      (void)sb::SendServiceBusMessage(0, kind, std::move(payload));
    };
  }
}

// Returns a copy made under the lock, as the getters after it do, so another thread renewing the
// token cannot change the text while it is read.
std::string WebClient::Token() const {
  std::lock_guard lock(mu_);
  return token_;
}
std::string WebClient::User() const {
  std::lock_guard lock(mu_);
  return user_;
}
// Set by a successful Login only; Register and AuthCheck leave it alone.
std::string WebClient::Hashed() const {
  std::lock_guard lock(mu_);
  return hashed_;
}
bool WebClient::IsLoggedIn() const {
  std::lock_guard lock(mu_);
  return loggedIn_;
}

// Takes mu_ itself, so it must not be called with the lock held. The text is stored as given;
// ParseHTTPResponse checks a renewed token before passing it on.
void WebClient::SetToken(const std::string& token) {
  std::lock_guard lock(mu_);
  token_ = token;
}

// ---- requests ----

Result<net::HttpResponse> WebClient::Request(const std::string& method, const std::string& path,
                                             const std::string& contentType,
                                             const std::string& body,
                                             const std::optional<std::string>& token) {
  // Without a token argument the stored one is sent. AuthCheck passes its own, which lets it try a
  // token without storing it first. An empty token sends no Authorization header.
  net::HttpRequest req;
  req.Method = method;
  req.Url = config_.Host + kApi + path;
  if (!contentType.empty()) req.Headers.push_back({"Content-Type", contentType});
  const std::string auth = token ? *token : Token();
  if (!auth.empty()) req.Headers.push_back({"Authorization", auth});
  req.Body = body;
  auto reply = net::Send(req, config_.Limits);
  // Only a failure to get a reply counts as offline. A reply with status 500 still posts Online,
  // and judging the status is left to the caller.
  if (!reply) {
    post_(sb::Offline, reply.error().Message);
    return std::unexpected(reply.error());
  }
  post_(sb::Online, std::string("Service online"));
  return std::move(*reply);
}

Result<net::HttpResponse> WebClient::get(const std::string& path) {
  return Request("GET", path, "", "");
}

Result<net::HttpResponse> WebClient::postBytes(const std::string& path,
                                               const std::string& contentType,
                                               const std::string& body) {
  return Request("POST", path, contentType, body);
}

Result<std::string> WebClient::ParseHTTPResponse(const net::HttpResponse& reply) {
  // The header is looked at before body and status, so a renewal also counts when the reply
  // reports an error. A malformed token is logged without its text, and the previous one stays in
  // use.
  if (!reply.Authorization.empty()) {
    if (IsValidToken(reply.Authorization)) {
      SetToken(reply.Authorization);
    } else {
      log::Println("project service: a renewed token in a reply was refused");
    }
  }
  // Headers can arrive while reading the body fails, so this error is separate from the one Send
  // returns.
  if (reply.BodyError) return std::unexpected(*reply.BodyError);
  return reply.Body;
}

// Fetches a path and decodes a 200 reply into T. JSON null is no error: it gives a default T and
// sets *isNull, for callers that must tell it from a real record.
template <class T>
Result<T> WebClient::getStructJSON(const std::string& path, const std::string& failText,
                                   bool* isNull) {
  auto reply = get(path);
  if (!reply) return std::unexpected(reply.error());
  auto body = ParseHTTPResponse(*reply);
  if (!body) return std::unexpected(body.error());
  if (reply->Status == 200) {
    T out;
    if (auto ok = DecodeJSON(*body, out, isNull); !ok) return std::unexpected(ok.error());
    return out;
  }
  // An error reply must itself be a valid error record, otherwise the decoding error is returned.
  // When it is, the caller gets the text with the status, such as "Get Project failed: Status
  // 404".
  HTTPErrorStruct err;
  if (auto ok = DecodeJSON(*body, err); !ok) return std::unexpected(ok.error());
  return Fail(StatusText(failText.c_str(), reply->Status));
}

Result<std::string> WebClient::getBytes(const std::string& path, const std::string& failText) {
  auto reply = get(path);
  if (!reply) return std::unexpected(reply.error());
  auto body = ParseHTTPResponse(*reply);
  // The status is tested before the body's own error, so a 404 whose body could not be read is
  // still reported as a 404.
  if (reply->Status != 200) return Fail(StatusText(failText.c_str(), reply->Status));
  return body;
}

// ---- account operations ----

Status WebClient::Login(const std::string& user, const std::string& password) {
  // Checked before anything is sent, since a hash made with a salt of another length could not
  // match the service's.
  if (config_.Salt.size() != kSaltBytes) return Fail(kErrNoSalt);
  auto segment = PathSegment(user);
  if (!segment) return std::unexpected(segment.error());
  const std::string hash = HashSHA256(password, config_.Salt);
  // Only the hash leaves the process. The user name is part of the path and is therefore escaped.
  auto reply = postBytes("/login/" + *segment, "text/plain", hash);
  if (!reply) return std::unexpected(reply.error());
  if (reply->BodyError) return std::unexpected(*reply->BodyError);
  if (reply->Status != 200) {
    // The service's own words are preferred as the error; the status text stands in for an empty
    // body.
    if (!reply->Body.empty()) return Fail(reply->Body);
    return Fail(StatusText("Login failed", reply->Status));
  }
  // On success the body is the token. Until it has passed this check nothing is stored, so a
  // failed login leaves the previous user and token in place.
  if (!IsValidToken(reply->Body)) return Fail(kErrInvalidToken);
  std::lock_guard lock(mu_);
  user_ = user;
  hashed_ = hash;
  token_ = reply->Body;
  return {};
}

// Creates the account and signs in with the token from the reply's body. Unlike Login, the name
// travels inside JSON and needs no path escaping.
Status WebClient::Register(const std::string& user, const std::string& password,
                           const std::string& country, const std::string& email) {
  if (config_.Salt.size() != kSaltBytes) return Fail(kErrNoSalt);
  JUser record;
  record.Name = user;
  record.Passwd = HashSHA256(password, config_.Salt);
  record.Country = country;
  record.Email = email;
  auto reply = postBytes("/register", "application/json", EncodeJSON(record));
  if (!reply) return std::unexpected(reply.error());
  auto body = ParseHTTPResponse(*reply);
  if (!body) return std::unexpected(body.error());
  if (reply->Status != 200) {
    HTTPErrorStruct err;
    if (auto ok = DecodeJSON(*body, err); !ok) return std::unexpected(ok.error());
    // Passes on the message from the service's error record, for example that the user exists.
    return Fail(err.Message);
  }
  if (!IsValidToken(*body)) return Fail(kErrInvalidToken);
  // Locked only now, because ParseHTTPResponse may call SetToken, which takes the same mutex. The
  // body's token replaces one set from the header.
  std::lock_guard lock(mu_);
  user_ = user;
  token_ = *body;
  return {};
}

// Tries a token kept from earlier. The service answers with a fresh one, which replaces it
// together with the user name; on failure the stored sign-in state is unchanged.
Status WebClient::AuthCheck(const std::string& user, const std::string& token) {
  if (!IsValidToken(token)) return Fail(kErrInvalidToken);
  auto reply = Request("GET", "/auth", "", "", token);
  if (!reply) return std::unexpected(reply.error());
  if (reply->BodyError) return std::unexpected(*reply->BodyError);
  if (reply->Status != 200) return Fail(StatusText("Auth failed", reply->Status));
  if (!IsValidToken(reply->Body)) return Fail(kErrInvalidToken);
  std::lock_guard lock(mu_);
  user_ = user;
  token_ = reply->Body;
  return {};
}

Status WebClient::Ping() {
  auto reply = get("/ping");
  if (!reply) return std::unexpected(reply.error());
  (void)ParseHTTPResponse(*reply);
  if (reply->Status != 200) return Fail(StatusText("Auth failed", reply->Status));
  return {};
}

// Succeeds as soon as any reply arrives, whatever its status.
Status WebClient::CrashDump(const std::string& data) {
  auto reply = postBytes("/crash", "text/html", data);
  if (!reply) return std::unexpected(reply.error());
  return {};
}

// ---- project operations ----

Status WebClient::SaveWorkspace(int64_t id, const std::string& name, const std::string& description,
                                const std::string& workspace, const std::string& snapshot,
                                bool forceNew) {
  JProject record;
  record.Name = name;
  record.Description = description;
  record.Workspace = workspace;
  record.SnapshotFile = snapshot;
  // Fork asks the service for a new project even when the id in the path exists.
  record.Fork = forceNew;
  record.OriginalName = settings::WASMOrigProjectName.Get();
  record.OriginalUser = settings::WASMOrigUserID.load();
  auto reply =
      postBytes(fmt::format("/project/update/{}", id), "application/json", EncodeJSON(record));
  if (!reply) return std::unexpected(reply.error());
  auto body = ParseHTTPResponse(*reply);
  if (!body) return std::unexpected(body.error());
  if (reply->Status != 200) {
    // Posted in addition to the returned error, so listeners on the bus learn that the sign-in no
    // longer holds.
    if (reply->Status == 403) post_(sb::UserLoginFailed, std::string("User login has failed."));
    return Fail(*body);
  }
  // The reply is the id and, after a comma, the stored name. "12,demo" gives id 12 and name
  // "demo"; without a comma the whole text is read as the id and the name stays as it was.
  const size_t comma = body->find(',');
  settings::WASMProjectID.store(utils::TextAsInt32(body->substr(0, comma)));
  if (comma != std::string::npos) {
    // A further comma ends the name: in "12,demo,x" the commas are at 2 and 7, so 7 - 2 - 1 = 4
    // characters are taken.
    const size_t end = body->find(',', comma + 1);
    const std::string newName =
        body->substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
    // The name is posted only when it differs from the current one, while the id is posted after
    // each successful save. Both settings are stored before their messages go out, so a listener
    // reads the new values.
    if (newName != settings::WASMProjectName.Get()) {
      settings::WASMProjectName.Set(newName);
      post_(sb::SendProjectName, newName);
    }
  }
  post_(sb::SendProjectId, settings::WASMProjectID.load());
  return {};
}

Result<WorkspaceText> WebClient::Workspace(const std::string& path) {
  auto body = getBytes(path, "GetWorkspace failed");
  if (!body) return std::unexpected(body.error());
  // The first line is the name and everything after it the workspace, whose own line feeds are
  // kept. A reply without a line feed is an error, since name and workspace could not be told
  // apart.
  const size_t lf = body->find('\n');
  if (lf == std::string::npos) return Fail("GetWorkspace failed: no line feed in the reply");
  return WorkspaceText{body->substr(0, lf), body->substr(lf + 1)};
}

Result<WorkspaceText> WebClient::GetWorkspace(int64_t id) {
  return Workspace(fmt::format("/project/workspace/{}", id));
}
Result<WorkspaceText> WebClient::GetTemplateWorkspace(int64_t id) {
  return Workspace(fmt::format("/project/template/workspace/{}", id));
}
Result<WorkspaceText> WebClient::GetPublishedWorkspace(int64_t id) {
  return Workspace(fmt::format("/project/published/workspace/{}", id));
}

Result<JProject> WebClient::GetProject(int64_t id) {
  return getStructJSON<JProject>(fmt::format("/project/{}", id), "Get Project failed");
}
Result<JProject> WebClient::GetTemplate(int64_t id) {
  return getStructJSON<JProject>(fmt::format("/template/{}", id), "Get Template Project failed");
}
Result<JProject> WebClient::GetPublished(int64_t id) {
  return getStructJSON<JProject>(fmt::format("/published/{}", id), "Get Published Project failed");
}

Result<std::optional<JProject>> WebClient::GetUserProjectByPubIdSignature(
    int64_t id, const std::string& signature) {
  auto segment = PathSegment(signature);
  if (!segment) return std::unexpected(segment.error());
  // A signature that matches no project is answered with null, which becomes an empty optional.
  // That is a success, distinct from the error of a failed request.
  bool isNull = false;
  auto record = getStructJSON<JProject>(fmt::format("/project/pubsig/{}/{}", id, *segment),
                                        "Get Project failed", &isNull);
  if (!record) return std::unexpected(record.error());
  if (isNull) return std::optional<JProject>();
  return std::optional<JProject>(std::move(*record));
}

Status WebClient::SetSharePath(int64_t id, const std::string& path) {
  auto reply = postBytes(fmt::format("/project/share/{}", id), "text/plain", path);
  if (!reply) return std::unexpected(reply.error());
  if (reply->Status != 200) return Fail(StatusText("Login failed", reply->Status));
  return {};
}

// Returns the number the project is published under, which is not the project's own id.
// GetPublished and the other published calls expect that number.
Result<int64_t> WebClient::PublishProject(int64_t id) {
  auto reply = get(fmt::format("/project/publish/{}", id));
  if (!reply) return std::unexpected(reply.error());
  auto body = ParseHTTPResponse(*reply);
  if (!body) return std::unexpected(body.error());
  if (reply->Status != 200) {
    HTTPErrorStruct err;
    if (auto ok = DecodeJSON(*body, err); !ok) return std::unexpected(ok.error());
    return Fail(err.Message);
  }
  // At most 64 characters of the reply are logged, so an unexpectedly long body cannot flood the
  // log.
  log::Printf("Published project as id [%.64s]", body->c_str());
  return utils::TextAsInt32(*body);
}

Status WebClient::UnPublishProject(int64_t id) {
  auto body = getBytes(fmt::format("/project/unpublish/{}", id), "Login failed");
  if (!body) return std::unexpected(body.error());
  return {};
}

Result<ForkResult> WebClient::ForkProject(int64_t id) {
  auto body = getBytes(fmt::format("/project/fork/{}", id), "Login failed");
  if (!body) return std::unexpected(body.error());
  const size_t lf = body->find('\n');
  // "8\n<xml>" gives id 8 and workspace "<xml>". Unlike in Workspace, a missing line feed is
  // accepted and leaves the workspace empty.
  if (lf == std::string::npos) return ForkResult{utils::TextAsInt32(*body), {}};
  return ForkResult{utils::TextAsInt32(body->substr(0, lf)), body->substr(lf + 1)};
}

// Shared by the calls whose whole reply is one number.
Result<int64_t> WebClient::IntOp(const std::string& path) {
  auto body = getBytes(path, "Login failed");
  if (!body) return std::unexpected(body.error());
  return utils::TextAsInt32(*body);
}

Result<int64_t> WebClient::DeleteProject(int64_t id) {
  return IntOp(fmt::format("/project/delete/{}", id));
}
Result<int64_t> WebClient::UnDeleteProject(int64_t id) {
  return IntOp(fmt::format("/project/undelete/{}", id));
}

Result<JUserProfile> WebClient::GetProfile() {
  return getStructJSON<JUserProfile>("/profile.json", "GetProfile failed");
}

// ---- resources and blobs ----

Result<ProjectResources> WebClient::GetBlobs(int64_t id) {
  return getStructJSON<ProjectResources>(fmt::format("/project/resource/get/{}", id),
                                         "Get Project Resources failed");
}
Result<ProjectResources> WebClient::GetPublishedBlobs(int64_t id) {
  return getStructJSON<ProjectResources>(fmt::format("/published/resource/get/{}", id),
                                         "Get Project Resources failed");
}
Result<ProjectResources> WebClient::GetTemplateBlobs(int64_t id) {
  return getStructJSON<ProjectResources>(fmt::format("/template/resource/get/{}", id),
                                         "Get Template Resources failed");
}

Result<std::string> WebClient::GetBlob(int64_t id) {
  return getBytes(fmt::format("/blob/fetch/{}", id), "Get blob failed");
}

Result<int64_t> WebClient::UploadBlob(const std::string& data, const std::string& mimeType) {
  // The type goes into the path unescaped and into the Content-Type header, so it is checked
  // before either is built.
  if (!IsValidMimeType(mimeType)) return Fail("Upload blob failed: invalid MIME type");
  auto reply = postBytes("/blob/upload/" + mimeType, mimeType, data);
  if (!reply) return Fail("Upload blob failed: " + reply.error().Message);
  if (reply->Status != 200) return Fail(StatusText("Upload blob failed", reply->Status));
  if (reply->BodyError)
    return Fail("Upload blob failed: Failed to read blob ID: " + reply->BodyError->Message);
  // The reply must be an integer; other text is an error here, so that no made-up blob id ends up
  // in a resource record.
  auto id = utils::ReadInt32Auto(reply->Body);
  if (!id) return Fail("Upload blob failed: Failed to read blob ID: not an integer");
  return *id;
}

// Attaches a blob to a project under a file name. The blob id comes from an earlier UploadBlob, so
// the upload has to be done first.
Status WebClient::SaveProjectResource(int64_t projectID, int64_t blobID,
                                      const std::string& filename, const std::string& mimeType) {
  ProjectResource record;
  record.BlobID = blobID;
  record.Name = filename;
  record.Type = mimeType;
  record.Active = true;
  auto reply = postBytes(fmt::format("/project/resource/add/{}", projectID), "application/json",
                         EncodeJSON(record));
  if (!reply)
    return Fail(fmt::format("Save resource {} failed: {}", filename, reply.error().Message));
  if (reply->Status != 200) return Fail(StatusText("Save resource failed", reply->Status));
  return {};
}

Result<std::string> WebClient::GetResource(const std::string& url) {
  const size_t dot = url.rfind('.');
  // Takes what follows the last dot: "pic.PNG" gives "png". With no dot the whole text is tested,
  // and "pic.png?x=1" gives "png?x=1", which is refused.
  const std::string ext = LowerExt(dot == std::string::npos ? url : url.substr(dot + 1));
  if (!IsSupportedExt(ext)) return Fail(ext + " is unsupported");
  // The address is handed to the service, which does the fetching, so this process does not
  // contact the other host itself. An unsupported extension has already returned without any
  // request.
  auto reply = postBytes("/fetch", "application/json", EncodeJSON(FetchReq{url}));
  if (!reply) return std::unexpected(reply.error());
  auto body = ParseHTTPResponse(*reply);
  if (reply->Status != 200) return Fail(StatusText("Get Published Project failed", reply->Status));
  return body;
}

}  // namespace gq::webclient
