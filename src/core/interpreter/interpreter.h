#pragma once
// Interpreter: the one implementation of Interpretable, the object through which a machine slot,
// its console, its dialect and the rest of the program meet. It runs on the slot's scheduler
// thread; the operations that other threads reach (the producer's selection, reset and remote
// handling, the launch configuration, the window's key and paste handling, bus injection) are
// safe to call from any thread:
//   - State, SubState, Paused, Disabled, WaitUntil and the halt count are atomics;
//   - links (slot, producer, parent, child), the working folder, the profile name and the
//     trigger table are guarded by mu_;
//   - the paste buffer by paste_mu_, the history by hist_mu_, the injected bus queue by bus_mu_.
// Lock order: no two of these locks are ever held together (the key queue's own lock is taken
// inside paste_mu_ and nothing inside it), and none is held while the dialect, the child or the
// parent runs.
//
// Threads started here, each stopped and joined by StopThreads and by the destructor: the Logo
// driver's notification consumer (at most one at a time) and the delayed history saver.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/interfaces/call_stack.h"
#include "core/interfaces/command_state.h"
#include "core/interfaces/inert.h"
#include "core/interfaces/multi_arg_func.h"
#include "core/interfaces/records.h"
#include "core/interpreter/input_event.h"
#include "core/interpreter/logo_host.h"
#include "core/types/code_ref.h"
#include "core/types/entity_state.h"
#include "core/types/loop_stack.h"
#include "core/types/registers.h"
#include "core/types/token_list_array.h"
#include "filerecord/filerecord.h"
#include "runestring/runestring.h"

namespace gq::types {
class WideTextBuffer;
}  // namespace gq::types

