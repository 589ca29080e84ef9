#pragma once
// The network API client. One process-wide Client (CONN) speaks the transport to the API
// service: each request is one bundle, and its answer is the next bundle on the transport's
// Incoming queue. One exchange lock per client, held from the send to the end of the wait, keeps
// exchanges from overlapping; before each send, bundles left on Incoming (late or unasked) are
// dropped, so no exchange takes another's reply.
//
// Credentials (LGN, REG, CPR) are only scrambled with a key sent on the same link: the transport
// has no encryption. Nothing in the program calls those operations. Sessions, tokens and
// credentials are never logged.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/errors/error.h"
#include "core/syncmanager/bounded_queue.h"
#include "filerecord/filerecord.h"
#include "wirelace/bundle.h"
#include "wirelace/client/wirelace_client.h"

// The messages of the chat, forum and remote-instance services (generated from their schemas).
namespace chatapi {
class FetchMessagesResponse;
class FetchChatsResponse;
class PostChatMessageResponse;
class JoinChatResponse;
class LeaveChatResponse;
class UpdateTopicResponse;
}  // namespace chatapi
namespace forumapi {
class FetchMessagesResponse;
class FetchForumsResponse;
class FetchUnreadMessagesResponse;
class PostMessageResponse;
class FetchMessageResponse;
class MarkMessageResponse;
class SearchForumResponse;
class ForumsWithNewActivityResponse;
}  // namespace forumapi
namespace remoteapi {
class RemoteStatusRequest;
class RemoteStatusResponse;
class RemoteListResponse;
}  // namespace remoteapi
namespace google::protobuf {
class Message;
}  // namespace google::protobuf

