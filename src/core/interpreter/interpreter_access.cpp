// Plain accessors of the interpreter's fields, and the operations of the line-program engine,
// the world control and the music hooks that this system reaches only through their inert
// defaults until their own code lands.

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "core/hardware/apple2helpers/text_screen.h"
#include "core/interfaces/dialecter.h"
#include "core/interfaces/producable.h"
#include "core/interfaces/slot_services.h"
#include "core/interfaces/vm.h"
#include "core/interpreter/interpreter.h"
#include "core/settings/settings.h"
#include "core/syncmanager/varsync/variable_syncher.h"
#include "core/types/algorithm.h"
#include "core/types/screen/layer_spec.h"
#include "core/types/token.h"
#include "core/types/token_list.h"
#include "decoding/decoding.h"
#include "files/pathspace.h"
#include "log/log.h"
#include "patterndeck/mock/mock_driver.h"
#include "patterndeck/tracker/song.h"

namespace gq::interpreter {

using types::EntityState;

// ---- Links ----

VMPtr Interpreter::VM() {
  // A child takes its machine from its parent, so the call climbs to the interpreter that has no
  // parent and only that one's vm_ counts. The parent is asked before vmMu_ is locked, which keeps
  // the locks of two interpreters from nesting.
  if (auto parent = GetParent()) return parent->VM();
  std::lock_guard lock(vmMu_);
  return vm_;
}
// Takes mu_ first and vmMu_ second. Code that needs both locks has to keep that order, or two
// threads can each wait for the other.
void Interpreter::Bind(VMPtr vm) {
  std::lock_guard lock(mu_);
  // The VM let go ends here, after the swap, with no lock on vm_ held.
  {
    std::lock_guard vmLock(vmMu_);
    // After the swap the parameter holds the earlier machine, and a thread inside VM() gets either
    // the old pointer or the new one whole.
    vm_.swap(vm);
  }
  vm.reset();
  HUDLayers.clear();
  GFXLayers.clear();
  // Moves on only once both layer lists are empty, so the new generation stands for the cleared
  // state.
  types::BumpLayerGeneration();
}
ProducablePtr Interpreter::GetProducer() {
  std::lock_guard lock(mu_);
  return producer_;
}
void Interpreter::SetProducer(ProducablePtr producer) {
  std::lock_guard lock(mu_);
  producer_ = std::move(producer);
}
DialecterPtr Interpreter::GetDialect() { return Dialect; }
std::shared_ptr<memory::MemoryMap> Interpreter::GetMemoryMap() { return Memory; }
int64_t Interpreter::GetMemIndex() { return MemIndex.load(); }
uint64_t Interpreter::GetUUID() { return UUID.load(); }
void Interpreter::SetUUID(uint64_t id) { UUID.store(id); }
std::string Interpreter::GetName() { return Name; }
// A setter with an unnamed parameter drops its argument, and its getter goes on returning the
// field as it is. This holds for the other empty setters below too, so a caller can't rely on
// reading back what it passed to them.
void Interpreter::SetName(const std::string&) {}

std::string Interpreter::GetWorkDir() {
  // The directories belong to the innermost running interpreter: each level passes the call on to
  // its child before it takes mu_, so no two levels hold their locks together. The setters follow
  // the same path and therefore reach the same field.
  if (auto child = Child()) return child->GetWorkDir();
  std::lock_guard lock(mu_);
  return WorkDir;
}
void Interpreter::SetWorkDir(const std::string& path) {
  if (auto child = Child()) return child->SetWorkDir(path);
  std::lock_guard lock(mu_);
  WorkDir = path;
}
std::string Interpreter::GetProgramDir() {
  if (auto child = Child()) return child->GetProgramDir();
  std::lock_guard lock(mu_);
  return ProgramDir;
}
void Interpreter::SetProgramDir(const std::string& path) {
  if (auto child = Child()) return child->SetProgramDir(path);
  std::lock_guard lock(mu_);
  ProgramDir = path;
}
// Unlike the directories, the spec is not passed on to a child: each interpreter answers with its
// own.
std::string Interpreter::GetSpec() {
  std::lock_guard lock(mu_);
  return SpecFile;
}
void Interpreter::SetSpec(const std::string& spec) {
  std::lock_guard lock(mu_);
  SpecFile = spec;
}
// Reports success without reading the named spec, so SpecFile keeps its value.
Status Interpreter::LoadSpec(const std::string&) { return {}; }

// ---- Flags and texts ----

std::string Interpreter::GetSemaphore() { return Semaphore; }
void Interpreter::SetSemaphore(const std::string&) {}
bool Interpreter::IsPilotrig() { return isPilotrig.load(); }
void Interpreter::SetPilotrig(bool on) { isPilotrig.store(on); }
void Interpreter::SetSuppressFormat(bool on) { SuppressFormat = on; }
bool Interpreter::IsSuppressFormat() { return SuppressFormat; }
int32_t Interpreter::GetLastChar() { return LastChar.load(std::memory_order_acquire); }
// Release and acquire, not sequentially consistent: the last character orders nothing else, and
// every run of output sets it.
void Interpreter::SetLastChar(int32_t ch) { LastChar.store(ch, std::memory_order_release); }
std::string Interpreter::GetOutChannel() { return OutChannel; }
void Interpreter::SetOutChannel(const std::string&) {}
std::string Interpreter::GetInChannel() { return InChannel; }
void Interpreter::SetInChannel(const std::string&) {}
std::string Interpreter::GetDosBuffer() { return DosBuffer; }
void Interpreter::SetDosBuffer(const std::string& text) { DosBuffer = text; }
bool Interpreter::IsDosCommand() { return DosCommand; }
void Interpreter::SetDosCommand(bool on) { DosCommand = on; }
bool Interpreter::IsNextByteColor() { return NextBytecolor; }
void Interpreter::SetNextByteColor(bool on) { NextBytecolor = on; }
bool Interpreter::IsBreakable() { return Breakable.load(); }
void Interpreter::SetBreakable(bool) {}
// The prompt has a mutex of its own, so reading it doesn't wait for work done under mu_. The text
// is copied out while the lock is held.
std::string Interpreter::GetPrompt() {
  std::lock_guard lock(promptMu_);
  return Prompt;
}
void Interpreter::SetPrompt(const std::string& prompt) {
  std::lock_guard lock(promptMu_);
  Prompt = prompt;
}
void Interpreter::SetTabWidth(int64_t width) { TabWidth = width; }
bool Interpreter::IsIgnoreSpecial() { return IgnoreSpecial; }
void Interpreter::SetIgnoreSpecial(bool on) { IgnoreSpecial = on; }
void Interpreter::SetNeedsPrompt(bool on) { NeedsPrompt = on; }
void Interpreter::SetPromptColor(int64_t colour) {
  // Keeps the low four bits, so the stored colour is within 0 to 15: 18 becomes 2, and -1 becomes
  // 15 because the cast to unsigned comes first.
  PromptColor = static_cast<uint64_t>(colour) & 15;
}
void Interpreter::SetUsePromptColor(bool on) { UsePromptColor = on; }
bool Interpreter::ShouldSaveAndRestoreText() {
  // The outermost interpreter decides, as in VM(); a child's own SaveRestoreText is not looked at
  // while it has a parent.
  if (auto parent = GetParent()) return parent->ShouldSaveAndRestoreText();
  return SaveRestoreText;
}
void Interpreter::SetSaveAndRestoreText(bool) {}
bool Interpreter::IsDebug() { return DebugMe; }
void Interpreter::SetDebug(bool) {}
void Interpreter::SetSilent(bool on) { Silent = on; }
void Interpreter::SetClientSync(bool) {}
bool Interpreter::IgnoreMyAudio() { return ignoreMyAudio.load(); }
void Interpreter::SetIgnoreMyAudio(bool on) { ignoreMyAudio.store(on); }
std::string Interpreter::GetStatusText() { return StatusText; }
void Interpreter::SetStatusText(const std::string&) {}
std::string Interpreter::GetVideoStatusText() { return VideoStatusText; }
void Interpreter::SetVideoStatusText(const std::string&) {}
std::string Interpreter::GetDiskImage() { return DiskImage; }
void Interpreter::SetDiskImage(const std::string&) {}
std::string Interpreter::GetDisplayPage() { return DisplayPage; }
void Interpreter::SetDisplayPage(const std::string&) {}
std::string Interpreter::GetCurrentPage() { return CurrentPage; }
void Interpreter::SetCurrentPage(const std::string&) {}
std::string Interpreter::GetCharacterCapture() { return CharacterCapture; }
void Interpreter::SetCharacterCapture(const std::string&) {}
int64_t Interpreter::GetRemIntIndex() { return RemIntIndex; }
void Interpreter::SetRemIntIndex(int64_t) {}
std::string Interpreter::GetFeedBuffer() { return FeedBuffer; }
void Interpreter::SetFeedBuffer(const std::string&) {}
// One syncher serves every interpreter, so a change made through this reference is seen by all of
// them.
syncmanager::VariableSyncher& Interpreter::GetVSync() { return syncmanager::Sync; }

// ---- Line-program engine data ----

AlgorithmPtr Interpreter::GetCode() { return Code; }
void Interpreter::SetCode(AlgorithmPtr program) { Code = std::move(program); }
AlgorithmPtr Interpreter::GetDirectAlgorithm() { return DirectAlgorithm; }
void Interpreter::SetDirectAlgorithm(AlgorithmPtr) {}
// Hands out the field itself, not a copy. A caller moves the position by writing through the
// reference, as SetPC leaves it alone. GetLPC, GetBreakpoint, GetDataRef and GetErrorTrap give the
// same direct access.
CodeRef& Interpreter::GetPC() { return PC; }
void Interpreter::SetPC(const CodeRef&) {}
CodeRef& Interpreter::GetLPC() { return LPC; }
void Interpreter::SetLPC(const CodeRef&) {}
CodeRef& Interpreter::GetBreakpoint() { return Breakpoint; }
CodeRef& Interpreter::GetDataRef() { return Data; }
CodeRef& Interpreter::GetErrorTrap() { return ErrorTrap; }
std::shared_ptr<interfaces::CallStack> Interpreter::GetStack() { return Stack; }
void Interpreter::SetStack(std::shared_ptr<interfaces::CallStack>) {}
TokenListPtr Interpreter::GetTokenStack() { return TokenStack; }
interfaces::VarManagerPtr Interpreter::GetLocal() { return Local; }
void Interpreter::SetLocal(interfaces::VarManagerPtr) {}
// Not the machine that VM() returns: this is the variable store, the same field that GetLocal
// reads. SetVM replaces it, while SetLocal does not.
interfaces::VarManagerPtr Interpreter::GetVM() { return Local; }
void Interpreter::SetVM(interfaces::VarManagerPtr store) { Local = std::move(store); }
types::LoopStack& Interpreter::GetLoopStack() { return LoopStack; }
types::LoopStateMap Interpreter::GetLoopStates() { return {}; }
double Interpreter::GetLoopStep() { return LoopStep; }
void Interpreter::SetLoopStep(double) {}
std::string Interpreter::GetLoopVariable() { return LoopVariable; }
void Interpreter::SetLoopVariable(const std::string&) {}
void Interpreter::SetOuterVars(bool) {}
std::string Interpreter::GetVarPrefix() { return VarPrefix; }
void Interpreter::SetVarPrefix(const std::string& prefix) { VarPrefix = prefix; }
std::string Interpreter::GetFirstString() { return FirstString; }
void Interpreter::SetFirstString(const std::string& name) { FirstString = name; }
std::string Interpreter::GetCurrentSubroutine() { return CurrentSubroutine; }
void Interpreter::SetCurrentSubroutine(const std::string& name) { CurrentSubroutine = name; }
TokenPtr Interpreter::GetCallReturnToken() { return CallReturnToken; }
void Interpreter::SetCallReturnToken(TokenPtr token) { CallReturnToken = std::move(token); }
interfaces::MafMap Interpreter::GetMultiArgFunc() { return MultiArgFunc; }
void Interpreter::SetMultiArgFunc(const std::string& name,
                                  const interfaces::MultiArgumentFunction& fn) {
  // A second function registered under the same name replaces the first.
  MultiArgFunc.Content[name] = fn;
}
std::shared_ptr<interfaces::CommandState> Interpreter::GetCommandState() {
  // The command state follows the innermost child, like the working directory, but no lock is
  // taken here.
  if (auto child = Child()) return child->GetCommandState();
  return CurrentCommandState;
}
void Interpreter::SetCommandState(std::shared_ptr<interfaces::CommandState> state) {
  if (auto child = Child()) return child->SetCommandState(std::move(state));
  CurrentCommandState = std::move(state);
}
StringList Interpreter::GetDataKeys() { return {}; }
StringList Interpreter::GetDataNames() { return {}; }
StringList Interpreter::GetPublicDataNames() { return {}; }
void Interpreter::SetCycleCounter(interfaces::CountablePtr counter) {
  // Appends without looking for duplicates, so a counter registered twice is in the list twice
  // until DeleteCycleCounters empties it.
  CycleCounter.push_back(std::move(counter));
}
void Interpreter::ClearCycleCounter(interfaces::CountablePtr) {}
void Interpreter::DeleteCycleCounters() { CycleCounter.clear(); }
std::vector<interfaces::CountablePtr> Interpreter::GetCycleCounter() { return CycleCounter; }
void Interpreter::SetLabel(const std::string& name, int64_t line) { Labels[name] = line; }
int64_t Interpreter::GetLabel(const std::string& name) {
  const auto it = Labels.find(name);
  return it == Labels.end() ? 0 : it->second;
}
void Interpreter::ClearLabels() { Labels.clear(); }
void Interpreter::PreOptimizer() {}
void Interpreter::Log(const std::string&, const std::string&) {}

// The line-program engine runs no statement in this system: a direct run ends at once, so a
// caller's loop over DIRECTRUNNING ends too.
void Interpreter::Run(bool) {}
void Interpreter::RunStatement() {}
void Interpreter::RunStatementDirect() {
  auto direct = EntityState::DIRECTRUNNING;
  // Changes the state only if it is still DIRECTRUNNING. A state that another thread has set in
  // the meantime stays as it is, where a plain store would overwrite it.
  State.compare_exchange_strong(direct, EntityState::STOPPED);
}
void Interpreter::Continue() {}
void Interpreter::RestorePrevState() {}
void Interpreter::Clear() {}
void Interpreter::SetDialect(DialecterPtr, bool, bool) {}
void Interpreter::Jump(const CodeRef&) {}
void Interpreter::BufferCommands(TokenListPtr, int64_t) {}
void Interpreter::BufferEmpty() {}
// Matches BufferCommands, which keeps nothing: a caller that waits for the buffer to drain goes on
// at once.
bool Interpreter::IsBufferEmpty() { return true; }
void Interpreter::CreateVar(const std::string&, const types::Variable&) {}
void Interpreter::CreateVarLower(const std::string&, const types::Variable&) {}
// Agrees with GetVar, which returns null for every name; a caller that asks here first never gets
// to use that null.
bool Interpreter::ExistsVar(const std::string&) { return false; }
bool Interpreter::ExistsVarLower(const std::string&) { return false; }
interfaces::VariablePtr Interpreter::GetVar(const std::string&) { return nullptr; }
interfaces::VariablePtr Interpreter::GetVarLower(const std::string&) { return nullptr; }
void Interpreter::PurgeOwnedVariables() {}
// Gives back the position it was passed, so a walk over statements makes no progress. Such a loop
// needs another way to end, for instance IsCodeRefValid, which is false for every position.
CodeRef Interpreter::GetNextStatement(const CodeRef& position) { return position; }
CodeRef Interpreter::GetPrevStatement(const CodeRef& position) { return position; }
TokenPtr Interpreter::GetNextToken(CodeRef&) { return nullptr; }
TokenPtr Interpreter::GetPrevToken(CodeRef&) { return nullptr; }
TokenPtr Interpreter::GetTokenAtCodeRef(const CodeRef&) { return nullptr; }
bool Interpreter::IsCodeRefValid(const CodeRef&) { return false; }
bool Interpreter::NextTokenInstance(CodeRef&, types::TokenType, const std::string&) {
  return false;
}
CodeRef Interpreter::SeekBackwards(const CodeRef& from, types::TokenType, const std::string&,
                                   types::TokenType, const std::string&) {
  return {from.Line, -1, -1, 0};
}
CodeRef Interpreter::SeekForwards(const CodeRef& from, types::TokenType, const std::string&,
                                  types::TokenType, const std::string&) {
  return {from.Line, -1, -1, 0};
}
// ---- World control (the parts the slot's threads rely on) ----

void Interpreter::StopTheWorld() {
  if (auto child = Child()) return child->StopTheWorld();
  // The flag is a request: the thread that runs the program sees it at its next WaitForWorld and
  // stays there until ResumeTheWorld clears it. The short sleep gives that thread time to arrive.
  Paused.store(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
void Interpreter::ResumeTheWorld() {
  if (auto child = Child()) return child->ResumeTheWorld();
  Paused.store(false);
}
void Interpreter::SetDisabled(bool on) {
  if (auto child = Child()) return child->SetDisabled(on);
  Disabled.store(on);
  // ActiveState is a shared setting, not a field of this interpreter, and it holds the opposite of
  // the flag: disabling stores 0, enabling stores 1. The last interpreter to call decides its
  // value.
  settings::ActiveState.store(on ? 0 : 1);
}
bool Interpreter::IsDisabled() {
  if (auto child = Child()) return child->IsDisabled();
  return Disabled.load();
}
bool Interpreter::NeedsClock() {
  if (auto child = Child()) return child->NeedsClock();
  // The state is loaded once, so both comparisons judge the same value. Every state but the two
  // 6502 ones needs the clock.
  const EntityState state = State.load();
  return state != EntityState::EXEC6502 && state != EntityState::DIRECTEXEC6502;
}

namespace {

// Used after the menu or the catalog closes, both of which start the clock if it stood still. In a
// 6502 state it is marked as not running again; in any other state it is left on. A null clock is
// accepted.
void StopClockUnlessNeeded(Interpreter& e, files::BusClock* clock) {
  if (e.NeedsClock() || !clock) return;
  clock->ClearRunning();
  log::Verbosef("Stop the clock...");
}

}  // namespace

// Serves whatever request is pending for the slot, on the thread that runs the program. The order
// is restart, menu, catalog, each of which returns at once, so a lower request keeps its flag and
// is served by a later call. True means that a catalog choice halted the program or that a pause
// was sat out; every other way out gives false.
bool Interpreter::WaitForWorld() {
  // Asked before every Logo statement: the common path is a few atomic loads.
  if (hasChild_.load(std::memory_order_acquire)) {
    if (auto child = Child()) return child->WaitForWorld();
  }
  // The flags are read once into locals, so this pass acts on one picture of them, and a request
  // raised later waits for the next call.
  const bool restart = settings::SlotRestart.load(), menu = settings::SlotMenu.load(),
             catalog = settings::SlotInterrupt.load(), help = settings::HelpInterrupt.load();
  const bool paused = Paused.load();
  const int64_t slot = MemIndex.load();
  // A waiting paste counts only if one of the two settings is on for this slot. With
  // paste_waiting_ set and both settings off, paste is false and the quick way out below is still
  // taken.
  const bool paste = paste_waiting_.load() &&
                     (settings::PBState[slot].load() || settings::ForcePureBoot[slot].load());
  if (!restart && !menu && !catalog && !help && !paused && !bus_pending_.load() && !paste) {
    return false;
  }
  // A dying machine gets no menu and no pause, since either would hold up the thread that has to
  // end.
  if (auto vm = VM(); vm && vm->IsDying()) return false;
  auto clockPtr = files::GetBusClock();
  files::BusClock* clock = clockPtr.get();
  auto startClock = [&] {
    // Starts from the clock's own present time, and leaves a clock that is already running alone.
    if (clock && !clock->IsRunning()) clock->StartClock(clock->ClockTime());
  };
  if (restart) {
    // The flag stays set for the slot's reboot service.
    (void)Halt();
    return false;
  }
  if (menu) {
    startClock();
    if (SlotMenuHook) SlotMenuHook(*this);
    // Cleared after the hook returns, so a request made while the menu is open counts as part of
    // this one and doesn't open it again.
    settings::SlotMenu.store(false);
    StopClockUnlessNeeded(*this, clock);
    return false;
  }
  if (catalog) {
    startClock();
    // Without a Catalog hook the selection is 0, which counts as nothing chosen.
    const int64_t selection = Catalog ? Catalog(*this) : 0;
    log::Verbosef("wfw CATALOG SELECTION IS %d\n", static_cast<int>(selection));
    settings::SlotInterrupt.store(false);
    // A selection of 3 halts the program, returns true and leaves the clock on; 0 or a negative
    // value goes on below, where the clock may be stopped, and returns false.
    if (selection > 0) {
      (void)Halt();
      log::Verbosef("change in selection should cause cpu boot");
      return true;
    }
    StopClockUnlessNeeded(*this, clock);
    return false;
  }
  if (help) {
    if (clock) clock->StartClock(clock->ClockTime());
    if (Help) Help(*this);
    // Help doesn't return here: bus requests, a paste and a pause are still served in the same
    // pass.
    settings::HelpInterrupt.store(false);
  }
  // Comes before the pause loop, so a pending bus request doesn't have to wait until the world
  // resumes.
  ServiceBusProcessPending();
  PBPaste();
  // Read afresh instead of using the local from above, because the steps in between take time and
  // the pause may have begun or ended meanwhile.
  if (Paused.load()) {
    // Remembers how the clock was found. A stopped clock is started for the pause and stopped
    // again afterwards, while a running one goes on. NeedsClock is not asked here, unlike after
    // the menu.
    const bool wasRunning = clock && clock->IsRunning();
    startClock();
    while (Paused.load()) PauseStep();
    if (!wasRunning && clock) {
      clock->ClearRunning();
      log::Verbosef("Stop the clock...");
    }
    return true;
  }
  return false;
}

void Interpreter::BootCheck() {
  // The screen the later steps print on: the 100-by-48 text mode, cleared and shown.
  apple2helpers::TextModeThenClear(*this, apple2helpers::TEXT50);
  // Both the clock and the slot services are optional, and a missing one just skips its step.
  if (auto clock = files::GetBusClock()) clock->Sync();
  // The program file keeps its name: no check renames or restarts it.
  if (auto services = interfaces::GetSlotServices()) services->CheckForUpdate(*this);
}

void Interpreter::DoCatalog() {
  // The selection is thrown away: no halt follows and the clock is not touched, unlike a catalog
  // opened through WaitForWorld.
  if (Catalog) (void)Catalog(*this);
}

// ---- Music and audio ports ----

namespace {

// The interpreter as a music player's output. It holds the interpreter weakly, so a player that
// outlives its slot hands its blocks to nobody.
class MusicOutput : public decoding::Playable {
 public:
  explicit MusicOutput(std::weak_ptr<Interpreter> e) : e_(std::move(e)) {}
  std::pair<float, bool> GetMusicVolume() override {
    // lock() keeps the interpreter alive until the call ends. Once it is gone the player gets a
    // volume of 1.0 and false, so it can run on until it is stopped.
    if (auto e = e_.lock()) return e->GetMusicVolume();
    return {1.0f, false};
  }
  void PassMusicBufferNB(const std::vector<float>& data, bool loop, int64_t rate,
                         int64_t channels) override {
    if (auto e = e_.lock()) e->PassMusicBufferNB(data, loop, rate, channels);
  }
  // Volume flows one way: the player asks the interpreter for it and can't change it from here.
  void SetMusicVolume(float, bool) override {}

 private:
  std::weak_ptr<Interpreter> e_;
};

// The current digital music player of each interpreter. PlayMusic runs on a thread of its own for
// each request while StopMusic runs on the slot's scheduler; the table is their one meeting point.
struct MusicPlayers {
  // Guards both maps. It is held just long enough to look up or exchange an entry, never while a
  // player or song is stopped.
  std::mutex mu;
  // The key only identifies the interpreter and is never followed as a pointer. The entry shares
  // ownership of the player, which keeps it alive after PlayMusic returns.
  std::map<const Interpreter*, std::shared_ptr<decoding::AudioPlayer>> current;
  std::map<const Interpreter*, std::shared_ptr<patterndeck::tracker::TSong>> songs;
};

// "/" + the folder and file joined, without leading or trailing "/".
std::string SongPath(const std::string& p, const std::string& f) {
  std::string joined = p + "/" + f;
  // Only the ends are trimmed. "/music" and "a.sng" give "/music/a.sng", and an empty folder gives
  // "/a.sng"; slashes that meet inside the path stay doubled.
  const size_t b = joined.find_first_not_of('/');
  // Happens when folder and file are empty or hold nothing but slashes.
  if (b == std::string::npos) return "/";
  const size_t e = joined.find_last_not_of('/');
  return "/" + joined.substr(b, e - b + 1);
}

MusicPlayers& Players() {
  // Built on first use, which the language makes thread-safe, and never deleted, so a music thread
  // still running at exit finds the table intact.
  static MusicPlayers* players = new MusicPlayers;
  return *players;
}

}  // namespace

Status Interpreter::PlayMusic(const std::string& p, const std::string& f, int64_t leadIn,
                              int64_t fadeIn) {
  // Comes before the file is read, so a request that then fails leaves silence and not the earlier
  // music.
  StopMusic();
  // Read for every kind of file, which turns a missing one into an error here. A song doesn't use
  // these bytes, since it is loaded by its path further down.
  auto file = files::ReadBytesViaProvider(p, f);
  if (!file) {
    log::Verbosef("%s\n", file.error().Message.c_str());
    return std::unexpected(file.error());
  }
  log::Verbosef("%s/%s exists. Buffering...\n", p.c_str(), f.c_str());
  const size_t dot = f.rfind('.');
  // Takes what follows the last dot: "theme.v2.ogg" gives "ogg", and a name without a dot gives an
  // empty text. Case counts, so "A.OGG" matches none of the branches.
  const std::string ext = dot == std::string::npos ? std::string() : f.substr(dot + 1);
  if (ext == "ogg" || ext == "wav") {
    // The output gets a weak pointer because the table owns the player; a strong one would keep
    // the interpreter alive for as long as its music is listed. The interpreter must itself be
    // held by a shared_ptr for weak_from_this to lead back to it. The file's content is moved out
    // and is not usable afterwards.
    auto made = decoding::NewPlayer(std::make_shared<MusicOutput>(weak_from_this()),
                                    std::move(file->Content), leadIn, fadeIn);
    if (!made) {
      log::Verbosef("%s\n", made.error().Message.c_str());
      return std::unexpected(made.error());
    }
    std::shared_ptr<decoding::AudioPlayer> player = std::move(*made);
    std::shared_ptr<decoding::AudioPlayer> replaced;
    {
      std::lock_guard lock(Players().mu);
      // Entered in the table before it starts, so that StopMusic on another thread can find it.
      // The exchange gives null unless another request got in after the StopMusic above.
      replaced = std::exchange(Players().current[this], player);
    }
    // A player a concurrent request left behind is stopped (and joined) outside the lock.
    if (replaced) replaced->Stop();
    log::Verbosef("Starting playback\n");
    player->Start();
    return {};
  }
  if (ext == "sng") {
    auto song = patterndeck::tracker::NewSong(static_cast<int>(settings::DefaultMusicTempo.load()),
                                              patterndeck::mock::NewMockDriver(0xC400));
    std::shared_ptr<patterndeck::tracker::TSong> replaced;
    {
      std::lock_guard lock(Players().mu);
      // Songs stay listed after they stop, so this is often the previous song, which StopMusic has
      // already stopped. Stop is then called on it a second time and has to bear that.
      replaced = std::exchange(Players().songs[this], song);
    }
    if (replaced) replaced->Stop();
    if (auto st = song->Load(SongPath(p, f)); !st) {
      // A song that failed to load is stopped but stays in the table, so Song() returns it until
      // the next one takes its place.
      song->Stop();
      return st;
    }
    song->Start(patterndeck::tracker::PMLoopSong);
    song->SetPlayMode(patterndeck::tracker::PMLoopSong);
    return {};
  }
  // Any other extension counts as success, with nothing playing.
  return {};
}

// Collects the player and the song under the lock and stops them after it is released, since a
// join under the lock would make every other user of the table wait for that thread.
void Interpreter::StopMusic() {
  std::shared_ptr<decoding::AudioPlayer> player;
  std::shared_ptr<patterndeck::tracker::TSong> song;
  {
    std::lock_guard lock(Players().mu);
    auto it = Players().current.find(this);
    if (it != Players().current.end()) {
      player = std::move(it->second);
      // The player's entry goes, so a second StopMusic finds no player and SetMusicPaused has no
      // effect until the next one starts.
      Players().current.erase(it);
    }
    auto st = Players().songs.find(this);
    if (st != Players().songs.end()) song = st->second;  // stays current after it stops
  }
  // Stopping joins the player's thread, which ends at its next block or wait.
  if (player) player->Stop();
  if (song) song->Stop();
}

void Interpreter::SetMusicPaused(bool paused) {
  std::shared_ptr<decoding::AudioPlayer> player;
  {
    std::lock_guard lock(Players().mu);
    auto it = Players().current.find(this);
    // Copies the pointer, so the player survives the call even if StopMusic removes its entry
    // meanwhile. Songs are not paused here.
    if (it != Players().current.end()) player = it->second;
  }
  if (player) player->SetPaused(paused);
}
std::any Interpreter::Song() {
  std::lock_guard lock(Players().mu);
  auto it = Players().songs.find(this);
  if (it == Players().songs.end() || !it->second) return {};
  // The any holds a shared_ptr to TSong, and a caller has to cast to exactly that type. It is
  // empty when no song was ever entered for this interpreter.
  return it->second;
}
void Interpreter::ClearAudioPorts() { audiochannels.clear(); }
int64_t Interpreter::GetAudioPort(const std::string& name) {
  const auto it = audiochannels.find(name);
  // Answers -1 for an unknown name, which leaves 0 free as a port number.
  return it == audiochannels.end() ? -1 : it->second;
}
void Interpreter::SetAudioPort(const std::string& name, int64_t port) {
  audiochannels[name] = port;
}
bool Interpreter::IsPlayingVideo() { return false; }
bool Interpreter::IsRecordingDiscVideo() { return false; }
bool Interpreter::IsRecordingVideo() { return false; }

// ---- Last command and instant command ----

RuneString Interpreter::GetLastCommand() { return LastBuffer; }
void Interpreter::SetLastCommand(const RuneString& line) { LastBuffer = line; }
bool Interpreter::HasInstantCommand() { return !instantCommand.empty(); }
void Interpreter::SetInstantCommand(const std::string& command) {
  instantCommand = command;
  // Raised even for an empty command, although HasInstantCommand then stays false.
  NeedsPrompt = true;
}

// ---- File record ----

std::shared_ptr<filerecord::FileRecord> Interpreter::GetFileRecord() {
  std::lock_guard lock(mu_);
  // Gives the caller a copy, so changes to it don't reach MetaData until SetFileRecord is called.
  // MetaData must not be null here, as it is dereferenced without a test.
  return std::make_shared<filerecord::FileRecord>(*MetaData);
}
void Interpreter::SetFileRecord(const filerecord::FileRecord& record) {
  std::lock_guard lock(mu_);
  // Swaps in a new record under the same lock, so GetFileRecord copies either the old one or the
  // new one, never a mix.
  MetaData = std::make_shared<filerecord::FileRecord>(record);
}
// Freeze and the three thaw calls report success without saving or restoring anything, so their
// status says nothing about a stored state.
Status Interpreter::Freeze(const std::string&) { return {}; }
Status Interpreter::Thaw(const std::string&) { return {}; }
Status Interpreter::ThawBytes(const Bytes&) { return {}; }
Status Interpreter::ThawBytesNoPost(const Bytes&) { return {}; }

void Interpreter::Reset() {}

}  // namespace gq::interpreter
