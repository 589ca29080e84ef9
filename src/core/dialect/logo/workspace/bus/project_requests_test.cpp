// The project web-service requests and project blobs over the fake web client.

#include <gtest/gtest.h>

#include <thread>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/bus/media_store.h"
#include "core/dialect/logo/workspace/workspace_writer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"

namespace gq::logo {
namespace {

namespace sb = servicebus;
using testsupport::BusFixture;
using Lines = std::vector<std::string>;

// Encodes a w by h image whose bytes are all 200, four bytes per pixel, so the default 2 by 2
// needs 16. The encoder's result is dereferenced without a check, so callers must pass sizes it
// can encode.
std::vector<uint8_t> ProjTinyPNG(int64_t w = 2, int64_t h = 2) {
  return *EncodePNG(w, h, std::vector<uint8_t>(static_cast<size_t>(w * h * 4), 200));
}

// The tests look up hello under verire afterwards, which succeeds only if this text was really
// read into the workspace.
const std::string ProjkSource = "NEWTURTLE \"verire\n\nTO hello\nfd 1\nEND\n";

TEST(ProjectRequests, LoadingTheUsersProjectMakesItCurrent) {
  BusFixture f;
  f.web->workspaces[12] = {"My Proj", ProjkSource};
  // An entry with no files makes the blob list succeed while staying empty. An id without an
  // entry, like 99 in the blob test further down, counts as a failed list.
  f.web->blobs[12] = {};
  // Leftovers of an earlier published project. Both must fall back to -1, or the user's own
  // project would still look like a copy of publication 3.
  settings::WASMPublishedID = 3;
  settings::WASMOrigUserID = 9;
  f.Send(sb::LoadUserWorkspace, int64_t(12));
  EXPECT_EQ(settings::WASMProjectID.load(), 12);
  EXPECT_EQ(settings::WASMPublishedID.load(), -1);
  EXPECT_EQ(settings::WASMOrigUserID.load(), -1);
  EXPECT_EQ(settings::WASMProjectName.Get(), "My Proj");
  EXPECT_FALSE(settings::PreserveImagesSounds.load());
  EXPECT_NE(f.d().GetProcTurtle("verire", "hello"), nullptr);
  EXPECT_EQ(f.out->Texts(sb::SendProjectName), Lines{"My Proj"});
  auto ids = f.out->Of(sb::SendProjectId);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(*ids[0].As<int64_t>(), 12);
  EXPECT_EQ(f.out->Texts(sb::GQUICommand), Lines{"cancel-msg"});
  // The notification goes out once even though the project has no blobs.
  EXPECT_EQ(f.out->Of(sb::NotifyWorkspaceBlobs).size(), 1u);
}

TEST(ProjectRequests, ATextThatDoesNotReadChangesNothingButTheReport) {
  BusFixture f;
  // This procedure must outlive the failed load, which shows that the workspace is not cleared
  // before the new text has proved readable.
  ASSERT_TRUE(StoreProcForTurtle(f.d(), "verire", "keep", {}, {"fd 1"}));
  // The bracket opened in the fd line is never closed, and that makes the whole text unreadable.
  f.web->workspaces[12] = {"Broken", "TO a\nfd [1\nEND"};
  settings::WASMProjectName.Set("before");
  f.Send(sb::LoadUserWorkspace, int64_t(12));
  EXPECT_NE(f.d().GetProcTurtle("verire", "keep"), nullptr);
  EXPECT_EQ(settings::WASMProjectName.Get(), "before");
  // Even a failed load sends the full update, but neither the name nor the cancel-msg command that
  // a successful load sends.
  EXPECT_EQ(f.out->Of(sb::LogoUpdateAll).size(), 1u);
  EXPECT_TRUE(f.out->Of(sb::SendProjectName).empty());
  EXPECT_TRUE(f.out->Of(sb::GQUICommand).empty());
  EXPECT_FALSE(f.console.out.empty());
}

TEST(ProjectRequests, LoadingAnotherUsersPublishedProjectMakesACopy) {
  BusFixture f;
  f.web->user = "ann";
  // The owner bob differs from the signed-in ann, and this selects the copy path. The 77 in the
  // record is what ends up in WASMOrigUserID.
  f.web->publishedRecords[40] = {1, "Their Proj", 40, 77, "bob", "sig"};
  f.web->published[40] = {"Their Proj", ProjkSource};
  f.web->publishedBlobs[40] = {};
  // A previously open project. The copy has no id of its own yet, so 5 must give way to -1, and
  // the client is told -1 as well.
  settings::WASMProjectID = 5;
  f.Send(sb::LoadPublishedWorkspace, int64_t(40));
  EXPECT_EQ(settings::WASMProjectID.load(), -1);
  EXPECT_EQ(settings::WASMPublishedID.load(), 40);
  EXPECT_EQ(settings::WASMOrigUserID.load(), 77);
  EXPECT_EQ(settings::WASMOrigProjectName.Get(), "Their Proj");
  EXPECT_EQ(settings::WASMProjectCreators.Get(), Lines{"ann"});
  auto ids = f.out->Of(sb::SendProjectId);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(*ids[0].As<int64_t>(), -1);
}

TEST(ProjectRequests, LoadingTheUsersOwnPublishedProjectLoadsTheOwnProject) {
  BusFixture f;
  f.web->user = "ann";
  f.web->publishedRecords[40] = {1, "Mine", 40, 77, "ann", "sig"};
  // Leads from publication 40 to ann's own project 12. The request then continues like a plain
  // load of 12, which is why the published id ends as -1 rather than 40.
  f.web->ownByPub[40] = {12, "Mine", 40, 77, "ann", "sig"};
  f.web->workspaces[12] = {"Mine", ProjkSource};
  f.web->blobs[12] = {};
  f.Send(sb::LoadPublishedWorkspace, int64_t(40));
  EXPECT_EQ(settings::WASMProjectID.load(), 12);
  EXPECT_EQ(settings::WASMPublishedID.load(), -1);
  // No published text was set up for 40, and the handler must not even ask for it.
  EXPECT_EQ(std::count(f.web->calls.begin(), f.web->calls.end(), "GetPublishedWorkspace"), 0);
}

TEST(ProjectRequests, ATemplateStartsAnUntitledProject) {
  BusFixture f;
  // The template's own name Tpl must not show up anywhere below; the project is called untitled
  // instead.
  f.web->templates[3] = {"Tpl", ProjkSource};
  f.web->templateBlobs[3] = {};
  f.Send(sb::LoadTemplateWorkspace, int64_t(3));
  EXPECT_EQ(settings::WASMProjectID.load(), -1);
  EXPECT_EQ(settings::WASMProjectName.Get(), "untitled");
  EXPECT_EQ(settings::WASMProjectDescription.Get(), "Describe your project here!");
  EXPECT_EQ(settings::WASMProjectCreators.Get(), Lines{"guest"});
  EXPECT_EQ(f.out->Texts(sb::SendProjectName), Lines{"untitled"});
  // A template load announces itself with LogoUpdateAllSave, where the failed load above sends
  // LogoUpdateAll.
  EXPECT_EQ(f.out->Of(sb::LogoUpdateAllSave).size(), 1u);
  EXPECT_EQ(std::count(f.web->calls.begin(), f.web->calls.end(), "GetTemplateBlobs"), 1);
}

TEST(ProjectRequests, PublishWithMinusOnePublishesTheCurrentProjectAndEmbedOpensThePlayer) {
  BusFixture f;
  f.web->projects[12] = {12, "P", 0, 1, "ann", ""};
  settings::WASMProjectID = 12;
  // The payload -1 is replaced by WASMProjectID, so both requests reach the web client as project
  // 12.
  f.Send(sb::PublishProject, int64_t(-1));
  f.Send(sb::PublishProjectEmbed, int64_t(-1));
  EXPECT_EQ(f.web->calls, (Lines{"PublishProject 12", "PublishProject 12"}));
  EXPECT_EQ(f.out->Texts(sb::GeneralSuccess), (Lines{"@Publish succeeded", "@Publish succeeded"}));
  // One URL for two requests: plain publishing opens nothing. The record above carries 0 as its
  // published id, so 501 has to come from the publishing itself.
  EXPECT_EQ(f.out->Texts(sb::RequestOpenURL),
            Lines{"http://localhost:1967/weblogo/embedplayer.html?pub=501"});
  // The guard flag and the save count must both be back at rest, or the next guarded request would
  // be dropped.
  EXPECT_FALSE(settings::GuardedSaveRunning.load());
  EXPECT_EQ(settings::SaveInProgress.load(), 0);
}

TEST(ProjectRequests, AGuardedRequestWhileAnotherRunsDoesNothing) {
  BusFixture f;
  f.web->projects[12] = {12, "P", 0, 1, "ann", ""};
  // Set by hand to stand in for a guarded request that is still running. Publish, save and share
  // must then be dropped silently, with no web call and no message, not even an error.
  settings::GuardedSaveRunning = true;
  f.Send(sb::PublishProject, int64_t(12));
  f.Send(sb::SaveUserWorkspace, false);
  f.Send(sb::ShareProject, int64_t(12));
  EXPECT_TRUE(f.web->calls.empty());
  EXPECT_TRUE(f.out->All().empty());
  // The dropped requests leave the flag alone, so the test clears it itself. Otherwise the two
  // failing requests below would be dropped too and report nothing.
  settings::GuardedSaveRunning = false;
  // Failing paths give the guard back too.
  f.Send(sb::PublishProject, int64_t(99));
  // The fixture's handler answers with an error here. The next test builds a handler with its own
  // ShareVectors to get past this point.
  f.Send(sb::ShareProject, int64_t(12));
  EXPECT_EQ(f.out->Texts(sb::GeneralError),
            (Lines{"@No such project.", "@Scene sharing is not available."}));
  EXPECT_FALSE(settings::GuardedSaveRunning.load());
  EXPECT_EQ(settings::SaveInProgress.load(), 0);
}

TEST(ProjectRequests, TheGuardHoldsTheSaveCountWhileItRuns) {
  BusFixture f;
  // Starts at a value the running count should not show, so reading 1 later proves both that the
  // callback ran and that the count was raised during it.
  int seen = -1;
  LogoBusParts parts;
  parts.Bus = &f.bus;
  parts.Web = f.web;
  parts.ShareVectors = [&](LogoDriver&, const std::string&, const std::string&,
                           const std::string&) -> Result<std::string> {
    seen = settings::SaveInProgress.load();
    return std::string("http://x/pic");
  };
  // A second handler on the fixture's driver and bus, called directly, because the sharing
  // callback is set only in these parts. The call must finish before seen is checked, as the
  // callback writes to that local by reference.
  LogoBusDriver handler(f.t->d, parts);
  sb::ServiceBusRequest r;
  r.Type = sb::ShareProject;
  r.Payload = int64_t(12);
  handler.HandleServiceBusRequest(r);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(settings::SaveInProgress.load(), 0);
  EXPECT_EQ(f.out->Texts(sb::RequestOpenURL), Lines{"http://x/pic"});
  EXPECT_EQ(f.out->Texts(sb::GeneralSuccess), Lines{"@Shared project successfully."});
}

TEST(ProjectRequests, PlayerEmbedChecksThePublishedVersion) {
  {
    // Sets neither a project id nor a published id, so it relies on the fixture starting with both
    // unset, although these settings are globals that other tests write.
    BusFixture f;
    f.Send(sb::PlayerEmbed);
    EXPECT_EQ(f.out->Texts(sb::GeneralError), Lines{"@Project is not saved or published."});
  }
  {
    // An own project changed since publishing.
    BusFixture f;
    settings::WASMProjectID = 12;
    f.web->projects[12] = {12, "P", 40, 1, "ann", ""};
    // The 40 in the project record leads to this published text, which differs from the body of
    // the open workspace, so the player must not open.
    f.web->published[40] = {"P", "old text"};
    f.Send(sb::PlayerEmbed);
    EXPECT_EQ(f.out->Texts(sb::GeneralError),
              Lines{"@Version published does not match workspace. Please publish then try again."});
  }
  {
    // An own project that matches its publication opens the player.
    BusFixture f;
    settings::WASMProjectID = 12;
    f.web->projects[12] = {12, "P", 40, 1, "ann", ""};
    std::string body;
    // Joins the lines with a newline between them and none at the end: the lines "a" and "b"
    // become "a\nb".
    for (auto& l : GetWorkspaceBody(f.d())) body += (body.empty() ? "" : "\n") + l;
    f.web->published[40] = {"P", body};
    f.Send(sb::PlayerEmbed);
    EXPECT_TRUE(f.out->Of(sb::GeneralError).empty());
    EXPECT_EQ(f.out->Texts(sb::RequestOpenURL),
              Lines{"http://localhost:1967/weblogo/embedplayer.html?pub=40"});
  }
  {
    // A loaded published project ignores the creators lines.
    BusFixture f;
    // Only the published id is set, so the comparison goes straight to publication 40 without an
    // own project record.
    settings::WASMPublishedID = 40;
    Lines lines = GetWorkspaceBody(f.d());
    std::string body;
    for (auto& l : lines) {
      // A match at position 0 means the line starts with the prefix. The loop variable is a
      // reference, so the changed line is the one appended next.
      if (l.rfind("CREATORS ", 0) == 0) l = "CREATORS somebody else";
      body += (body.empty() ? "" : "\n") + l;
    }
    // One creators line more than the workspace has. The texts still match only if such lines are
    // left out of the comparison, not merely treated as equal in place.
    body += "\nCREATORS more";
    f.web->published[40] = {"P", body};
    f.Send(sb::PlayerEmbed);
    EXPECT_TRUE(f.out->Of(sb::GeneralError).empty());
    EXPECT_EQ(f.out->Texts(sb::RequestOpenURL).size(), 1u);
  }
}

TEST(ProjectRequests, ForkDeleteUndeleteAndProfile) {
  BusFixture f;
  f.web->projects[12] = {12, "P", 0, 1, "ann", ""};
  f.Send(sb::ForkProject, int64_t(12));
  auto restore = f.out->Of(sb::WorkspaceRestorePos);
  ASSERT_EQ(restore.size(), 1u);
  // This message carries a list of strings as its payload, so it is read with As rather than with
  // Texts.
  EXPECT_EQ(*restore[0].As<Lines>(), (Lines{"a", "b"}));
  // Gives the -1 of the delete request a project to stand for.
  settings::WASMProjectID = 12;
  f.Send(sb::DeleteProject, int64_t(-1));
  // Project 13 was never set up, so undeleting it fails.
  f.Send(sb::UnDeleteProject, int64_t(13));
  f.Send(sb::RequestUserProfile, std::string("x"));
  // The two profile requests, one with a name and one with an empty string, leave a single error
  // between them.
  f.Send(sb::RequestUserProfile, std::string());
  EXPECT_EQ(f.out->Texts(sb::GeneralSuccess), (Lines{"@Fork succeeded.", "@Delete succeeded."}));
  EXPECT_EQ(f.out->Texts(sb::GeneralError), (Lines{"@Undelete failed.", "@Not logged in."}));
}

TEST(ProjectBlobs, APNGAnOggAndATextGiveThreeEntriesOneImageAndOneSound) {
  BusFixture f;
  // Files 4 and 5 fail for different reasons: 4 has no data to fetch, while 5 has a good PNG but a
  // name containing a path. Each is reported by name and skipped, and the others still load.
  f.web->blobs[12].Files = {{1, "pic", "image/png", true},
                            {2, "snd", "audio/ogg", true},
                            {3, "notes", "text/plain", true},
                            {4, "gone", "image/png", true},
                            {5, "../evil", "image/png", true}};
  f.web->blobData[1] = ProjTinyPNG();
  // Four bytes are enough because loading stores the sound without decoding it.
  f.web->blobData[2] = {'O', 'g', 'g', 'S'};
  f.web->blobData[3] = {'h', 'i'};
  f.web->blobData[5] = ProjTinyPNG();
  // Images and sounds are treated differently by the load. The old image is dropped, leaving only
  // pic, so the count is 1. The old sound stays beside snd, so that count is 2.
  ASSERT_TRUE(f.media->AddImage("old", ProjTinyPNG()));
  ASSERT_TRUE(f.media->AddSound("oldsnd", {1, 2}, "audio/ogg"));
  auto list = f.handler->loadProjectBlobs(12, false);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (sb::NotifyWorkspaceBlobRequest{"pic", "image/png", "/api/v1/blob/fetch/1"}));
  EXPECT_EQ(list[1], (sb::NotifyWorkspaceBlobRequest{"snd", "audio/ogg", "/api/v1/blob/fetch/2"}));
  // The text file is listed for the client although it adds to neither the image nor the sound
  // count.
  EXPECT_EQ(list[2].Name, "notes");
  EXPECT_EQ(f.media->ImageCount(), 1u);
  EXPECT_TRUE(f.media->ExistsImage("pic"));
  EXPECT_EQ(f.media->SoundCount(), 2u);
  EXPECT_EQ(f.out->Texts(sb::GeneralError),
            (Lines{"@Failed to load resource gone.", "@Failed to load resource ../evil."}));
  // A failed list changes nothing.
  auto none = f.handler->loadProjectBlobs(99, false);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(f.media->ImageCount(), 1u);
}

TEST(ProjectBlobs, SavedBlobsAreMarkedSoTheNextSaveUploadsOnlyNewOnes) {
  BusFixture f;
  settings::WASMProjectID = 12;
  ASSERT_TRUE(f.media->AddImage("a", ProjTinyPNG()));
  ASSERT_TRUE(f.media->AddSound("s", {1, 2, 3}, "audio/ogg"));
  auto images = f.handler->saveProjectImageBlobs();
  auto sounds = f.handler->saveProjectAudioBlobs();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].BlobURL, "/api/v1/blob/fetch/900");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].MimeType, "audio/ogg");
  // The first save marked both entries as saved, so repeating it finds nothing to upload, and the
  // number of registrations stays at 2.
  EXPECT_TRUE(f.handler->saveProjectImageBlobs().empty());
  EXPECT_TRUE(f.handler->saveProjectAudioBlobs().empty());
  EXPECT_EQ(f.web->registered.size(), 2u);
  // A failed registration leaves the entry unsaved and ends the save with nothing.
  ASSERT_TRUE(f.media->AddImage("b", ProjTinyPNG()));
  f.web->failRegister = true;
  EXPECT_TRUE(f.handler->saveProjectImageBlobs().empty());
  EXPECT_EQ(f.out->Texts(sb::GeneralError), Lines{"@Error saving image b"});
  f.web->failRegister = false;
  // The retry uploads just b: its failed attempt left it unmarked, while a keeps its mark from the
  // first save.
  EXPECT_EQ(f.handler->saveProjectImageBlobs().size(), 1u);
}

