// The editor and workspace-text requests through the real bus: edit contexts, edited procedures,
// Enter, help, value look-ups, merges, loads with errors and pastes.

#include <gtest/gtest.h>

#include "core/dialect/logo/exec/driver.h"
#include "core/dialect/logo/exec/procedure_store.h"
#include "core/dialect/logo/prims/words/wordlists.h"
#include "core/dialect/logo/testing/bus_testutil.h"
#include "core/dialect/logo/workspace/bus/bus_driver.h"
#include "core/dialect/logo/workspace/workspace_reader.h"
#include "core/settings/settings.h"

namespace gq::logo {
namespace {

namespace sb = servicebus;
using testsupport::BusFixture;
using Lines = std::vector<std::string>;

struct EdPasteConsole : testsupport::CapturingConsole {
  runestring::RuneString paste, command;
  std::string history;
  void SetPasteBuffer(const runestring::RuneString& r) override { paste = r; }
  runestring::RuneString GetCommandBuffer() override { return command; }
  Status LoadHistoryString(const std::vector<uint8_t>& b) override {
    history.assign(b.begin(), b.end());
    return {};
  }
};

struct EdEditorFixture : BusFixture {
  EdPasteConsole pc;
  EdEditorFixture() { d().ent = &pc; }
  ~EdEditorFixture() { d().ent = nullptr; }
  sb::LogoEditContext Context() {
    auto sent = out->Of(sb::RespondEditContext);
    EXPECT_EQ(sent.size(), 1u);
    if (sent.empty()) return {};
    return *sent.back().As<sb::LogoEditContext>();
  }
};

TEST(EditorRequests, EditContextOfAnUnknownProcedureIsAnEmptyDefinition) {
  const std::string contexts[] = {"verire:nothinghere", "nothinghere"};
  for (const auto& context : contexts) {
    EdEditorFixture f;
    f.Send(sb::RequestEditContext, context);
    auto got = f.Context();
    EXPECT_EQ(got.Context, context);
    EXPECT_EQ(got.Buffer, (Lines{"TO nothinghere", "END"}));
  }
}

TEST(EditorRequests, EditContextOfAKnownProcedureIsItsIndentedSource) {
  EdEditorFixture f;
  ASSERT_TRUE(StoreProcForTurtle(f.d(), "verire", "sq", {}, {"repeat 4 [", "fd 10", "]"}));
  f.Send(sb::RequestEditContext, std::string("verire:sq"));
  auto got = f.Context();
  ASSERT_GE(got.Buffer.size(), 3u);
  EXPECT_EQ(got.Buffer.front().rfind("TO sq", 0), 0u) << got.Buffer.front();
  EXPECT_EQ(got.Buffer[2], "    fd 10");
}

TEST(EditorRequests, EditContextOfTheWholeWorkspaceHasNoTitle) {
  EdEditorFixture f;
  ASSERT_TRUE(StoreProcForTurtle(f.d(), "verire", "sq", {}, {"fd 10"}));
  f.Send(sb::RequestEditContext, std::string("*"));
  auto got = f.Context();
  std::string joined;
  for (auto& l : got.Buffer) joined += l + "\n";
  EXPECT_NE(joined.find("TO sq"), std::string::npos);
  EXPECT_EQ(joined.find("ABOUT"), std::string::npos);
  f.out->Clear();
  f.Send(sb::SyncWorkspace);
  auto full = f.out->Of(sb::LogoUpdateAll);
  ASSERT_EQ(full.size(), 1u);
  std::string fullText;
  for (auto& l : *full[0].As<Lines>()) fullText += l + "\n";
  EXPECT_NE(fullText.find("TO sq"), std::string::npos);
}

TEST(EditorRequests, EditProcAnswersBadLinesUnchangedAndGoodLinesIndented) {
  {
    EdEditorFixture f;
    sb::LogoEditContext bad{"verire:sq", {"TO sq", "fd [10", "END"}};
    f.Send(sb::EditProc, bad);
    EXPECT_EQ(f.Context(), bad);
    EXPECT_EQ(f.d().GetProcTurtle("verire", "sq"), nullptr);
  }
  {
    EdEditorFixture f;
    sb::LogoEditContext good{"verire:sq", {"TO sq", "repeat 2 [", "fd 10", "]", "END"}};
    f.Send(sb::EditProc, good);
    auto got = f.Context();
    EXPECT_EQ(got.Context, "verire:sq");
    EXPECT_EQ(got.Buffer, (Lines{"TO sq", "  repeat 2 [", "    fd 10", "  ]", "END"}));
    EXPECT_NE(f.d().GetProcTurtle("verire", "sq"), nullptr);
  }
}

TEST(EditorRequests, EditProcRefusesATurtleNameThatIsNotPlain) {
  const std::string names[] = {"ver ire", "a\nTO evil", "x\"y", ""};
  for (const auto& name : names) {
    EdEditorFixture f;
    sb::LogoEditContext in{name + ":p", {"TO p", "fd 1", "END"}};
    f.Send(sb::EditProc, in);
    EXPECT_EQ(f.Context(), in);
    EXPECT_EQ(f.d().GetProcTurtle("verire", "p"), nullptr);
    EXPECT_EQ(f.d().GetProcTurtle("evil", "evil"), nullptr);
  }
}

TEST(EditorRequests, RunPromptRepeatsThePreviousCommandOnAnEmptyLine) {
  EdEditorFixture f;
  f.Send(sb::RunPrompt);
  EXPECT_EQ(f.pc.paste.Runes, (std::vector<int32_t>{0xE002, '\r'}));
  f.pc.command.Append("fd 10");
  f.Send(sb::RunPrompt);
  EXPECT_EQ(f.pc.paste.Runes, (std::vector<int32_t>{'\r'}));
}

TEST(EditorRequests, PasteIsDroppedWhileALoadRuns) {
  EdEditorFixture f;
  settings::BlockPaste = true;
  f.Send(sb::InterpreterPaste, std::string("fd 1"));
  EXPECT_TRUE(f.pc.paste.Runes.empty());
  settings::BlockPaste = false;
  f.Send(sb::InterpreterPaste, std::string("fd 1"));
  EXPECT_EQ(f.pc.paste.String(), "fd 1");
}

TEST(EditorRequests, LoadHistoryHandsTheTextToTheConsole) {
  EdEditorFixture f;
  f.Send(sb::LoadHistory, std::string("a\r\nb"));
  EXPECT_EQ(f.pc.history, "a\r\nb");
}

TEST(EditorRequests, InfoAnswersTheValueAsSourceTextOrNothing) {
  EdEditorFixture f;
  f.Send(sb::RequestInfo, std::string("1 + 2"));
  EXPECT_EQ(f.out->Texts(sb::EditorPaste), Lines{"3"});
  f.out->Clear();
  f.Send(sb::RequestInfo, std::string("[a [b]]"));
  EXPECT_EQ(f.out->Texts(sb::EditorPaste), Lines{"[a [b]]"});
  f.out->Clear();
  f.Send(sb::RequestInfo, std::string("make \"x 1"));
  EXPECT_TRUE(f.out->Of(sb::EditorPaste).empty());
  f.Send(sb::RequestInfo, std::string("nosuchfunctionhere 3"));
  EXPECT_EQ(f.out->Of(sb::GeneralError).size(), 1u);
}

TEST(EditorRequests, HelpAnswersEscapedHTMLInBothForms) {
  EdEditorFixture f;
  SetBootFileReader([](const std::string& path) -> Result<std::string> {
    if (path != "/boot/help.txt") return Fail("no such file");
    return std::string(
        "###\nforward fd\n\nTurtle\n\nforward <distance>\n\nnone\n\nMoves & draws.\n\nfd 10\n"
        "###\nshort\nx\n");
  });
  f.Send(sb::RequestHelp, std::string("tooltip:fd"));
  f.Send(sb::RequestHelp, std::string("fd"));
  f.Send(sb::RequestHelp, std::string("<b>nope"));
  f.Send(sb::RequestHelp, std::string("tooltip:nope"));
  f.Send(sb::RequestHelp, std::string("short"));
  SetBootFileReader(nullptr);
  auto texts = f.out->Texts(sb::DisplayHelp);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0].front(), '<');
  EXPECT_NE(texts[0].find("<p class='tooltip-header'>forward fd</p>"), std::string::npos);
  EXPECT_NE(texts[0].find("forward &lt;distance&gt;"), std::string::npos);
  EXPECT_NE(texts[0].find("<p class='tooltip-desc'>Moves &amp; draws.</p>"), std::string::npos);
  EXPECT_NE(texts[0].find("example: <span class='tooltip-example-value'>fd 10</span>"),
            std::string::npos);
  EXPECT_EQ(texts[1].rfind("@<p class='terminal'><b>forward fd</b></p>\n", 0), 0u) << texts[1];
  EXPECT_EQ(texts[2], "@No help found for &lt;b&gt;nope.");
  EXPECT_EQ(texts[3], "No help available");
  // An entry shorter than five lines formats the lines there are.
  EXPECT_EQ(texts[4], "@<p class='terminal'><b>short</b></p>\n<p class='tooltip-category'>x</p>");
}

