#pragma once
// The records the project service exchanges as JSON. Written with their members in a fixed
// order, some left out when empty; read with member names matched without regard to case,
// unknown members ignored and missing or null ones left empty. A member of the wrong JSON type,
// or an integer that is no whole 64-bit number, is a decoding error.

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error.h"

namespace gq::webclient {

struct JProject {
  int64_t Id = 0;
  std::string Name;
  std::string Description;
  std::string Workspace;
  bool Active = false;
  std::string SnapshotFile;
  // The project's folder in the virtual file system, for the cards of local projects; no
  // member of the service's JSON.
  std::string FilePath;
  std::string ShareURL;
  bool IsShared = false;
  bool HasSnapshot = false;
  bool IsPublished = false;
  int64_t PublishedId = 0;
  std::string OriginalName;
  int64_t OriginalUser = 0;
  std::string OriginalUserName;
  int64_t UserId = 0;
  std::string UserName;
  std::string AgeStr;
  bool Fork = false;
  std::string Signature;
};
using JProjectList = std::vector<JProject>;

struct JUser {
  int64_t Id = 0;
  std::string Name;
  std::string Country;
  std::string Email;
  bool Active = false;
  std::vector<std::string> Badges;
  std::string Passwd;
};

struct JUserProfile {
  JUser User;
  JProjectList Projects;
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

struct FetchReq {
  std::string URL;
};

struct HTTPErrorStruct {
  int64_t Code = 0;
  std::string Message;
};

std::string EncodeJSON(const JProject& v);
std::string EncodeJSON(const JUser& v);
std::string EncodeJSON(const JUserProfile& v);
std::string EncodeJSON(const ProjectResource& v);
std::string EncodeJSON(const ProjectResources& v);
std::string EncodeJSON(const FetchReq& v);
std::string EncodeJSON(const HTTPErrorStruct& v);

// Decodes the text into the record. JSON null leaves the record as it was; *isNull (when given)
// says whether the text was null.
Status DecodeJSON(const std::string& text, JProject& out, bool* isNull = nullptr);
Status DecodeJSON(const std::string& text, JUserProfile& out, bool* isNull = nullptr);
Status DecodeJSON(const std::string& text, ProjectResources& out, bool* isNull = nullptr);
Status DecodeJSON(const std::string& text, HTTPErrorStruct& out, bool* isNull = nullptr);
Status DecodeJSON(const std::string& text, JUser& out, bool* isNull = nullptr);
Status DecodeJSON(const std::string& text, ProjectResource& out, bool* isNull = nullptr);

}  // namespace gq::webclient
