// The dispatcher and the actions of the slot, its interpreter and its saved state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/interfaces/interpretable.h"
#include "core/settings/settings.h"
#include "core/types/entity_state.h"
#include "core/vm_tasks_table.h"
#include "panic/panic.h"
#include "presentation/presentation.h"
#include "runestring/runestring.h"

namespace gq::core {
namespace {

using tasks::Arg;
using tasks::NoInterpreter;
using tasks::Reject;
using tasks::Reply;
using types::EntityState;

// Runs as a task of the very slot it stops. The result of Stop is dropped, so the sender gets "ok"
// either way.
TaskResponse Stop(VM& vm, const Task&) {
  (void)vm.Stop();
  return Reply(std::string("ok"));
}

// Takes the interpreter through Top, which copies the shared pointer under the slot's lock, so it
// stays alive for the whole action even if the slot swaps it meanwhile.
TaskResponse Applesoft(VM& vm, const Task&) {
  auto e = TaskActions::Top(vm);
  if (!e) return NoInterpreter();
  (void)e->Bootstrap("fp", false);
  // The state is set after the bootstrap and whatever its result, so the interpreter ends up
  // STOPPED in both cases.
  e->SetState(EntityState::STOPPED);
  return Reply(std::string("ok"));
}

// Only an empty argument list is refused as an unrecognised action; arguments after the first are
// ignored, unlike in the handlers that use Read and insist on an exact count.
TaskResponse Paste(VM& vm, const Task& task) {
  if (task.Arguments.empty()) return tasks::Unrecognised(vm, task);
  const auto* text = Arg<std::string>(task, 0);
  if (!text) return Reject("expected string for " + task.Action);
  auto e = TaskActions::Top(vm);
  if (!e) return NoInterpreter();
  runestring::RuneString buffer;
  buffer.Assign(*text);
  e->SetPasteBuffer(buffer);
  // The reply holds its own copy of the text, since the pointer from Arg is good only as long as
  // the task.
  return Reply(*text);
}

// Shared by the two bootstrap actions. The argument is checked before the interpreter is looked
// up, so a bad task gets the argument error even on a slot without an interpreter.
TaskResponse BootstrapWith(VM& vm, const Task& task, bool silent) {
  auto args = tasks::Read<std::string>(task, "expect 1 arguments", {"expect string param 1"});
  if (!args) return args.error();
  const auto [dialect] = *args;
  auto e = vm.GetInterpreter();
  if (!e) return NoInterpreter();
  (void)e->Bootstrap(*dialect, silent);
  // The silent form leaves the interpreter EMPTY and the plain form leaves it STOPPED; this is set
  // after Bootstrap, whose result is not looked at.
  e->SetState(silent ? EntityState::EMPTY : EntityState::STOPPED);
  settings::SpritesEnabled[vm.Index] = true;
  return Reply(std::string("ok"));
}

TaskResponse Bootstrap(VM& vm, const Task& task) { return BootstrapWith(vm, task, false); }
TaskResponse BootstrapSilent(VM& vm, const Task& task) { return BootstrapWith(vm, task, true); }

TaskResponse Command(VM& vm, const Task& task) {
  auto args = tasks::Read<std::vector<std::string>>(task, "expect 1 arguments",
                                                    {"expect []string param 1"});
  if (!args) return args.error();
  const auto [lines] = *args;
  auto e = TaskActions::Top(vm);
  if (!e) return NoInterpreter();
  // Lines run in the order given, on this thread, and the reply waits for the last one. An empty
  // list runs nothing and still answers "ok".
  for (const auto& line : *lines) e->ParseImm(line);
  return Reply(std::string("ok"));
}

TaskResponse SetWorkDir(VM& vm, const Task& task) {
  auto args = tasks::Read<std::string>(task, "expect 1 arguments", {"expect string param 1"});
  if (!args) return args.error();
  const auto [dir] = *args;
  auto e = vm.GetInterpreter();
  if (!e) return NoInterpreter();
  e->SetWorkDir(*dir);
  // Answers with the directory the interpreter now reports, which need not be spelled like the
  // argument.
  return Reply(e->GetWorkDir());
}

TaskResponse MemorySet(VM& vm, const Task& task) {
  auto args = tasks::Read<int64_t, int64_t>(
      task, "expect 2 int arguments", {"expect int value param 1", "expect int value param 2"});
  if (!args) return args.error();
  const auto [address, value] = *args;
  auto e = TaskActions::Top(vm);
  if (!e) return NoInterpreter();
  // The signed value is reinterpreted modulo 2^64, so -1 is passed on as 18446744073709551615.
  e->SetMemory(*address, static_cast<uint64_t>(*value));
  // The reply is read back from memory, so the sender sees what the address holds after the write
  // rather than the value it sent.
  return Reply(e->GetMemory(*address));
}

TaskResponse PresentationApply(VM& vm, const Task& task) {
  auto args = tasks::Read<std::shared_ptr<presentation::Presentation>>(
      task, "expect 1 arguments", {"expect presentation.Presentation param 1"});
  if (!args) return args.error();
  const auto [state] = *args;
  // An empty reference has nothing to apply: it counts as the wrong kind.
  if (!*state) return Reject("expect presentation.Presentation param 1");
  auto e = vm.GetInterpreter();
  if (!e) return NoInterpreter();
  // The section's own tasks come back to this slot and run inline on this thread.
  (void)(*state)->Apply("init", *e);
  return Reply(std::string("ok"));
}

// One handler per fixed answer, chosen at compile time. The arguments are not looked at, so any
// count is accepted.
template <const char* Word>
TaskResponse Fixed(VM&, const Task&) {
  return Reply(std::string(Word));
}

// A string literal cannot be a template argument, but a named array with static storage can, so
// each word needs its own constant.
constexpr char kOk[] = "ok";
constexpr char kResume[] = "resume";
constexpr char kRestore[] = "restore";
constexpr char kPlaying[] = "playing";

}  // namespace

// The keys are string views of literals, which live as long as the program; a key built at run
// time would dangle. Insert keeps the entry already there, so if two vocabulary files used the
// same name, the first one added would win.
void TaskActions::AddSlotActions(Table& table) {
  table.insert({
      {"vm.stop", Stop},
      {"vm.interpreter.applesoft", Applesoft},
      {"vm.interpreter.paste", Paste},
      {"vm.interpreter.bootstrap", Bootstrap},
      {"vm.interpreter.bootstrapsilent", BootstrapSilent},
      {"vm.interpreter.command", Command},
      {"vm.files.setworkdir", SetWorkDir},
      {"vm.memory.set", MemorySet},
      {"vm.presentation.apply", PresentationApply},
      {"vm.cpu.resume", Fixed<kResume>},
      {"vm.freeze.restore", Fixed<kRestore>},
      {"vm.zxstate.restore", Fixed<kOk>},
      {"vm.recording.play", Fixed<kPlaying>},
  });
}

const TaskActions::Table& TaskActions::All() {
  // The language runs this initialiser once even when several slots ask at the same moment. The
  // table is constant afterwards, so lookups need no lock.
  static const Table table = [] {
    Table t;
    AddSlotActions(t);
    AddDisplayActions(t);
    AddIOActions(t);
    return t;
  }();
  return table;
}

void TaskActions::StartMusicPlayer(VM& vm, interfaces::InterpretablePtr e,
                                   std::function<void(interfaces::Interpretable&)> f) {
  // The flag is shared between the thread and the slot's list, so either side can finish with it
  // first.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The raw pointer is taken before e is moved into the list entry below. That entry keeps the
  // interpreter alive for the thread that uses target.
  interfaces::Interpretable* target = e.get();
  std::lock_guard lock(vm.music_mu_);
  // Only players whose flag is set are removed. Destroying a jthread joins it, and with the flag
  // as the thread's last step that join is short, so the lock is not held for the length of a
  // tune.
  std::erase_if(vm.music_players_, [](const VM::MusicPlayer& p) { return p.Done->load(); });
  vm.music_players_.push_back(
      VM::MusicPlayer{done, std::move(e), std::jthread([done, target, f = std::move(f)] {
                        // Music that fails reaches nobody.
                        panic::Do([&] { f(*target); }, {});
                        // Set after panic::Do returns, so a player whose music failed is reaped
                        // like one that finished.
                        done->store(true);
                      })});
}

interfaces::InterpretablePtr VM::TopInterpreter() const {
  // The lock covers just the copy of the shared pointer; callers then work with their own
  // reference and do not hold the mutex while a handler runs.
  std::lock_guard lock(e_mu_);
  return e;
}

TaskResponse VM::handleTask(const Task& task) {
  const auto& table = TaskActions::All();
  // Names match exactly, including case: "VM.STOP" is not found and is answered as unrecognised.
  const auto it = table.find(task.Action);
  if (it == table.end()) return tasks::Unrecognised(*this, task);
  return it->second(*this, task);
}

}  // namespace gq::core
