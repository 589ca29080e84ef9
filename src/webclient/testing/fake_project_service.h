/*
 * An accept loop started by the constructor hands each socket to Connection, which reads one
 * request, records it, and sends either the path's override or the answer that Handle works out.
 * Handle holds mu_ while Route and ProjectRoute read and change the maps that tests fill through
 * the Add methods and look at through the getters. A token issued by login, register or auth names
 * the caller in later requests. Destruction ends the accept loop first and the open connections
 * after it.
 */
#pragma once
// Test support: the project service's paths under /api/v1 served on 127.0.0.1 with a port of the
// system's choosing, over users, projects, resources and blobs held in memory. Each connection is
// served on a thread of its own. Per path an override answers with a status, body and
// "Authorization" header of the test's, hangs until the service ends, or closes without an
// answer. Every request's method, target, headers and body are kept.

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "webclient/records.h"
#include "webclient/web_client.h"

namespace gq::webclient::testsupport {

// Tests may call the public methods while connections are running, because both sides lock mu_
// around the shared maps. Base and Salt need no lock, since the port and the salt stay fixed after
// construction.
class FakeProjectService {
 public:
  struct Request {
    std::string Method, Target, Body;
    std::vector<std::pair<std::string, std::string>> Headers;  // names in lower case
    // The header's value; none when the request has no such header.
    std::optional<std::string> Header(const std::string& lowerName) const {
      // Names are stored in lower case, so the name asked for must be in lower case too. When a
      // header is repeated, the first one wins.
      for (const auto& [n, v] : Headers) {
        if (n == lowerName) return v;
      }
      return std::nullopt;
    }
  };
  struct Answer {
    // The constructor is not explicit, so that handlers can return a braced status and body, as
    // the login route does with {403, "bad password"}.
    Answer(int status = 200, std::string body = {}, std::string authorization = {})
        : Status(status), Body(std::move(body)), Authorization(std::move(authorization)) {}
    // Reads the request, then says nothing until the service ends.
    static Answer Hanging() {
      Answer a;
      a.Hang = true;
      return a;
    }
    // Reads the request, then closes the connection.
    static Answer Closing() {
      Answer a;
      a.Close = true;
      return a;
    }
    int Status = 200;
    std::string Body;
    std::string Authorization;  // sent when not empty
    bool Hang = false;
    bool Close = false;
  };
  // One stored project. PublishedId is 0 while the project is not published, and Deleted only
  // marks it, so the data stays available for undelete.
  struct Project {
    int64_t Id = 0;
    std::string Name;
    std::string Workspace;
    std::string Owner;  // the user's name
    int64_t PublishedId = 0;
    bool Deleted = false;
    std::vector<ProjectResource> Files;
  };

  // The default salt has exactly kSaltBytes characters, the length the client's Login and Register
  // insist on. The thread starts in the body, when all members exist and the acceptor is already
  // listening, so a client may connect as soon as the constructor returns.
  explicit FakeProjectService(std::string salt = std::string(kSaltBytes, 's'))
      : salt_(std::move(salt)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }
  // The order matters here: stop the accept loop, join it, then stop and join the connections.
  // Once the loop has been joined, nothing can add to connections_.
  ~FakeProjectService() {
    thread_.request_stop();
    boost::system::error_code ec;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket wake(io);
    // The loop sits in a blocking accept that does not notice a stop request. This throwaway
    // connection makes accept return, and the loop then sees the request and ends.
    wake.connect(acceptor_.local_endpoint(), ec);
    if (thread_.joinable()) thread_.join();
    std::vector<Live> connections;
    {
      // The list is moved out so that the threads are joined without mu_ held. A connection still
      // at work may need that mutex to finish, and joining it under the lock would deadlock.
      std::lock_guard lock(mu_);
      connections.swap(connections_);
    }
    // All of them are asked to stop before the first is joined by clear(), so hanging answers end
    // side by side and not one after another.
    for (auto& c : connections) c.Thread.request_stop();
    connections.clear();
    acceptor_.close(ec);
  }

  std::string Base() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  const std::string& Salt() const { return salt_; }

