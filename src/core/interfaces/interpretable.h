#pragma once
// Interpretable: the machine slot's interpreter as every other part of the system sees it. A
// slot's interpreter may have one child interpreter (and a child its parent); many operations
// forward to the child while one exists.
//
// Positions handed out as CodeRef& are the interpreter's own, which callers may change in place;
// a position with line -1 means none. Every operation is called from the slot's scheduler thread,
// except Halt, StopTheWorld, ResumeTheWorld and the injection side of the service bus, whose
// queue the interpreter guards with its own lock.
//
// Operations are in slot order; every implementation keeps it. InertInterpretable (inert.h)
// holds the fixed answers of the operations that carry no behaviour in this system.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/error.h"
#include "core/hardware/servicebus/servicebus.h"
#include "core/interfaces/forward.h"
#include "core/interfaces/records.h"
#include "core/interfaces/text_pieces.h"

namespace gq::interfaces {

using runestring::RuneString;
using types::CodeRef;

class Interpretable : public servicebus::ServiceBusSubscriber {
 public:
  ~Interpretable() override = default;

  // 0-9
  virtual void AddPasteBuffer(const RuneString& text) = 0;
  virtual void AddToHistory(const RuneString& line) = 0;
  virtual void AddTrigger(int64_t slot, TokenListPtr condition, int64_t line) = 0;
  virtual bool AnalyzeRecording(const std::string& path,
                                const std::unordered_map<std::string, AnalyzerFunc>& table) = 0;
  virtual RuneString BackHistory(const RuneString& line) = 0;
  virtual bool BackVideo() = 0;
  virtual void Backspace() = 0;
  virtual void Bind(VMPtr vm) = 0;
  virtual void BootCheck() = 0;
  virtual Status Bootstrap(const std::string& unused, bool flag) = 0;

  // 10-19
  virtual void BreakIntoVideo() = 0;
  virtual void BufferCommands(TokenListPtr tokens, int64_t times) = 0;
  virtual void BufferEmpty() = 0;
  // In the states RUNNING and DIRECTRUNNING pushes a call-stack entry saving the position to come
  // back to, then jumps to the target in the given program; in other states does nothing.
  virtual void Call(const CodeRef& target, AlgorithmPtr program, types::EntityState state,
                    bool isolate, const std::string& prefix, const types::TokenList& stack,
                    DialecterPtr dialect) = 0;
  virtual Status CallUserFunction(const std::string& name, const types::TokenList& args) = 0;
  virtual void CheckProfile(bool flag) = 0;
  virtual void Clear() = 0;
  virtual void ClearAudioPorts() = 0;
  virtual void ClearCycleCounter(CountablePtr kind) = 0;
  virtual void ClearHistory() = 0;

  // 20-29
  virtual void ClearLabels() = 0;
  virtual void ConnectRemote(const std::string& host, const std::string& target, int64_t port) = 0;
  virtual void Continue() = 0;
  virtual void CreateVar(const std::string& name, const types::Variable& variable) = 0;
  virtual void CreateVarLower(const std::string& name, const types::Variable& variable) = 0;
  virtual void DeleteCycleCounters() = 0;
  virtual void Deliver(const InfernalMessage& message) = 0;
  virtual void DeregisterWithParent() = 0;
  virtual void DoCatalog() = 0;
  virtual int64_t DoCycles6502() = 0;

  // 30-39
  virtual int64_t DoCyclesZ80() = 0;
  virtual void EndProgram() = 0;
  virtual void EndRemote() = 0;
  virtual bool ExistsData(const std::string& name) = 0;
  virtual bool ExistsVar(const std::string& name) = 0;
  virtual bool ExistsVarLower(const std::string& name) = 0;
  virtual RuneString ForwardHistory(const RuneString& line) = 0;
  virtual bool ForwardVideo() = 0;
  virtual bool ForwardVideo1x() = 0;
  virtual Status Freeze(const std::string& path) = 0;

  // 40-49
  virtual Result<Bytes> FreezeBytes() = 0;
  virtual void FreezeStreamLayers(std::ostream& sink) = 0;
  virtual bool GFXLayerMovePos(const std::string& id, double x, double y, double z) = 0;
  virtual bool GFXLayerSetPos(const std::string& id, double x, double y, double z) = 0;
  virtual int64_t GetAudioPort(const std::string& name) = 0;
  virtual CodeRef& GetBreakpoint() = 0;
  virtual RuneString GetBuffer() = 0;
  virtual TokenPtr GetCallReturnToken() = 0;
  virtual std::string GetCharacterCapture() = 0;
  virtual InterpretablePtr GetChild() = 0;

