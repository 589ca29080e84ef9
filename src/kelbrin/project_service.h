#pragma once
// The project web service as the program installs it: the settings file
// gyroquill/settings/project-service.json read once at start, and the workspace's GQWebClient
// over the service client. Without the file (or with one that is refused) no client is
// installed and the workspace keeps its failing default.

#include <memory>
#include <string>

namespace gq::logo {
class GQWebClient;
}
namespace gq::webclient {
class WebClient;
}

namespace gq::kelbrin {

// $HOME/gyroquill/settings/project-service.json.
std::string ProjectServiceFile();

// The workspace's view of the service client.
std::shared_ptr<logo::GQWebClient> NewProjectServiceClient(
    std::shared_ptr<webclient::WebClient> client);

// Reads the file (ProjectServiceFile() when the path is empty), fills the settings and installs
// the client; a refused file is logged with its name and the reason. True when installed.
bool InstallProjectService(const std::string& path = "");

}  // namespace gq::kelbrin