  void AddUser(const std::string& name, const std::string& password, int64_t id = 0) {
    std::lock_guard lock(mu_);
    // The right side is evaluated before users_[name] inserts, so without a given id the first
    // user gets 1 and the second gets 2.
    users_[name] = {HashSHA256(password, salt_), id ? id : int64_t(users_.size() + 1)};
  }
  void AddProject(Project p) {
    std::lock_guard lock(mu_);
    // Keeps the counter above every seeded id: after a project with id 7 the next new one gets at
    // least 8. AddBlob does the same for blobs.
    nextProject_ = std::max(nextProject_, p.Id + 1);
    projects_[p.Id] = std::move(p);
  }
  void AddBlob(int64_t id, std::string bytes) {
    std::lock_guard lock(mu_);
    nextBlob_ = std::max(nextBlob_, id + 1);
    blobs_[id] = std::move(bytes);
  }
  void AddFetch(const std::string& url, std::string bytes) {
    std::lock_guard lock(mu_);
    fetches_[url] = std::move(bytes);
  }
  // The profile.json body, in place of the one made from the projects.
  void SetProfileBody(std::string body) {
    std::lock_guard lock(mu_);
    profileBody_ = std::move(body);
  }
  // Answers requests for the path (after "/api/v1") with the answer, until cleared.
  void Override(const std::string& path, Answer answer) {
    // Path keys begin with the slash: a request for "/api/v1/ping" is looked up as "/ping". An
    // overridden request never reaches Handle, so it changes no project, blob or token.
    std::lock_guard lock(mu_);
    overrides_[path] = std::move(answer);
  }
  void ClearOverrides() {
    std::lock_guard lock(mu_);
    overrides_.clear();
  }
  // Every authorised answer renews the token with a fresh one in its "Authorization" header.
  void RenewTokens(bool on) { renew_ = on; }

  std::vector<Request> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  void ClearRequests() {
    std::lock_guard lock(mu_);
    requests_.clear();
  }
  std::optional<Project> FindProject(int64_t id) {
    // Deleted projects are returned as well, with Deleted set, so a test can tell a deleted
    // project from one that never existed.
    std::lock_guard lock(mu_);
    auto it = projects_.find(id);
    if (it == projects_.end()) return std::nullopt;
    return it->second;
  }
  // Tokens the service has handed out, and the user each names.
  std::map<std::string, std::string> Tokens() {
    // Tokens are not withdrawn when newer ones are issued, so the map holds all that were handed
    // out and older ones still name their user.
    std::lock_guard lock(mu_);
    return tokens_;
  }

 private:
  struct UserRecord {
    std::string Hash;
    int64_t Id = 0;
  };
  using Res = boost::beast::http::response<boost::beast::http::string_body>;