namespace gq::interpreter {

using interfaces::AlgorithmPtr;
using interfaces::Bytes;
using interfaces::CallStack;
using interfaces::CommandState;
using interfaces::CountablePtr;
using interfaces::DialecterPtr;
using interfaces::Duration;
using interfaces::Event;
using interfaces::InterpretablePtr;
using interfaces::LayerList;
using interfaces::LayerPtr;
using interfaces::MafMap;
using interfaces::MultiArgumentFunction;
using interfaces::ProducablePtr;
using interfaces::StringList;
using interfaces::TimePoint;
using interfaces::TokenListPtr;
using interfaces::TokenPtr;
using interfaces::VariablePtr;
using interfaces::VarManagerPtr;
using interfaces::VMPtr;
using runestring::RuneString;
using types::CodeRef;

// The arguments of NewInterpreter; the profile name and the previous interpreter carry no
// meaning here.
class Interpreter;

// A tool that types whole lines into the console (the console without a window) may hand it
// the next one itself, on the console's own thread: asked at the prompt each time the console has
// taken every key, it types the next line's keys, or the next part of a long line's; true when it
// typed. The console then goes on without a rest, and without the wake of another thread.
class ConsoleTypist {
 public:
  virtual ~ConsoleTypist() = default;
  virtual bool TypeNext(Interpreter& console) = 0;
};

struct NewInterpreterArgs {
  std::string Name;
  DialecterPtr Dialect;
  InterpretablePtr Parent;
  std::shared_ptr<memory::MemoryMap> Memory;
  int64_t MemIndex = 0;
  std::string SpecFile;
  InterpretablePtr Previous;
  VMPtr VM;
};

// The trigger table of the line-program engine; nothing fills it in this system.
// A line program's conditional call: when Condition holds on a slot (-1: slots 0 to 7), the
// program calls TargetLine.
struct LineTrigger {
  int64_t Slot = -1;
  TokenListPtr Condition;
  bool Repeat = false;
  bool Done = false;
  int64_t TargetLine = 0;
};

struct TriggerTable {
  std::vector<LineTrigger> Content;  // in insertion order
  bool InTrigger = false;
  int64_t TriggerLevel = -1;
};

class Interpreter : public interfaces::InertInterpretable,
                    public std::enable_shared_from_this<Interpreter> {
 public:
  Interpreter();
  ~Interpreter() override;
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  void AddPasteBuffer(const RuneString&) override;
  void AddToHistory(const RuneString&) override;
  void AddTrigger(int64_t, TokenListPtr, int64_t) override;
  RuneString BackHistory(const RuneString&) override;
  void Backspace() override;
  void Bind(VMPtr) override;
  void BootCheck() override;
  Status Bootstrap(const std::string&, bool) override;
  void BufferCommands(TokenListPtr, int64_t) override;
  void BufferEmpty() override;
  void Call(const CodeRef&, AlgorithmPtr, types::EntityState, bool, const std::string&,
            const types::TokenList&, DialecterPtr) override;
  Status CallUserFunction(const std::string&, const types::TokenList&) override;
  void Clear() override;
  void ClearAudioPorts() override;
  void ClearCycleCounter(CountablePtr) override;
  void ClearHistory() override;
  void ClearLabels() override;
  void Continue() override;
  void CreateVar(const std::string&, const types::Variable&) override;
  void CreateVarLower(const std::string&, const types::Variable&) override;
  void DeleteCycleCounters() override;
  void DeregisterWithParent() override;
  void DoCatalog() override;
  void EndProgram() override;
  void EndRemote() override;
  bool ExistsData(const std::string&) override;
  bool ExistsVar(const std::string&) override;
  bool ExistsVarLower(const std::string&) override;
  RuneString ForwardHistory(const RuneString&) override;
  Status Freeze(const std::string&) override;
  Result<Bytes> FreezeBytes() override;
  bool GFXLayerMovePos(const std::string&, double, double, double) override;
  bool GFXLayerSetPos(const std::string&, double, double, double) override;
  int64_t GetAudioPort(const std::string&) override;
  CodeRef& GetBreakpoint() override;
  RuneString GetBuffer() override;
  TokenPtr GetCallReturnToken() override;
  std::string GetCharacterCapture() override;
  InterpretablePtr GetChild() override;
  AlgorithmPtr GetCode() override;
  int64_t GetColumns() override;
  RuneString GetCommandBuffer() override;
  std::shared_ptr<CommandState> GetCommandState() override;
  std::string GetCurrentPage() override;
  std::string GetCurrentSubroutine() override;
  int64_t GetCursorX() override;
  int64_t GetCursorY() override;
  std::vector<CountablePtr> GetCycleCounter() override;
  TokenPtr GetData(const std::string&) override;
  StringList GetDataKeys() override;
  StringList GetDataNames() override;
  CodeRef& GetDataRef() override;
  DialecterPtr GetDialect() override;
  AlgorithmPtr GetDirectAlgorithm() override;
  std::string GetDiskImage() override;
  std::string GetDisplayPage() override;
  std::string GetDosBuffer() override;
  CodeRef& GetErrorTrap() override;
  std::string GetFeedBuffer() override;
  std::shared_ptr<filerecord::FileRecord> GetFileRecord() override;
  std::string GetFirstString() override;
  std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string&) override;
  LayerList GetGFXLayerSet() override;
  std::vector<bool> GetGFXLayerState() override;
  std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string&) override;
  LayerList GetHUDLayerSet() override;
  std::string GetInChannel() override;
  CodeRef& GetLPC() override;
  int64_t GetLabel(const std::string&) override;
  int32_t GetLastChar() override;
  RuneString GetLastCommand() override;
  VarManagerPtr GetLocal() override;
  int64_t GetLoopBase() override;
  types::LoopStack& GetLoopStack() override;
  types::LoopStateMap GetLoopStates() override;
  double GetLoopStep() override;
  std::string GetLoopVariable() override;
  int64_t GetMemIndex() override;
  std::shared_ptr<memory::MemoryMap> GetMemoryMap() override;
  MafMap GetMultiArgFunc() override;
  std::string GetName() override;
  CodeRef GetNextStatement(const CodeRef&) override;
  TokenPtr GetNextToken(CodeRef&) override;
  std::string GetOutChannel() override;
  CodeRef& GetPC() override;
  TokenListPtr GetParams() override;
  InterpretablePtr GetParent() override;
  RuneString GetPasteBuffer() override;
  CodeRef GetPrevStatement(const CodeRef&) override;
  TokenPtr GetPrevToken(CodeRef&) override;
  ProducablePtr GetProducer() override;
  std::string GetProgramDir() override;
  std::string GetPrompt() override;
  StringList GetPublicDataNames() override;
  int64_t GetRemIntIndex() override;
  std::string GetSemaphore() override;
  std::shared_ptr<network::Client> GetServer() override;
  std::string GetSpec() override;
  std::shared_ptr<CallStack> GetStack() override;
  TimePoint GetStartTime() override;
  types::EntityState GetState() override;
  std::string GetStatusText() override;
  types::EntitySubState GetSubState() override;
  int64_t GetTabWidth() override;
  TokenPtr GetTokenAtCodeRef(const CodeRef&) override;
  TokenListPtr GetTokenStack() override;
  uint64_t GetUUID() override;
  VarManagerPtr GetVM() override;
  syncmanager::VariableSyncher& GetVSync() override;
  VariablePtr GetVar(const std::string&) override;
  VariablePtr GetVarLower(const std::string&) override;
  std::string GetVarPrefix() override;
  std::string GetVideoStatusText() override;
  TimePoint GetWaitUntil() override;
  std::string GetWorkDir() override;
  bool HUDLayerMovePos(const std::string&, double, double, double) override;
  bool HUDLayerSetPos(const std::string&, double, double, double) override;
  Status Halt() override;
  bool HandleError() override;
  void HandleEvent(const Event&) override;
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override;
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest&) override;
  bool HasInstantCommand() override;
  int64_t HistoryCount() override;
  StringList HistoryLastN(int64_t) override;
  std::string HistoryLatestItem(int64_t) override;
  bool IgnoreMyAudio() override;
  int64_t IndexOfLoop(const std::string&) override;
  int64_t IndexOfLoopFromBase(const std::string&) override;
  Result<std::vector<int64_t>> IndicesFromTokens(const types::TokenList&, const std::string&,
                                                 const std::string&) override;
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override;
  void Interactive() override;
  bool IsBlocked() override;
  bool IsBreak() override;
  bool IsBreakable() override;
  bool IsBufferEmpty() override;
  bool IsCodeRefValid(const CodeRef&) override;
  bool IsDebug() override;
  bool IsDisabled() override;
  bool IsDosCommand() override;
  bool IsEmpty() override;
  bool IsIgnoreSpecial() override;
  bool IsPilotrig() override;
  bool IsNeedingInit() override;
  bool IsNextByteColor() override;
  bool IsPaused() override;
  bool IsPlayingVideo() override;
  bool IsRecordingDiscVideo() override;
  bool IsRecordingVideo() override;
  bool IsRunning() override;
  bool IsRunningDirect() override;
  bool IsStopped() override;
  bool IsSuppressFormat() override;
  bool IsWaiting() override;
  bool IsWaitingForWorld() override;
  void Jump(const CodeRef&) override;
  RuneString LastHistory() override;
  Status LoadHistory(const std::string&) override;
  Status LoadHistoryString(const Bytes&) override;
  Status LoadSpec(const std::string&) override;
  void Log(const std::string&, const std::string&) override;
  int64_t LoopBase() override;
  void MarkLayersDirty(const StringList&) override;
  void MoveAllLayers(double, double, double) override;
  bool NeedsClock() override;
  InterpretablePtr NewChild(const std::string&) override;
  InterpretablePtr NewChildWithParamsAndTask(const std::string&, const std::string&, TokenListPtr,
                                             const std::string&) override;
  bool NextTokenInstance(CodeRef&, types::TokenType, const std::string&) override;
  void PBPaste() override;
  void Parse(const std::string&) override;
  void ParseImm(const std::string&) override;
  Result<TokenPtr> ParseTokensForResult(const types::TokenList&) override;
  void PassMusicBufferNB(const std::vector<float>&, bool, int64_t, int64_t) override;
  void PassEngineBufferNB(const std::string&) override;
  void PassWaveBuffer(int64_t, const std::vector<float>&, bool, int64_t) override;
  void PassWaveBufferCompressed(int64_t, const std::vector<uint64_t>&, bool, int64_t,
                                bool) override;
  void PassWaveBufferNB(int64_t, const std::vector<float>&, bool, int64_t) override;
  void PeripheralReset() override;
  Status PlayMusic(const std::string&, const std::string&, int64_t, int64_t) override;
  Status Pop(bool) override;
  void PositionAllLayers(double, double, double) override;
  void Post() override;
  void PreOptimizer() override;
  void PurgeOwnedVariables() override;
  void PutStr(const std::string&) override;
  void PutPieces(const std::string& text, std::span<const uint32_t> ends) override;
  void RealPut(int32_t) override;
  void RegisterWithParent() override;
  void Reset() override;
  void ResetView() override;
  void RestorePrevState() override;
  void ResumeTheWorld() override;
  Status Return(bool) override;
  Status ReturnFromProc(TokenPtr) override;
  void Run(bool) override;
  void RunStatement() override;
  void RunStatementDirect() override;
  void SaveCPOS() override;
  Status SaveHistory(const std::string&) override;
  Status SaveHistoryForce(const std::string&) override;
  void ScreenReset() override;
  CodeRef SeekBackwards(const CodeRef&, types::TokenType, const std::string&, types::TokenType,
                        const std::string&) override;
  CodeRef SeekForwards(const CodeRef&, types::TokenType, const std::string&, types::TokenType,
                       const std::string&) override;
  void Send(const std::string&, const std::string&) override;
  void ServiceBusProcessPending() override;
  void SetAudioPort(const std::string&, int64_t) override;
  void SetBreakable(bool) override;
  void SetBuffer(const RuneString&) override;
  void SetCallReturnToken(TokenPtr) override;
  void SetCharacterCapture(const std::string&) override;
  void SetChild(InterpretablePtr) override;
  void SetClientSync(bool) override;
  void SetCode(AlgorithmPtr) override;
  void SetCommandState(std::shared_ptr<CommandState>) override;
  void SetCurrentPage(const std::string&) override;
  void SetCurrentSubroutine(const std::string&) override;
  void SetCycleCounter(CountablePtr) override;
  void SetData(const std::string&, TokenPtr, bool) override;
  void SetDebug(bool) override;
  void SetDialect(DialecterPtr, bool, bool) override;
  void SetDirectAlgorithm(AlgorithmPtr) override;
  void SetDisabled(bool) override;
  void SetDiskImage(const std::string&) override;
  void SetDisplayPage(const std::string&) override;
  void SetDosBuffer(const std::string&) override;
  void SetDosCommand(bool) override;
  void SetFeedBuffer(const std::string&) override;
  void SetFileRecord(const filerecord::FileRecord&) override;
  void SetFirstString(const std::string&) override;
  void SetGFXLayerState(const std::vector<bool>&) override;
  void SetIgnoreMyAudio(bool) override;
  void SetIgnoreSpecial(bool) override;
  void SetInChannel(const std::string&) override;
  void SetInstantCommand(const std::string&) override;
  void SetLPC(const CodeRef&) override;
  void SetLabel(const std::string&, int64_t) override;
  void SetLastChar(int32_t) override;
  void SetLastCommand(const RuneString&) override;
  void SetLocal(VarManagerPtr) override;
  void SetLoopStep(double) override;
  void SetLoopVariable(const std::string&) override;
  void SetPilotrig(bool) override;
  void SetMultiArgFunc(const std::string&, const MultiArgumentFunction&) override;
  void SetMusicPaused(bool) override;
  void SetName(const std::string&) override;
  void SetNeedsPrompt(bool) override;
  void SetNextByteColor(bool) override;
  void SetOutChannel(const std::string&) override;
  void SetOuterVars(bool) override;
  void SetPC(const CodeRef&) override;
  void SetParams(TokenListPtr) override;
  void SetParent(InterpretablePtr) override;
  void SetPasteBuffer(const RuneString&) override;
  void SetProducer(ProducablePtr) override;
  void SetProgramDir(const std::string&) override;
  void SetPrompt(const std::string&) override;
  void SetPromptColor(int64_t) override;
  void SetRemIntIndex(int64_t) override;
  void SetSaveAndRestoreText(bool) override;
  void SetSemaphore(const std::string&) override;
  void SetSilent(bool) override;
  void SetSpec(const std::string&) override;
  void SetStack(std::shared_ptr<CallStack>) override;
  void SetState(types::EntityState) override;
  void SetStatusText(const std::string&) override;
  void SetSubState(types::EntitySubState) override;
  void SetSuppressFormat(bool) override;
  void SetTabWidth(int64_t) override;
  void SetUUID(uint64_t) override;
  void SetUsePromptColor(bool) override;
  void SetVM(VarManagerPtr) override;
  void SetVarPrefix(const std::string&) override;
  void SetVideoStatusText(const std::string&) override;
  void SetWaitUntil(TimePoint) override;
  void SetWorkDir(const std::string&) override;
  bool ShouldSaveAndRestoreText() override;
  std::any Song() override;
  types::TokenListArray SplitOnToken(const types::TokenList&, const types::Token&) override;
  types::TokenListArray SplitOnTokenStartsWith(const types::TokenList&,
                                               const std::vector<types::TokenType>&) override;
  types::TokenListArray SplitOnTokenType(const types::TokenList&, types::TokenType) override;
  types::TokenListArray SplitOnTokenTypeList(const types::TokenList&,
                                             const std::vector<types::TokenType>&) override;
  types::TokenListArray SplitOnTokenWithBrackets(const types::TokenList&,
                                                 const types::Token&) override;
  void StopMusic() override;
  void StopTheWorld() override;
  void SystemMessage(const std::string&) override;
  Status Thaw(const std::string&) override;
  Status ThawBytes(const Bytes&) override;
  Status ThawBytesNoPost(const Bytes&) override;
  std::string TokenListAsString(const types::TokenList&) override;
  VMPtr VM() override;
  types::VariableType VariableTypeFromString(const std::string&) override;
  void Wait(int64_t) override;
  void WaitAdd(Duration) override;
  void WaitDeduct(int64_t) override;
  bool WaitForWorld() override;
  void WaitFrom(TimePoint, int64_t) override;
  void Zero(bool) override;
  uint64_t HUDLayerGeneration() override;
  bool BufferHolds(int32_t ch) override;

  // ---- Console pieces named on their own (line editor, prompt, completion) ----
  void RedoLine(bool showCursor, int64_t columns, int64_t rows, const RuneString& line,
                const RuneString& colours, int64_t cursor, int64_t highlightFrom,
                int64_t highlightTo);
  void UpdateLogoPrompt();
  void DoPrompt();
  // As DoPrompt, on the screen the caller has looked up already.
  void DoPrompt(types::WideTextBuffer& text);
  void UpdateCompletions();
  // Notes a change of the command line at or after the rune index, for the completion hint.
  void LineChangedFrom(int64_t at);
  void DoCompletion();
  void NextCompletion();
  void PrevCompletion();
  void AddToHistoryNoIndex(const RuneString& line);
  void SetFreezeBytesCapacityHint(size_t) {}

  // ---- Threads ----
  // Stops and joins the notification consumer and the history saver; safe to call again.
  void StopThreads();
  // Whether a notification consumer is running.
  bool ConsumerRunning() const { return consumer_running_->load(); }

  // ---- Observation for tests and tools ----
  int64_t InsertPosition() const { return InsertPos; }
  RuneString ColourBuffer() const { return ColorBuffer; }
  std::pair<int64_t, int64_t> PromptPosition() const { return {Px, Py}; }
  bool NeedsPromptNow() const { return NeedsPrompt; }
  std::vector<std::string> CompletionTexts() const;
  int64_t SelectedCompletion() const { return cptr; }
  int64_t PromptColorValue() const { return static_cast<int64_t>(PromptColor); }
  bool UsesPromptColor() const { return UsePromptColor; }
  // Glyphs the line editor has written since the start, and pasted characters moved inside the
  // paste buffer: both grow with what changes, not with the line's length per key.
  uint64_t RedrawnGlyphs() const { return redrawn_glyphs_; }
  // Glyphs of the drawn line that redraws compared with the new line, to find what changed.
  uint64_t RedrawLookedAt() const { return redraw_looked_; }
  // Prompts written on the screen by the console, redraws included.
  uint64_t PromptsDrawn() const { return prompts_drawn_; }
  uint64_t PasteRunesMoved() const { return paste_moved_; }
  // Makes the next redraw write the whole line and its prompt again.
  void ForgetDrawnLine() { drawn_.Valid = false; }
  // Writes the whole line, its prompt and any suggestion again.
  void RedrawLineAnew() {
    ForgetDrawnLine();
    RedrawPreview();
  }
  // Input marks, for tools that type into the key queue and wait for the console: MarkInput
  // after typing gives a mark; once IdleMark reaches it, a console step has found every key typed
  // before it taken (and each line entered has run) and the prompt up. The console's first prompt
  // reaches kFirstPrompt without a mark.
  static constexpr uint64_t kFirstPrompt = 1;
  uint64_t MarkInput() { return input_marks_.fetch_add(1) + 1; }
  uint64_t IdleMark() const { return idle_mark_.load(); }
  // Waits until IdleMark reaches mark, or until the deadline; true when it did.
  bool WaitIdleMark(uint64_t mark, std::chrono::steady_clock::time_point until);
  // The typist asked once the keys are taken, or none; it outlives the interpreter's use of it.
  void SetConsoleTypist(ConsoleTypist* typist) { typist_.store(typist, std::memory_order_release); }
  int64_t HistoryIndex();
  std::string HistoryPath();
  bool HistorySaved();
  TriggerTable GetTriggers();
  // Tests the triggers in order and calls the first that fires; false when none did or a
  // trigger's call is in progress.
  bool TestTriggers();
  // As Call, but the return point is the current statement itself.
  void CallTrigger(const CodeRef& target, AlgorithmPtr program, types::EntityState state,
                   bool isolate, const std::string& prefix, const types::TokenList& stack,
                   DialecterPtr dialect);
  InputMatrix& InputMapper() { return input_mapper_; }

  // Delay of the history save after a new entry; tests shorten it.
  std::atomic<int64_t> HistorySaveDelayMs{5000};
  // The paste gap's clock; tests replace it.
  std::function<TimePoint()> Now = [] { return std::chrono::steady_clock::now(); };
  // What the world poll opens: the slot menu (nothing), the file catalog (its selection) and the
  // help viewer; and one step of a pause (a second). Tests replace them.
  std::function<void(Interpreter&)> SlotMenuHook;
  std::function<int64_t(Interpreter&)> Catalog;
  std::function<void(Interpreter&)> Help;
  std::function<void()> PauseStep = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };

 private:
  friend std::shared_ptr<Interpreter> NewInterpreter(const NewInterpreterArgs& args);

  InterpretablePtr Child();
  RuneString CurrentLine(int64_t p) const;
  void ScheduleHistorySave();
  void HistorySaverLoop(std::stop_token stop);
  Status WriteHistory(const std::string& path);
  std::string SuggestionText() const;
  RuneString PreviewLine(int64_t& cursor, int64_t& from, int64_t& to) const;
  void RedrawPlain();
  void RedrawPreview();
  void EnterLine();
  void DeleteLeft();
  // Inserts the typed character and the printable characters typed after it that are already
  // waiting, then completes and draws the line once. True, with nothing drawn, when a Return
  // waits next: it draws the line.
  bool InsertCode(int32_t code);
  // One key, or a rest when none waits; true when typed keys wait after it for the next step.
  // The slot is looked up into vm when the step rests on it.
  bool InteractiveStep(VMPtr& vm);
  // One character at the insert point, in the given colour (CurrentColour's form).
  void InsertRune(int32_t code, int32_t colour);
  // The characters at the insert point, one after another, as InsertRune puts each.
  void InsertRunes(std::span<const int32_t> codes, int32_t colour);
  // The dialect as the Logo host, or none.
  LogoHost* DialectHost();
  void ReadClipboard();
  int64_t CurrentColour();
  void FetchLayers();
  void ResetTriggers();
  void PushCall(const CodeRef& target, AlgorithmPtr program, types::EntityState state, bool isolate,
                const std::string& prefix, const types::TokenList& stack, DialecterPtr dialect,
                bool returnHere);
  Status PopEntry(bool trimLoops, bool restorePosition);

  // ---- Links and identity (mu_) ----
  mutable std::mutex mu_;
  // vm_ is asked on every cycle, so it has a lock of its own, held only to copy or swap it.
  mutable std::mutex vmMu_;
  VMPtr vm_;
  ProducablePtr producer_;
  std::weak_ptr<Interpretable> parent_;
  InterpretablePtr children_;
  // Whether parent_ and children_ are set, written under mu_ and read without it, so that the
  // per-statement look-ups of an interpreter without links take no lock.
  std::atomic<bool> hasParent_{false};
  std::atomic<bool> hasChild_{false};
  std::string WorkDir;
  std::string ProgramDir;
  std::string SpecFile;
  TriggerTable triggers_;
  LayerList HUDLayers;
  LayerList GFXLayers;
  std::shared_ptr<filerecord::FileRecord> MetaData = std::make_shared<filerecord::FileRecord>();

  std::atomic<uint64_t> UUID{0};
  std::string Name;
  DialecterPtr Dialect;
  std::shared_ptr<memory::MemoryMap> Memory;
  std::atomic<int64_t> MemIndex{0};
  TokenListPtr Params;

  // ---- Execution state ----
  std::atomic<bool> Disabled{false};
  std::atomic<int64_t> WaitUntilNs{0};  // steady clock, nanoseconds since its epoch
  std::atomic<types::EntityState> State{types::EntityState::EMPTY};
  std::atomic<types::EntitySubState> SubState{types::ESS_INIT};
  TimePoint StartTime{};
  bool ExitOnEnd = false;
  bool DebugMe = false;
  int64_t RunStart = 0;
  std::atomic<bool> Breakable{true};
  std::atomic<bool> Paused{false};
  std::atomic<int64_t> HaltCount{0};
  std::atomic<bool> isPilotrig{false};
  int64_t LastExecuted = 0;

  // ---- Line-program engine data ----
  CodeRef PC, LPC, Breakpoint, ErrorTrap, Data;
  AlgorithmPtr Code, DirectAlgorithm, CodeOptimizations;
  TokenListPtr CreatedTokens, TokenStack;
  std::shared_ptr<interfaces::CallStack> Stack;
  types::LoopStack LoopStack;
  std::unordered_map<std::string, types::LoopState> LoopStates;
  double LoopStep = 1.0;
  std::string LoopVariable;
  types::BRegisters Registers;
  std::shared_ptr<types::TokenMap> DataMap;
  interfaces::VarManagerPtr Local;
  bool IsolateVars = false, OuterVars = false;
  std::string VarPrefix, FirstString;
  interfaces::MafMap MultiArgFunc;
  std::unordered_map<std::string, int64_t> Labels;
  std::unordered_map<std::string, int64_t> RefList;
  std::shared_ptr<interfaces::CommandState> CurrentCommandState;
  TokenPtr CallReturnToken;
  std::string CurrentSubroutine, InChannel, OutChannel;

  // ---- Console ----
  int64_t InsertPos = 0;
  int64_t Px = 0, Py = 0;
  // Written on the slot thread; other threads (the headless console) read it through GetPrompt.
  std::string Prompt;
  mutable std::mutex promptMu_;
  int64_t TabWidth = 0;
  RuneString CommandBuffer, ColorBuffer, LastBuffer;
  // Held by the slot thread, the only writer of CommandBuffer, for each change of it, and by
  // readers on other threads (GetCommandBuffer); the slot thread reads it without.
  mutable std::mutex commandMu_;
  // Leading runes of CommandBuffer unchanged since the last completion request, and since the
  // last redraw (as drawn, colours included).
  int64_t completionKept_ = 0;
  int64_t drawKept_ = 0;
  // Set by the workspace halt from the bus thread while the slot thread reads it.
  std::atomic<bool> NeedsPrompt{true};
  std::string FeedBuffer, CharacterCapture;
  std::atomic<int32_t> LastChar{0};
  bool SuppressFormat = false, IgnoreSpecial = false;
  TokenListPtr clist;
  int64_t cprefix = 0, cptr = 0;
  bool wantcompletion = false, compupper = false;
  TimePoint LastPasteTime{};
  std::string instantCommand;
  bool UsePromptColor = false;
  uint64_t PromptColor = 15;
  InputMatrix input_mapper_;
  std::atomic<uint64_t> input_marks_{kFirstPrompt};
  // Wakes a waiter of WaitIdleMark when the idle mark moves.
  std::mutex idle_mu_;
  std::condition_variable idle_cv_;
  std::atomic<uint64_t> idle_mark_{0};
  std::atomic<ConsoleTypist*> typist_{nullptr};

  std::mutex paste_mu_;
  RuneString PasteBuffer;
  // The characters of PasteBuffer before it have been typed; they are dropped in one go.
  size_t PasteFront = 0;
  // Set while the paste buffer may hold characters, so that the world poll looks without a lock.
  std::atomic<bool> paste_waiting_{false};
  uint64_t paste_moved_ = 0;
  bool PasteEmptyLocked() const { return PasteFront >= PasteBuffer.Runes.size(); }
  void TrimPasteLocked();

  // What the last redraw left on the screen, so that the next one writes only what changed. It
  // is trusted only while the screen, its window, the prompt and the cursor are as it left them.
  struct DrawnLine {
    bool Valid = false;
    const void* Screen = nullptr;
    std::array<int64_t, 6> Window{};
    int64_t Px = 0, Py = 0, CX = 0, CY = 0, EndX = 0, EndY = 0;
    std::string Prompt;
    uint64_t PromptColour = 0;
    bool UsePromptColour = false;
    std::vector<int32_t> Runes;
    std::vector<uint32_t> Looks;  // fg | bg << 4 | shade << 8 of each glyph
    struct Spot {
      int64_t X = 0, Y = 0;  // the cursor before the glyph, y from Py
      int64_t Visible = 0;   // the glyphs before it that take a cell
    };
    std::vector<Spot> At;
  };
  DrawnLine drawn_;
  // The prompt the console step has just drawn, for the redraw that follows at once: drawing it
  // again from where it began would write the same glyphs and leave the cursor where it is.
  struct FreshPrompt {
    bool Valid = false;
    const void* Screen = nullptr;
    int64_t StartX = 0, StartY = 0, EndX = 0, EndY = 0;
  };
  FreshPrompt freshPrompt_;
  // The last prompt state the Logo host gave and the look made of it.
  struct PromptMemo {
    bool Valid = false;
    LogoPromptState State;
    PromptLook Look;
  };
  PromptMemo promptMemo_;
  // The TEXT layer and its screen as the prompt last found them, kept while the slot's layer
  // generation (never 0 for a kept one) stays.
  struct PromptLayer {
    uint64_t Generation = 0;
    LayerPtr Layer;
    std::shared_ptr<types::WideTextBuffer> Wide;
  };
  PromptLayer promptLayer_;
  // The characters InsertCode takes in one step, kept for their room.
  std::vector<int32_t> typed_, folded_;
  // DialectHost's answer for the dialect at hostFor_ that shares hostOf_'s owner.
  std::weak_ptr<interfaces::Dialecter> hostOf_;
  const void* hostFor_ = nullptr;
  LogoHost* host_ = nullptr;
  uint64_t prompts_drawn_ = 0;
  uint64_t redrawn_glyphs_ = 0;
  uint64_t redraw_looked_ = 0;

  std::mutex hist_mu_;
  std::vector<RuneString> History;
  bool HistSaved = false;
  std::string HistPath;
  int64_t HistIndex = 0;
  // The history file at HistPath exists but could not be read: it is never written over.
  bool HistUnreadable = false;

  std::mutex bus_mu_;
  std::vector<servicebus::ServiceBusRequest> injectedBusRequests;
  bool bus_queue_made_ = false;
  std::atomic<bool> bus_pending_{false};

  // ---- Host services ----
  std::string DisplayPage = "HGR1", CurrentPage = "HGR1";
  std::string DosBuffer;
  bool DosCommand = false, NextBytecolor = false;
  int64_t RemIntIndex = 0;
  std::string DiskImage, StatusText, VideoStatusText, Semaphore;
  std::unordered_map<std::string, int64_t> audiochannels;
  bool SaveRestoreText = false;
  std::atomic<bool> ignoreMyAudio{false};
  std::vector<interfaces::CountablePtr> CycleCounter;
  bool clientSync = true;
  bool Silent = false;

  // ---- Threads ----
  std::mutex threads_mu_;
  std::jthread consumer_;
  // The consumer waits for its first notification to start: the host's launch is armed and the
  // dialect kept until the launch, or StopThreads, comes. Under threads_mu_.
  bool consumer_armed_ = false;
  DialecterPtr armed_dialect_;
  void StartConsumer(const DialecterPtr& dialect, LogoHost* host);  // under threads_mu_
  void LaunchConsumer(LogoHost* host, bool launch);
  std::shared_ptr<std::atomic<bool>> consumer_running_ = std::make_shared<std::atomic<bool>>(false);
  std::jthread saver_;
  // Where the saver thread is: a saver not yet started when the stop comes never starts its
  // loop, and one whose loop has ended touches nothing of this interpreter any more. Either way
  // the stop retires it rather than join it, whose wait would wake a time slice late on a busy
  // machine. Under threads_mu_ (the pointer; the state is the thread's too).
  enum SaverPhase : int32_t { kSaverWaiting, kSaverRunning, kSaverCancelled, kSaverEnded };
  std::shared_ptr<std::atomic<int32_t>> saver_phase_;
  std::mutex saver_mu_;
  std::condition_variable_any saver_cv_;
  std::deque<TimePoint> save_deadlines_;
};

// A new interpreter, bound to the memory map, slot and machine slot of the arguments; aborts
// with "memory is nil!" without a memory map.
std::shared_ptr<Interpreter> NewInterpreter(const NewInterpreterArgs& args);

// The system-message background colour of grid column x (0 to 79).
int64_t SystemMessageColour(int64_t x);

}  // namespace gq::interpreter
