/*
 * Sends named tasks straight to a slot's handleTask and checks the reply value with its exact C++
 * type, the exact error text, and the side effects on settings, the memory map, interpreter calls
 * and bus messages. Tables of cases go through CheckReplies for accepted tasks and CheckRejected
 * for refused ones; both call Run and then ExpectReply or ExpectError. VMTasks works on a
 * recording interpreter, VMTextTasks on a slot built from a profile, and VMBackdropTask on a bare
 * slot over a user area. The settings are shared by the whole process, so VMTasks captures them
 * when the fixture is constructed and writes them back in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/hardware/servicebus/payloads.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/memory/memory_map.h"
#include "core/producer.h"
#include "core/settings/enums.h"
#include "core/settings/input.h"
#include "core/settings/input_ops.h"
#include "core/settings/settings.h"
#include "core/settings/slot_state.h"
#include "core/testing/slot_testutil.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/screen/wide_text_buffer.h"
#include "core/vm.h"
#include "files/testing/testutil.h"
#include "presentation/presentation.h"
#include "utils/testing/wait_until.h"

namespace gq::core {
namespace {

using testsupport::SlotServicesScope;
using testsupport::TestInterpreter;
using Args = std::vector<std::any>;
using Texts = std::vector<std::string>;

// A bare literal placed in a std::any is held as const char*, which any_cast<std::string> does not
// match. Wrapping it here makes arguments and expected values hold a real std::string.
std::string Text(const char* s) { return s; }

// ---- Exact-kind comparison of reply values ----

template <class T>
bool SameAs(const std::any& got, const std::any& want) {
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a value of
  // another type simply compares as different.
  const T* g = std::any_cast<T>(&got);
  const T* w = std::any_cast<T>(&want);
  return g && w && *g == *w;
}

// Compares type first and value second, so int64 1 and uint64 1 are different. Only the types
// listed below can ever match: two empty values, or two equal values of an unlisted type, still
// give false. A reply of a new type needs its own SameAs here, or its checks will fail.
bool SameValue(const std::any& got, const std::any& want) {
  if (got.type() != want.type()) return false;
  return SameAs<std::string>(got, want) || SameAs<int64_t>(got, want) ||
         SameAs<uint64_t>(got, want) || SameAs<double>(got, want) || SameAs<float>(got, want) ||
         SameAs<bool>(got, want) || SameAs<types::LayerSubFormat>(got, want);
}

// Puts the type in front of the value, because a mismatch may be in the type alone: "int64 1"
// against "uint64 1" would otherwise print the same. A type not handled here falls back to the
// implementation's own type name.
std::string DescribeValue(const std::any& v) {
  if (!v.has_value()) return "<none>";
  if (auto* s = std::any_cast<std::string>(&v)) return "text \"" + *s + "\"";
  if (auto* i = std::any_cast<int64_t>(&v)) return "int64 " + std::to_string(*i);
  if (auto* u = std::any_cast<uint64_t>(&v)) return "uint64 " + std::to_string(*u);
  if (auto* d = std::any_cast<double>(&v)) return "double " + std::to_string(*d);
  if (auto* f = std::any_cast<float>(&v)) return "float " + std::to_string(*f);
  if (auto* b = std::any_cast<bool>(&v)) return *b ? "bool true" : "bool false";
  if (auto* l = std::any_cast<types::LayerSubFormat>(&v)) {
    return "LayerSubFormat " + std::to_string(static_cast<int>(*l));
  }
  return std::string("other kind ") + v.type().name();
}

// Both checks are EXPECT, so one failing case reports its error and its value together and the
// table goes on to the next case.
void ExpectReply(const TaskResponse& r, const std::any& want, const std::string& label) {
  EXPECT_FALSE(r.Err.has_value()) << label << ": " << (r.Err ? r.Err->Message : "");
  EXPECT_TRUE(SameValue(r.Value, want))
      << label << ": got " << DescribeValue(r.Value) << ", want " << DescribeValue(want);
}

// The ASSERT guards the reads of r.Err below and leaves only this helper, not the calling test. An
// error that comes with a value fails here, so a task that answers both must be checked by hand,
// as FontLoadsOrStays does.
void ExpectError(const TaskResponse& r, const std::string& want, const std::string& label) {
  ASSERT_TRUE(r.Err.has_value()) << label << ": no error, value " << DescribeValue(r.Value);
  EXPECT_EQ(r.Err->Message, want) << label;
  EXPECT_FALSE(r.Value.has_value()) << label << ": value " << DescribeValue(r.Value);
}

// ---- Settings the actions write, saved and put back around every test ----

struct SettingsSnapshot {
  // The default initialisers read the live settings, so constructing a snapshot is what captures
  // them. A setting that an action newly writes has to be added in three places: here, in
  // operator== and in Restore. Otherwise it leaks into later tests or escapes CheckRejected.
  double Volume = settings::SpeakerVolume[0].load();
  std::vector<uint64_t> PaddleValues = Values();
  std::vector<bool> PaddleButtons = Buttons();
  bool MetaMode = settings::DisableMetaMode[0].load();
  bool DiskWarp = settings::NoDiskWarp[0].load();
  bool Serial = settings::UseSerialServer[0].load();
  bool PreserveDSK = settings::PreserveDSK.load();
  bool LiveRecording = settings::autoLiveRecording.load();
  bool FractionalRewind = settings::DisableFractionalRewindSpeeds.load();
  int64_t PDFTimeout = settings::PrintToPDFTimeoutSec.load();
  settings::MouseMode Mouse = settings::CurrentMouseMode.load();
  bool Sprites = settings::SpritesEnabled[0].load();
  bool Refresh = settings::ForceTextVideoRefresh.load();
  std::shared_ptr<settings::DecalFont> Font = settings::DefaultFont[0].Get();

  // Values and Buttons walk PaddleStates from the front, so entry i belongs to paddle i, which
  // Restore relies on when it writes them back by index.
  static std::vector<uint64_t> Values() {
    std::vector<uint64_t> out;
    for (auto& p : settings::PaddleStates) out.push_back(p.Value.load());
    return out;
  }
  static std::vector<bool> Buttons() {
    std::vector<bool> out;
    for (auto& p : settings::PaddleStates) out.push_back(p.ButtonPressed.load());
    return out;
  }

  // Font is compared by pointer, so reloading an equal font counts as a change. The paddles'
  // Expiry is not captured and therefore not compared.
  bool operator==(const SettingsSnapshot& o) const {
    return Volume == o.Volume && PaddleValues == o.PaddleValues &&
           PaddleButtons == o.PaddleButtons && MetaMode == o.MetaMode && DiskWarp == o.DiskWarp &&
           Serial == o.Serial && PreserveDSK == o.PreserveDSK && LiveRecording == o.LiveRecording &&
           FractionalRewind == o.FractionalRewind && PDFTimeout == o.PDFTimeout &&
           Mouse == o.Mouse && Sprites == o.Sprites && Refresh == o.Refresh && Font == o.Font;
  }

  void Restore() const {
    settings::SpeakerVolume[0] = Volume;
    for (std::size_t i = 0; i < settings::PaddleStates.size(); ++i) {
      settings::PaddleStates[i].Value = PaddleValues[i];
      settings::PaddleStates[i].ButtonPressed = PaddleButtons[i];
      // Expiry has no saved value, so it goes back to the default time point. This drops the
      // expiry that a button press in the test may have set.
      settings::PaddleStates[i].Expiry = settings::TimePoint{};
    }
    settings::DisableMetaMode[0] = MetaMode;
    settings::NoDiskWarp[0] = DiskWarp;
    settings::UseSerialServer[0] = Serial;
    settings::PreserveDSK = PreserveDSK;
    settings::autoLiveRecording = LiveRecording;
    settings::DisableFractionalRewindSpeeds = FractionalRewind;
    settings::PrintToPDFTimeoutSec = PDFTimeout;
    settings::CurrentMouseMode = Mouse;
    settings::SpritesEnabled[0] = Sprites;
    settings::ForceTextVideoRefresh = Refresh;
    // The snapshot's shared_ptr has kept the earlier font alive while the test had another one
    // installed.
    settings::DefaultFont[0].Set(Font);
  }
};

// Records every disk-insert message sent to slot 0.
class DiskRecorder final : public servicebus::ServiceBusSubscriber {
 public:
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override {
    // The lock covers the list here and in Seen, so messages may arrive on another thread while
    // the test reads.
    std::lock_guard lock(mu_);
    // Get gives null when the payload is not a DiskTargetString; the message is then still
    // recorded, with "?" in place of drive and file. A normal entry is type, drive and file: "3 1
    // /disks/a.dsk" is request type 3 for drive 1.
    const auto* target = request.Payload.Get<servicebus::DiskTargetString>();
    seen_.push_back(std::to_string(static_cast<int>(request.Type)) + " " +
                    (target ? std::to_string(target->Drive) + " " + target->Filename : "?"));
    return {};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  // Returns a copy made under the lock, so the caller can compare it while further messages come
  // in.
  std::vector<std::string> Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> seen_;
};

// A presentation state that records how it was applied.
class RecordingPresentation : public presentation::Presentation {
 public:
  // Keeps the section name and the address of the interpreter it was given, then fails on purpose,
  // so a test can show that the action answers "ok" whatever this status is. Target is only good
  // for comparing addresses while that interpreter lives.
  Status Apply(const std::string& context, interfaces::Interpretable& ent) override {
    Section = context;
    Target = &ent;
    return Fail("ignored");
  }
  std::string Section;
  interfaces::Interpretable* Target = nullptr;
};

// A slot with a recording interpreter and no layers; handleTask is called on the test thread.
class VMTasks : public ::testing::Test {
 protected:
  // The slot comes first because the interpreter is built on its RAM. Each is then given the
  // other, and TearDown clears both links.
  void SetUp() override {
    vm_ = std::make_shared<VM>(0, memory::NewMemoryMap(), nullptr);
    e_ = std::make_shared<TestInterpreter>(vm_->RAM);
    e_->Bind(vm_);
    vm_->SetInterpreter(e_);
    servicebus::Subscribe(0, servicebus::DiskIIInsertFilename, disks_);
    servicebus::Subscribe(0, servicebus::SmartPortInsertFilename, disks_);
    // Comes last, so that anything recorded while the slot was put together does not show up in a
    // test's call list.
    e_->ClearCalls();
  }
  void TearDown() override {
    servicebus::Unsubscribe(0, disks_.get());
    e_->Bind(nullptr);
    // A test may already have destroyed the slot, as the last one in the suite does, so vm_ can be
    // null here.
    if (vm_) vm_->SetInterpreter(nullptr);
    saved_.Restore();
  }

  // The reply comes back from a direct call, so settings and recorded calls can be checked right
  // after it. Music is the exception: its calls arrive later from another thread, and tests must
  // wait for them.
  TaskResponse Run(const std::string& action, Args args = {}) {
    return vm_->handleTask(Task{action, std::move(args), nullptr});
  }

  // Want serves twice: as the expected reply and, when Stored is set, as the expected setting.
  // Both are compared with their exact type, so a paddle value needs uint64_t even though the
  // argument goes in as int64_t.
  struct Reply {
    std::string Action;
    Args Arguments;
    std::any Want;
    // The setting the action wrote, read after it; empty when the reply says all.
    std::function<std::any()> Stored = nullptr;
  };
  // The cases run in order on one slot with nothing reset in between, so a case can see what
  // earlier ones wrote. Checks made after the table see the sum of all its cases.
  void CheckReplies(const std::vector<Reply>& cases) {
    for (const auto& c : cases) {
      ExpectReply(Run(c.Action, c.Arguments), c.Want, c.Action);
      if (c.Stored) {
        EXPECT_TRUE(SameValue(c.Stored(), c.Want))
            << c.Action << ": stored " << DescribeValue(c.Stored());
      }
    }
  }

  struct Rejected {
    std::string Action;
    Args Arguments;
    std::string Error;
  };
  // Every rejected task answers its error and changes nothing: no setting, no interpreter call,
  // no bus message.
  void CheckRejected(const std::vector<Rejected>& cases) {
    for (const auto& c : cases) {
      // Taken anew for each case, so a task that wrongly writes a setting is blamed on its own
      // case and not on those after it.
      const SettingsSnapshot before;
      // The joystick axes live in the slot's memory map, not in the settings, so the snapshot does
      // not cover them and they are compared separately.
      const auto axes = std::make_pair(vm_->RAM->GetPaddleMap(0, 0), vm_->RAM->GetPaddleMap(0, 1));
      e_->ClearCalls();
      ExpectError(Run(c.Action, c.Arguments), c.Error, c.Action);
      EXPECT_TRUE(SettingsSnapshot{} == before) << c.Action << " changed a setting";
      EXPECT_EQ(std::make_pair(vm_->RAM->GetPaddleMap(0, 0), vm_->RAM->GetPaddleMap(0, 1)), axes)
          << c.Action;
      // The text after << is evaluated only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(e_->Calls().empty()) << c.Action << " called " << e_->Calls().front();
      // The recorder is not cleared between cases, so one stray message also fails the cases that
      // follow; the first label reported is the one to look at.
      EXPECT_TRUE(disks_->Seen().empty()) << c.Action;
    }
  }

  // Initialised while the fixture is constructed, which is before SetUp and the test body, so it
  // holds the values from before the test touched anything.
  const SettingsSnapshot saved_;
  std::shared_ptr<VM> vm_;
  std::shared_ptr<TestInterpreter> e_;
  std::shared_ptr<DiskRecorder> disks_ = std::make_shared<DiskRecorder>();
};

// ---- Dispatch ----

TEST_F(VMTasks, OnlyExactNamesDispatch) {
  // The first entries are near misses of real names: other case, a trailing space, a bare prefix,
  // an added suffix. They show that the whole string must match. The last groups reach a known
  // name but still get the error for an unknown one, so callers cannot tell the two apart by the
  // message.
  const std::vector<std::pair<std::string, Args>> cases = {
      {"VM.STOP", {}},
      {"vm.stop ", {}},
      {"vm", {}},
      {"vm.foo", {}},
      {"", {}},
      {"vm.hud", {Text("TEXT")}},
      {"vm.music.play.now", {Text("a.ogg"), int64_t{0}, int64_t{0}}},
      // Known names without steps.
      {"vm.gfx.setrendermode", {int64_t{1}}},
      {"vm.gfx.setvoxeldepth", {}},
      {"vm.gfx.settintmode", {Text("x")}},
      {"vm.gfx.setambientlevel", {0.5}},
      {"vm.gfx.setdiffuselevel", {0.5f}},
      // Paste with nothing to paste.
      {"vm.interpreter.paste", {}},
  };
  for (const auto& [action, args] : cases) {
    // The quotes in the label make the trailing space and the empty name visible in a failure
    // message.
    ExpectError(Run(action, args), "unrecognised action: " + action, "'" + action + "'");
  }
  EXPECT_TRUE(e_->Calls().empty());
}

// ---- Slot, interpreter and saved state ----

TEST_F(VMTasks, SlotActionsReply) {
  // Several cases pass arguments the action does not need, such as 1 for vm.stop or 2 after the
  // text to paste; these are ignored and not refused. A reply is not always an echo: vm.memory.set
  // with 50 and 255 answers an unsigned 0, not the value written.
  CheckReplies({
      {"vm.stop", {int64_t{1}}, Text("ok")},
      {"vm.interpreter.applesoft", {Text("x")}, Text("ok")},
      {"vm.interpreter.paste", {Text("hello"), int64_t{2}}, Text("hello")},
      {"vm.interpreter.bootstrap", {Text("logo")}, Text("ok")},
      {"vm.interpreter.bootstrapsilent", {Text("logo")}, Text("ok")},
      {"vm.interpreter.command", {Texts{}}, Text("ok")},
      {"vm.files.setworkdir", {Text("/projects")}, Text("/projects")},
      {"vm.memory.set", {int64_t{50}, int64_t{255}}, uint64_t{0}},
      {"vm.cpu.resume", {int64_t{1}, Text("x")}, Text("resume")},
      {"vm.freeze.restore", {}, Text("restore")},
      {"vm.zxstate.restore", {1.0}, Text("ok")},
      {"vm.recording.play", {Text("take.rec")}, Text("playing")},
  });
}

TEST_F(VMTasks, SlotActionsReject) {
  // A bootstrap that succeeds turns this setting on. Starting from false lets the snapshot
  // comparison catch a refused bootstrap that wrote it anyway; starting from true would hide that.
  settings::SpritesEnabled[0] = false;
  CheckRejected({
      {"vm.interpreter.paste", {int64_t{5}}, "expected string for vm.interpreter.paste"},
      {"vm.interpreter.bootstrap", {Text("logo"), Text("fp")}, "expect 1 arguments"},
      {"vm.interpreter.bootstrap", {int64_t{1}}, "expect string param 1"},
      {"vm.interpreter.bootstrapsilent", {}, "expect 1 arguments"},
      {"vm.interpreter.bootstrapsilent", {Texts{"logo"}}, "expect string param 1"},
      {"vm.interpreter.command", {Text("print 1")}, "expect []string param 1"},
      {"vm.interpreter.command", {Texts{"a"}, Texts{"b"}}, "expect 1 arguments"},
      {"vm.files.setworkdir", {}, "expect 1 arguments"},
      {"vm.files.setworkdir", {int64_t{1}}, "expect string param 1"},
      {"vm.memory.set", {int64_t{50}, 2.5}, "expect int value param 2"},
      {"vm.memory.set", {uint8_t{50}, int64_t{1}}, "expect int value param 1"},
      {"vm.memory.set", {int64_t{1}, int64_t{2}, int64_t{3}}, "expect 2 int arguments"},
      {"vm.presentation.apply", {}, "expect 1 arguments"},
      {"vm.presentation.apply", {Text("state")}, "expect presentation.Presentation param 1"},
      {"vm.presentation.apply",
       {std::shared_ptr<presentation::Presentation>()},
       "expect presentation.Presentation param 1"},
  });
}

TEST_F(VMTasks, InterpreterActionsReachTheirInterpreter) {
  // A running child: the innermost interpreter takes bootstrap, work folder and music, while the
  // slot's own interpreter takes applesoft, paste, commands and memory.
  auto child = std::make_shared<TestInterpreter>(vm_->RAM);
  // From here e_ is the slot's own interpreter and child the innermost one. Each has its own call
  // list, so the checks below show both who received a call and who did not.
  e_->SetChild(child);
  e_->ClearCalls();
  settings::SpritesEnabled[0] = false;

  ExpectReply(Run("vm.interpreter.bootstrap", {Text("logo")}), Text("ok"), "bootstrap");
  // Bootstrap is recorded before the state change, and the list is compared in order. The plain
  // form ends in state 3 and the silent one in state 4.
  EXPECT_EQ(child->Calls(), (Texts{"Bootstrap logo", "SetState 3"}));
  EXPECT_TRUE(settings::SpritesEnabled[0].load());

  child->ClearCalls();
  ExpectReply(Run("vm.interpreter.bootstrapsilent", {Text("fp")}), Text("ok"), "silent");
  EXPECT_EQ(child->Calls(), (Texts{"Bootstrap fp silent", "SetState 4"}));

  child->ClearCalls();
  ExpectReply(Run("vm.files.setworkdir", {Text("/projects")}), Text("/projects"), "workdir");
  EXPECT_EQ(child->GetWorkDir(), "/projects");
  // The slot's own interpreter keeps its empty folder, which shows that the action wrote to the
  // child alone.
  EXPECT_EQ(e_->GetWorkDir(), "");

  ExpectReply(Run("vm.interpreter.applesoft"), Text("ok"), "applesoft");
  ExpectReply(Run("vm.interpreter.command", {Texts{"print 1", "print 2"}}), Text("ok"), "command");
  ExpectReply(Run("vm.memory.set", {int64_t{50}, int64_t{255}}), uint64_t{0}, "memory");
  ExpectReply(Run("vm.interpreter.paste", {Text("héllo")}), Text("héllo"), "paste");
  // One list covers four actions in the order they ran. Applesoft arrives as a bootstrap of "fp"
  // followed by state 3, and the two-line command as one ParseImm per entry. The earlier
  // bootstraps are absent because they went to the child.
  EXPECT_EQ(e_->Calls(), (Texts{"Bootstrap fp", "SetState 3", "ParseImm print 1",
                                "ParseImm print 2", "SetMemory 50 255", "SetPasteBuffer"}));
  // The paste buffer holds code points, not bytes: é takes two bytes in UTF-8 but is the single
  // entry 0xE9 here, giving five entries for "héllo".
  EXPECT_EQ(e_->GetPasteBuffer().Runes, (std::vector<int32_t>{'h', 0xE9, 'l', 'l', 'o'}));

  e_->ClearCalls();
  ExpectReply(Run("vm.interpreter.command", {Texts{}}), Text("ok"), "empty command");
  EXPECT_TRUE(e_->Calls().empty());
  e_->SetChild(nullptr);
}

TEST_F(VMTasks, PresentationIsAppliedToTheInnermostInterpreter) {
  auto child = std::make_shared<TestInterpreter>(vm_->RAM);
  e_->SetChild(child);
  // A std::any matches only the exact type it holds, so the state is converted to a shared_ptr of
  // the base class when it is passed. A shared_ptr<RecordingPresentation> would count as a
  // different type.
  auto state = std::make_shared<RecordingPresentation>();
  // The state's own error is ignored.
  ExpectReply(Run("vm.presentation.apply", {std::shared_ptr<presentation::Presentation>(state)}),
              Text("ok"), "apply");
  EXPECT_EQ(state->Section, "init");
  // The address tells the child apart from the slot's own interpreter, which is also a
  // TestInterpreter.
  EXPECT_EQ(state->Target, child.get());
  e_->SetChild(nullptr);
}

TEST_F(VMTasks, ActionsOnTheInterpreterAnswerWithoutOne) {
  // The arguments below are valid ones, so the only thing left to complain about is the
  // interpreter taken away here.
  vm_->SetInterpreter(nullptr);
  for (const auto& [action, args] : std::vector<std::pair<std::string, Args>>{
           {"vm.interpreter.applesoft", {}},
           {"vm.interpreter.bootstrap", {Text("logo")}},
           {"vm.interpreter.command", {Texts{"x"}}},
           {"vm.memory.set", {int64_t{1}, int64_t{2}}},
           {"vm.music.stop", {}},
           {"vm.music.play", {Text("a.ogg"), int64_t{0}, int64_t{0}}},
           {"vm.hud.clearscreen", {}},
       }) {
    ExpectError(Run(action, args), "slot has no interpreter", action);
  }
}

TEST_F(VMTasks, StopStopsTheSlotAndAnswers) {
  // A slot never started has nothing to end: its stop only clears the producer's entry.
  testsupport::DropRecorder producer;
  vm_->SetProducer(&producer);
  ExpectReply(Run("vm.stop", {Text("ignored")}), Text("ok"), "stop");
  // One entry, 0, which is the number this slot was built with; the text argument plays no part.
  EXPECT_EQ(producer.dropped, (std::vector<int64_t>{0}));
  // The producer is a local and vm_ outlives it, so the slot must let go of the pointer before
  // this test returns.
  vm_->SetProducer(nullptr);
}

// ---- Display ----

TEST_F(VMTasks, DisplayActionsReply) {
  // The number types differ by action and are not interchangeable: the backdrop takes float
  // (1.0f), the backdrop position takes double (1.0), and the background colour takes four uint8_t
  // values.
  CheckReplies({
      {"vm.gfx.camera.reset", {int64_t{7}}, int64_t{7}},
      {"vm.gfx.setbackdrop", {Text(""), int64_t{7}, 1.0f, 16.0f, 0.0f, false}, Text("")},
      {"vm.gfx.setbackdroppos", {1.0, 2.0, 3.0}, Text("")},
      {"vm.gfx.setoverlay", {Text("scan.png")}, Text("scan.png")},
      {"vm.gfx.bgcolor", {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{255}}, Text("ok")},
      {"vm.palette.reload", {int64_t{1}}, Text("ok")},
  });
}

TEST_F(VMTasks, DisplayActionsReject) {
  // Most cases spoil one argument of an otherwise valid call, so the message must name that
  // position, counted from 1. For setbackdrop, writing 1.0 instead of 1.0f makes the third
  // argument a double and gives "expect arg 3 float32". With four int64 values, bgcolor names
  // param 1, so the first bad argument is the one reported. Wrong counts have a message of their
  // own.
  CheckRejected({
      {"vm.hud.select", {}, "expect 1 arguments"},
      {"vm.hud.select", {int64_t{1}}, "expect string"},
      {"vm.hud.mode", {Text("mode40"), Text("x")}, "expect 1 arguments"},
      {"vm.hud.mode", {Texts{"mode40"}}, "expect string"},
      {"vm.hud.fgcolor", {15.0}, "expect int value param 1"},
      {"vm.hud.fgcolor", {}, "expect 1 int arguments"},
      {"vm.hud.bgcolor", {uint8_t{3}}, "expect int value param 1"},
      {"vm.hud.loadfont", {}, "expect 1 arguments"},
      {"vm.hud.loadfont", {int64_t{1}}, "expect string param 1"},
      {"vm.hud.setsubformat", {int64_t{3}}, "expect layer sub format value param 1"},
      {"vm.hud.setsubformat", {}, "expect 1 int arguments"},
      {"vm.gfx.camera.reset", {}, "expect 1 int arguments"},
      {"vm.gfx.camera.reset", {7.0}, "expect int param 1"},
      {"vm.gfx.setbackdrop", {Text("a.png"), int64_t{7}, 1.0f, 16.0f, 0.0f}, "expect 6 arguments"},
      {"vm.gfx.setbackdrop",
       {int64_t{1}, int64_t{7}, 1.0f, 16.0f, 0.0f, false},
       "expect arg 1 string"},
      {"vm.gfx.setbackdrop", {Text("a"), 7.0, 1.0f, 16.0f, 0.0f, false}, "expect arg 2 int"},
      {"vm.gfx.setbackdrop",
       {Text("a"), int64_t{7}, 1.0, 16.0f, 0.0f, false},
       "expect arg 3 float32"},
      {"vm.gfx.setbackdrop",
       {Text("a"), int64_t{7}, 1.0f, 16.0, 0.0f, false},
       "expect arg 4 float32"},
      {"vm.gfx.setbackdrop",
       {Text("a"), int64_t{7}, 1.0f, 16.0f, 0.0, false},
       "expect arg 5 float32"},
      {"vm.gfx.setbackdrop",
       {Text("a"), int64_t{7}, 1.0f, 16.0f, 0.0f, int64_t{1}},
       "expect arg 6 bool"},
      {"vm.gfx.setbackdroppos", {1.0, 2.0}, "expect 3 arguments"},
      {"vm.gfx.setbackdroppos", {int64_t{1}, 2.0, 3.0}, "expect float64 param 1"},
      {"vm.gfx.setbackdroppos", {1.0, 2.0f, 3.0}, "expect float64 param 2"},
      {"vm.gfx.setbackdroppos", {1.0, 2.0, Text("3")}, "expect float64 param 3"},
      {"vm.gfx.setoverlay", {}, "expect 1 arguments"},
      {"vm.gfx.setoverlay", {int64_t{1}}, "expect string"},
      {"vm.gfx.bgcolor", {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}}, "expect uint8 param 1"},
      {"vm.gfx.bgcolor", {uint8_t{1}, uint8_t{2}, uint8_t{3}, int64_t{4}}, "expect uint8 param 4"},
      {"vm.gfx.bgcolor", {uint8_t{1}, uint8_t{2}, uint8_t{3}}, "expect 4 arguments"},
  });
}

TEST_F(VMTasks, TextActionsWithoutTheLayerAnswerTheScreenError) {
  // This slot has no layers: the text-screen routines stop, and the action answers instead.
  for (const auto& [action, args] : std::vector<std::pair<std::string, Args>>{
           {"vm.hud.select", {Text("TXT2")}},
           {"vm.hud.mode", {Text("mode40")}},
           {"vm.hud.fgcolor", {int64_t{15}}},
           {"vm.hud.bgcolor", {int64_t{0}}},
           {"vm.hud.clearscreen", {}},
           {"vm.hud.setsubformat", {types::LSF_FREEFORM}},
       }) {
    // Only the error is checked, and a value beside it would pass. The expected text names TEXT
    // for each of these actions, including the one that asks for TXT2.
    const TaskResponse r = Run(action, args);
    ASSERT_TRUE(r.Err.has_value()) << action;
    EXPECT_EQ(r.Err->Message, "HUD Layer TEXT not found") << action;
  }
}

TEST_F(VMTasks, FontLoadsOrStays) {
  SlotServicesScope services;
  // Makes the load of this one path fail; other paths load as a TestFont that remembers the path
  // it came from.
  services.Services->MissingFonts = {"fonts/none.yaml"};
  // Cleared first, so that finding it true after the load proves that the action asked for the
  // redraw.
  settings::ForceTextVideoRefresh = false;

  ExpectReply(Run("vm.hud.loadfont", {Text("fonts/teletext.yaml")}), Text("fonts/teletext.yaml"),
              "loadfont");
  // The cast gives null if the default font is not one made by the test services, and the ASSERT
  // then stops before Path is read.
  auto font = std::dynamic_pointer_cast<testsupport::TestFont>(settings::DefaultFont[0].Get());
  ASSERT_TRUE(font);
  EXPECT_EQ(font->Path, "fonts/teletext.yaml");
  EXPECT_TRUE(settings::ForceTextVideoRefresh.load());

  // A failed load answers the path and the loader's error together and changes nothing.
  settings::ForceTextVideoRefresh = false;
  // ExpectError does not fit here, because it insists on an empty value while this reply carries
  // the path as well as the error.
  const TaskResponse r = Run("vm.hud.loadfont", {Text("fonts/none.yaml")});
  ASSERT_TRUE(r.Err.has_value());
  EXPECT_EQ(r.Err->Message, "font not found: fonts/none.yaml");
  EXPECT_TRUE(SameValue(r.Value, Text("fonts/none.yaml"))) << DescribeValue(r.Value);
  // Compares pointers: the font object from the first load is still installed, not an equal one
  // loaded again.
  EXPECT_EQ(settings::DefaultFont[0].Get(), font);
  EXPECT_FALSE(settings::ForceTextVideoRefresh.load());
}

// The backdrop looks its file up in the path space of a fresh user area.
class VMBackdropTask : public files::testsupport::UserAreaTest {};

// The memory map keeps no backdrop (its backdrop accessors are inert), so a found and a missing
// file cannot be told apart here: both answer with the file's name and neither is an error.
TEST_F(VMBackdropTask, FoundAndMissingFilesBothAnswerWithTheirName) {
  // Only the first name below has a file behind it. The second is missing from a folder that
  // exists, and the third names a folder that does not. The slot gets no interpreter, so this
  // action has to work without one.
  home.Put("gyroquill/guest/pics/sky.png", "png");
  auto vm = std::make_shared<VM>(0, memory::NewMemoryMap(), nullptr);
  for (const char* file : {"pics/sky.png", "pics/none.png", "nowhere/none.png"}) {
    ExpectReply(
        vm->handleTask(
            Task{"vm.gfx.setbackdrop", {Text(file), int64_t{7}, 0.5f, 16.0f, 0.0f, true}, nullptr}),
        Text(file), file);
  }
}

// A slot built from the shipped profile, with its real text layers.
class VMTextTasks : public ::testing::Test {
 protected:
  // If building the slot fails, the ASSERT leaves SetUp early and the test body is skipped, but
  // TearDown still runs. That is why TearDown checks e_ before using it.
  void SetUp() override {
    auto [vm, status] =
        NewVM(0, memory::NewMemoryMap(), nullptr, "apple2e-en.yaml", VMModeInterpreter);
    ASSERT_TRUE(status) << status.error().Message;
    vm_ = slots_.Keep(vm);
    e_ = vm_->GetInterpreter();
    ASSERT_TRUE(e_);
    apple2helpers::SelectHUD(*e_, "TEXT");
  }
  void TearDown() override {
    // The selection goes back to TEXT while the slot is still held; Release must come after it.
    if (e_) apple2helpers::SelectHUD(*e_, "TEXT");
    slots_.Release();
  }
  TaskResponse Run(const std::string& action, Args args = {}) {
    return vm_->handleTask(Task{action, std::move(args), nullptr});
  }
  // ASSERT can only be used in functions returning void, so this check is an EXPECT and does not
  // stop the test. Callers must therefore pass the id of a layer that the profile has.
  types::LayerSpecMapped& Layer(const std::string& id) {
    auto [layer, ok] = vm_->GetHUDLayerByID(id);
    EXPECT_TRUE(ok && layer) << id;
    return *layer;
  }

  // Members are destroyed in reverse order, so the services declared first outlive the slot
  // keeper, the slot and the interpreter.
  SlotServicesScope services_;
  testsupport::SlotKeeper slots_;
  std::shared_ptr<VM> vm_;
  interfaces::InterpretablePtr e_;
};

TEST_F(VMTextTasks, SelectMovesTheTextActionsToTheLayer) {
  ExpectReply(Run("vm.hud.select", {Text("TXT2")}), Text("TXT2"), "select");
  EXPECT_EQ(apple2helpers::SelectedHUDID(*e_), "TXT2");
  // Selecting a layer also switches which one is shown: the new layer becomes active and the
  // former one inactive.
  EXPECT_TRUE(Layer("TXT2").GetActive());
  EXPECT_FALSE(Layer("TEXT").GetActive());

  ExpectReply(Run("vm.hud.fgcolor", {int64_t{15}}), int64_t{15}, "fgcolor");
  ExpectReply(Run("vm.hud.bgcolor", {int64_t{6}}), int64_t{6}, "bgcolor");
  EXPECT_EQ(Layer("TXT2").GetControlWide()->FGColor.load(), 15u);
  EXPECT_EQ(Layer("TXT2").GetControlWide()->BGColor.load(), 6u);
  // TXT2 got background 6 while TEXT still has 0, so the colour actions write to the selected
  // layer only.
  EXPECT_EQ(Layer("TEXT").GetControlWide()->BGColor.load(), 0u);

  const TaskResponse missing = Run("vm.hud.select", {Text("NOPE")});
  ASSERT_TRUE(missing.Err.has_value());
  EXPECT_EQ(missing.Err->Message, "HUD Layer NOPE not found");
  // The rejected selection changed nothing: the layer selected before stays selected and shown.
  EXPECT_EQ(apple2helpers::SelectedHUDID(*e_), "TXT2");
  EXPECT_TRUE(Layer("TXT2").GetActive());
  EXPECT_FALSE(Layer("TEXT").GetActive());
}

TEST_F(VMTextTasks, ModeMatchesItsTwoWordsExactly) {
  // A reference to the live layer, so each GetSubFormat below reads what the last action left
  // there.
  auto& text = Layer("TEXT");
  // Near misses of the two accepted words: another number, other case, a trailing space and an
  // upper-case suffix. They are not errors; the word is echoed and the format stays as it was.
  for (const char* other : {"mode80", "MODE40", "mode40 ", "mode40.PRESERVE"}) {
    // Sets a format that neither accepted word produces, and does so before each try, so any
    // effect of the mode action would be visible.
    ExpectReply(Run("vm.hud.setsubformat", {types::LSF_FIXED_80_24}), types::LSF_FIXED_80_24,
                "setsubformat");
    ExpectReply(Run("vm.hud.mode", {Text(other)}), Text(other), other);
    EXPECT_EQ(text.GetSubFormat(), types::LSF_FIXED_80_24) << other;
  }
  ExpectReply(Run("vm.hud.mode", {Text("mode40.preserve")}), Text("mode40.preserve"), "preserve");
  // The suffix changes the outcome: "mode40.preserve" gives the fixed 40 by 24 format, while plain
  // "mode40" below gives the free-form one.
  EXPECT_EQ(text.GetSubFormat(), types::LSF_FIXED_40_24);
  ExpectReply(Run("vm.hud.mode", {Text("mode40")}), Text("mode40"), "mode40");
  EXPECT_EQ(text.GetSubFormat(), types::LSF_FREEFORM);
}

TEST_F(VMTextTasks, ClearScreenHomesTheCursor) {
  auto& screen = *Layer("TEXT").GetControlWide();
  apple2helpers::PutStr(*e_, "hello");
  apple2helpers::Gotoxy(*e_, 5, 3);
  // Without this the test could pass with nothing done: the cursor has to be away from the start
  // row before clearing can be seen to bring it back.
  ASSERT_NE(screen.CY.load(), screen.SY.load());
  ExpectReply(Run("vm.hud.clearscreen"), Text("ok"), "clearscreen");
  // Home is the position in SX and SY, so the cursor is compared with those and not with a fixed
  // 0.
  EXPECT_EQ(screen.CX.load(), screen.SX.load());
  EXPECT_EQ(screen.CY.load(), screen.SY.load());
  for (const auto& row : screen.GetStrings()) EXPECT_EQ(row.find("hello"), std::string::npos);
}

// ---- Audio, music, input and hardware ----

TEST_F(VMTasks, IOActionsReplyAndStore) {
  using settings::PaddleStates;
  // Some replies differ from the argument. A paddle value is converted to unsigned, so -1 for
  // paddle 4 is stored and answered as UINT64_MAX. A button answers 1 for a non-zero argument (9
  // gives 1) and 0 for zero. Where a case has a lambda, the setting is read back after the reply
  // and must equal it, type included.
  CheckReplies({
      {"vm.audio.setspeakervolume",
       {0.25},
       0.25,
       [] { return std::any(settings::SpeakerVolume[0].load()); }},
      {"vm.music.stop", {int64_t{1}}, Text("ok")},
      {"vm.music.setsonnetidepath", {Text("songs/a.rst"), true}, Text("songs/a.rst")},
      {"vm.input.setpaddlevalue",
       {int64_t{2}, int64_t{127}},
       uint64_t{127},
       [] { return std::any(PaddleStates[2].Value.load()); }},
      {"vm.input.setpaddlevalue",
       {int64_t{4}, int64_t{-1}},
       UINT64_MAX,
       [] { return std::any(PaddleStates[4].Value.load()); }},
      {"vm.input.setpaddlebutton", {int64_t{1}, int64_t{9}}, uint64_t{1}},
      {"vm.input.setpaddlebutton", {int64_t{1}, int64_t{0}}, uint64_t{0}},
      {"vm.input.setpaddlebutton", {int64_t{3}, int64_t{1}}, uint64_t{1}},
      {"vm.input.setjoystickaxis0", {int64_t{100}}, int64_t{100}},
      {"vm.input.setjoystickaxis1", {int64_t{200}}, int64_t{200}},
      {"vm.input.setmousemode", {settings::MM_MOUSE_DPAD}, Text("ok")},
      {"vm.input.setuppercaseonly", {true}, false},
      {"vm.input.setdisablemetamode",
       {true},
       true,
       [] { return std::any(settings::DisableMetaMode[0].load()); }},
      {"vm.hardware.floppyinsert", {int64_t{1}, Text("/disks/a.dsk")}, Text("/disks/a.dsk")},
      {"vm.hardware.smartportinsert", {int64_t{0}, Text("b.po")}, Text("b.po")},
      {"vm.hardware.start6502", {}, Text("ok")},
      {"vm.hardware.startz80", {int64_t{1}}, Text("ok")},
      {"vm.hardware.setcpuwarp", {2.0}, int64_t{0}},
      {"vm.hardware.setdisablewarp",
       {true},
       true,
       [] { return std::any(settings::NoDiskWarp[0].load()); }},
      {"vm.hardware.setpreservedsk",
       {false},
       false,
       [] { return std::any(settings::PreserveDSK.load()); }},
      {"vm.hardware.setliverecording",
       {true},
       true,
       [] { return std::any(settings::autoLiveRecording.load()); }},
      {"vm.hardware.setdisablefractionalrewind",
       {true},
       true,
       [] { return std::any(settings::DisableFractionalRewindSpeeds.load()); }},
      {"vm.hardware.setpdftimeoutsec",
       {int64_t{30}},
       int64_t{30},
       [] { return std::any(settings::PrintToPDFTimeoutSec.load()); }},
      {"vm.hardware.setserialserver",
       {true},
       true,
       [] { return std::any(settings::UseSerialServer[0].load()); }},
  });
  // The axis actions answer only with their argument, so the memory map is read here to show that
  // 100 and 200 landed on axis 0 and axis 1.
  EXPECT_EQ(vm_->RAM->GetPaddleMap(0, 0), 100);
  EXPECT_EQ(vm_->RAM->GetPaddleMap(0, 1), 200);
  EXPECT_EQ(settings::CurrentMouseMode.load(), settings::MM_MOUSE_DPAD);
  // The whole table makes a single interpreter call. An action that starts calling the interpreter
  // will fail here and not in its own case.
  EXPECT_EQ(e_->Calls(), (Texts{"StopMusic"}));
  // The two inserts arrive in table order under different request types, 3 for the floppy and 14
  // for the SmartPort, each with its own drive and file.
  EXPECT_EQ(disks_->Seen(), (Texts{"3 1 /disks/a.dsk", "14 0 b.po"}));
}

TEST_F(VMTasks, IOActionsReject) {
  // Numbers are not converted between types: 0.5f is refused where a double is wanted, uint8_t 127
  // where an int64 is, and 1 where a bool is. Range checks come on top of that. Paddle 4 is
  // accepted in the test above, while 5, 7 and -1 are refused here. The floppy action takes drives
  // 0 and 1, the SmartPort action only drive 0. These limits must hold before anything is written
  // or sent.
  CheckRejected({
      {"vm.audio.setspeakervolume", {}, "expect 1 arguments"},
      {"vm.audio.setspeakervolume", {0.5f}, "expect float64 value param 1"},
      {"vm.audio.setspeakervolume", {int64_t{1}}, "expect float64 value param 1"},
      {"vm.music.play", {Text("a.ogg"), 1.5, int64_t{0}}, "expect int param 2"},
      {"vm.music.play", {int64_t{1}, int64_t{0}, int64_t{0}}, "expect string param 1"},
      {"vm.music.play", {Text("a.ogg"), int64_t{0}, 0.0}, "expect int param 3"},
      {"vm.music.play", {Text("a.ogg"), int64_t{0}}, "expect 3 arguments"},
      {"vm.music.setsonnetidepath", {Text("a.rst"), int64_t{1}}, "expect bool param 2"},
      {"vm.music.setsonnetidepath", {int64_t{1}, true}, "expect string param 1"},
      {"vm.music.setsonnetidepath", {Text("a.rst")}, "expect 2 arguments"},
      {"vm.input.setpaddlevalue", {int64_t{2}, int64_t{127}, int64_t{0}}, "expect 2 int arguments"},
      {"vm.input.setpaddlevalue", {2.0, int64_t{127}}, "expect int value param 1"},
      {"vm.input.setpaddlevalue", {int64_t{2}, uint8_t{127}}, "expect int value param 2"},
      {"vm.input.setpaddlevalue", {int64_t{5}, int64_t{1}}, "expect paddle 0 to 4 param 1"},
      {"vm.input.setpaddlevalue", {int64_t{-1}, int64_t{1}}, "expect paddle 0 to 4 param 1"},
      {"vm.input.setpaddlebutton", {int64_t{7}, int64_t{1}}, "expect paddle 0 to 4 param 1"},
      {"vm.input.setpaddlebutton", {int64_t{1}}, "expect 2 int arguments"},
      {"vm.input.setjoystickaxis0", {1.0}, "expect int param 1"},
      {"vm.input.setjoystickaxis1", {}, "expect 1 arguments"},
      {"vm.input.setmousemode", {int64_t{1}}, "expect mouse mode param 1"},
      {"vm.input.setmousemode", {}, "expect 1 arguments"},
      {"vm.input.setdisablemetamode", {int64_t{1}}, "expect bool param 1"},
      {"vm.input.setdisablemetamode", {true, true}, "expect 1 arguments"},
      {"vm.hardware.floppyinsert", {Text("a.dsk"), int64_t{1}}, "expect int param 1"},
      {"vm.hardware.floppyinsert", {int64_t{1}, int64_t{2}}, "expect string param 2"},
      {"vm.hardware.smartportinsert", {int64_t{1}}, "expect 2 arguments"},
      {"vm.hardware.floppyinsert", {int64_t{2}, Text("a.dsk")}, "expect drive 0 to 1 param 1"},
      {"vm.hardware.floppyinsert", {int64_t{-1}, Text("a.dsk")}, "expect drive 0 to 1 param 1"},
      {"vm.hardware.smartportinsert", {int64_t{1}, Text("b.po")}, "expect drive 0 param 1"},
      {"vm.hardware.setdisablewarp", {int64_t{1}}, "expect bool param 1"},
      {"vm.hardware.setpreservedsk", {int64_t{1}}, "expect bool param 1"},
      {"vm.hardware.setliverecording", {}, "expect 1 arguments"},
      {"vm.hardware.setdisablefractionalrewind", {Text("on")}, "expect bool param 1"},
      {"vm.hardware.setpdftimeoutsec", {1.0}, "expect int param 1"},
      {"vm.hardware.setserialserver", {Text("on")}, "expect bool param 1"},
  });
}

TEST_F(VMTasks, PaddleButtonsThreeAndFourReleaseThemselves) {
  // Pressing button 4 sets an expiry beside the pressed state, while button 0 keeps the default
  // time point. The test looks only at the expiry and does not wait for a release.
  ExpectReply(Run("vm.input.setpaddlebutton", {int64_t{4}, int64_t{1}}), uint64_t{1}, "press");
  EXPECT_TRUE(settings::PaddleStates[4].Expiry.load() != settings::TimePoint{});
  ExpectReply(Run("vm.input.setpaddlebutton", {int64_t{0}, int64_t{1}}), uint64_t{1}, "press 0");
  EXPECT_TRUE(settings::PaddleStates[0].Expiry.load() == settings::TimePoint{});
}

TEST_F(VMTasks, MusicPlaysOnItsOwnThreadExceptSonnetidePaths) {
  auto child = std::make_shared<TestInterpreter>(vm_->RAM);
  e_->SetChild(child);
  e_->ClearCalls();

  // A path ending in ".rst" is answered but never reaches PlayMusic. The match is case-sensitive,
  // so "song.RST" in the next call is played like other music.
  ExpectReply(Run("vm.music.play", {Text("song.rst"), int64_t{0}, int64_t{0}}), Text("song.rst"),
              "rst");
  ExpectReply(Run("vm.music.play", {Text("music/song.RST"), int64_t{10}, int64_t{20}}),
              Text("music/song.RST"), "RST");
  ExpectReply(Run("vm.music.play", {Text("/tunes/a.ogg"), int64_t{0}, int64_t{5}}),
              Text("/tunes/a.ogg"), "ogg");
  // The path is split into folder and file, and a leading slash is dropped: "/tunes/a.ogg" becomes
  // "tunes" and "a.ogg". The entries are written in sorted order to match the sort below.
  const Texts want = {"PlayMusic music song.RST 10 20", "PlayMusic tunes a.ogg 0 5"};
  Texts calls;
  (void)utils::testing::WaitUntil([&] {
    // The calls are recorded on other threads, so the list is polled until two have arrived. The
    // result of the wait is discarded because, after a timeout, the comparison below fails anyway
    // and shows which calls are missing.
    calls = child->Calls();
    return calls.size() >= want.size();
  });
  // The two players run on separate threads and may record in either order.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(e_->Calls().empty());
  e_->SetChild(nullptr);
}

TEST_F(VMTasks, MusicPlayersHoldTheInterpreterUntilTheSlotLetsThemGo) {
  auto child = std::make_shared<TestInterpreter>(vm_->RAM);
  // Watches the interpreter without keeping it alive, so it can tell when the last owner has let
  // go.
  const std::weak_ptr<TestInterpreter> weak = child;
  e_->SetChild(child);
  ExpectReply(Run("vm.music.play", {Text("a.ogg"), int64_t{0}, int64_t{0}}), Text("a.ogg"), "play");
  // Unlinks the child at once, possibly before its player has run. From here only the local
  // pointer and whatever the play action kept can hold it.
  e_->SetChild(nullptr);
  // The two spaces are intended: "a.ogg" has no folder, so that part is empty. Waiting here
  // ensures that the player has made its call before the test drops its own reference.
  ASSERT_TRUE(utils::testing::WaitUntil([&] { return child->Called("PlayMusic  a.ogg 0 0"); }));
  // The player's thread never holds the last reference; the slot lets it go when destroyed.
  child.reset();
  // The test and the parent interpreter no longer hold the child, so being alive here means that
  // the play action's reference is still kept.
  EXPECT_FALSE(weak.expired());
  // Both links between slot and interpreter are cleared first, so that resetting the fixture's
  // pointer can destroy the slot.
  e_->Bind(nullptr);
  vm_->SetInterpreter(nullptr);
  vm_.reset();
  // Checked with no wait, so the slot must have let the interpreter go by the time its destruction
  // returns.
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace gq::core