  // Runs on thread_ until a stop is requested or accept fails.
  void Serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      boost::system::error_code ec;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec || stop.stop_requested()) return;
      // Erasing an entry joins its thread while mu_ is held. That cannot deadlock, because Done is
      // set only after Connection has returned and no longer needs the mutex.
      std::lock_guard lock(mu_);
      // Connections that ended are joined here, so a long run holds only the live ones.
      std::erase_if(connections_, [](const Live& c) { return c.Done->load(); });
      auto done = std::make_shared<std::atomic<bool>>(false);
      // The flag is shared between the thread and its list entry, so it outlives whichever of the
      // two goes first.
      connections_.push_back(
          {std::jthread([this, done, s = std::move(socket)](std::stop_token cs) mutable {
             Connection(std::move(s), cs);
             done->store(true);
           }),
           done});
    }
  }

  // Serves one request and then ends the connection; there is no keep-alive. The socket belongs to
  // this call and closes when it returns.
  void Connection(boost::asio::ip::tcp::socket socket, std::stop_token stop) {
    namespace http = boost::beast::http;
    boost::system::error_code ec;
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    // Raises the limit to 64 MiB, since the parser's default for requests is far smaller and would
    // refuse large blob uploads.
    parser.body_limit(64 << 20);
    http::read(socket, buffer, parser, ec);
    if (ec) return;
    auto req = parser.release();
    Request kept{std::string(req.method_string()), std::string(req.target()), req.body(), {}};
    for (const auto& f : req) {
      std::string name(f.name_string());
      // The cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      kept.Headers.emplace_back(name, std::string(f.value()));
    }
    std::optional<Answer> forced;
    {
      std::lock_guard lock(mu_);
      // The request is recorded before it is answered, so a client that has its reply can already
      // find it in Requests(). Requests that are left hanging or closed are recorded too.
      requests_.push_back(kept);
      std::string path = kept.Target.starts_with("/api/v1") ? kept.Target.substr(7) : kept.Target;
      if (auto it = overrides_.find(path); it != overrides_.end()) forced = it->second;
    }
    Answer answer = forced ? *forced : Handle(kept);
    // Polls every 5 ms with mu_ free, so other connections go on being served and the destructor's
    // stop request is soon noticed.
    if (answer.Hang) {
      while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    }
    if (answer.Close) {
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
      return;
    }
    // 11 is the library's number for HTTP/1.1.
    Res res{static_cast<http::status>(answer.Status), 11};
    if (!answer.Authorization.empty()) res.set(http::field::authorization, answer.Authorization);
    res.body() = std::move(answer.Body);
    // Sets the Content-Length from the body, so it has to come after the body is in place.
    res.prepare_payload();
    http::write(socket, res, ec);
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  }

  static Answer Ok(std::string body) { return {200, std::move(body)}; }
  // Errors carry the JSON record that the client decodes when the status is not 200.
  static Answer Err(int status, const std::string& message) {
    return {status, EncodeJSON(HTTPErrorStruct{status, message})};
  }

  static std::optional<int64_t> Id(const std::string& text) {
    // At most 18 characters always fit a 64-bit integer, so stoll cannot overflow. Text that is
    // empty, too long or holds other characters gives no id, and the callers turn that into an
    // error answer.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789-") != std::string::npos)
      return std::nullopt;
    return std::stoll(text);
  }

  static std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      // Needs two characters after the percent sign, otherwise the sign is copied as it is.
      // "a%2Fb" becomes "a/b", which undoes the client's PathSegment.
      if (s[i] == '%' && i + 2 < s.size()) {
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  }

  // The counter makes tokens unique even for one user: "tok-1-ann", then "tok-2-ann". Like the
  // other helpers below that touch the maps, it expects mu_ to be held by Handle.
  std::string NewToken(const std::string& user) {
    std::string token = "tok-" + std::to_string(++tokenCount_) + "-" + user;
    tokens_[token] = user;
    return token;
  }

  // The user the request's token names; empty when it names none.
  std::string Caller(const Request& r) {
    // The header holds the bare token with no scheme word before it, which is how the client sends
    // it.
    auto auth = r.Header("authorization");
    if (!auth) return {};
    auto it = tokens_.find(*auth);
    return it == tokens_.end() ? std::string() : it->second;
  }

  // Builds the record the service reports. The workspace is not part of it; clients fetch that
  // through the workspace paths.
  JProject Record(const Project& p) {
    JProject j;
    j.Id = p.Id;
    j.Name = p.Name;
    j.Active = !p.Deleted;
    j.IsPublished = p.PublishedId != 0;
    j.PublishedId = p.PublishedId;
    j.UserName = p.Owner;
    if (auto u = users_.find(p.Owner); u != users_.end()) j.UserId = u->second.Id;
    j.Signature = "sig" + std::to_string(p.Id);
    return j;
  }

  // Finds a project by its published number rather than its own id, skipping deleted ones. The
  // pointer leads into the map, so it may be used only while mu_ is held.
  Project* ByPublished(int64_t pub) {
    for (auto& [id, p] : projects_) {
      if (p.PublishedId == pub && !p.Deleted) return &p;
    }
    return nullptr;
  }

  Answer Handle(const Request& r) {
    // One lock covers the whole request, so its changes appear to others all at once. The mutex is
    // not recursive: the routes must not call the public methods, which lock it again.
    std::lock_guard lock(mu_);
    if (!r.Target.starts_with("/api/v1/")) return Err(404, "not found");
    std::vector<std::string> parts;
    {
      // Drops the 8 characters of "/api/v1/" and splits the rest at slashes: "project/update/3"
      // gives three parts. The split comes before unescaping, so an escaped slash stays inside its
      // part.
      std::string rest = r.Target.substr(8);
      size_t from = 0;
      for (;;) {
        const size_t at = rest.find('/', from);
        parts.push_back(rest.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
      }
    }
    const std::string caller = Caller(r);
    Answer a = Route(r, parts, caller);
    // The caller is worked out before routing, so signing in does not itself count as an
    // authorised request. An answer that already carries a token keeps it.
    if (renew_ && !caller.empty() && a.Authorization.empty()) a.Authorization = NewToken(caller);
    return a;
  }

  Answer Route(const Request& r, const std::vector<std::string>& p, const std::string& caller) {
    const bool get = r.Method == "GET", post = r.Method == "POST";
    const size_t n = p.size();
    if (get && n == 1 && p[0] == "ping") return Ok("pong");
    if (post && n == 1 && p[0] == "crash") return Ok("");
    if (post && n == 2 && p[0] == "login") {
      auto u = users_.find(Unescape(p[1]));
      // The body is the salted hash, compared with the stored text. The refusal is plain text
      // because the client's Login passes a non-empty body on as its error.
      if (u == users_.end() || u->second.Hash != r.Body) return {403, "bad password"};
      return Ok(NewToken(u->first));
    }
    if (post && n == 1 && p[0] == "register") {
      JUser user;
      if (!DecodeJSON(r.Body, user) || user.Name.empty()) return Err(400, "bad user");
      if (users_.contains(user.Name)) return Err(409, "user exists");
      // Passwd arrives already hashed by the client, the same form AddUser stores, so a registered
      // user can log in afterwards.
      users_[user.Name] = {user.Passwd, int64_t(users_.size() + 1)};
      return Ok(NewToken(user.Name));
    }
    if (get && n == 1 && p[0] == "auth") {
      if (caller.empty()) return Err(401, "not signed in");
      return Ok(NewToken(caller));
    }
    if (post && n == 1 && p[0] == "fetch") {
      // Parsing without exceptions gives a discarded value for bad text, which then fails the
      // is_object check.
      auto url = nlohmann::json::parse(r.Body, nullptr, false);
      if (!url.is_object() || !url.contains("url") || !url["url"].is_string())
        return Err(400, "bad fetch");
      auto it = fetches_.find(url["url"].get<std::string>());
      if (it == fetches_.end()) return Err(404, "not found");
      return Ok(it->second);
    }
    if (get && n == 3 && p[0] == "blob" && p[1] == "fetch") {
      auto id = Id(p[2]);
      auto it = id ? blobs_.find(*id) : blobs_.end();
      if (it == blobs_.end()) return Err(404, "no blob");
      return Ok(it->second);
    }
    // The MIME type itself contains a slash, so "blob/upload/image/png" has four parts.
    if (post && n == 4 && p[0] == "blob" && p[1] == "upload") {
      if (caller.empty()) return Err(401, "not signed in");
      blobs_[nextBlob_] = r.Body;
      return Ok(std::to_string(nextBlob_++));
    }
    if (get && n == 1 && p[0] == "profile.json") {
      if (caller.empty()) return Err(401, "not signed in");
      if (!profileBody_.empty()) return Ok(profileBody_);
      JUserProfile profile;
      profile.User.Name = caller;
      profile.User.Id = users_[caller].Id;
      profile.User.Active = true;
      for (const auto& [id, proj] : projects_) {
        if (proj.Owner == caller && !proj.Deleted) profile.Projects.push_back(Record(proj));
      }
      return Ok(EncodeJSON(profile));
    }
    // Published and template records need no sign-in.
    if (get && (p[0] == "published" || p[0] == "template")) {
      const bool published = p[0] == "published";
      // Two shapes are accepted: "published/5" for the record and "published/resource/get/5" for
      // its files, with the id at index 1 or 3.
      std::optional<int64_t> id = n == 2 ? Id(p[1]) : n == 4 ? Id(p[3]) : std::nullopt;
      if (!id) return Err(404, "not found");
      Project* proj = nullptr;
      if (published) {
        proj = ByPublished(*id);
      } else if (auto it = projects_.find(*id); it != projects_.end()) {
        proj = &it->second;
      }
      if (!proj) return Err(404, "not found");
      if (n == 2) return Ok(EncodeJSON(Record(*proj)));
      if (p[1] == "resource" && p[2] == "get") return Ok(EncodeJSON(ProjectResources{proj->Files}));
      return Err(404, "not found");
    }
    if (n >= 2 && p[0] == "project") return ProjectRoute(r, p, caller);
    return Err(404, "not found");
  }

  Answer ProjectRoute(const Request& r, const std::vector<std::string>& p,
                      const std::string& caller) {
    const bool get = r.Method == "GET", post = r.Method == "POST";
    const size_t n = p.size();
    // These two paths are answered before the sign-in check, so published and template workspaces
    // can be read without a token.
    if (get && n == 4 && (p[1] == "template" || p[1] == "published") && p[2] == "workspace") {
      auto id = Id(p[3]);
      Project* proj = nullptr;
      if (id && p[1] == "published") {
        proj = ByPublished(*id);
      } else if (id) {
        if (auto it = projects_.find(*id); it != projects_.end()) proj = &it->second;
      }
      if (!proj) return Err(404, "not found");
      return Ok(proj->Name + "\n" + proj->Workspace);
    }
    if (caller.empty()) return Err(401, "not signed in");
    const std::string& verb = p[1];
    if (post && n == 3 && verb == "update") {
      JProject in;
      if (!DecodeJSON(r.Body, in)) return Err(400, "bad project");
      auto id = Id(p[2]);
      if (!id) return Err(400, "bad id");
      // An id of 0 or less, the fork flag or an unknown id creates a new project under the next
      // free number; otherwise the existing one is overwritten.
      if (*id <= 0 || in.Fork || !projects_.contains(*id)) *id = nextProject_++;
      Project& proj = projects_[*id];
      proj.Id = *id;
      proj.Owner = caller;
      proj.Name = in.Name.empty() ? "untitled" : in.Name;
      proj.Workspace = in.Workspace;
      // The reply is the id and the name that was stored, such as "3,untitled" for a project saved
      // without a name.
      return Ok(std::to_string(*id) + "," + proj.Name);
    }
    if (get && n == 4 && verb == "pubsig") {
      auto id = Id(p[2]);
      // The signature has to match the one Record reports, "sig7" for project 7. A mismatch is
      // answered with JSON null and status 200, not with an error.
      Project* proj = id ? ByPublished(*id) : nullptr;
      if (!proj || proj->Owner != caller || Unescape(p[3]) != "sig" + std::to_string(proj->Id))
        return Ok("null");
      return Ok(EncodeJSON(Record(*proj)));
    }
    if (get && n == 4 && verb == "resource" && p[2] == "get") {
      auto id = Id(p[3]);
      auto it = id ? projects_.find(*id) : projects_.end();
      if (it == projects_.end() || it->second.Owner != caller) return Err(404, "not found");
      return Ok(EncodeJSON(ProjectResources{it->second.Files}));
    }
    if (post && n == 4 && verb == "resource" && p[2] == "add") {
      auto id = Id(p[3]);
      auto it = id ? projects_.find(*id) : projects_.end();
      ProjectResource res;
      if (it == projects_.end() || it->second.Owner != caller) return Err(404, "not found");
      if (!DecodeJSON(r.Body, res)) return Err(400, "bad resource");
      it->second.Files.push_back(res);
      return Ok("");
    }
    // The remaining paths end with the project's id. A project of another user gets the same 404
    // as one that does not exist.
    std::optional<int64_t> id = Id(p[n - 1]);
    auto it = id ? projects_.find(*id) : projects_.end();
    if (it == projects_.end() || it->second.Owner != caller) return Err(404, "not found");
    Project& proj = it->second;
    // Has to stand before the check for deleted projects, which would otherwise turn every
    // undelete away.
    if (verb == "undelete" && get && n == 3) {
      proj.Deleted = false;
      return Ok(std::to_string(proj.Id));
    }
    if (proj.Deleted) return Err(404, "not found");
    if (get && n == 2) return Ok(EncodeJSON(Record(proj)));
    if (get && n == 3 && verb == "workspace") return Ok(proj.Name + "\n" + proj.Workspace);
    if (post && n == 3 && verb == "share") return Ok("");
    if (get && n == 3 && verb == "publish") {
      // Project 7 is published as 1007. Publishing again keeps the number, so the call can be
      // repeated.
      if (!proj.PublishedId) proj.PublishedId = 1000 + proj.Id;
      return Ok(std::to_string(proj.PublishedId));
    }
    if (get && n == 3 && verb == "unpublish") {
      proj.PublishedId = 0;
      return Ok("");
    }
    if (get && n == 3 && verb == "fork") {
      // The copy keeps files and owner but starts unpublished, so no two projects share a
      // published number. Inserting into a map leaves the reference proj valid.
      Project copy = proj;
      copy.Id = nextProject_++;
      copy.PublishedId = 0;
      projects_[copy.Id] = copy;
      return Ok(std::to_string(copy.Id) + "\n" + copy.Workspace);
    }
    if (get && n == 3 && verb == "delete") {
      proj.Deleted = true;
      return Ok(std::to_string(proj.Id));
    }
    return Err(404, "not found");
  }

  std::string salt_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::mutex mu_;
  std::map<std::string, UserRecord> users_;
  std::map<int64_t, Project> projects_;
  std::map<int64_t, std::string> blobs_;
  std::map<std::string, std::string> fetches_;
  std::map<std::string, Answer> overrides_;
  std::map<std::string, std::string> tokens_;
  std::string profileBody_;
  std::vector<Request> requests_;
  int64_t nextProject_ = 1;
  int64_t nextBlob_ = 1;
  int64_t tokenCount_ = 0;
  // Atomic because RenewTokens sets it without taking mu_.
  std::atomic<bool> renew_{false};
  struct Live {
    std::jthread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::vector<Live> connections_;
  // Declared last, so it is destroyed before the members its loop uses.
  std::jthread thread_;
};

}  // namespace gq::webclient::testsupport
