/*
 * Gives the interpreter operations bodies with no effect, so that a test double has to write only
 * the ones its subject uses. Setters drop their arguments and the getters do not reflect them, so
 * related answers can disagree until a test overrides them together. What does persist is the
 * positions and the loop stack, whose getters return references and therefore need real storage. A
 * test changes them through those references, or in a derived class through the protected fields.
 */
#pragma once
// StubInterpretable: an interpreter for tests of code that only needs a few of its operations.
// Every operation answers zero, false, empty or none and changes nothing, except that the five
// positions are real fields (so that GetPC and the like hand out a live position). A test
// derives from it and overrides what it needs.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/interfaces/call_stack.h"
#include "core/interfaces/command_state.h"
#include "core/interfaces/inert.h"
#include "core/interfaces/multi_arg_func.h"
#include "core/types/code_ref.h"
#include "core/types/loop_stack.h"
#include "core/types/token_list_array.h"
#include "runestring/runestring.h"

namespace gq::interfaces {

// Every body is marked override, so a changed signature in the interface stops the build here and
// does not leave behind an unrelated overload that no caller reaches.
class StubInterpretable : public InertInterpretable {
 public:
  void AddPasteBuffer(const RuneString&) override {}
  void AddToHistory(const RuneString&) override {}
  void AddTrigger(int64_t, TokenListPtr, int64_t) override {}
  RuneString BackHistory(const RuneString&) override { return {}; }
  void Backspace() override {}
  void Bind(VMPtr) override {}
  void BootCheck() override {}
  // A default Status means success, here and in the other operations that return one, so this
  // reports a start that ran nothing. A test of a caller's error path has to override the
  // operation and return Fail, as CallProbe does for its evaluation.
  Status Bootstrap(const std::string&, bool) override { return {}; }
  void BufferCommands(TokenListPtr, int64_t) override {}
  void BufferEmpty() override {}
  // Enters nothing and records nothing: position, program and state stay as they were. A test that
  // wants to see the arguments has to store them in its own override.
  void Call(const CodeRef&, AlgorithmPtr, types::EntityState, bool, const std::string&,
            const types::TokenList&, DialecterPtr) override {}
  Status CallUserFunction(const std::string&, const types::TokenList&) override { return {}; }
  void Clear() override {}
  void ClearAudioPorts() override {}
  void ClearCycleCounter(CountablePtr) override {}
  void ClearHistory() override {}
  void ClearLabels() override {}
  void Continue() override {}
  void CreateVar(const std::string&, const types::Variable&) override {}
  void CreateVarLower(const std::string&, const types::Variable&) override {}
  void DeleteCycleCounters() override {}
  void DeregisterWithParent() override {}
  void DoCatalog() override {}
  void EndProgram() override {}
  void EndRemote() override {}
  // Agrees with GetData, which gives none for every name; SetData does not change either answer.
  bool ExistsData(const std::string&) override { return {}; }
  // False for every name, in line with the null that GetVar and GetVarLower return, even after
  // CreateVar. Code that creates a variable and reads it back needs overrides for both sides.
  bool ExistsVar(const std::string&) override { return {}; }
  bool ExistsVarLower(const std::string&) override { return {}; }
  RuneString ForwardHistory(const RuneString&) override { return {}; }
  Status Freeze(const std::string&) override { return {}; }
  // Succeeds with no bytes. Thaw and ThawBytes accept any input in the same way, so a round trip
  // reports success while nothing is saved or restored.
  Result<Bytes> FreezeBytes() override { return {}; }
  bool GFXLayerMovePos(const std::string&, double, double, double) override { return {}; }
  bool GFXLayerSetPos(const std::string&, double, double, double) override { return {}; }
  int64_t GetAudioPort(const std::string&) override { return {}; }
  // Returns the field itself, so an assignment such as GetBreakpoint() = ref lasts until the next
  // one. The same holds for GetDataRef, GetErrorTrap, GetLPC and GetPC.
  CodeRef& GetBreakpoint() override { return breakpoint_; }
  RuneString GetBuffer() override { return {}; }
  TokenPtr GetCallReturnToken() override { return {}; }
  std::string GetCharacterCapture() override { return {}; }
  InterpretablePtr GetChild() override { return {}; }
  // None, even after SetCode; GetDirectAlgorithm is the same. Supply both when the code under test
  // picks its program by state, as CallProbe does.
  AlgorithmPtr GetCode() override { return {}; }
  int64_t GetColumns() override { return {}; }
  RuneString GetCommandBuffer() override { return {}; }
  std::shared_ptr<CommandState> GetCommandState() override { return {}; }
  std::string GetCurrentPage() override { return {}; }
  std::string GetCurrentSubroutine() override { return {}; }
  int64_t GetCursorX() override { return {}; }
  int64_t GetCursorY() override { return {}; }
  // An empty list even after SetCycleCounter, so a counter registered by the code under test is
  // not called back through here.
  std::vector<CountablePtr> GetCycleCounter() override { return {}; }
  TokenPtr GetData(const std::string&) override { return {}; }
  StringList GetDataKeys() override { return {}; }
  StringList GetDataNames() override { return {}; }
  CodeRef& GetDataRef() override { return dataRef_; }
  DialecterPtr GetDialect() override { return {}; }
  AlgorithmPtr GetDirectAlgorithm() override { return {}; }
  std::string GetDiskImage() override { return {}; }
  std::string GetDisplayPage() override { return {}; }
  std::string GetDosBuffer() override { return {}; }
  CodeRef& GetErrorTrap() override { return errorTrap_; }
  std::string GetFeedBuffer() override { return {}; }
  std::shared_ptr<filerecord::FileRecord> GetFileRecord() override { return {}; }
  std::string GetFirstString() override { return {}; }
  // A null layer together with false, so the pointer and the flag agree that no such layer exists.
  // GetHUDLayerByID answers alike.
  std::pair<LayerPtr, bool> GetGFXLayerByID(const std::string&) override { return {}; }
  LayerList GetGFXLayerSet() override { return {}; }
  std::vector<bool> GetGFXLayerState() override { return {}; }
  std::pair<LayerPtr, bool> GetHUDLayerByID(const std::string&) override { return {}; }
  LayerList GetHUDLayerSet() override { return {}; }
  std::string GetInChannel() override { return {}; }
  CodeRef& GetLPC() override { return lpc_; }
  // Zero for every name, set or not, so the answer cannot tell an unknown label from one at line
  // zero.
  int64_t GetLabel(const std::string&) override { return {}; }
  int32_t GetLastChar() override { return {}; }
  RuneString GetLastCommand() override { return {}; }
  VarManagerPtr GetLocal() override { return {}; }
  int64_t GetLoopBase() override { return {}; }
  // A live stack: what is pushed through this reference is still there at the next call.
  // GetLoopStates, GetLoopBase and IndexOfLoop are not derived from it and keep their fixed
  // answers.
  types::LoopStack& GetLoopStack() override { return loopStack_; }
  types::LoopStateMap GetLoopStates() override { return {}; }
  double GetLoopStep() override { return {}; }
  std::string GetLoopVariable() override { return {}; }
  int64_t GetMemIndex() override { return {}; }
  std::shared_ptr<memory::MemoryMap> GetMemoryMap() override { return {}; }
  // An empty table, returned by value. Adding to the result does not reach the interpreter, and
  // SetMultiArgFunc stores nothing, so a test that looks functions up by name has to override this
  // getter.
  MafMap GetMultiArgFunc() override { return {}; }
  std::string GetName() override { return {}; }
  // The default position, whatever position is passed in, not the argument handed back.
  // GetPrevStatement does the same.
  CodeRef GetNextStatement(const CodeRef&) override { return {}; }
  // Gives none and leaves the caller's position where it was. A loop that stops at a null token
  // ends at once; one that waits for the position to move would not.
  TokenPtr GetNextToken(CodeRef&) override { return {}; }
  std::string GetOutChannel() override { return {}; }
  CodeRef& GetPC() override { return pc_; }
  TokenListPtr GetParams() override { return {}; }
  InterpretablePtr GetParent() override { return {}; }
  RuneString GetPasteBuffer() override { return {}; }
  CodeRef GetPrevStatement(const CodeRef&) override { return {}; }
  TokenPtr GetPrevToken(CodeRef&) override { return {}; }
  ProducablePtr GetProducer() override { return {}; }
  std::string GetProgramDir() override { return {}; }
  std::string GetPrompt() override { return {}; }
  StringList GetPublicDataNames() override { return {}; }
  int64_t GetRemIntIndex() override { return {}; }
  std::string GetSemaphore() override { return {}; }
  std::shared_ptr<network::Client> GetServer() override { return {}; }
  std::string GetSpec() override { return {}; }
  std::shared_ptr<CallStack> GetStack() override { return {}; }
  TimePoint GetStartTime() override { return {}; }
  // The enumerator with the value zero, whichever that is. Code that branches on the state should
  // be tested with an explicit one, as CallProbe does with RUNNING.
  types::EntityState GetState() override { return {}; }
  std::string GetStatusText() override { return {}; }
  types::EntitySubState GetSubState() override { return {}; }
  // Zero, as is GetColumns, so code that divides by either needs an override with a real width.
  int64_t GetTabWidth() override { return {}; }
  TokenPtr GetTokenAtCodeRef(const CodeRef&) override { return {}; }
  // None, not an empty list. Code that copies or measures the token stack needs an override that
  // returns a list.
  TokenListPtr GetTokenStack() override { return {}; }
  // Every stub has the identity 0, so two of them cannot be told apart by this number.
  uint64_t GetUUID() override { return {}; }
  VarManagerPtr GetVM() override { return {}; }
  // The return type is a reference and the stub has no synchroniser to refer to, so throwing is
  // the only answer that does not hand out an invalid reference.
  syncmanager::VariableSyncher& GetVSync() override { throw Abort("no variable synchroniser"); }
  VariablePtr GetVar(const std::string&) override { return {}; }
  VariablePtr GetVarLower(const std::string&) override { return {}; }
  std::string GetVarPrefix() override { return {}; }
  std::string GetVideoStatusText() override { return {}; }
  // The default time point, not the current time. Wait, WaitAdd and WaitFrom do not move it.
  TimePoint GetWaitUntil() override { return {}; }
  std::string GetWorkDir() override { return {}; }
  bool HUDLayerMovePos(const std::string&, double, double, double) override { return {}; }
  bool HUDLayerSetPos(const std::string&, double, double, double) override { return {}; }
  Status Halt() override { return {}; }
  bool HandleError() override { return {}; }
  void HandleEvent(const Event&) override {}
  void HandleServiceBusInjection(const servicebus::ServiceBusHandler&) override {}
  servicebus::ServiceBusReply HandleServiceBusRequest(
      const servicebus::ServiceBusRequest&) override {
    return {};
  }
  bool HasInstantCommand() override { return {}; }
  // Zero agrees with the empty results of HistoryLastN and HistoryLatestItem; AddToHistory changes
  // none of them.
  int64_t HistoryCount() override { return {}; }
  StringList HistoryLastN(int64_t) override { return {}; }
  std::string HistoryLatestItem(int64_t) override { return {}; }
  bool IgnoreMyAudio() override { return {}; }
  // Zero and not a negative number, for every variable. A caller that reads zero as an index takes
  // this for a hit although the loop stack may be empty.
  int64_t IndexOfLoop(const std::string&) override { return {}; }
  int64_t IndexOfLoopFromBase(const std::string&) override { return {}; }
  // Succeeds with no indices even when the token list holds some, so a caller that reads the first
  // index after checking only for an error needs an override.
  Result<std::vector<int64_t>> IndicesFromTokens(const types::TokenList&, const std::string&,
                                                 const std::string&) override {
    return {};
  }
  void InjectServiceBusRequest(const servicebus::ServiceBusRequest&) override {}
  void Interactive() override {}
  bool IsBlocked() override { return {}; }
  bool IsBreak() override { return {}; }
  bool IsBreakable() override { return {}; }
  // False although GetBuffer returns an empty one. A loop that runs until this turns true never
  // ends unless the test overrides it.
  bool IsBufferEmpty() override { return {}; }
  // False for every position, the stub's own fields included, so code that checks a position
  // before jumping takes its invalid branch.
  bool IsCodeRefValid(const CodeRef&) override { return {}; }
  bool IsDebug() override { return {}; }
  bool IsDisabled() override { return {}; }
  bool IsDosCommand() override { return {}; }
  bool IsEmpty() override { return {}; }
  bool IsIgnoreSpecial() override { return {}; }
  bool IsPilotrig() override { return {}; }
  bool IsNeedingInit() override { return {}; }
  bool IsNextByteColor() override { return {}; }
  bool IsPaused() override { return {}; }
  bool IsPlayingVideo() override { return {}; }
  bool IsRecordingDiscVideo() override { return {}; }
  bool IsRecordingVideo() override { return {}; }
  // Not computed from GetState: IsRunning, IsStopped and IsPaused are all false at the same time.
  // Override those that the code under test combines, so that they agree.
  bool IsRunning() override { return {}; }
  bool IsRunningDirect() override { return {}; }
  bool IsStopped() override { return {}; }
  bool IsSuppressFormat() override { return {}; }
  bool IsWaiting() override { return {}; }
  bool IsWaitingForWorld() override { return {}; }
  void Jump(const CodeRef&) override {}
  RuneString LastHistory() override { return {}; }
  Status LoadHistory(const std::string&) override { return {}; }
  Status LoadHistoryString(const Bytes&) override { return {}; }
  Status LoadSpec(const std::string&) override { return {}; }
  void Log(const std::string&, const std::string&) override {}
  int64_t LoopBase() override { return {}; }
  void MarkLayersDirty(const StringList&) override {}
  void MoveAllLayers(double, double, double) override {}
  bool NeedsClock() override { return {}; }
  // No child is made, and GetChild stays none as well, so code that starts a child and uses it at
  // once needs an override that returns one.
  InterpretablePtr NewChild(const std::string&) override { return {}; }
  InterpretablePtr NewChildWithParamsAndTask(const std::string&, const std::string&, TokenListPtr,
                                             const std::string&) override {
    return {};
  }
  // Reports no match and leaves the position unmoved, even if it already stands on such a token.
  bool NextTokenInstance(CodeRef&, types::TokenType, const std::string&) override { return {}; }
  void PBPaste() override {}
  void Parse(const std::string&) override {}
  void ParseImm(const std::string&) override {}
  // Success that carries a null token. A caller that checks only has_value() and then reads the
  // token would dereference null, so tests of expressions override this and return a token or a
  // failure.
  Result<TokenPtr> ParseTokensForResult(const types::TokenList&) override { return {}; }
  void PassMusicBufferNB(const std::vector<float>&, bool, int64_t, int64_t) override {}
  void PassEngineBufferNB(const std::string&) override {}
  void PassWaveBuffer(int64_t, const std::vector<float>&, bool, int64_t) override {}
  void PassWaveBufferCompressed(int64_t, const std::vector<uint64_t>&, bool, int64_t,
                                bool) override {}
  void PassWaveBufferNB(int64_t, const std::vector<float>&, bool, int64_t) override {}
  void PeripheralReset() override {}
  Status PlayMusic(const std::string&, const std::string&, int64_t, int64_t) override { return {}; }
  Status Pop(bool) override { return {}; }
  void PositionAllLayers(double, double, double) override {}
  void Post() override {}
  void PreOptimizer() override {}
  void PurgeOwnedVariables() override {}
  void PutStr(const std::string&) override {}
  void RealPut(int32_t) override {}
  void RegisterWithParent() override {}
  void Reset() override {}
  void ResetView() override {}
  void RestorePrevState() override {}
  void ResumeTheWorld() override {}
  // Succeeds without an earlier Call, so an unbalanced pair goes unnoticed unless a probe records
  // both.
  Status Return(bool) override { return {}; }
  Status ReturnFromProc(TokenPtr) override { return {}; }
  void Run(bool) override {}
  void RunStatement() override {}
  void RunStatementDirect() override {}
  void SaveCPOS() override {}
  Status SaveHistory(const std::string&) override { return {}; }
  Status SaveHistoryForce(const std::string&) override { return {}; }
  void ScreenReset() override {}
  // Gives the default position when nothing is found, which is here in all cases, and not the
  // start position. SeekForwards answers alike.
  CodeRef SeekBackwards(const CodeRef&, types::TokenType, const std::string&, types::TokenType,
                        const std::string&) override {
    return {};
  }
  CodeRef SeekForwards(const CodeRef&, types::TokenType, const std::string&, types::TokenType,
                       const std::string&) override {
    return {};
  }
  void Send(const std::string&, const std::string&) override {}
  void ServiceBusProcessPending() override {}
  void SetAudioPort(const std::string&, int64_t) override {}
  void SetBreakable(bool) override {}
  void SetBuffer(const RuneString&) override {}
  void SetCallReturnToken(TokenPtr) override {}
  void SetCharacterCapture(const std::string&) override {}
  void SetChild(InterpretablePtr) override {}
  void SetClientSync(bool) override {}
  void SetCode(AlgorithmPtr) override {}
  void SetCommandState(std::shared_ptr<CommandState>) override {}
  void SetCurrentPage(const std::string&) override {}
  void SetCurrentSubroutine(const std::string&) override {}
  void SetCycleCounter(CountablePtr) override {}
  void SetData(const std::string&, TokenPtr, bool) override {}
  void SetDebug(bool) override {}
  void SetDialect(DialecterPtr, bool, bool) override {}
  void SetDirectAlgorithm(AlgorithmPtr) override {}
  void SetDisabled(bool) override {}
  void SetDiskImage(const std::string&) override {}
  void SetDisplayPage(const std::string&) override {}
  void SetDosBuffer(const std::string&) override {}
  void SetDosCommand(bool) override {}
  void SetFeedBuffer(const std::string&) override {}
  void SetFileRecord(const filerecord::FileRecord&) override {}
  void SetFirstString(const std::string&) override {}
  void SetGFXLayerState(const std::vector<bool>&) override {}
  void SetIgnoreMyAudio(bool) override {}
  void SetIgnoreSpecial(bool) override {}
  void SetInChannel(const std::string&) override {}
  void SetInstantCommand(const std::string&) override {}
  // Does not touch lpc_, although GetLPC returns that field. Code that restores through this
  // setter appears to do nothing until a derived class assigns the field; SetPC and pc_ behave the
  // same way.
  void SetLPC(const CodeRef&) override {}
  void SetLabel(const std::string&, int64_t) override {}
  void SetLastChar(int32_t) override {}
  void SetLastCommand(const RuneString&) override {}
  void SetLocal(VarManagerPtr) override {}
  void SetLoopStep(double) override {}
  void SetLoopVariable(const std::string&) override {}
  void SetPilotrig(bool) override {}
  void SetMultiArgFunc(const std::string&, const MultiArgumentFunction&) override {}
  void SetMusicPaused(bool) override {}
  void SetName(const std::string&) override {}
  void SetNeedsPrompt(bool) override {}
  void SetNextByteColor(bool) override {}
  void SetOutChannel(const std::string&) override {}
  void SetOuterVars(bool) override {}
  void SetPC(const CodeRef&) override {}
  void SetParams(TokenListPtr) override {}
  void SetParent(InterpretablePtr) override {}
  void SetPasteBuffer(const RuneString&) override {}
  void SetProducer(ProducablePtr) override {}
  void SetProgramDir(const std::string&) override {}
  void SetPrompt(const std::string&) override {}
  void SetPromptColor(int64_t) override {}
  void SetRemIntIndex(int64_t) override {}
  void SetSaveAndRestoreText(bool) override {}
  void SetSemaphore(const std::string&) override {}
  void SetSilent(bool) override {}
  void SetSpec(const std::string&) override {}
  void SetStack(std::shared_ptr<CallStack>) override {}
  // The state is dropped, so a test of a state change must record it in an override; GetState goes
  // on giving the zero value.
  void SetState(types::EntityState) override {}
  void SetStatusText(const std::string&) override {}
  void SetSubState(types::EntitySubState) override {}
  void SetSuppressFormat(bool) override {}
  void SetTabWidth(int64_t) override {}
  void SetUUID(uint64_t) override {}
  void SetUsePromptColor(bool) override {}
  void SetVM(VarManagerPtr) override {}
  void SetVarPrefix(const std::string&) override {}
  void SetVideoStatusText(const std::string&) override {}
  void SetWaitUntil(TimePoint) override {}
  void SetWorkDir(const std::string&) override {}
  bool ShouldSaveAndRestoreText() override { return {}; }
  // An any without a value: a value cast of it throws std::bad_any_cast, and has_value() is false.
  std::any Song() override { return {}; }
  // An empty array even when the list has tokens and no separator, not one piece holding the whole
  // input. The other split operations do the same, so code that reads the first piece needs an
  // override.
  types::TokenListArray SplitOnToken(const types::TokenList&, const types::Token&) override {
    return {};
  }
  types::TokenListArray SplitOnTokenStartsWith(const types::TokenList&,
                                               const std::vector<types::TokenType>&) override {
    return {};
  }
  types::TokenListArray SplitOnTokenType(const types::TokenList&, types::TokenType) override {
    return {};
  }
  types::TokenListArray SplitOnTokenTypeList(const types::TokenList&,
                                             const std::vector<types::TokenType>&) override {
    return {};
  }
  types::TokenListArray SplitOnTokenWithBrackets(const types::TokenList&,
                                                 const types::Token&) override {
    return {};
  }
  void StopMusic() override {}
  void StopTheWorld() override {}
  void SystemMessage(const std::string&) override {}
  Status Thaw(const std::string&) override { return {}; }
  Status ThawBytes(const Bytes&) override { return {}; }
  Status ThawBytesNoPost(const Bytes&) override { return {}; }
  std::string TokenListAsString(const types::TokenList&) override { return {}; }
  // The machine, which is none here. GetVM returns a different type, the variable store, and a
  // test that needs both has to override both.
  VMPtr VM() override { return {}; }
  // The zero enumerator for every text, so known and unknown type names give the same answer.
  types::VariableType VariableTypeFromString(const std::string&) override { return {}; }
  // Returns at once and keeps no deadline, so a test of waiting code takes no real time and
  // IsWaiting stays false afterwards.
  void Wait(int64_t) override {}
  void WaitAdd(Duration) override {}
  void WaitDeduct(int64_t) override {}
  // Does not block. Code that repeats the call until it gives true needs an override.
  bool WaitForWorld() override { return {}; }
  void WaitFrom(TimePoint, int64_t) override {}
  void Zero(bool) override {}

 protected:
  // Protected and not private, so that a derived probe can set a position directly, as CallProbe
  // does when its evaluation moves pc_ and lpc_.
  CodeRef breakpoint_;
  CodeRef dataRef_;
  CodeRef errorTrap_;
  CodeRef lpc_;
  CodeRef pc_;
  // Belongs to this one object, so each test that builds its own stub starts with a fresh stack.
  types::LoopStack loopStack_;
};

}  // namespace gq::interfaces