TEST(ProjectBlobs, ResourceKindsCheckTheirSizesAndNames) {
  BusFixture f;
  f.Send(sb::LoadImageResource, sb::LoadImageResourceRequest{"pic", ProjTinyPNG(), "image/png"});
  // The same name a second time is refused rather than replaced. This is the first of the four
  // image errors; the others are bytes that are no PNG, an oversized side and a slash in the name.
  f.Send(sb::LoadImageResource, sb::LoadImageResourceRequest{"pic", ProjTinyPNG(), "image/png"});
  f.Send(sb::LoadImageResource, sb::LoadImageResourceRequest{"bad", {1, 2, 3}, "image/png"});
  // A well-formed PNG that is a single pixel too wide, so only the side limit can reject it.
  f.Send(sb::LoadImageResource,
         sb::LoadImageResourceRequest{"huge", ProjTinyPNG(MaxImageSide() + 1, 1), "image/png"});
  f.Send(sb::LoadImageResource, sb::LoadImageResourceRequest{"a/b", ProjTinyPNG(), "image/png"});
  f.Send(sb::LoadAudioResource, sb::LoadImageResourceRequest{"snd", {1, 2}, "audio/ogg"});
  // With the limit at 4, the five bytes of big are one too many. The limit outlives the fixture,
  // so it must be put back afterwards or later loads would fail.
  SetMaxResourceBytes(4);
  f.Send(sb::LoadAudioResource, sb::LoadImageResourceRequest{"big", {1, 2, 3, 4, 5}, "audio/ogg"});
  SetMaxResourceBytes(kDefaultMaxResourceBytes);
  EXPECT_EQ(f.out->Texts(sb::GeneralSuccess),
            (Lines{"Image loaded as pic", "Audio loaded as snd"}));
  EXPECT_EQ(f.out->Texts(sb::GeneralError),
            (Lines{"Image failed to load.", "Image failed to load.", "Image failed to load.",
                   "Image failed to load.", "Audio failed to load."}));
}

TEST(ProjectBlobs, LoadProjectResourcesRunsOnTheWorkerAndAnnounces) {
  BusFixture f;
  f.web->blobs[12].Files = {{1, "pic", "image/png", true}};
  f.web->blobData[1] = ProjTinyPNG();
  f.Send(sb::LoadProjectResources, int64_t(12));
  // The load runs on another thread, so the messages and the media store may be checked only once
  // the worker is idle.
  ASSERT_TRUE(f.Idle());
  EXPECT_EQ(f.out->Of(sb::NotifyWorkspaceBlobs).size(), 1u);
  EXPECT_EQ(f.out->Texts(sb::GQUICommand), Lines{"cancel-msg"});
  EXPECT_TRUE(f.media->ExistsImage("pic"));
}

}  // namespace
}  // namespace gq::logo
