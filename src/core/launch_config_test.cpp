/*
 * Checks which tasks ApplyLaunchConfig sends, in what order and with what argument kinds, without
 * running a real slot. The fixture builds slot 0 with a memory map, a producer and a test
 * interpreter, and a serving scope hands the slot's tasks to the Recorder. The Recorder turns each
 * task into a line of text and refuses chosen actions, which shows where an apply stops. The tests
 * then compare that list with the expected one, and look at the interpreter's calls, the captured
 * log and the settings for effects that are not tasks. Packs are built in memory and mapped into
 * the path space.
 */
#include "core/launch_config.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/settings.h"
#include "core/settings/text.h"
#include "core/task.h"
#include "core/testing/slot_testutil.h"
#include "core/vm.h"
#include "filerecord/filerecord.h"
#include "files/kelcontainer.h"
#include "files/overlays.h"
#include "files/testing/testutil.h"
#include "log/log.h"
#include "presentation/presentation.h"

namespace gq::core {
namespace {

using testsupport::TestInterpreter;
using Tasks = std::vector<std::string>;

// One argument as kind and value, so a wrong kind shows in the log.
std::string ArgText(const std::any& a) {
  // The pointer form of any_cast gives null on a mismatch, so the kinds can be tried in turn. It
  // matches the exact type: a plain int falls through to the "?" form instead of showing as "i:".
  if (const auto* s = std::any_cast<std::string>(&a)) return "s:" + *s;
  if (const auto* i = std::any_cast<int64_t>(&a)) return "i:" + std::to_string(*i);
  if (const auto* b = std::any_cast<bool>(&a)) return *b ? "b:true" : "b:false";
  if (const auto* l = std::any_cast<std::vector<std::string>>(&a)) {
    std::string out = "lines:";
    for (const auto& line : *l) out += "[" + line + "]";
    return out;
  }
  // Only the number of frames is shown, so a test cannot tell from this text whether their bytes
  // are right.
  if (const auto* f = std::any_cast<std::vector<std::vector<uint8_t>>>(&a))
    return "frames:" + std::to_string(f->size());
  // The type name depends on the compiler; it is there to make a comparison fail readably, not to
  // be expected by a test.
  return std::string("?") + a.type().name();
}

// Answers every task on the test thread, logging it as "action arg arg ..."; chosen actions fail.
class Recorder {
 public:
  TaskResponse operator()(const Task& task) {
    std::string line = task.Action;
    for (const auto& a : task.Arguments) line += " " + ArgText(a);
    // Logged before the refusal is decided, so a refused task is still the last entry of the log.
    log_.push_back(line);
    if (failing_.count(task.Action)) return {Error{"refused " + task.Action}, {}};
    return {std::nullopt, std::string("ok")};
  }
  std::vector<std::string> log_;
  // Holds whole action names. Arguments play no part, so every task with a listed action is
  // refused.
  std::set<std::string> failing_;
};

// Tests work on slot 0, with its tasks answered by recorder_ as long as scope_ lives.
class LaunchConfigTest : public files::testsupport::UserAreaTest {
 protected:
  void SetUp() override {
    UserAreaTest::SetUp();
    // These settings choose the branch an apply takes and whether it restarts the recording, so
    // each test begins from the same values.
    settings::CPUModel[0].Set("6502");
    settings::ForcePureBoot[0] = false;
    settings::autoLiveRecording = false;
    ram_ = memory::NewMemoryMap();
    producer_ = std::make_unique<Producer>(ram_);
    // The slot gets a bare pointer to the producer, so producer_ must outlive vm_.
    vm_ = std::make_shared<VM>(0, ram_, producer_.get());
    e_ = std::make_shared<TestInterpreter>();
    vm_->SetInterpreter(e_);
    scope_ = std::make_unique<ServingScope>(vm_->Performer(), handler_);
  }
  void TearDown() override {
    // The order matters: serving stops while the slot still exists, and the slot goes before the
    // producer it points to.
    scope_.reset();
    vm_.reset();
    producer_.reset();
    UserAreaTest::TearDown();
  }

  // Log entries holding the text.
  std::vector<std::string> LogWith(const std::string& text) { return log_.With(text); }

