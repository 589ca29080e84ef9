/*
 * Lets the Logo workspace reach the project service through its own client interface.
 * InstallProjectService reads the service file, publishes its base and salt as settings, builds a
 * web client from them and registers an adapter around it. From then on each workspace call goes
 * through the adapter to the web client, and replies whose types differ are converted on the way
 * back, with errors passed through unchanged.
 */
#include "kelbrin/project_service.h"

#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/settings/project_service.h"
#include "files/userarea.h"
#include "log/log.h"
#include "webclient/config.h"
#include "webclient/web_client.h"

namespace gq::kelbrin {
namespace {

// The braces fill the record by position, so this order must follow the field order of
// logo::ProjectRecord.
logo::ProjectRecord RecordOf(const webclient::JProject& p) {
  return {p.Id, p.Name, p.PublishedId, p.UserId, p.UserName, p.Signature};
}
logo::ProjectText TextOf(const webclient::WorkspaceText& w) { return {w.Name, w.Workspace}; }
logo::ProjectResources ResourcesOf(const webclient::ProjectResources& r) {
  logo::ProjectResources out;
  out.Files.reserve(r.Files.size());
  for (const auto& f : r.Files) out.Files.push_back({f.BlobID, f.Name, f.Type, f.Active});
  return out;
}

// Applies f to the value of a successful result and wraps what it returns; on failure f is not run
// and the error moves on as it is. The result type follows f, so Map(c_->GetProject(id), RecordOf)
// gives a Result<logo::ProjectRecord>.
template <class T, class F>
auto Map(Result<T>&& r, F f) -> Result<decltype(f(*r))> {
  if (!r) return std::unexpected(std::move(r.error()));
  return f(*r);
}

// Keeps only success or failure, for calls whose number the workspace interface has no place for.
Status Done(const Result<int64_t>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// Shares ownership of the web client, which therefore lives at least as long as the adapter. Calls
// whose types already match are forwarded without Map.
class ProjectServiceClient final : public logo::GQWebClient {
 public:
  explicit ProjectServiceClient(std::shared_ptr<webclient::WebClient> c) : c_(std::move(c)) {}

  std::string User() override { return c_->User(); }
  Result<logo::UserProfile> GetProfile() override {
    return Map(c_->GetProfile(), [](const webclient::JUserProfile& p) {
      logo::UserProfile out;
      out.User = p.User.Name;
      out.Projects.reserve(p.Projects.size());
      for (const auto& project : p.Projects) out.Projects.push_back(RecordOf(project));
      return out;
    });
  }
  Result<logo::ProjectText> GetWorkspace(int64_t id) override {
    return Map(c_->GetWorkspace(id), TextOf);
  }
  Result<logo::ProjectRecord> GetProject(int64_t id) override {
    return Map(c_->GetProject(id), RecordOf);
  }
  Result<logo::ProjectRecord> GetPublished(int64_t id) override {
    return Map(c_->GetPublished(id), RecordOf);
  }
  Result<logo::ProjectText> GetPublishedWorkspace(int64_t id) override {
    return Map(c_->GetPublishedWorkspace(id), TextOf);
  }
  Result<std::optional<logo::ProjectRecord>> GetUserProjectByPubIdSignature(
      int64_t id, const std::string& signature) override {
    return Map(c_->GetUserProjectByPubIdSignature(id, signature),
               [](const std::optional<webclient::JProject>& p) {
                 // An empty optional stays a success with no project, distinct from a failed
                 // request, which Map returns as an error.
                 return p ? std::optional<logo::ProjectRecord>(RecordOf(*p)) : std::nullopt;
               });
  }
  Result<logo::ProjectText> GetTemplateWorkspace(int64_t id) override {
    return Map(c_->GetTemplateWorkspace(id), TextOf);
  }
  Result<int64_t> PublishProject(int64_t id) override { return c_->PublishProject(id); }
  Status UnPublishProject(int64_t id) override { return c_->UnPublishProject(id); }
  Result<logo::ForkReply> ForkProject(int64_t id) override {
    return Map(c_->ForkProject(id), [](const webclient::ForkResult& f) {
      return logo::ForkReply{f.Id, f.Rest};
    });
  }
  Status DeleteProject(int64_t id) override { return Done(c_->DeleteProject(id)); }
  Status UnDeleteProject(int64_t id) override { return Done(c_->UnDeleteProject(id)); }
  Status SetSharePath(int64_t id, const std::string& link) override {
    return c_->SetSharePath(id, link);
  }
  Result<logo::ProjectResources> GetBlobs(int64_t id) override {
    return Map(c_->GetBlobs(id), ResourcesOf);
  }
  Result<logo::ProjectResources> GetPublishedBlobs(int64_t id) override {
    return Map(c_->GetPublishedBlobs(id), ResourcesOf);
  }
  Result<logo::ProjectResources> GetTemplateBlobs(int64_t id) override {
    return Map(c_->GetTemplateBlobs(id), ResourcesOf);
  }
  Result<std::vector<uint8_t>> GetBlob(int64_t id) override {
    // Copied by length, so zero bytes inside a blob survive: a string holding 41 00 42 becomes
    // three bytes, not one.
    return Map(c_->GetBlob(id),
               [](const std::string& b) { return std::vector<uint8_t>(b.begin(), b.end()); });
  }
  Result<int64_t> UploadBlob(const std::vector<uint8_t>& data, const std::string& type) override {
    // Built from the iterator range for the same reason; a C string would end at the first zero
    // byte.
    return c_->UploadBlob(std::string(data.begin(), data.end()), type);
  }
  Status SaveProjectResource(int64_t projectId, int64_t blobId, const std::string& name,
                             const std::string& type) override {
    return c_->SaveProjectResource(projectId, blobId, name, type);
  }
  Status Login(const std::string& user, const std::string& pass) override {
    return c_->Login(user, pass);
  }
  Status Register(const std::string& user, const std::string& pass, const std::string& country,
                  const std::string& email) override {
    return c_->Register(user, pass, country, email);
  }
  Status AuthCheck(const std::string& user, const std::string& token) override {
    return c_->AuthCheck(user, token);
  }
  std::string Token() override { return c_->Token(); }

 private:
  std::shared_ptr<webclient::WebClient> c_;
};

}  // namespace

// The path InstallProjectService falls back on when it is given an empty one.
std::string ProjectServiceFile() {
  return files::GetUserDirectory("gyroquill") + "/settings/project-service.json";
}

std::shared_ptr<logo::GQWebClient> NewProjectServiceClient(
    std::shared_ptr<webclient::WebClient> client) {
  return std::make_shared<ProjectServiceClient>(std::move(client));
}

// Returns true only when a client was registered. On false, neither the settings nor the
// registered client have been touched, since both are set after the last early return.
bool InstallProjectService(const std::string& given) {
  const std::string path = given.empty() ? ProjectServiceFile() : given;
  auto file = webclient::ReadServiceFile(path);
  // An error from reading the file is logged with its path, and the program carries on without the
  // service.
  if (!file) {
    log::Printf("project service: %s is not used: %s", path.c_str(), file.error().Message.c_str());
    return false;
  }
  // The read succeeded but yielded no configuration, so this ends quietly, without a log line.
  if (!*file) return false;
  settings::ProjectServiceBase.Set((*file)->Base);
  settings::ProjectServiceSalt.Set((*file)->Salt);
  webclient::WebClientConfig config;
  config.Host = (*file)->Base;
  config.Salt = (*file)->Salt;
  // The limits are read once, here; changing these settings later does not alter the configuration
  // this client was built from.
  config.Limits.ConnectTimeout =
      std::chrono::milliseconds(settings::ProjectServiceConnectTimeoutMs.load());
  config.Limits.TransferTimeout =
      std::chrono::milliseconds(settings::ProjectServiceTransferTimeoutMs.load());
  config.Limits.MaxBody = static_cast<size_t>(settings::ProjectServiceMaxReplyBytes.load());
  // Registered last, when the settings and limits are already in place for the first call.
  logo::SetWebClient(NewProjectServiceClient(std::make_shared<webclient::WebClient>(config)));
  return true;
}

}  // namespace gq::kelbrin
