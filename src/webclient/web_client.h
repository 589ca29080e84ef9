#pragma once
// The client of the project web service: sign-in, the user's projects and their workspace texts,
// resources and blobs, publishing, forking, deleting, outside media fetched through the service,
// and crash reports. Every request goes to Host + "/api/v1" + the operation's path and carries
// the token as its whole "Authorization" header while there is one; a reply's own
// "Authorization" header renews it for the operations that read their reply whole.
//
// Each request posts exactly one bus message on the calling thread: Offline with the error's
// text when no reply came, Online ("Service online") when one did, whatever its status.
//
// Token, User and Hashed sit behind one lock that is held only while they are read or replaced,
// never across a request. The token and the password hash leave the client only in the
// "Authorization" header and through Token(); no log line or error text holds them.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/errors/error.h"
#include "core/hardware/servicebus/payload.h"
#include "core/hardware/servicebus/request_type.h"
#include "net/http/http_request.h"
#include "webclient/records.h"

namespace gq::webclient {

inline constexpr size_t kSaltBytes = 39;
inline constexpr size_t kMaxTokenBytes = 8192;

inline constexpr const char* kErrNoSalt = "password salt is not configured";
inline constexpr const char* kErrInvalidToken = "invalid token";
inline constexpr const char* kErrInvalidSegment = "invalid path segment";

// The extensions GetResource fetches.
bool IsSupportedExt(const std::string& ext);

// The password and the salt hashed with SHA-256, as 64 lower-case hexadecimal digits.
std::string HashSHA256(const std::string& password, const std::string& salt);

// The text as one path segment: every byte but letters, digits and "-._~" percent-escaped;
// "", "." and ".." fail with "invalid path segment".
Result<std::string> PathSegment(const std::string& text);

// A token the client may send: 1 to 8,192 bytes, each from 0x21 to 0x7E.
bool IsValidToken(const std::string& token);

// A MIME type that may go into a path and a header: type "/" subtype, each a letter or digit and
// then up to 126 of letters, digits and "!#$&^_.+-".
bool IsValidMimeType(const std::string& type);

struct WebClientConfig {
  // Scheme, host and optional port, without a trailing slash.
  std::string Host;
  // Hashed after every password; Login and Register refuse to send with any other length.
  std::string Salt;
  net::HttpLimits Limits;
};

// A bus message from the client: Offline, Online, UserLoginFailed, SendProjectName, SendProjectId.
using BusPost = std::function<void(servicebus::ServiceBusRequestType, servicebus::PayloadValue)>;

struct WorkspaceText {
  std::string Name;
  std::string Workspace;
};

struct ForkResult {
  int64_t Id = -1;
  std::string Rest;
};

class WebClient {
 public:
  // Without a bus post, messages go to slot 0 of the process bus.
  explicit WebClient(WebClientConfig config, BusPost post = {});

  const std::string& Host() const { return config_.Host; }
  std::string Token() const;
  std::string User() const;
  std::string Hashed() const;
  bool IsLoggedIn() const;

  // Account operations. User, Hashed and Token change only on status 200 with a valid token.
  Status Login(const std::string& user, const std::string& password);
  Status Register(const std::string& user, const std::string& password, const std::string& country,
                  const std::string& email);
  // Checks the given token in a request of its own; on success User and the returned token are
  // kept, on failure nothing changes.
  Status AuthCheck(const std::string& user, const std::string& token);
  Status Ping();
  Status CrashDump(const std::string& data);

  // Project operations; integer results are -1 on every failure (the error says why).
  Status SaveWorkspace(int64_t id, const std::string& name, const std::string& description,
                       const std::string& workspace, const std::string& snapshot, bool forceNew);
  Result<WorkspaceText> GetWorkspace(int64_t id);
  Result<WorkspaceText> GetTemplateWorkspace(int64_t id);
  Result<WorkspaceText> GetPublishedWorkspace(int64_t id);
  Result<JProject> GetProject(int64_t id);
  Result<JProject> GetTemplate(int64_t id);
  Result<JProject> GetPublished(int64_t id);
  // None when the service answers JSON null.
  Result<std::optional<JProject>> GetUserProjectByPubIdSignature(int64_t id,
                                                                 const std::string& signature);
  Status SetSharePath(int64_t id, const std::string& path);
  Result<int64_t> PublishProject(int64_t id);
  Status UnPublishProject(int64_t id);
  Result<ForkResult> ForkProject(int64_t id);
  Result<int64_t> DeleteProject(int64_t id);
  Result<int64_t> UnDeleteProject(int64_t id);
  Result<JUserProfile> GetProfile();

  // Resource and blob operations.
  Result<ProjectResources> GetBlobs(int64_t id);
  Result<ProjectResources> GetPublishedBlobs(int64_t id);
  Result<ProjectResources> GetTemplateBlobs(int64_t id);
  Result<std::string> GetBlob(int64_t id);
  Result<int64_t> UploadBlob(const std::string& data, const std::string& mimeType);
  Status SaveProjectResource(int64_t projectID, int64_t blobID, const std::string& filename,
                             const std::string& mimeType);
  Result<std::string> GetResource(const std::string& url);

 private:
  // One request with the token (or the given one) as "Authorization"; posts Offline or Online.
  Result<net::HttpResponse> Request(const std::string& method, const std::string& path,
                                    const std::string& contentType, const std::string& body,
                                    const std::optional<std::string>& token = std::nullopt);
  Result<net::HttpResponse> get(const std::string& path);
  Result<net::HttpResponse> postBytes(const std::string& path, const std::string& contentType,
                                      const std::string& body);
  // Renews the token from the reply's header; the body, or the error that cut it short.
  Result<std::string> ParseHTTPResponse(const net::HttpResponse& reply);
  // A record GET: the decoded record on 200, else the row's text (or the decoding error).
  template <class T>
  Result<T> getStructJSON(const std::string& path, const std::string& failText,
                          bool* isNull = nullptr);
  Result<std::string> getBytes(const std::string& path, const std::string& failText);
  Result<WorkspaceText> Workspace(const std::string& path);
  Result<int64_t> IntOp(const std::string& path);
  void SetToken(const std::string& token);

  WebClientConfig config_;
  BusPost post_;
  mutable std::mutex mu_;  // guards the three below
  std::string token_;
  std::string user_;
  std::string hashed_;
  bool loggedIn_ = false;
};

}  // namespace gq::webclient