  // A pack at the path, shown in the path space, holding the start file and extra entries.
  std::shared_ptr<files::KelContainer> Pack(
      const std::string& path, const std::string& start,
      const std::vector<std::pair<std::string, std::string>>& entries) {
    // The first record's name serves as the start file unless a boot.cfg among the entries says
    // otherwise.
    filerecord::FileRecord boot;
    boot.FileName = start;
    boot.Content = "start";
    // Reports success and stores nothing, so adding entries to the pack writes no archive.
    files::ArchiveWriter keep = [](const std::string&, const std::string&,
                                   std::string_view) -> Status { return {}; };
    auto made = files::NewKelContainerFromFile({boot}, path, "apple2e-en", keep);
    EXPECT_TRUE(made.has_value());
    if (!made) return nullptr;
    for (const auto& [name, content] : entries)
      EXPECT_TRUE((*made)->SetFileContent("", name, content).has_value());
    // The apply looks for control programs by path rather than through the container, so the pack
    // has to be found in the path space too.
    files::AddMapping(path, "", *made);
    return *made;
  }

  // Text for a boot.cfg that names the start file, nested by two blanks a level. It lets a pack
  // have a start name that differs from its first record.
  static std::string StartFile(const std::string& name) {
    return "init\n  startfile\n    \"" + name + "\"\n";
  }
  // The lead-in of 5 and fade-in of 2 are fixed; they come back as "i:5 i:2" at the end of the
  // expected music task.
  static std::string Music(const std::string& source) {
    return "init\n  music\n    source\n      \"" + source +
           "\"\n    leadin\n      5\n    fadein\n      2\n";
  }