TEST(EditorRequests, MergeKeepsTheCurrentTurtleCurrent) {
  EdEditorFixture f;
  f.t->world->AddTurtle("bob");
  f.d().SetTurtle("bob");
  f.Send(
      sb::LogoMergeWorkspace,
      std::string("NEWTURTLE \"verire\n\nTO m\nfd 1\nEND\n\nNEWTURTLE \"bob\n\nTO b\nfd 2\nEND\n"));
  EXPECT_EQ(f.d().GetTurtle(), "bob");
  EXPECT_NE(f.d().GetProcTurtle("verire", "m"), nullptr);
  EXPECT_EQ(f.out->Texts(sb::GQUICommand), Lines{"cancel-msg"});
}

TEST(EditorRequests, LoadErrorsGoToTheConsoleAndTheLinesBackToTheEditor) {
  struct Case {
    sb::ServiceBusRequestType kind;
    bool cancel;
  } cases[] = {{sb::LogoLoadFileURL, true}, {sb::LogoImportFileURL, false}};
  for (const auto& c : cases) {
    EdEditorFixture f;
    settings::WASMPublishedID = 7;
    const std::string text = "TO a\nfd [1\nEND";
    f.Send(c.kind, text);
    EXPECT_EQ(settings::WASMPublishedID.load(), -1);
    auto back = f.out->Of(sb::LogoUpdateAll);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(*back[0].As<Lines>(), (Lines{"TO a", "fd [1", "END"}));
    EXPECT_EQ(f.pc.out.rfind("\r\n", 0), 0u);
    EXPECT_EQ(f.pc.out.substr(f.pc.out.size() - 2), "\r\n");
    EXPECT_GT(f.pc.out.size(), 4u);
    EXPECT_EQ(f.out->Of(sb::GQUICommand).size(), c.cancel ? 1u : 0u);
  }
}

TEST(EditorRequests, FilterPrefixDropsOnlyLinesWithThePrefix) {
  EXPECT_EQ(
      filterPrefix({"a", "CREATORS x", "CREATORS", "CREATORSx", "b", "CREATORS "}, "CREATORS "),
      (Lines{"a", "CREATORS", "CREATORSx", "b"}));
}

TEST(EditorRequests, WorkspaceRequestSendsTheFullTextAndTheCreator) {
  EdEditorFixture f;
  f.Send(sb::RequestWorkspace);
  EXPECT_EQ(f.out->Of(sb::LogoUpdateAllSave).size(), 1u);
  EXPECT_EQ(f.out->Texts(sb::SendProjectCreator), Lines{"guest"});
}

TEST(EditorRequests, TheHostsUICommandGoesToSlotZero) {
  auto rec = std::make_shared<testsupport::RecordingSubscriber>();
  sb::Subscribe(0, sb::GQUICommand, rec);
  testsupport::TestDriver t;
  WorkspaceHost().SendUICommand(*t.d, "save-highlight");
  sb::Unsubscribe(0, rec.get());
  EXPECT_EQ(rec->Texts(sb::GQUICommand), Lines{"save-highlight"});
}

}  // namespace
}  // namespace gq::logo
