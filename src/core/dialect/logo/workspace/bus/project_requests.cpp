// The project web-service requests: loads of the user's projects, published projects and
// templates into the live workspace, saves, shares, publishes, forks, deletions, the profile, the
// picture download and the embedded player's link.

#include <fmt/format.h>

#include "core/dialect/logo/exec/primitive_api.h"
#include "core/dialect/logo/exec/trigger_registry.h"
#include "core/dialect/logo/prims/procs/bury_erase.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/bus/web_client.h"
#include "core/dialect/logo/workspace/formal_save.h"
#include "core/dialect/logo/workspace/loaders.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "log/log.h"
#include "utils/digest.h"
#include "utils/scope_exit.h"
#include "utils/strings.h"

namespace gq::logo {

namespace sb = servicebus;

namespace {

// Senders may give the id as either integer width. Any other payload yields nothing, and the
// handlers then return without a message.
std::optional<int64_t> ProjIdOf(const sb::ServiceBusRequest& r) {
  if (auto* v = r.Payload.Get<int64_t>()) return *v;
  if (auto* v = r.Payload.Get<int>()) return *v;
  return std::nullopt;
}

// The one-at-a-time guard of the save, share and publish requests: taken in one atomic step and
// given back on every way out; it also holds the count the window's close waits for.
class ProjSaveGuard {
 public:
  // exchange returns the earlier value, so only the guard that found false holds the flag. One
  // made while another holds it gets true back, leaves the count alone and tests as false.
  ProjSaveGuard() : held_(!settings::GuardedSaveRunning.exchange(true)) {
    if (held_) settings::SaveInProgress.fetch_add(1);
  }
  ~ProjSaveGuard() {
    if (!held_) return;
    // Undone in reverse order: the count falls before the flag opens, so the next holder never
    // finds this guard's count still standing.
    settings::SaveInProgress.fetch_sub(1);
    settings::GuardedSaveRunning.store(false);
  }
  // A copy would give the flag and the count back twice.
  ProjSaveGuard(const ProjSaveGuard&) = delete;
  ProjSaveGuard& operator=(const ProjSaveGuard&) = delete;
  explicit operator bool() const { return held_; }