  testsupport::SlotSettings saved_;
  Recorder recorder_;
  TaskHandler handler_ = [this](const Task& t) { return recorder_(t); };
  testsupport::LogCapture log_;
  std::shared_ptr<memory::MemoryMap> ram_;
  std::unique_ptr<Producer> producer_;
  std::shared_ptr<VM> vm_;
  std::shared_ptr<TestInterpreter> e_;
  // Declared last, so it is destroyed before the slot and the handler it was given even if
  // TearDown has not reset it.
  std::unique_ptr<ServingScope> scope_;
};

TEST_F(LaunchConfigTest, NoConfigurationShowsTheTextScreen) {
  ASSERT_TRUE(vm_->ApplyLaunchConfig(nullptr).has_value());
  EXPECT_EQ(recorder_.log_, (Tasks{"vm.hud.select s:TEXT", "vm.hud.mode s:mode40"}));
  EXPECT_EQ(LogWith("ApplyLaunchConfig: <nil>").size(), 1u);
  // This line comes from AwaitLaunch, so finding it shows that the default call waited for the
  // replies itself.
  EXPECT_EQ(LogWith("bootstrapping logo").size(), 1u);
  // The interpreter is stopped before the configuration is looked at, hence also when there is
  // none.
  EXPECT_TRUE(e_->Called("SetState 3"));
}

TEST_F(LaunchConfigTest, NoConfigurationStopsAtARefusedSelection) {
  recorder_.failing_ = {"vm.hud.select"};
  const Status st = vm_->ApplyLaunchConfig(nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message, "refused vm.hud.select");
  // The mode task was in the same chain but never reached the recorder: a chain ends at its first
  // refusal.
  EXPECT_EQ(recorder_.log_, (Tasks{"vm.hud.select s:TEXT"}));
  EXPECT_TRUE(LogWith("bootstrapping logo").empty());
}

// Sent for later, the text mode's chain is left to the slot: its outcome, and the log line that
// marks success, come with AwaitLaunch once the slot has run it.
TEST_F(LaunchConfigTest, NoConfigurationSentForLaterIsTakenByAwaitLaunch) {
  // With the scope gone nothing serves the slot, so tasks stay queued until HandleTasks is called
  // below.
  scope_.reset();
  for (const char* failing : {"", "vm.hud.select"}) {
    SCOPED_TRACE(failing);
    recorder_.log_.clear();
    recorder_.failing_ = {failing};
    // The capture spans both rounds, so the second must be judged by the increase and not by the
    // total.
    const size_t logged = LogWith("bootstrapping logo").size();
    ASSERT_TRUE(vm_->ApplyLaunchConfig(nullptr, ReplyWait::Later).has_value());
    EXPECT_TRUE(recorder_.log_.empty());
    // Both tasks of the chain are queued although the apply has already returned success.
    EXPECT_EQ(vm_->Performer().Waiting(), 2u);
    vm_->Performer().HandleTasks(handler_);
    const Status st = vm_->AwaitLaunch();
    if (*failing) {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message, "refused vm.hud.select");
      EXPECT_EQ(LogWith("bootstrapping logo").size(), logged);
    } else {
      EXPECT_TRUE(st.has_value());
      EXPECT_EQ(recorder_.log_, (Tasks{"vm.hud.select s:TEXT", "vm.hud.mode s:mode40"}));
      EXPECT_EQ(LogWith("bootstrapping logo").size(), logged + 1);
    }
    // The replies are handed out once. A second call finds none and succeeds, even in the round
    // whose selection was refused.
    EXPECT_TRUE(vm_->AwaitLaunch().has_value()) << "nothing left to wait for";
  }
}

// One row of the table below. The last two values may be left out, which means the volumes stay as
// they were and the apply succeeds.
struct PathCase {
  PathCase(std::string n, std::function<void(VMLauncherConfig&)> s, std::string m, bool f, Tasks w,
           bool c = false, std::string err = "")
      : name(std::move(n)),
        setup(std::move(s)),
        model(std::move(m)),
        force(f),
        want(std::move(w)),
        cleared(c),
        error(std::move(err)) {}
  std::string name;
  std::function<void(VMLauncherConfig&)> setup;
  std::string model;
  bool force;
  // The complete task log in order, so an extra task fails the row as surely as a missing one.
  Tasks want;
  bool cleared;       // the pure-boot volumes were emptied
  // Text beginning with "refused " also tells the loop which action to refuse; other text has to
  // come from the apply itself.
  std::string error;  // empty on success
};

TEST_F(LaunchConfigTest, EachPathSendsItsTasks) {
  // The tail shared by the media boots whose processor model begins with 65.
  const Tasks start6502 = {"vm.hud.mode s:mode40.preserve", "vm.hardware.start6502"};
  auto plus = [](Tasks a, const Tasks& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The two screen tasks that open both the run-command and the run-file path.
  const Tasks runFront = {"vm.hud.select s:TEXT", "vm.hud.mode s:mode80"};
  const PathCase cases[] = {
      {"three disks",
       [](VMLauncherConfig& c) {
         // Indexes 0 and 1 are inserted; "c" at index 2 ends the walk.
         c.Disks = {"a", "b", "c"};
       },
       "6502", false,
       plus({"vm.hardware.floppyinsert i:0 s:a", "vm.hardware.floppyinsert i:1 s:b"}, start6502)},
      {"empty entries",
       [](VMLauncherConfig& c) {
         // The drive number is the place in the list, so "b" goes to drive 1 although it is the
         // only disk. The model 65C02 takes the 6502 start through its prefix.
         c.Disks = {"", "b", ""};
       },
       "65C02", false, plus({"vm.hardware.floppyinsert i:1 s:b"}, start6502)},
      {"late disk ends the walk",
       [](VMLauncherConfig& c) {
         // Indexes 0 and 1 are skipped as empty and "c" at index 2 ends the walk, so nothing is
         // inserted. The Z80 start sends no mode task before it.
         c.Disks = {"", "", "c", "d"};
       },
       "Z80",
       false,
       {"vm.hardware.startz80"}},
      {"smart port",
       [](VMLauncherConfig& c) { c.SmartPort = "/hd.po"; },
       "z80",
       false,
       {"vm.hardware.smartportinsert i:0 s:/hd.po"}},
      {"force boot without media", [](VMLauncherConfig&) {}, "Z80", true, {"vm.hardware.startz80"}},
      {"only empty disks ignore the rest",
       [](VMLauncherConfig& c) {
         // The list is not empty even though its names are, so the media branch is taken and the
         // command and run file are passed over. The model 6809 starts no processor, which leaves
         // no task at all.
         c.Disks = {"", ""};
         c.RunCommand = "print 1";
         c.RunFile = "/x.lgo";
       },
       "6809",
       false,
       {}},
      {"playback beats everything",
       [](VMLauncherConfig& c) {
         // Makes a list that is present but holds no frames, which is enough to choose playback
         // over the disk, the command and the resume.
         c.VideoFrames.emplace();
         c.Disks = {"a"};
         c.RunCommand = "print 1";
         c.ResumeCPU = true;
       },
       "6502",
       false,
       {"vm.recording.play frames:0 b:false"}},
      {"playback backwards",
       [](VMLauncherConfig& c) {
         c.VideoFrames = std::vector<std::vector<uint8_t>>{{1}, {2, 3}};
         c.VideoBackwards = true;
       },
       "6502",
       false,
       {"vm.recording.play frames:2 b:true"}},
      {"resume beats disks",
       [](VMLauncherConfig& c) {
         // The resume returns before the disks are looked at, so the insert task is missing from
         // the list.
         c.ResumeCPU = true;
         c.Disks = {"a"};
       },
       "6502",
       false,
       {"vm.cpu.resume"}},
      {"spaces-only command",
       [](VMLauncherConfig& c) {
         // Three blanks are not an empty string, so this path is taken and the volumes are
         // cleared; after trimming nothing is left, and no command is sent.
         c.RunCommand = "   ";
         c.Dialect = "logo";
         c.WorkingDir = "/w";
       },
       "6502", false,
       plus(runFront, {"vm.interpreter.bootstrapsilent s:logo", "vm.files.setworkdir s:/w"}), true},
      {"announced bootstrap, command untrimmed",
       [](VMLauncherConfig& c) {
         // Both bangs are removed and the plain bootstrap replaces the silent one. The blanks
         // around the command survive, and the run file is ignored because a command ends the
         // apply.
         c.RunCommand = " print 1 ";
         c.Dialect = "!!logo";
         c.RunFile = "/ignored.lgo";
       },
       "6502", false,
       plus(runFront, {"vm.interpreter.bootstrap s:logo",
                       "vm.files.setworkdir s:", "vm.interpreter.command lines:[ print 1 ]"}),
       true},
      {"logo run file",
       [](VMLauncherConfig& c) {
         // A Logo word has an opening quote and no closing one, which is why the expected line
         // looks unbalanced.
         c.RunFile = "/p/game.lgo";
         c.Dialect = "logo";
         c.WorkingDir = "/p";
       },
       "6502", false,
       plus(runFront, {"vm.interpreter.bootstrapsilent s:logo", "vm.files.setworkdir s:/p",
                       "vm.hud.clearscreen", "vm.interpreter.command lines:[LOAD \"/p/game.lgo]"}),
       true},
      {"logo run file with a blank",
       [](VMLauncherConfig& c) {
         // A blank would end a quoted Logo word, so the name is put between bars instead.
         c.RunFile = "/p/my game.lgo";
         c.Dialect = "logo";
       },
       "6502", false,
       plus(runFront, {"vm.interpreter.bootstrapsilent s:logo",
                       "vm.files.setworkdir s:", "vm.hud.clearscreen",
                       "vm.interpreter.command lines:[LOAD |/p/my game.lgo|]"}),
       true},
      {"capital Logo runs",
       [](VMLauncherConfig& c) {
         // The dialect is compared exactly, so the capital letter leads to the RUN form with a
         // quoted string.
         c.RunFile = "/p/game.lgo";
         c.Dialect = "Logo";
       },
       "6502", false,
       plus(runFront, {"vm.interpreter.bootstrapsilent s:Logo", "vm.files.setworkdir s:",
                       "vm.hud.clearscreen", "vm.interpreter.command lines:[RUN \"/p/game.lgo\"]"}),
       true},
      {"run file keeps the bang",
       [](VMLauncherConfig& c) {
         // Unlike a run command, a run file does not treat the bang specially: the name is passed
         // on whole to the silent bootstrap.
         c.RunFile = "/p/x.apl";
         c.Dialect = "!fp";
       },
       "6502", false,
       plus(runFront, {"vm.interpreter.bootstrapsilent s:!fp", "vm.files.setworkdir s:",
                       "vm.hud.clearscreen", "vm.interpreter.command lines:[RUN \"/p/x.apl\"]"}),
       true},
      {"bar in a logo run file is refused",
       [](VMLauncherConfig& c) {
         // A bar in the name would close the bars around the word and leave the rest to be read as
         // Logo. The row expects no task, yet cleared volumes, because the clearing comes before
         // the name is checked.
         c.RunFile = "/p/a|print 1";
         c.Dialect = "logo";
       },
       "6502",
       false,
       {},
       true,
       "file name cannot be passed to the interpreter: /p/a|print 1"},
      {"quote in a run file is refused",
       [](VMLauncherConfig& c) {
         // The quote would end the string early and leave :PRINT 1 to be run as a statement, so
         // the name is refused before any task is sent.
         c.RunFile = "/p/a\":PRINT 1";
         c.Dialect = "fp";
       },
       "6502",
       false,
       {},
       true,
       "file name cannot be passed to the interpreter: /p/a\":PRINT 1"},
      {"failed task ends the apply",
       [](VMLauncherConfig& c) {
         // The refusal comes from the row's error text, not from the dialect's name. The refused
         // bootstrap is the last task, so neither the work directory nor the command follows.
         c.RunCommand = "print 1";
         c.Dialect = "nofail";
       },
       "6502", false, plus(runFront, {"vm.interpreter.bootstrapsilent s:nofail"}), true,
       "refused vm.interpreter.bootstrapsilent"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    recorder_.log_.clear();
    recorder_.failing_ = {};
    // "refused " is eight characters long, so "refused vm.interpreter.bootstrapsilent" leaves the
    // action vm.interpreter.bootstrapsilent.
    if (tc.error.starts_with("refused ")) recorder_.failing_.insert(tc.error.substr(8));
    settings::CPUModel[0].Set(tc.model);
    settings::ForcePureBoot[0] = tc.force;
    // Set afresh for each row, as an earlier row may have emptied them; three different texts also
    // show up a mix-up between the volumes.
    settings::PureBootVolume[0].Set("v1");
    settings::PureBootVolume2[0].Set("v2");
    settings::PureBootSmartVolume[0].Set("v3");

    VMLauncherConfig c;
    tc.setup(c);
    c.Forceboot = !tc.force;  // always overwritten from the setting
    auto st = vm_->ApplyLaunchConfig(&c);
    if (tc.error.empty()) {
      EXPECT_TRUE(st.has_value()) << st.error().Message;
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message, tc.error);
    }
    EXPECT_EQ(recorder_.log_, tc.want);
    EXPECT_EQ(c.Forceboot, tc.force);
    EXPECT_EQ(settings::PureBootVolume[0].Get(), tc.cleared ? "" : "v1");
    EXPECT_EQ(settings::PureBootVolume2[0].Get(), tc.cleared ? "" : "v2");
    EXPECT_EQ(settings::PureBootSmartVolume[0].Get(), tc.cleared ? "" : "v3");
  }
}

TEST_F(LaunchConfigTest, LiveRecordingRestartsAfterThe6502StartOnly) {
  settings::autoLiveRecording = true;
  for (const std::string model : {"6502", "Z80"}) {
    SCOPED_TRACE(model);
    settings::CPUModel[0].Set(model);
    // Drops the calls of the round before, so the exact comparison below covers one apply.
    e_->ClearCalls();
    VMLauncherConfig c;
    c.Disks = {"a"};
    ASSERT_TRUE(vm_->ApplyLaunchConfig(&c).has_value());
    const auto calls = e_->Calls();
    if (model == "6502") {
      // The old recording is stopped before the new one is started, and both come after the
      // interpreter itself was stopped.
      EXPECT_EQ(calls, (Tasks{"SetState 3", "StopRecording", "StartRecording "}));
    } else {
      EXPECT_EQ(calls, (Tasks{"SetState 3"}));
    }
  }
}

TEST_F(LaunchConfigTest, DescribeNamesEveryField) {
  VMLauncherConfig c;
  c.WorkingDir = "/w";
  c.Disks = {"a", "b"};
  c.Dialect = "logo";
  // One frame of one byte: the text shows the count and not the content.
  c.VideoFrames = std::vector<std::vector<uint8_t>>{{1}};
  c.Controls = {"/p/c.apl"};
  c.VideoOff = true;
  EXPECT_EQ(
      Describe(&c),
      "{WorkingDir:/w Disks:[a b] Pakfile:<nil> SmartPort: RunFile: RunCommand: Dialect:logo "
      "ResumeCPU:false "
      "VideoFrames:[1 frames] VideoBackwards:false Controls:[/p/c.apl] VideoOff:true Pre:<nil> "
      "Forceboot:false}");
  EXPECT_EQ(Describe(nullptr), "<nil>");
}

TEST_F(LaunchConfigTest, PackLoadsItsStartFileWithMusicAndExistingControls) {
  auto pack = Pack("/demo1.pak", "game.lgo",
                   {{"audio.cfg", Music("song.ogg")},
                    {"control.cfg", "init\n  controlprograms\n    \"control,control2\"\n"},
                    {"control2.apl", "10 PRINT 1"}});
  ASSERT_TRUE(pack);
  VMLauncherConfig c;
  c.Pakfile = pack;
  ASSERT_TRUE(vm_->ApplyLaunchConfig(&c).has_value());
  // The music task comes first because the outer apply sends it; the other six belong to the
  // nested apply of the run file.
  EXPECT_EQ(recorder_.log_,
            (Tasks{"vm.music.play s:/demo1.pak/song.ogg i:5 i:2", "vm.hud.select s:TEXT",
                   "vm.hud.mode s:mode80", "vm.interpreter.bootstrapsilent s:logo",
                   "vm.files.setworkdir s:/demo1.pak", "vm.hud.clearscreen",
                   "vm.interpreter.command lines:[LOAD \"/demo1.pak/game.lgo]"}));
  EXPECT_TRUE(e_->Called("SetWorkDir /demo1.pak"));
  // The derived configuration carries only the control program that exists; the producer has no
  // slot for it, so no dependant is added.
  const auto nested = LogWith("RunFile:/demo1.pak/game.lgo");
  // The outer record has no run file, so its log line does not hold this text and only the nested
  // one is counted.
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_NE(nested[0].find("Controls:[/demo1.pak/control2.apl] "), std::string::npos) << nested[0];
  EXPECT_TRUE(vm_->GetDependants().empty());
}

TEST_F(LaunchConfigTest, FrozenStartFileStartsOnlyTheMusic) {
  struct Case {
    std::string path, source, want;
  };
  // The first path ends in a slash, which must not be doubled when the source is joined to it. The
  // second source begins with a slash and is therefore used as it stands, outside the pack.
  const Case cases[] = {
      {"/local/packs/demo2.pak/", "song.ogg", "/local/packs/demo2.pak/song.ogg"},
      {"/demo3.pak", "/music/theme.ogg", "/music/theme.ogg"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.path);
    recorder_.log_.clear();
    auto pack = Pack(tc.path, "snap.frz", {{"audio.cfg", Music(tc.source)}, {"control.apl", "x"}});
    ASSERT_TRUE(pack);
    VMLauncherConfig c;
    c.Pakfile = pack;
    ASSERT_TRUE(vm_->ApplyLaunchConfig(&c).has_value());
    EXPECT_EQ(recorder_.log_, (Tasks{"vm.music.play s:" + tc.want + " i:5 i:2"}));
  }
  // One line for each of the two cases; a nested apply would log another.
  EXPECT_EQ(LogWith("ApplyLaunchConfig: ").size(), 2u);  // no nested apply
}

TEST_F(LaunchConfigTest, PackWithoutStartFileOnlyAppliesItsState) {
  // This boot.cfg names no start file, so the pack has none despite its first record. The apply
  // then returns before the music, although audio.cfg is there.
  auto pack =
      Pack("/nostart.pak", "x.lgo", {{"boot.cfg", "init\n"}, {"audio.cfg", Music("song.ogg")}});
  ASSERT_TRUE(pack);
  VMLauncherConfig c;
  c.Pakfile = pack;
  ASSERT_TRUE(vm_->ApplyLaunchConfig(&c).has_value());
  EXPECT_TRUE(recorder_.log_.empty());
  EXPECT_EQ(e_->Calls(), (Tasks{"SetState 3", "SetWorkDir /nostart.pak"}));
}

TEST_F(LaunchConfigTest, RunFileGoesFirstThenThePack) {
  // A frozen start file keeps the pack's share down to the music, so that the tasks after the run
  // file's are easy to tell.
  auto pack = Pack("/both.pak", "s.frz", {{"audio.cfg", Music("m.ogg")}});
  ASSERT_TRUE(pack);
  VMLauncherConfig c;
  c.Pakfile = pack;
  c.RunFile = "/r.apl";
  c.Dialect = "fp";
  ASSERT_TRUE(vm_->ApplyLaunchConfig(&c).has_value());
  // Six tasks for the run file, at 0 to 5, and then the music at 6: a run file does not end the
  // apply as a run command does.
  ASSERT_EQ(recorder_.log_.size(), 7u);
  EXPECT_EQ(recorder_.log_[5], "vm.interpreter.command lines:[RUN \"/r.apl\"]");
  EXPECT_EQ(recorder_.log_[6], "vm.music.play s:/both.pak/m.ogg i:5 i:2");
}

TEST_F(LaunchConfigTest, LaunchableStartFileFillsTheLauncherOrIsRefused) {
  struct Case {
    std::string path, start;
    Tasks want;
    std::string error;
  };
  const Case cases[] = {
      {"/launch1.pak",
       "notes.txt",
       {"vm.hud.select s:TEXT", "vm.hud.mode s:mode80", "vm.interpreter.bootstrapsilent s:logo",
        "vm.files.setworkdir s:/launch1.pak",
        "vm.interpreter.command lines:[editfile |notes.txt|]"},
       ""},
      // Between the launcher's bars a blank is part of the name; a bar would end it.
      {"/launch2.pak",
       "my notes.txt",
       {"vm.hud.select s:TEXT", "vm.hud.mode s:mode80", "vm.interpreter.bootstrapsilent s:logo",
        "vm.files.setworkdir s:/launch2.pak",
        "vm.interpreter.command lines:[editfile |my notes.txt|]"},
       ""},
      {"/launch4.pak",
       "my|notes.txt",
       {},
       "file name cannot be passed to the interpreter: my|notes.txt"},
      {"/launch3.pak", "../escape.lgo", {}, "pack start file name is not usable: ../escape.lgo"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.start);
    recorder_.log_.clear();
    // The start name comes from boot.cfg, so the placeholder record is not what gets launched.
    auto pack = Pack(tc.path, "placeholder.lgo", {{"boot.cfg", StartFile(tc.start)}});
    ASSERT_TRUE(pack);
    VMLauncherConfig c;
    c.Pakfile = pack;
    auto st = vm_->ApplyLaunchConfig(&c);
    if (tc.error.empty()) {
      EXPECT_TRUE(st.has_value()) << st.error().Message;
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Message, tc.error);
    }
    // Both refused names leave the log empty. The climbing path fails the entry-name check and the
    // bar fails when the launcher is filled in, each before a nested apply could send anything.
    EXPECT_EQ(recorder_.log_, tc.want);
  }
}

TEST_F(LaunchConfigTest, FailedPackStepStillRunsTheCompletionSteps) {
  auto pack = Pack("/fails.pak", "game.lgo", {{"audio.cfg", Music("m.ogg")}});
  ASSERT_TRUE(pack);
  // The music is the first task a pack sends, so the apply fails before game.lgo is turned into a
  // nested configuration.
  recorder_.failing_ = {"vm.music.play"};
  // Values other than zero, so that the switch to zero can be seen afterwards.
  settings::ActiveState = 7;
  settings::LayerState = 9;
  VMLauncherConfig c;
  c.Pakfile = pack;
  c.Pre = std::make_shared<presentation::Presentation>();
  c.Pre->Filepath = "/pre/state";
  c.Controls = {"/p/c1.apl", "/p/c2.apl"};
  c.VideoOff = true;
  auto st = vm_->ApplyLaunchConfig(&c);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message, "refused vm.music.play");
  EXPECT_EQ(recorder_.log_, (Tasks{"vm.music.play s:/fails.pak/m.ogg i:5 i:2"}));
  // The pack's state is applied first and the attached one after the refusal, which shows that the
  // completion steps ran on the way out.
  EXPECT_EQ(e_->Calls(), (Tasks{"SetState 3", "SetWorkDir /fails.pak", "SetWorkDir /pre/state"}));
  EXPECT_EQ(settings::ActiveState.load(), 0u);
  EXPECT_EQ(settings::LayerState.load(), 0u);
  // The producer cannot make slot 1, so the loop ends at the first of the two control programs,
  // and the error returned is still the music's.
  EXPECT_TRUE(vm_->GetDependants().empty());
}

}  // namespace
}  // namespace gq::core
