#pragma once
// The project cards of the editor's dialogs: the gyrodeck folders of the user, the examples
// and the templates, and the HTML fragment that shows them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/errors/error.h"
#include "webclient/records.h"

namespace gq::webworker {

// The project record of the service, which the cards of local folders fill too.
using webclient::JProject;
using webclient::JProjectList;
struct JProjectResponse {
  JProjectList Projects;
};

// "%+v" of a list, for the log.
std::string ProjectListText(const JProjectList& list);

// The file reads the lists need, replaceable by tests.
struct CardSources {
  // A file's bytes by folder and name, through the virtual file system.
  std::function<Result<std::string>(const std::string& folder, const std::string& name)> Read;
  // The entries of a folder matching the pattern: name and whether it is a folder; an error
  // when the folder cannot be listed.
  struct Entry {
    std::string Name;
    bool Folder = false;
  };
  std::function<Result<std::vector<Entry>>(const std::string& folder, const std::string& pattern)>
      List;
  // The active user's name, empty when none.
  std::function<std::string()> UserName;
};
// The virtual file system and the user manager.
CardSources FileSystemCardSources();

// The description in the first line of the folder's Logo file, or "No description".
std::string GetGQPDescription(const CardSources& sources, const std::string& folder);

// The cards of one folder ("/", "/boot/examples", "/boot/environments").
Result<JProjectList> GetProjectsIn(const CardSources& sources, const std::string& folder);
Result<JProjectList> GetLogoUserProjects(const CardSources& sources);
Result<JProjectList> GetLogoExampleProjects(const CardSources& sources);
Result<JProjectList> GetLogoTemplateProjects(const CardSources& sources);

// The card page; thumbnails are fetched from http://<serverAddress>/fs<SnapshotFile>, with
// "?token=<token>" when a token is given.
std::string RenderCardPage(const JProjectResponse& response, const std::string& serverAddress,
                           std::string_view token = {});

// The text with &, <, >, " and ' as character references.
std::string HtmlEscape(std::string_view text);

}  // namespace gq::webworker