 private:
  bool held_;
};

std::vector<std::string> ProjCreatorsOf(const std::string& user) {
  return {user.empty() ? "guest" : user};
}

}  // namespace

// A user with three projects reads as "{name 3}".
std::string PayloadText(const UserProfile& profile) {
  return "{" + profile.User + " " + std::to_string(profile.Projects.size()) + "}";
}

std::shared_ptr<GQWebClient> WEBCLIENT();

// What one load should do, filled in by the three load handlers and read by ProjectLoadHere. An id
// of -1 means none. The optional members make a step happen only when they are set, so a setting
// that a kind of load does not mention keeps its value.
struct LogoBusDriver::LoadSpec {
  int64_t ProjectID = -1;
  std::optional<int64_t> PublishedID;  // set when the kind sets it
  std::string Name;
  std::vector<std::string> Creators;
  bool SetCreators = false;
  std::optional<std::pair<int64_t, bool>> Blobs;  // id and published
  int64_t TemplateID = -1;                        // fetch the template's blobs after the load
  bool NoEcho = false;
  int64_t SentID = -1;
  bool Template = false;
  std::optional<int64_t> FinalProjectID;  // stored after the load, failed or not
};

// Name, text and spec are captured by value, so the work does not depend on the caller's variables
// if it runs after the handler has returned.
void LogoBusDriver::ProjectLoad(const std::string& name, const std::string& source,
                                const LoadSpec& spec) {
  // The workspace is checked and replaced on the driver's own thread.
  OnSlot([this, name, source, spec] { ProjectLoadHere(name, source, spec); });
}

void LogoBusDriver::ProjectLoadHere(const std::string& name, const std::string& source,
                                    const LoadSpec& spec) {
  LogoDriver& d = *driver_;
  // Runs on each way out, the two error returns included. It is set only for a user's own project,
  // whose id is thus recorded even when the text does not read.
  utils::ScopeExit finalId([&spec] {
    if (spec.FinalProjectID) settings::WASMProjectID.store(*spec.FinalProjectID);
  });
  const auto lines = utils::Split(source, '\n');
  // The text is checked before anything changes: a text that does not read leaves the live
  // workspace and the project settings as they were.
  auto check = WorkspaceToProcs(d, lines);
  // The text is sent out as well as the error, so it can be shown although it was not loaded.
  // Without details from the reader the position is reported as 0, 0.
  if (check.Err) {
    Send(sb::LogoUpdateAll, lines);
    ConsoleReport(check.Details.value_or(sb::LogoErrorDetails{0, 0, check.Err->Message}));
    return;
  }
  EraseAllProcsAllTurtles(d);
  settings::WASMProjectID.store(spec.ProjectID);
  if (spec.PublishedID) settings::WASMPublishedID.store(*spec.PublishedID);
  settings::WASMProjectName.Set(spec.Name);
  if (spec.SetCreators) settings::WASMProjectCreators.Set(spec.Creators);
  if (spec.Blobs) {
    auto list = loadProjectBlobs(spec.Blobs->first, spec.Blobs->second);
    Send(sb::NotifyWorkspaceBlobs, std::move(list));
    // Raised only around LoadWorkspaceNew, which is told to erase everything and would otherwise
    // meet the images and sounds just fetched. It is lowered before the result is examined, so a
    // failed load cannot leave it raised.
    settings::PreserveImagesSounds.store(true);
  }
  auto loaded = LoadWorkspaceNew(d, source, true, spec.NoEcho, LCMEraseAll);
  settings::PreserveImagesSounds.store(false);
  // Unlike a failure of the first check, this one comes after the old procedures were erased and
  // the project settings replaced.
  if (loaded.Err) {
    Send(sb::LogoUpdateAll, lines);
    ConsoleReport(loaded.Details.value_or(sb::LogoErrorDetails{0, 0, loaded.Err->Message}));
    return;
  }
  // A template's blobs come after its text, so they need no flag to survive the load. Ids from 0
  // upwards count as set.
  if (spec.TemplateID >= 0) Send(sb::NotifyWorkspaceBlobs, loadTemplateBlobs(spec.TemplateID));
  if (spec.Template) {
    settings::WASMProjectDescription.Set("Describe your project here!");
    Send(sb::LogoUpdateAllSave, FullText(true));
  }
  Send(sb::SendProjectName, name);
  // Only now, after a load without errors, are the name and id announced. Published projects and
  // templates announce -1.
  Send(sb::SendProjectId, spec.SentID);
  Send(sb::GQUICommand, std::string("cancel-msg"));
}

// Published id 12 gives the player base followed by /weblogo/embedplayer.html?pub=12.
std::string LogoBusDriver::PlayerLink(int64_t publishedId) const {
  return fmt::format("{}/weblogo/embedplayer.html?pub={}", parts_.PlayerBase, publishedId);
}

void LogoBusDriver::OnSaveUser(const Req& r) {
  // Get returns a pointer, so this tests that the payload holds a bool, not whether that bool is
  // true.
  if (!r.Payload.Get<bool>()) return;
  ProjSaveGuard guard;
  if (!guard) return;
  // 0 is turned into -1, the value the other requests use for no project, before the save reads
  // it.
  if (settings::WASMProjectID.load() == 0) settings::WASMProjectID.store(-1);
  log::Printf("Save triggered with project id = %lld\n",
              static_cast<long long>(settings::WASMProjectID.load()));
  (void)SetTitle(*driver_, settings::WASMProjectName.Get());
  (void)execute(*driver_, "save", nullptr, nullptr);
  GeneralSuccess("@Project saved successfully.");
}

void LogoBusDriver::OnProfile(const Req& r) {
  auto* text = r.Payload.Get<std::string>();
  // Only a string payload that is empty asks for the profile; anything else is ignored without a
  // message.
  if (!text || !text->empty()) return;
  auto profile = Web()->GetProfile();
  if (!profile) {
    GeneralError(profile.error().Message);
    return;
  }
  Send(sb::SendUserProfile, std::move(*profile));
}

void LogoBusDriver::OnLoadUser(int64_t id) {
  // Running code and triggers are stopped before the fetch, so they stay stopped even when the
  // project cannot be had.
  Halt();
  TRIGGERS()->ClearAllTriggers();
  settings::WASMOrigUserID.store(-1);
  settings::WASMOrigProjectName.Set("");
  auto text = Web()->GetWorkspace(id);
  if (!text) {
    GeneralError(text.error().Message);
    return;
  }
  // Changed only once the text has arrived; after a failed fetch the published id is still the
  // earlier one.
  settings::WASMPublishedID.store(-1);
  log::Printf("loading workspace: %s\n", text->Source.c_str());
  LoadSpec spec;
  // One id serves four purposes: the project setting, the source of the blobs, the id announced
  // after the load, and the id stored at the end whatever the outcome.
  spec.ProjectID = id;
  spec.Name = text->Name;
  spec.Blobs = std::make_pair(id, false);
  spec.SentID = id;
  spec.FinalProjectID = id;
  ProjectLoad(text->Name, text->Source, spec);
}

void LogoBusDriver::OnShare(const Req& r) {
  auto id = ProjIdOf(r);
  if (!id) return;
  // Taken after the payload check and held to the end of the handler. While a save, share or
  // publish is under way, a further request is dropped without a message.
  ProjSaveGuard guard;
  if (!guard) return;
  // The sharing hook may be unset. That case is turned into an error result, so one branch below
  // reports both.
  Result<std::string> link =
      parts_.ShareVectors
          ? parts_.ShareVectors(*driver_, Web()->User(), settings::WASMProjectName.Get(),
                                settings::WASMProjectDescription.Get())
          : Result<std::string>(Fail("@Scene sharing is not available."));
  if (!link) {
    GeneralError(link.error().Message);
    return;
  }
  // The link is registered with the project first and opened only if that succeeded.
  if (auto set = Web()->SetSharePath(*id, *link); !set) {
    GeneralError(set.error().Message);
    return;
  }
  Send(sb::RequestOpenURL, *link);
  GeneralSuccess("@Shared project successfully.");
}

void LogoBusDriver::OnPublish(const Req& r, bool embed) {
  auto id = ProjIdOf(r);
  if (!id) return;
  ProjSaveGuard guard;
  if (!guard) return;
  // -1 stands for the current project, here and in OnDelete.
  const int64_t project = *id == -1 ? settings::WASMProjectID.load() : *id;
  auto published = Web()->PublishProject(project);
  if (!published) {
    GeneralError(published.error().Message);
    return;
  }
  GeneralSuccess("@Publish succeeded");
  // The link uses the id returned by the service, not the project's own id.
  if (embed) Send(sb::RequestOpenURL, PlayerLink(*published));
}

void LogoBusDriver::OnUnPublish(const Req& r) {
  auto id = ProjIdOf(r);
  if (!id) return;
  // The id is passed on as given, without the -1 substitution that publishing makes.
  if (auto done = Web()->UnPublishProject(*id); !done) {
    GeneralError(done.error().Message);
    return;
  }
  GeneralSuccess("publish-ok");
}

void LogoBusDriver::OnFork(const Req& r) {
  auto id = ProjIdOf(r);
  if (!id) return;
  auto fork = Web()->ForkProject(*id);
  if (!fork) {
    GeneralError(fork.error().Message);
    return;
  }
  // The fork's text is sent out as lines. The handler itself changes no project setting and does
  // not go through ProjectLoad.
  Send(sb::WorkspaceRestorePos, utils::Split(fork->Rest, '\n'));
  GeneralSuccess("@Fork succeeded.");
}

void LogoBusDriver::OnLoadPublished(const Req& r) {
  auto id = ProjIdOf(r);
  if (!id) return;
  Halt();
  TRIGGERS()->ClearAllTriggers();
  auto web = Web();
  auto record = web->GetPublished(*id);
  if (!record) {
    GeneralError(record.error().Message);
    return;
  }
  // Recorded as soon as the published record is known, before it is decided which version of the
  // project to open.
  settings::WASMOrigUserID.store(record->UserId);
  settings::WASMOrigProjectName.Set(record->Name);
  const std::string user = web->User();
  // When the logged-in user is the publisher, a project of their own with the same signature is
  // opened in place of the published text.
  if (!user.empty() && record->UserName == user) {
    auto own = web->GetUserProjectByPubIdSignature(*id, record->Signature);
    // Two tests: the request succeeded, and it found a project. If either fails, the published
    // text is loaded as for any other user.
    if (own && *own) {
      // Performed at once, nested, as a request to this driver.
      Send(sb::LoadUserWorkspace, (*own)->Id);
      return;
    }
  }
  auto text = web->GetPublishedWorkspace(*id);
  if (!text) {
    GeneralError(text.error().Message);
    return;
  }
  LoadSpec spec;
  // The workspace does not belong to a stored project of the user, so the project id is -1 while
  // the published id is kept. FinalProjectID stays unset: a text that fails the first check leaves
  // the old project id in place.
  spec.ProjectID = -1;
  spec.PublishedID = *id;
  spec.Name = text->Name;
  spec.Creators = ProjCreatorsOf(user);
  spec.SetCreators = true;
  spec.Blobs = std::make_pair(*id, true);
  spec.SentID = -1;
  ProjectLoad(text->Name, text->Source, spec);
}

void LogoBusDriver::OnDelete(const Req& r, bool undelete) {
  auto id = ProjIdOf(r);
  if (!id) return;
  const int64_t project = *id == -1 ? settings::WASMProjectID.load() : *id;
  // Both directions share the id handling. On failure a fixed message replaces the service's own.
  auto done = undelete ? Web()->UnDeleteProject(project) : Web()->DeleteProject(project);
  if (!done) {
    GeneralError(undelete ? "@Undelete failed." : "@Delete failed.");
    return;
  }
  GeneralSuccess(undelete ? "@Undelete succeeded." : "@Delete succeeded.");
}

void LogoBusDriver::OnTemplate(const Req& r) {
  auto id = ProjIdOf(r);
  if (!id) return;
  Halt();
  TRIGGERS()->ClearAllTriggers();
  auto web = Web();
  auto text = web->GetTemplateWorkspace(*id);
  if (!text) {
    GeneralError(text.error().Message);
    return;
  }
  LoadSpec spec;
  spec.ProjectID = -1;
  spec.Name = "untitled";
  spec.Creators = ProjCreatorsOf(web->User());
  spec.SetCreators = true;
  // Set in place of Blobs, so the pictures and sounds are fetched once the text has loaded without
  // errors.
  spec.TemplateID = *id;
  spec.NoEcho = true;
  spec.SentID = -1;
  spec.Template = true;
  ProjectLoad("untitled", text->Source, spec);
}

void LogoBusDriver::OnDownloadPNG() {
  // As with sharing, an unset hook becomes an error result, and both failures give the same
  // message.
  Result<std::vector<uint8_t>> png = parts_.CapturePNG
                                         ? parts_.CapturePNG(*driver_, 1920, 1080, false)
                                         : Result<std::vector<uint8_t>>(Fail("no capture"));
  if (!png) {
    GeneralError("@image capture failed");
    return;
  }
  sb::FileDownloadDetails out;
  out.Name = settings::WASMProjectName.Get() + ".png";
  out.MimeType = "image/png";
  out.Data = std::move(*png);
  Send(sb::FileDownload, std::move(out));
}

void LogoBusDriver::OnPlayerEmbed() {
  const int64_t project = settings::WASMProjectID.load();
  const int64_t published = settings::WASMPublishedID.load();
  log::Printf("*** PlayerEmbed called: WASMProjectID = %lld\n", static_cast<long long>(project));
  // The text is built for comparison with the published source. It has the title and procedures
  // but no variables, so changed variable values alone do not count as a mismatch.
  WorkspaceTextFlags flags;
  flags.Procs = true;
  flags.Title = true;
  flags.DotProcs = true;
  flags.Vars = false;
  flags.HideSystem = false;
  const auto lines = GetWorkspaceBody(*driver_, flags);
  // While a save is going on the request ends without a message.
  if (settings::GuardedSaveRunning.load() || settings::SaveInProgress.load() > 0) return;
  if (project == -1 && published == -1) {
    GeneralError("@Project is not saved or published.");
    return;
  }
  auto web = Web();
  static constexpr const char* kMismatch =
      "@Version published does not match workspace. Please publish then try again.";
  // Two cases: with no published id set, the project's record is asked for one; otherwise the
  // published id is used directly and no record is needed.
  if (published == -1) {
    auto record = web->GetProject(project);
    if (!record) {
      GeneralError("@Project is not active.");
      return;
    }
    // In the record 0 means not published, whereas the setting uses -1.
    if (record->PublishedId == 0) {
      GeneralError("@Project is not published. You must publish it in order to embed it.");
      return;
    }
    auto text = web->GetPublishedWorkspace(record->PublishedId);
    if (!text) {
      GeneralError("@Failed to verify published project.");
      return;
    }
    const std::string a = utils::Join(lines, "\n");
    // Equal digests stand for equal text, so a single changed character or a different order of
    // lines is enough to refuse the link.
    if (utils::MD5Hex(a) == utils::MD5Hex(text->Source)) {
      Send(sb::RequestOpenURL, PlayerLink(record->PublishedId));
    } else {
      GeneralError(kMismatch);
      log::Printf("a: [%s], b: [%s]\n", a.c_str(), text->Source.c_str());
    }
    return;
  }
  auto text = web->GetPublishedWorkspace(published);
  if (!text) {
    GeneralError("@Failed to verify published project.");
    return;
  }
  // Opening a published project sets the creators to the current user, so that line can differ
  // although nothing was edited. Both texts go through the same CREATORS filter before they are
  // compared.
  const std::string a = utils::Join(filterPrefix(lines, "CREATORS "), "\n");
  const std::string b =
      utils::Join(filterPrefix(utils::Split(text->Source, '\n'), "CREATORS "), "\n");
  if (a == b) {
    Send(sb::RequestOpenURL, PlayerLink(published));
  } else {
    GeneralError(kMismatch);
  }
}

}  // namespace gq::logo