namespace gq::api {

using wirelace::WirelaceBundle;
using wirelace::client::WirelaceClient;

struct Timings {
  std::chrono::milliseconds Reply{20'000};
  std::chrono::milliseconds Caught{10'000};  // the chat, forum and remote waits for their id
  std::chrono::milliseconds ByePause{500};
  wirelace::client::Timings Transport;
};
// The timings new clients take; tests shorten them.
Timings DefaultTimings();
void SetDefaultTimings(Timings t);

struct LogMessage {
  std::string req;
  std::string message;
};

// A file record answered by the service, with the id of the reply that carried it ("FIL", "COK",
// another, or empty when none came), so that a caller can tell a file from an answer that only
// left the record empty.
struct FileReply {
  filerecord::FileRecord Record;
  Status Err;
  std::string ReplyID;
};

struct ShareReply {
  std::string Host;
  std::string Port;
  bool Created = false;
};

struct ProjectFlags {
  bool ex = false, ow = false, ed = false;
};

// A record of the application database: field name to any JSON value.
using DBRecord = nlohmann::json;

// The placeholder digest that exists and lock requests carry: the MD5 of a fixed word.
std::string PlaceholderDigest();
// The digest-free wire path: filepath "/" filename, less one leading "/" when longer than one.
std::string WirePath(const std::string& filepath, const std::string& filename);

class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(std::string host, std::string port, Timings timings);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::string Hostname;
  const std::string Port;

  std::string Username() const;
  std::string Session() const;
  void SetSession(std::string session);
  bool IsAuthenticated() const { return authenticated_.load(); }
  std::string ClientMOTD() const;
  // The transport client, or none.
  std::shared_ptr<WirelaceClient> GetDT() const;
  // Whether the transport is there and connected; never dials.
  bool TransportConnected() const;

  // Makes and connects the transport client under the name; it replaces none that exists.
  Status Attach(const std::string& name);

  // The status (200, 403 or 500) and, when the connection failed, its error.
  std::pair<int, Status> Login(const std::string& user, const std::string& password);
  Status Register(const std::string& user, const std::string& password,
                  const std::string& firstName, const std::string& gender, const std::string& dob,
                  const std::string& cell, const std::string& location);
  Status ChangePassword(const std::string& oldPassword, const std::string& newPassword);
  Status GRCustomGroup(const std::string& id, const std::string& user, const std::string& group);
  Status GrantReadGroup(const std::string& user, const std::string& group);
  Status GrantWriteGroup(const std::string& user, const std::string& group);
  Status RevokeReadGroup(const std::string& user, const std::string& group);
  Status RevokeWriteGroup(const std::string& user, const std::string& group);
  Result<std::string> CustomUserQuery(const std::string& id, const std::string& user);
  Result<std::string> GetUserFirstName();
  Result<std::string> GetUserDOB();
  Result<std::string> GetUserGender();
  // The list is always there; the status tells whether the service refused.
  std::pair<std::vector<filerecord::RemoteInstance>, Status> GetRemoteInstances(
      const std::string& filter);
  Status CreateUpdateBug(const filerecord::BugReport& report);
  std::pair<std::vector<filerecord::BugReport>, Status> GetBugList(filerecord::BugType type);
  std::pair<filerecord::BugReport, Status> GetBugByID(int64_t number);
  std::pair<std::string, Status> GetRemoteToken(const std::string& host, const std::string& port);
  Status AddMOTD(const std::string& text);
  void SubscribeChannel(const std::string& name);
  void UnsubscribeChannel(const std::string& name);
  // Sends id and payload as they are (no session fill, no dial) and takes the next bundle.
  // Errors: "Not connected", "timeout error", "Unexpected message" (with the reply).
  std::pair<WirelaceBundle, Status> SendAndWait(const std::string& id, const std::string& payload,
                                                const std::vector<std::string>& accepted);
  // BYE, a pause, then the transport closes. Only when connected: it never dials.
  void Done();
  // Stops and joins the transport's spooler at once.
  void Shutdown();

  // Network files. The shared bodies take the request id and the project or instance name
  // (`additional`, empty in the user, system and legacy namespaces).
  FileReply CacheCustomFile(const std::string& req, const std::string& additional,
                            const std::string& filepath, const std::string& filename,
                            const std::string& data);
  FileReply ValidateCacheCustomFile(const std::string& req, const std::string& additional,
                                    const filerecord::FileRecord& current);
  std::pair<bool, Status> ExistsCustomFile(const std::string& req, const std::string& additional,
                                           const std::string& filepath,
                                           const std::string& filename);
  Status LockCustomFile(const std::string& req, const std::string& additional,
                        const std::string& filepath, const std::string& filename);
  Status CreateCustomDir(const std::string& req, const std::string& additional,
                         const std::string& filepath, const std::string& filename);
  Status DeleteCustomFile(const std::string& req, const std::string& additional,
                          const std::string& filepath, const std::string& filename);
  std::pair<ShareReply, Status> ShareCustomFile(const std::string& req,
                                                const std::string& additional,
                                                const std::string& filepath,
                                                const std::string& filename);
  Status MetaDataCustomFile(const std::string& req, const std::string& additional,
                            const std::string& filepath, const std::string& filename,
                            const filerecord::MetaTable& meta);
  Status RenameCustomFile(const std::string& req, const std::string& additional,
                          const std::string& filepath, const std::string& filename,
                          const std::string& newfilename);
  Status AppendCustomFile(const std::string& req, const std::string& additional,
                          const std::string& filepath, const std::string& filename,
                          const std::string& data);
  Status CustomLoadAddress(const std::string& req, const std::string& additional,
                           const std::string& filepath, const std::string& filename,
                           int64_t address);

  FileReply CacheUserFile(const std::string& p, const std::string& f, const std::string& data);
  FileReply CacheSystemFile(const std::string& p, const std::string& f, const std::string& data);
  FileReply CacheLegacyFile(const std::string& p, const std::string& f, const std::string& data);
  FileReply CacheProjectFile(const std::string& project, const std::string& p, const std::string& f,
                             const std::string& data);
  FileReply CacheRemIntFile(const std::string& instance, const std::string& p, const std::string& f,
                            const std::string& data);
  FileReply ValidateCacheUserFile(const filerecord::FileRecord& current);
  FileReply ValidateCacheSystemFile(const filerecord::FileRecord& current);
  FileReply ValidateCacheLegacyFile(const filerecord::FileRecord& current);
  FileReply ValidateCacheProjectFile(const std::string& project,
                                     const filerecord::FileRecord& current);
  std::pair<bool, Status> ExistsUserFile(const std::string& p, const std::string& f);
  std::pair<bool, Status> ExistsSystemFile(const std::string& p, const std::string& f);
  std::pair<bool, Status> ExistsLegacyFile(const std::string& p, const std::string& f);
  std::pair<bool, Status> ExistsProjectFile(const std::string& project, const std::string& p,
                                            const std::string& f);
  std::pair<bool, Status> ExistsRemIntFile(const std::string& instance, const std::string& p,
                                           const std::string& f);
  Status LockUserFile(const std::string& p, const std::string& f);
  Status LockSystemFile(const std::string& p, const std::string& f);
  Status LockLegacyFile(const std::string& p, const std::string& f);
  Status LockProjectFile(const std::string& project, const std::string& p, const std::string& f);
  Status LockRemIntFile(const std::string& instance, const std::string& p, const std::string& f);
  Status CreateUserDir(const std::string& p, const std::string& f);
  Status CreateSystemDir(const std::string& p, const std::string& f);
  Status CreateLegacyDir(const std::string& p, const std::string& f);
  Status CreateAProjectDir(const std::string& project, const std::string& p, const std::string& f);
  Status CreateRemIntDir(const std::string& instance, const std::string& p, const std::string& f);
  Status DeleteUserFile(const std::string& p, const std::string& f);
  Status DeleteSystemFile(const std::string& p, const std::string& f);
  Status DeleteLegacyFile(const std::string& p, const std::string& f);
  Status DeleteProjectFile(const std::string& project, const std::string& p, const std::string& f);
  std::pair<ShareReply, Status> ShareUserFile(const std::string& p, const std::string& f);
  std::pair<ShareReply, Status> ShareSystemFile(const std::string& p, const std::string& f);
  std::pair<ShareReply, Status> ShareLegacyFile(const std::string& p, const std::string& f);
  std::pair<ShareReply, Status> ShareProjectFile(const std::string& project, const std::string& p,
                                                 const std::string& f);
  Status MetaDataUserFile(const std::string& p, const std::string& f,
                          const filerecord::MetaTable& meta);
  Status MetaDataSystemFile(const std::string& p, const std::string& f,
                            const filerecord::MetaTable& meta);
  Status MetaDataLegacyFile(const std::string& p, const std::string& f,
                            const filerecord::MetaTable& meta);
  Status MetaDataProjectFile(const std::string& project, const std::string& p, const std::string& f,
                             const filerecord::MetaTable& meta);
  Status MetaDataRemIntFile(const std::string& instance, const std::string& p, const std::string& f,
                            const filerecord::MetaTable& meta);
  Status RenameUserFile(const std::string& p, const std::string& f, const std::string& newname);
  Status RenameSystemFile(const std::string& p, const std::string& f, const std::string& newname);
  Status RenameLegacyFile(const std::string& p, const std::string& f, const std::string& newname);
  Status RenameProjectFile(const std::string& project, const std::string& p, const std::string& f,
                           const std::string& newname);
  Status AppendUserFile(const std::string& p, const std::string& f, const std::string& data);
  Status AppendSystemFile(const std::string& p, const std::string& f, const std::string& data);
  Status AppendLegacyFile(const std::string& p, const std::string& f, const std::string& data);
  Status AppendProjectFile(const std::string& project, const std::string& p, const std::string& f,
                           const std::string& data);
  Status SetUserLoadAddress(const std::string& p, const std::string& f, int64_t address);
  Status SetSystemLoadAddress(const std::string& p, const std::string& f, int64_t address);
  Status SetLegacyLoadAddress(const std::string& p, const std::string& f, int64_t address);
  Status SetProjectLoadAddress(const std::string& project, const std::string& p,
                               const std::string& f, int64_t address);

  // Whole files: load, store and list in the five namespaces.
  FileReply FetchUserFile(const std::string& p, const std::string& f);
  FileReply FetchSystemFile(const std::string& p, const std::string& f);
  // Over HTTP from the legacy file server (LegacyFilePort), with time-outs and a body cap.
  FileReply FetchLegacyFile(const std::string& p, const std::string& f);
  FileReply FetchLegacyFileOld(const std::string& p, const std::string& f);
  FileReply FetchProjectFile(const std::string& project, const std::string& p,
                             const std::string& f);
  FileReply FetchRemIntFile(const std::string& instance, const std::string& p,
                            const std::string& f);
  Status StoreUserFile(const std::string& p, const std::string& f, const std::string& data);
  Status StoreSystemFile(const std::string& p, const std::string& f, const std::string& data);
  Status StoreLegacyFile(const std::string& p, const std::string& f, const std::string& data);
  Status StoreProjectFile(const std::string& project, const std::string& p, const std::string& f,
                          const std::string& data);
  Status StoreRemIntFile(const std::string& instance, const std::string& p, const std::string& f,
                         const std::string& data);
  Result<std::string> FetchUserDir(const std::string& p, const std::string& filespec);
  Result<std::string> FetchSystemDir(const std::string& p, const std::string& filespec);
  Result<std::string> FetchLegacyDir(const std::string& p, const std::string& filespec);
  Result<std::string> FetchProjectDir(const std::string& project, const std::string& p,
                                      const std::string& filespec);
  Result<std::string> FetchRemIntDir(const std::string& instance, const std::string& p,
                                     const std::string& filespec);
  Status CreateProjectDir(const std::string& project);
  std::pair<ProjectFlags, Status> ProjectStatus(const std::string& project);
  std::pair<std::vector<std::string>, Status> FetchProjectList();

  // Chat, forum and remote instances: the session followed by the encoded request; no dial and
  // no session fill. Errors: "Not connected", the encoder's, "timeout", the ERR text (or
  // "i/o error"), "Unexpected message", the decoder's.
  Result<::chatapi::FetchMessagesResponse> FetchChatMessages(int32_t chat_id, int64_t count);
  Result<::chatapi::FetchChatsResponse> FetchChats();
  Result<::chatapi::PostChatMessageResponse> PostChatMessage(int32_t chat_id,
                                                             const std::string& body,
                                                             bool isAction);
  Result<::chatapi::JoinChatResponse> JoinChat(int32_t chat_id);
  Result<::chatapi::LeaveChatResponse> LeaveChat(int32_t chat_id);
  Result<::chatapi::LeaveChatResponse> AwayChat(int32_t chat_id);
  Result<::chatapi::UpdateTopicResponse> ChangeChatTopic(int32_t chat_id, const std::string& topic);
  Result<::forumapi::FetchMessagesResponse> FetchForumMessages(int32_t forum_id, int32_t parent_id);
  Result<::forumapi::FetchForumsResponse> FetchForums();
  Result<::forumapi::FetchUnreadMessagesResponse> FetchForumUnread(int32_t forum_id);
  Result<::forumapi::PostMessageResponse> PostMessage(int32_t forum_id, int32_t parent_id,
                                                      const std::string& subject,
                                                      const std::string& body);
  Result<::forumapi::FetchMessageResponse> FetchMessage(int32_t forum_id, int32_t message_id);
  Result<::forumapi::MarkMessageResponse> MarkMessageRead(int32_t forum_id, int32_t message_id);
  Result<::forumapi::SearchForumResponse> SearchForumMessages(int32_t forum_id,
                                                              const std::string& searchTerm);
  Result<::forumapi::ForumsWithNewActivityResponse> FetchForumsWithNewActivity();
  Result<::remoteapi::RemoteStatusResponse> ReportStatus(
      const ::remoteapi::RemoteStatusRequest& req);
  Result<::remoteapi::RemoteListResponse> RequestRemoteList();

  // The application database, the key-value store and the log queue. Statement tables are
  // process-wide; the lock of those tables is never held across a reply wait, so rows pushed
  // (STI) while a query waits are filed meanwhile.
  std::pair<int64_t, Status> AppDatabaseConnect(const std::string& id, const std::string& app,
                                                const std::string& signature);
  std::pair<int64_t, Status> AppDatabaseQuery(const std::string& id, int64_t handle,
                                              const std::string& signature,
                                              const std::string& query);
  std::pair<int64_t, Status> DBResultCount(int64_t stmt);
  Result<DBRecord> DBResultFetch(int64_t stmt);
  void DBResultDone(int64_t stmt);
  void DBUnsubscribeALL();
  // Files one pushed row; installed as the transport's handler of "STI".
  static void HandleSTI(WirelaceClient& c, const WirelaceBundle& bundle);
  std::pair<std::string, Status> GetKeyValue(const std::string& id, const std::string& key);
  Status SetKeyValue(const std::string& id, const std::string& key, const std::string& value);
  // Does nothing: the entry is neither queued nor sent.
  Status LogMessage(const std::string& id, const std::string& message);
  // Starts ProcessLogs on a thread the client owns; Shutdown stops and joins it.
  void StartProcessLogs();

  // Ships the queued log entries, one exchange each, while the transport is there and
  // connected; its caller gives it a thread of its own and ends it through the stop token.
  // Entries that cannot be sent are dropped; nothing here waits for ever.
  void ProcessLogs(std::stop_token stop = {});

  syncmanager::BoundedQueue<api::LogMessage> Messages{10'000};

 private:
  // The reply of one request, or "timeout".
  Result<WirelaceBundle> Exchange(const std::string& id, const std::string& payload, bool binary);
  // Connects on demand ("system") and fills an empty session; then Exchange with the session
  // in front of the fields.
  Result<WirelaceBundle> SessionExchange(const std::string& id, const std::string& fields);
  Status EnsureTransport();
  // The session, the placeholder put into an empty one first.
  std::string FilledSession();
  // Session then fields, without dialling: "Not connected" without a transport.
  Result<WirelaceBundle> PlainExchange(const std::string& id, const std::string& fields);
  FileReply LoadReply(Result<WirelaceBundle> reply);
  // One message exchange: the session and the encoded request, then the reply's payload.
  // `caught` waits for the reply id (or ERR); otherwise the next incoming bundle is taken and
  // ERR gives `errText` (its payload when empty).
  Result<std::string> MessageExchange(const std::string& id, const google::protobuf::Message* req,
                                      const std::string& replyId, bool caught,
                                      std::string_view errText);
  std::string ScrambleKey() const;
  void DropStale(WirelaceClient& c);

  const Timings timings_;
  mutable std::mutex mu_;  // guards the fields below; never held during an exchange
  std::string username_ = "system";
  std::string password_;
  std::string session_;
  std::string motd_;
  std::shared_ptr<WirelaceClient> c_;
  std::atomic<bool> authenticated_{false};
  std::mutex exchange_;  // one exchange at a time; taken before mu_
  std::jthread logs_;    // ProcessLogs, when started
};

namespace testsupport {
// Empties the process-wide statement tables and their counters.
void ResetDatabaseTables();
}  // namespace testsupport

// A new client; it does not connect.
std::shared_ptr<Client> New(const std::string& host, const std::string& port);

// The process-wide client, read and replaced whole under a lock.
std::shared_ptr<Client> CONN();
void SetCONN(std::shared_ptr<Client> client);

// The message of the day of the last successful login.
std::string GetMOTD();

// Makes a fresh client for the host and the ServerPort setting, stores it in CONN (closing the
// one it replaces) and connects it under a random name. An empty host is never dialled.
Status NetworkInit(const std::string& host);
// The host that IsConnected reconnects to.
void SetDefaultHost(std::string host);
std::string DefaultHost();
// Whether CONN's transport is connected; reconnects through NetworkInit when it is not (and
// clears EBOOT when that works).
bool IsConnected();

// A host on this machine or the local network: an IPv4 literal in 127/8, 10/8 or 192.168/16,
// or exactly "localhost".
bool IsLocalHost(const std::string& host);

}  // namespace gq::api
