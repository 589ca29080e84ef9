#pragma once
// The project web client as the workspace sees it: the user's projects, publications, templates
// and their resources in the project web service. Until the real client lands, the process-wide
// client fails every call with kNoWebClient, which the requests report like any failing call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::logo {

inline constexpr const char* kNoWebClient = "@Project service is not available.";

// A project record of the service.
struct ProjectRecord {
  int64_t Id = 0;
  std::string Name;
  int64_t PublishedId = 0;
  int64_t UserId = 0;
  std::string UserName;
  std::string Signature;
};

// A project's name and source text.
struct ProjectText {
  std::string Name;
  std::string Source;
};

struct ProjectResource {
  int64_t BlobID = 0;
  std::string Name;
  std::string Type;
  bool Active = false;
};
struct ProjectResources {
  std::vector<ProjectResource> Files;
};

// The logged-in user and the user's projects.
struct UserProfile {
  std::string User;
  std::vector<ProjectRecord> Projects;
};
std::string PayloadText(const UserProfile& profile);

// A fork's new project id and the rest of the service's reply after its first line.
struct ForkReply {
  int64_t Id = 0;
  std::string Rest;
};

class GQWebClient {
 public:
  virtual ~GQWebClient() = default;
  // The logged-in user's name; empty when nobody is logged in.
  virtual std::string User() = 0;
  virtual Result<UserProfile> GetProfile() = 0;
  virtual Result<ProjectText> GetWorkspace(int64_t id) = 0;
  virtual Result<ProjectRecord> GetProject(int64_t id) = 0;
  virtual Result<ProjectRecord> GetPublished(int64_t publishedId) = 0;
  virtual Result<ProjectText> GetPublishedWorkspace(int64_t publishedId) = 0;
  // The user's own project behind a publication; none when there is none.
  virtual Result<std::optional<ProjectRecord>> GetUserProjectByPubIdSignature(
      int64_t publishedId, const std::string& signature) = 0;
  virtual Result<ProjectText> GetTemplateWorkspace(int64_t id) = 0;
  // The new published id.
  virtual Result<int64_t> PublishProject(int64_t id) = 0;
  virtual Status UnPublishProject(int64_t id) = 0;
  virtual Result<ForkReply> ForkProject(int64_t id) = 0;
  virtual Status DeleteProject(int64_t id) = 0;
  virtual Status UnDeleteProject(int64_t id) = 0;
  virtual Status SetSharePath(int64_t id, const std::string& link) = 0;
  virtual Result<ProjectResources> GetBlobs(int64_t id) = 0;
  virtual Result<ProjectResources> GetPublishedBlobs(int64_t publishedId) = 0;
  virtual Result<ProjectResources> GetTemplateBlobs(int64_t id) = 0;
  virtual Result<std::vector<uint8_t>> GetBlob(int64_t blobId) = 0;
  // The new blob's number.
  virtual Result<int64_t> UploadBlob(const std::vector<uint8_t>& data, const std::string& type) = 0;
  virtual Status SaveProjectResource(int64_t projectId, int64_t blobId, const std::string& name,
                                     const std::string& type) = 0;
  // The account calls of the browser editor. The password goes out only as its salted hash;
  // neither it nor a token is logged. Token is the session token held after a success.
  virtual Status Login(const std::string& /*user*/, const std::string& /*pass*/) {
    return Fail(kNoWebClient);
  }
  virtual Status Register(const std::string& /*user*/, const std::string& /*pass*/,
                          const std::string& /*country*/, const std::string& /*email*/) {
    return Fail(kNoWebClient);
  }
  virtual Status AuthCheck(const std::string& /*user*/, const std::string& /*token*/) {
    return Fail(kNoWebClient);
  }
  virtual std::string Token() { return {}; }
};

// A client that fails every call with kNoWebClient; nobody is logged in.
class NoWebClient : public GQWebClient {
 public:
  std::string User() override { return {}; }
  Result<UserProfile> GetProfile() override { return Fail(kNoWebClient); }
  Result<ProjectText> GetWorkspace(int64_t) override { return Fail(kNoWebClient); }
  Result<ProjectRecord> GetProject(int64_t) override { return Fail(kNoWebClient); }
  Result<ProjectRecord> GetPublished(int64_t) override { return Fail(kNoWebClient); }
  Result<ProjectText> GetPublishedWorkspace(int64_t) override { return Fail(kNoWebClient); }
  Result<std::optional<ProjectRecord>> GetUserProjectByPubIdSignature(int64_t,
                                                                      const std::string&) override {
    return Fail(kNoWebClient);
  }
  Result<ProjectText> GetTemplateWorkspace(int64_t) override { return Fail(kNoWebClient); }
  Result<int64_t> PublishProject(int64_t) override { return Fail(kNoWebClient); }
  Status UnPublishProject(int64_t) override { return Fail(kNoWebClient); }
  Result<ForkReply> ForkProject(int64_t) override { return Fail(kNoWebClient); }
  Status DeleteProject(int64_t) override { return Fail(kNoWebClient); }
  Status UnDeleteProject(int64_t) override { return Fail(kNoWebClient); }
  Status SetSharePath(int64_t, const std::string&) override { return Fail(kNoWebClient); }
  Result<ProjectResources> GetBlobs(int64_t) override { return Fail(kNoWebClient); }
  Result<ProjectResources> GetPublishedBlobs(int64_t) override { return Fail(kNoWebClient); }
  Result<ProjectResources> GetTemplateBlobs(int64_t) override { return Fail(kNoWebClient); }
  Result<std::vector<uint8_t>> GetBlob(int64_t) override { return Fail(kNoWebClient); }
  Result<int64_t> UploadBlob(const std::vector<uint8_t>&, const std::string&) override {
    return Fail(kNoWebClient);
  }
  Status SaveProjectResource(int64_t, int64_t, const std::string&, const std::string&) override {
    return Fail(kNoWebClient);
  }
};

// The process-wide client; none puts the failing default back.
std::shared_ptr<GQWebClient> WEBCLIENT();
void SetWebClient(std::shared_ptr<GQWebClient> client);

}  // namespace gq::logo