  // 50-59
  virtual AlgorithmPtr GetCode() = 0;
  virtual int64_t GetColumns() = 0;
  virtual RuneString GetCommandBuffer() = 0;
  virtual std::shared_ptr<CommandState> GetCommandState() = 0;
  virtual std::string GetCurrentPage() = 0;
  virtual std::string GetCurrentSubroutine() = 0;
  virtual int64_t GetCursorX() = 0;
  virtual int64_t GetCursorY() = 0;
  virtual std::vector<CountablePtr> GetCycleCounter() = 0;
  virtual TokenPtr GetData(const std::string& name) = 0;

  // 60-69
  virtual StringList GetDataKeys() = 0;
  virtual StringList GetDataNames() = 0;
  virtual CodeRef& GetDataRef() = 0;
  virtual DialecterPtr GetDialect() = 0;
  virtual AlgorithmPtr GetDirectAlgorithm() = 0;
  virtual std::string GetDiskImage() = 0;
  virtual std::string GetDisplayPage() = 0;
  virtual std::string GetDosBuffer() = 0;
  virtual CodeRef& GetErrorTrap() = 0;
  virtual std::string GetFeedBuffer() = 0;

  // 70-79
  // A copy of the running program's file record.
  virtual std::shared_ptr<filerecord::FileRecord> GetFileRecord() = 0;
  virtual std::string GetFirstString() = 0;
  virtual std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string& id) = 0;
  virtual LayerList GetGFXLayerSet() = 0;
  virtual std::vector<bool> GetGFXLayerState() = 0;
  virtual std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string& id) = 0;
  virtual LayerList GetHUDLayerSet() = 0;
  virtual std::string GetInChannel() = 0;
  virtual CodeRef& GetLPC() = 0;
  virtual int64_t GetLabel(const std::string& name) = 0;

  // 80-89
  virtual int32_t GetLastChar() = 0;
  virtual RuneString GetLastCommand() = 0;
  virtual std::vector<BytesPtr> GetLiveBlocks() = 0;
  virtual VarManagerPtr GetLocal() = 0;
  virtual int64_t GetLoopBase() = 0;
  virtual types::LoopStack& GetLoopStack() = 0;
  virtual types::LoopStateMap GetLoopStates() = 0;
  virtual double GetLoopStep() = 0;
  virtual std::string GetLoopVariable() = 0;
  virtual int64_t GetMemIndex() = 0;

  // 90-99
  virtual uint64_t GetMemory(int64_t address) = 0;
  virtual std::shared_ptr<memory::MemoryMap> GetMemoryMap() = 0;
  virtual MafMap GetMultiArgFunc() = 0;
  virtual std::pair<float, bool> GetMusicVolume() = 0;
  virtual std::string GetName() = 0;
  virtual CodeRef GetNextStatement(const CodeRef& position) = 0;
  virtual TokenPtr GetNextToken(CodeRef& position) = 0;
  virtual std::string GetOutChannel() = 0;
  virtual CodeRef& GetPC() = 0;
  virtual TokenListPtr GetParams() = 0;

  // 100-109
  virtual InterpretablePtr GetParent() = 0;
  virtual RuneString GetPasteBuffer() = 0;
  virtual PlayablePtr GetPlayer() = 0;
  virtual CodeRef GetPrevStatement(const CodeRef& position) = 0;
  virtual TokenPtr GetPrevToken(CodeRef& position) = 0;
  virtual ProducablePtr GetProducer() = 0;
  virtual std::string GetProgramDir() = 0;
  virtual std::string GetPrompt() = 0;
  virtual StringList GetPublicDataNames() = 0;
  virtual int64_t GetRemIntIndex() = 0;

  // 110-119
  virtual std::string GetSemaphore() = 0;
  virtual std::shared_ptr<network::Client> GetServer() = 0;
  virtual std::string GetSpec() = 0;
  // 256 minus the speed memory word (241).
  virtual int64_t GetSpeed() = 0;
  virtual std::shared_ptr<CallStack> GetStack() = 0;
  virtual TimePoint GetStartTime() = 0;
  virtual types::EntityState GetState() = 0;
  virtual std::string GetStatusText() = 0;
  virtual types::EntitySubState GetSubState() = 0;
  virtual int64_t GetTabWidth() = 0;

  // 120-129
  virtual TokenPtr GetTokenAtCodeRef(const CodeRef& position) = 0;
  virtual TokenListPtr GetTokenStack() = 0;
  virtual uint64_t GetUUID() = 0;
  virtual VarManagerPtr GetVM() = 0;
  virtual syncmanager::VariableSyncher& GetVSync() = 0;
  virtual VariablePtr GetVar(const std::string& name) = 0;
  virtual VariablePtr GetVarLower(const std::string& name) = 0;
  virtual std::string GetVarPrefix() = 0;
  virtual std::string GetVideoStatusText() = 0;
  virtual TimePoint GetWaitUntil() = 0;

  // 130-139
  virtual std::string GetWorkDir() = 0;
  virtual bool HUDLayerMovePos(const std::string& id, double x, double y, double z) = 0;
  virtual bool HUDLayerSetPos(const std::string& id, double x, double y, double z) = 0;
  // Stops a running program or direct line; "BREAK AT LINE n" when a program was RUNNING at a
  // line other than 0.
  virtual Status Halt() = 0;
  virtual void Halt6502(int64_t code) = 0;
  virtual void HaltZ80(int64_t code) = 0;
  virtual bool HandleError() = 0;
  virtual void HandleEvent(const Event& event) = 0;
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler& handler) override = 0;
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest& request) override = 0;

  // 140-149
  virtual bool HasInstantCommand() = 0;
  virtual int64_t HistoryCount() = 0;
  virtual StringList HistoryLastN(int64_t n) = 0;
  virtual std::string HistoryLatestItem(int64_t n) = 0;
  virtual bool IgnoreMyAudio() = 0;
  virtual bool InFunction() = 0;
  virtual int64_t IndexOfLoop(const std::string& name) = 0;
  virtual int64_t IndexOfLoopFromBase(const std::string& name) = 0;
  virtual Result<std::vector<int64_t>> IndicesFromTokens(const types::TokenList& tokens,
                                                         const std::string& open,
                                                         const std::string& close) = 0;
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest& request) override = 0;

  // 150-159
  virtual void Interactive() = 0;
  virtual bool Is6502Executing() = 0;
  virtual bool IsBlocked() = 0;
  virtual bool IsBreak() = 0;
  virtual bool IsBreakable() = 0;
  virtual bool IsBufferEmpty() = 0;
  virtual bool IsCodeRefValid(const CodeRef& position) = 0;
  virtual bool IsDebug() = 0;
  virtual bool IsDisabled() = 0;
  virtual bool IsDosCommand() = 0;

  // 160-169
  virtual bool IsEmpty() = 0;
  virtual bool IsIgnoreSpecial() = 0;
  virtual bool IsPilotrig() = 0;
  virtual bool IsNeedingInit() = 0;
  virtual bool IsNextByteColor() = 0;
  virtual bool IsPaused() = 0;
  virtual bool IsPlayingVideo() = 0;
  virtual bool IsRecordingDiscVideo() = 0;
  virtual bool IsRecordingVideo() = 0;
  virtual bool IsRemote() = 0;

  // 170-179
  virtual bool IsRunning() = 0;
  virtual bool IsRunningDirect() = 0;
  virtual bool IsSilent() = 0;
  virtual bool IsStopped() = 0;
  virtual bool IsSuppressFormat() = 0;
  virtual bool IsWaiting() = 0;
  virtual bool IsWaitingForWorld() = 0;
  virtual bool IsZ80Executing() = 0;
  virtual void Jump(const CodeRef& position) = 0;
  virtual RuneString LastHistory() = 0;

  // 180-189
  virtual Status LoadHistory(const std::string& path) = 0;
  virtual Status LoadHistoryString(const Bytes& data) = 0;
  virtual Status LoadSpec(const std::string& spec) = 0;
  virtual void Log(const std::string& component, const std::string& message) = 0;
  virtual int64_t LoopBase() = 0;
  virtual void MarkLayersDirty(const StringList& ids) = 0;
  virtual void MoveAllLayers(double x, double y, double z) = 0;
  virtual bool NeedsClock() = 0;
  virtual InterpretablePtr NewChild(const std::string& name) = 0;
  virtual InterpretablePtr NewChildWithParamsAndTask(const std::string& name,
                                                     const std::string& dialect,
                                                     TokenListPtr params,
                                                     const std::string& task) = 0;

  // 190-199
  virtual bool NextTokenInstance(CodeRef& position, types::TokenType kind,
                                 const std::string& text) = 0;
  // For slot 0, when pasting is enabled and more than 1/PasteCPS seconds passed since the last
  // pasted character: maps the next paste-buffer character (line feed to carriage return,
  // typographic quotes to plain ones) and appends it to the key buffer. While the key buffer
  // holds 32 keys the character stays at the front of the paste buffer and is typed once there
  // is room; nothing pasted is lost.
  virtual void PBPaste() = 0;
  virtual void Parse(const std::string& line) = 0;
  virtual void ParseImm(const std::string& line) = 0;
  // Evaluates the tokens to one value through the dialect (the child's when there is a child)
  // and returns a copy of it; when the dialect fails, its error is returned unchanged.
  virtual Result<TokenPtr> ParseTokensForResult(const types::TokenList& tokens) = 0;
  virtual void PassMusicBufferNB(const std::vector<float>& samples, bool loop, int64_t rate,
                                 int64_t channels) = 0;
  virtual void PassEngineBufferNB(const std::string& command) = 0;
  virtual void PassWaveBuffer(int64_t channel, const std::vector<float>& samples, bool loop,
                              int64_t rate) = 0;
  virtual void PassWaveBufferCompressed(int64_t channel, const std::vector<uint64_t>& words,
                                        bool loop, int64_t rate, bool packed) = 0;
  virtual void PassWaveBufferNB(int64_t channel, const std::vector<float>& samples, bool loop,
                                int64_t rate) = 0;

  // 200-209
  virtual void PeripheralReset() = 0;
  virtual void PlayBlocks(const std::vector<BytesPtr>& blocks, bool flag) = 0;
  // Plays a track: its folder path and file name kind, with its lead-in and fade-in.
  virtual Status PlayMusic(const std::string& path, const std::string& kind, int64_t leadIn,
                           int64_t fadeIn) = 0;
  virtual void PlayRecording(const std::string& path) = 0;
  virtual void PlayRecordingCustom(const std::string& path, bool flag) = 0;
  // Drops the newest call-stack entry without jumping back; "RETURN WITHOUT GOSUB ERROR" on an
  // empty stack.
  virtual Status Pop(bool cutLoops) = 0;
  virtual void PositionAllLayers(double x, double y, double z) = 0;
  virtual void Post() = 0;
  virtual void PostJumpEvent(int64_t fromLine, int64_t toLine, const std::string& context) = 0;
  virtual void PreOptimizer() = 0;

  // 210-219
  virtual void PurgeOwnedVariables() = 0;
  virtual void PutStr(const std::string& text) = 0;
  // The text as PutStr of each of its pieces gives it, each piece ending at its offset in ends;
  // a screen may take them in fewer steps.
  virtual void PutPieces(const std::string& text, std::span<const uint32_t> ends) {
    ForEachPiece(text, ends, [&](std::string_view piece) { PutStr(std::string(piece)); });
  }
  virtual void ReadLayersFromMemory() = 0;
  virtual void RealPut(int32_t ch) = 0;
  virtual void RecordToggle(bool on) = 0;
  virtual void RegisterWithParent() = 0;
  virtual bool ReplayVideo() = 0;
  virtual void Reset() = 0;
  virtual void ResetView() = 0;
  virtual void RestorePrevState() = 0;

  // 220-229
  virtual void ResumeRecording(const std::string& path, const std::vector<BytesPtr>& blocks,
                               bool flag) = 0;
  virtual void ResumeTheWorld() = 0;
  // Pops the newest call-stack entry and restores the saved context; "Attempt to return when
  // not in subroutine/function" on an empty stack.
  virtual Status Return(bool cutLoops) = 0;
  virtual Status ReturnFromProc(TokenPtr result) = 0;
  virtual void Run(bool keepVars) = 0;
  virtual void RunStatement() = 0;
  virtual void RunStatementDirect() = 0;
  virtual void RunStatementFunction() = 0;
  virtual void SaveCPOS() = 0;
  virtual Status SaveHistory(const std::string& path) = 0;

  // 230-239
  virtual Status SaveHistoryForce(const std::string& path) = 0;
  virtual void ScreenReset() = 0;
  virtual CodeRef SeekBackwards(const CodeRef& from, types::TokenType kind, const std::string& text,
                                types::TokenType nestKind, const std::string& nestText) = 0;
  virtual CodeRef SeekForwards(const CodeRef& from, types::TokenType kind, const std::string& text,
                               types::TokenType nestKind, const std::string& nestText) = 0;
  virtual void Send(const std::string& kind, const std::string& content) = 0;
  virtual int64_t SendRemoteCommand(const std::string& command) = 0;
  virtual int64_t SendRemoteText(const std::string& text) = 0;
  virtual void ServiceBusProcessPending() = 0;
  virtual void SetAudioPort(const std::string& name, int64_t port) = 0;
  virtual void SetBreakable(bool on) = 0;

  // 240-249
  virtual void SetBuffer(const RuneString& line) = 0;
  virtual void SetCallReturnToken(TokenPtr token) = 0;
  virtual void SetCharacterCapture(const std::string& text) = 0;
  virtual void SetChild(InterpretablePtr child) = 0;
  virtual void SetClientSync(bool on) = 0;
  virtual void SetCode(AlgorithmPtr program) = 0;
  virtual void SetCommandState(std::shared_ptr<CommandState> state) = 0;
  virtual int64_t SetControlProfile(const std::string& target, const std::string& profile) = 0;
  virtual void SetCurrentPage(const std::string& page) = 0;
  virtual void SetCurrentSubroutine(const std::string& name) = 0;

  // 250-259
  virtual void SetCycleCounter(CountablePtr counter) = 0;
  virtual void SetData(const std::string& name, TokenPtr value, bool local) = 0;
  virtual void SetDebug(bool on) = 0;
  virtual void SetDialect(DialecterPtr dialect, bool silent, bool preserve) = 0;
  virtual void SetDirectAlgorithm(AlgorithmPtr program) = 0;
  virtual void SetDisabled(bool on) = 0;
  virtual void SetDiskImage(const std::string& path) = 0;
  virtual void SetDisplayPage(const std::string& page) = 0;
  virtual void SetDosBuffer(const std::string& text) = 0;
  virtual void SetDosCommand(bool on) = 0;

  // 260-269
  virtual void SetFeedBuffer(const std::string& text) = 0;
  // Keeps a copy of the record.
  virtual void SetFileRecord(const filerecord::FileRecord& record) = 0;
  virtual void SetFirstString(const std::string& name) = 0;
  virtual void SetGFXLayerState(const std::vector<bool>& active) = 0;
  virtual void SetIgnoreMyAudio(bool on) = 0;
  virtual void SetIgnoreSpecial(bool on) = 0;
  virtual void SetInChannel(const std::string& name) = 0;
  virtual void SetInstantCommand(const std::string& command) = 0;
  virtual void SetLPC(const CodeRef& position) = 0;
  virtual void SetLabel(const std::string& name, int64_t line) = 0;

  // 270-279
  virtual void SetLastChar(int32_t ch) = 0;
  virtual void SetLastCommand(const RuneString& line) = 0;
  virtual void SetLocal(VarManagerPtr store) = 0;
  virtual void SetLoopStep(double step) = 0;
  virtual void SetLoopVariable(const std::string& name) = 0;
  virtual void SetMemMode(int64_t mode) = 0;
  virtual void SetMemory(int64_t address, uint64_t value) = 0;
  virtual void SetMemorySilent(int64_t address, uint64_t value) = 0;
  virtual void SetPilotrig(bool on) = 0;
  virtual void SetMultiArgFunc(const std::string& name, const MultiArgumentFunction& fn) = 0;

  // 280-289
  virtual void SetMusicPaused(bool paused) = 0;
  virtual void SetMusicVolume(float volume, bool flag) = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual void SetNeedsPrompt(bool on) = 0;
  virtual void SetNextByteColor(bool on) = 0;
  virtual void SetOutChannel(const std::string& name) = 0;
  virtual void SetOuterVars(bool on) = 0;
  virtual void SetPC(const CodeRef& position) = 0;
  virtual void SetParams(TokenListPtr params) = 0;
  virtual void SetParent(InterpretablePtr parent) = 0;

  // 290-299
  virtual void SetPasteBuffer(const RuneString& text) = 0;
  virtual void SetPragma(const std::string& pragma) = 0;
  virtual void SetProducer(ProducablePtr producer) = 0;
  virtual void SetProgramDir(const std::string& path) = 0;
  virtual void SetPrompt(const std::string& prompt) = 0;
  // Keeps the low 4 bits.
  virtual void SetPromptColor(int64_t colour) = 0;
  virtual void SetRemIntIndex(int64_t index) = 0;
  virtual void SetSaveAndRestoreText(bool on) = 0;
  virtual void SetSemaphore(const std::string& text) = 0;
  virtual void SetSilent(bool on) = 0;

  // 300-309
  virtual void SetSpec(const std::string& spec) = 0;
  // Writes (256 - speed) modulo 256 to the speed memory word (241).
  virtual void SetSpeed(int64_t speed) = 0;
  virtual void SetStack(std::shared_ptr<CallStack> stack) = 0;
  virtual void SetState(types::EntityState state) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetSubState(types::EntitySubState state) = 0;
  virtual void SetSuppressFormat(bool on) = 0;
  virtual void SetTabWidth(int64_t width) = 0;
  virtual void SetUUID(uint64_t id) = 0;
  virtual void SetUsePromptColor(bool on) = 0;

  // 310-319
  virtual void SetVM(VarManagerPtr store) = 0;
  virtual void SetVarPrefix(const std::string& prefix) = 0;
  virtual void SetVidMode(int64_t mode) = 0;
  virtual void SetVideoStatusText(const std::string& text) = 0;
  virtual void SetWaitUntil(TimePoint when) = 0;
  virtual void SetWorkDir(const std::string& path) = 0;
  virtual bool ShouldSaveAndRestoreText() = 0;
  virtual Status SliceRecording(const std::string& path, const std::string& out, int64_t from,
                                int64_t to) = 0;
  virtual std::any Song() = 0;
  virtual types::TokenListArray SplitOnToken(const types::TokenList& tokens,
                                             const types::Token& separator) = 0;

  // 320-329
  virtual types::TokenListArray SplitOnTokenStartsWith(
      const types::TokenList& tokens, const std::vector<types::TokenType>& kinds) = 0;
  virtual types::TokenListArray SplitOnTokenType(const types::TokenList& tokens,
                                                 types::TokenType kind) = 0;
  virtual types::TokenListArray SplitOnTokenTypeList(
      const types::TokenList& tokens, const std::vector<types::TokenType>& kinds) = 0;
  virtual types::TokenListArray SplitOnTokenWithBrackets(const types::TokenList& tokens,
                                                         const types::Token& separator) = 0;
  virtual void StackDump() = 0;
  virtual void Start6502(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f) = 0;
  virtual void StartRecording(const std::string& path, bool flag) = 0;
  virtual void StartRecordingWithBlocks(const std::vector<BytesPtr>& blocks, bool flag) = 0;
  virtual void StopMusic() = 0;
  virtual void StopRecording() = 0;

  // 330-339
  virtual void StopRecordingHard() = 0;
  virtual void StopTheWorld() = 0;
  virtual void SystemMessage(const std::string& message) = 0;
  virtual void TBChange(std::shared_ptr<types::TextBuffer> buffer) = 0;
  virtual void TBCheck(std::shared_ptr<types::TextBuffer> buffer) = 0;
  virtual Status Thaw(const std::string& path) = 0;
  virtual Status ThawBytes(const Bytes& data) = 0;
  virtual Status ThawBytesNoPost(const Bytes& data) = 0;
  virtual Status ThawStreamLayers(std::istream& source) = 0;
  // The text forms of the tokens (absent ones skipped) joined by one space.
  virtual std::string TokenListAsString(const types::TokenList& tokens) = 0;

  // 340-351
  virtual int64_t TransferRemoteControl(const std::string& target) = 0;
  // The machine slot, taken from the parent when there is one.
  virtual VMPtr VM() = 0;
  virtual types::VariableType VariableTypeFromString(const std::string& name) = 0;
  virtual void Wait(int64_t nanoseconds) = 0;
  virtual void WaitAdd(Duration duration) = 0;
  virtual void WaitDeduct(int64_t nanoseconds) = 0;
  virtual void WaitForLayers() = 0;
  virtual bool WaitForWorld() = 0;
  virtual void WaitFrom(TimePoint from, int64_t nanoseconds) = 0;
  virtual void WriteBlocks(const std::vector<BytesPtr>& blocks) = 0;
  virtual void WriteLayersToMemory() = 0;
  virtual void Zero(bool flag) = 0;

  // Beyond the slot's operations: answers the print path asks for on every output call, which
  // an implementation may give without the copies and lookups of the operations above.
  // A count that moves whenever an answer of GetHUDLayerByID may change (types::LayerGeneration),
  // or 0 when the implementation keeps none: its lookups are then never kept.
  virtual uint64_t HUDLayerGeneration() { return 0; }
  // Whether the line buffer holds the character: Pos(ch, GetBuffer()) > 0.
  virtual bool BufferHolds(int32_t ch);
};

}  // namespace gq::interfaces
