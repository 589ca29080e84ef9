/*
 * Turns the drawing and its program text into a JSON document, posts it to the sharing service and
 * makes a picture link from the key in the reply. The sharevectors primitive and ShareVectors both
 * fill a ShareRequest and meet in UploadShare. That function works in a fixed order: word check,
 * encoding, post, status, decoding, key check. Each step returns on its own failure, so a refused
 * text is never sent and a reply that cannot be decoded never yields a link.
 */
#include "core/dialect/logo/prims/exports/share_upload.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/prims/shapes/shape_support.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/settings/exports.h"
#include "core/types/screen/video_palette.h"
#include "log/log.h"
#include "net/http/http_client.h"
#include "utils/badwords.h"

namespace gq::logo {
namespace shareupload {

// The key is pasted unescaped into the link's query, so characters with a meaning there, such as
// "&", "#" or "%", must not get through.
bool SafeKey(const std::string& key) {
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Newlines go only between lines: "TO A" and "END" give "TO A\nEND". The separator keeps the end
// of one line from running into the start of the next in the word check.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace shareupload

std::string ShareUploadAddress(const std::string& base, int64_t port) {
  return base + ":" + std::to_string(port) + "/api/v1/upload";
}
// The link's port is fixed and does not follow the upload port setting.
std::string SharePictureLink(const std::string& base, const std::string& key) {
  return base + ":9876/?pict=" + key;
}

std::vector<std::string> ShareSources(LogoDriver& d) {
  WorkspaceTextFlags flags;
  flags.Procs = true;
  flags.Vars = false;
  flags.Title = true;
  flags.DotProcs = true;
  flags.HideSystem = false;
  return GetWorkspaceBody(d, flags);
}

Result<std::string> UploadShare(LogoDriver& d, const ShareRequest& request) {
  // Read once, so the upload address and the returned link share a base even if the setting
  // changes during the transfer.
  const std::string base = settings::ShareServiceBase.Get();
  if (utils::ContainsBadWord(request.Title) || utils::ContainsBadWord(request.Description) ||
      utils::ContainsBadWord(shareupload::Joined(request.Sources))) {
    return Fail(request.ProfanityMessage);
  }
  VectorsDocument doc;
  doc.Palette = std::make_shared<const types::VideoPalette>(VectorLayerPalette(d));
  doc.Creator = request.Creator;
  doc.Title = request.Title;
  doc.Description = request.Description;
  doc.Sources = request.Sources;
  auto json = ServicesOf(d).World->EncodeVectors(doc);
  if (!json) return std::unexpected(json.error());

  net::HttpLimits limits;
  limits.ConnectTimeout = std::chrono::milliseconds(settings::ShareConnectTimeoutMs.load());
  limits.TransferTimeout = std::chrono::milliseconds(settings::ShareTransferTimeoutMs.load());
  // A negative setting is raised to 0 before the cast; -1 would otherwise turn into the largest
  // size_t and lift the limit.
  limits.MaxBody = static_cast<size_t>(std::max<int64_t>(0, settings::ShareMaxReplyBytes.load()));
  auto reply = net::Post(ShareUploadAddress(base, settings::ShareUploadPort.load()),
                         "application/json", *json, limits);
  if (!reply) {
    // Only a failure at the request stage gets the "share failed: " prefix. A later one, while
    // reading the reply, is logged and passed on unchanged.
    if (reply.error().Stage == net::HttpStage::Request)
      return Fail("share failed: " + reply.error().Err.Message);
    log::Println("error reading response body: " + reply.error().Err.Message);
    return std::unexpected(reply.error().Err);
  }
  if (reply->Status != 200) {
    log::Printf("Got non 200 response code: %d\n", reply->Status);
    return Fail(reply->Body);
  }
  std::string key;
  std::string decodeError;
  // Both a malformed body and a "key" that is not a string throw a json exception, so one handler
  // turns either into decodeError.
  try {
    const auto answer = nlohmann::json::parse(reply->Body);
    if (!answer.is_object()) {
      decodeError = "reply is not a JSON object";
    } else if (auto it = answer.find("key"); it != answer.end()) {
      key = it->get<std::string>();
    }
  } catch (const nlohmann::json::exception& e) {
    decodeError = e.what();
  }
  if (!decodeError.empty()) {
    log::Println("failed to unmarshal response body: " + decodeError);
    return Fail(decodeError);
  }
  if (!shareupload::SafeKey(key)) return Fail("share failed: bad key");
  return SharePictureLink(base, key);
}

Result<std::string> ShareVectors(LogoDriver& d, bool, const std::string& username,
                                 const std::string& title, const std::string& desc,
                                 const std::string&, const std::string&) {
  // Credits come from the arguments instead of the active user, and the link goes back to the
  // caller instead of being printed.
  ShareRequest request;
  request.Creator = username;
  request.Title = title;
  request.Description = desc;
  request.Sources = ShareSources(d);
  request.ProfanityMessage = "@Share failed (profanity)";
  return UploadShare(d, request);
}

}  // namespace gq::logo
