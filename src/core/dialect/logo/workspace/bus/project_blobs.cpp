// Project blobs: a project's images and sounds loaded from the project web service into the
// stores, the stores' unsaved entries uploaded as resources of the current project, and the
// process-wide web client.

#include <fmt/format.h>

#include <mutex>

#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/settings/settings.h"
#include "log/log.h"

namespace gq::logo {

namespace sb = servicebus;

namespace {

std::mutex& BlobClientMu() {
  static std::mutex mu;
  return mu;
}
// Starts with a NoWebClient, and SetWebClient puts one back for null, so the slot is never empty
// and callers need not test for it. Access goes through BlobClientMu.
std::shared_ptr<GQWebClient>& BlobClientSlot() {
  static std::shared_ptr<GQWebClient> client = std::make_shared<NoWebClient>();
  return client;
}

// Blob 42 gives /api/v1/blob/fetch/42, a path without a host.
std::string BlobBlobPath(int64_t blob) { return fmt::format("/api/v1/blob/fetch/{}", blob); }

// Used for log lines. The outer doubled braces are fmt's escape for single ones, so the text reads
// {BlobID:7 Name:cat ...}.
std::string BlobResourceText(const ProjectResource& r) {
  return fmt::format("{{BlobID:{} Name:{} Type:{} Active:{}}}", r.BlobID, r.Name, r.Type, r.Active);
}

}  // namespace

std::shared_ptr<GQWebClient> WEBCLIENT() {
  std::lock_guard lock(BlobClientMu());
  return BlobClientSlot();
}

void SetWebClient(std::shared_ptr<GQWebClient> client) {
  std::lock_guard lock(BlobClientMu());
  BlobClientSlot() = client ? std::move(client) : std::make_shared<NoWebClient>();
}

namespace {

// The resources into the stores: the image store emptied first, each fetched blob listed.
sb::NotifyWorkspaceBlobList BlobLoadResources(
    const ProjectResources& files, GQWebClient& web, MediaStore& media,
    const std::function<void(const std::string&)>& error) {
  sb::NotifyWorkspaceBlobList out;
  // Only the images are emptied here; sounds already in the store are left to AddSound.
  media.ClearImages();
  for (const auto& r : files.Files) {
    log::Printf("Got resource: %s\n", BlobResourceText(r).c_str());
    // Resource names become store names, which later saves use as file names.
    if (!IsPlainStoreName(r.Name)) {
      log::Printf("resource name refused: [%s]\n", r.Name.c_str());
      error("@Failed to load resource " + r.Name + ".");
      continue;
    }
    auto bytes = web.GetBlob(r.BlobID);
    // A failed fetch and an oversized blob are answered alike. The size is read only when there
    // are bytes to measure.
    if (!bytes || static_cast<int64_t>(bytes->size()) > MaxResourceBytes()) {
      error("@Failed to load resource " + r.Name + ".");
      continue;
    }
    if (r.Type == "audio/ogg") {
      (void)media.AddSound(r.Name, *bytes, r.Type);
    } else if (r.Type == "image/png") {
      (void)media.AddImage(r.Name, *bytes);
    }
    // Reached for each blob that was fetched, whatever its type and whatever the store answered,
    // so the list describes the project's resources and not the stores' contents.
    out.push_back({r.Name, r.Type, BlobBlobPath(r.BlobID)});
  }
  return out;
}

}  // namespace

sb::NotifyWorkspaceBlobList LogoBusDriver::loadProjectBlobs(int64_t id, bool published) {
  auto web = Web();
  auto files = published ? web->GetPublishedBlobs(id) : web->GetBlobs(id);
  // Returns before the image store is emptied, so when the list cannot be had the present images
  // stay.
  if (!files) return {};
  std::string listed;
  for (const auto& r : files->Files) listed += (listed.empty() ? "" : " ") + BlobResourceText(r);
  log::Printf("files for is %lld = {Files:[%s]}\n", static_cast<long long>(id), listed.c_str());
  return BlobLoadResources(*files, *web, *Media(),
                           [this](const std::string& e) { GeneralError(e); });
}

// Templates have a request of their own but share the loading step, with the same name and size
// rules.
sb::NotifyWorkspaceBlobList LogoBusDriver::loadTemplateBlobs(int64_t id) {
  auto web = Web();
  auto files = web->GetTemplateBlobs(id);
  if (!files) return {};
  return BlobLoadResources(*files, *web, *Media(),
                           [this](const std::string& e) { GeneralError(e); });
}

namespace {

// Uploads each blob and registers it with the current project; each is marked saved once both
// have succeeded, so the next save uploads only what is new.
sb::NotifyWorkspaceBlobList BlobSaveBlobs(const std::vector<SaveBlob>& blobs, GQWebClient& web,
                                          const std::function<void(const std::string&)>& markSaved,
                                          const std::function<void(const std::string&)>& error,
                                          const std::string& failPrefix) {
  sb::NotifyWorkspaceBlobList out;
  // Read once, so that all blobs of one save go to the same project even if the setting changes
  // during the uploads.
  const int64_t project = settings::WASMProjectID.load();
  for (const auto& b : blobs) {
    auto blob = web.UploadBlob(b.Data, b.Type);
    // An upload that failed is not registered. Its "upload" text only fills the Status, since the
    // message below is made from the prefix and the name.
    Status registered =
        blob ? web.SaveProjectResource(project, *blob, b.Name, b.Type) : Status(Fail("upload"));
    if (!blob || !registered) {
      error(failPrefix + b.Name);
      // The first failure ends the save with an empty list. Blobs handled before it are already
      // marked, so with three blobs and a failure on the second, the next save starts again from
      // the second.
      return {};
    }
    markSaved(b.Name);
    out.push_back({b.Name, b.Type, BlobBlobPath(*blob)});
  }
  return out;
}

}  // namespace

// The same store pointer serves for reading the blobs and for marking them saved. It is held here
// until the uploads are over, so the lambda may use it by reference.
sb::NotifyWorkspaceBlobList LogoBusDriver::saveProjectImageBlobs() {
  auto media = Media();
  auto blobs = media->GetImageBlobs(true);
  if (!blobs) {
    GeneralError("@Error saving image blobs.");
    return {};
  }
  return BlobSaveBlobs(
      *blobs, *Web(), [&](const std::string& n) { media->MarkImageSaved(n); },
      [this](const std::string& e) { GeneralError(e); }, "@Error saving image ");
}

// Follows the image save step by step, but marks names through MarkSoundSaved, as sounds and
// images are marked separately.
sb::NotifyWorkspaceBlobList LogoBusDriver::saveProjectAudioBlobs() {
  auto media = Media();
  auto blobs = media->GetAudioBlobs(true);
  if (!blobs) {
    GeneralError("@Error saving audio blobs.");
    return {};
  }
  return BlobSaveBlobs(
      *blobs, *Web(), [&](const std::string& n) { media->MarkSoundSaved(n); },
      [this](const std::string& e) { GeneralError(e); }, "@Error saving audio ");
}

}  // namespace gq::logo
