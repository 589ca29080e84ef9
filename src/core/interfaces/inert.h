#pragma once
// The operations of the framework interfaces that carry no behaviour in this system: the
// recording and processor families, the remote link and the interpreter's memory words. Each
// mixin derives from its interface and answers those operations once, here, so that the one
// implementation of each interface writes only the operations that do something.
//
// Answers come from Inert: zero, false, empty, none, or success for an error result.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/interfaces/dialecter.h"
#include "core/interfaces/dyna_coder.h"
#include "core/interfaces/interpretable.h"
#include "core/interfaces/producable.h"
#include "core/interfaces/vm.h"

namespace gq::interfaces {

// The answer of an inert operation: a value-initialised T (0, false, empty, none); for Status,
// success.
template <class T = void>
T Inert() {
  if constexpr (!std::is_void_v<T>) return T{};
}

// The interpreter's memory word that holds the speed.
inline constexpr int64_t kSpeedWord = 241;

class InertInterpretable : public Interpretable {
 public:
  bool AnalyzeRecording(const std::string&,
                        const std::unordered_map<std::string, AnalyzerFunc>&) override {
    return Inert<bool>();
  }
  bool BackVideo() override { return Inert<bool>(); }
  void BreakIntoVideo() override { Inert(); }
  void CheckProfile(bool) override { Inert(); }
  void ConnectRemote(const std::string&, const std::string&, int64_t) override { Inert(); }
  void Deliver(const InfernalMessage&) override { Inert(); }
  int64_t DoCycles6502() override { return Inert<int64_t>(); }
  int64_t DoCyclesZ80() override { return Inert<int64_t>(); }
  bool ForwardVideo() override { return Inert<bool>(); }
  bool ForwardVideo1x() override { return Inert<bool>(); }
  void FreezeStreamLayers(std::ostream&) override { Inert(); }
  std::vector<BytesPtr> GetLiveBlocks() override { return Inert<std::vector<BytesPtr>>(); }
  uint64_t GetMemory(int64_t) override { return Inert<uint64_t>(); }
  // The music volume is fixed at full, and not set.
  std::pair<float, bool> GetMusicVolume() override { return {1.0f, false}; }
  PlayablePtr GetPlayer() override { return Inert<PlayablePtr>(); }
  int64_t GetSpeed() override;
  void Halt6502(int64_t) override { Inert(); }
  void HaltZ80(int64_t) override { Inert(); }
  bool InFunction() override { return Inert<bool>(); }
  bool Is6502Executing() override { return Inert<bool>(); }
  bool IsRemote() override { return Inert<bool>(); }
  bool IsSilent() override { return Inert<bool>(); }
  bool IsZ80Executing() override { return Inert<bool>(); }
  void PlayBlocks(const std::vector<BytesPtr>&, bool) override { Inert(); }
  void PlayRecording(const std::string&) override { Inert(); }
  void PlayRecordingCustom(const std::string&, bool) override { Inert(); }
  void PostJumpEvent(int64_t, int64_t, const std::string&) override { Inert(); }
  void ReadLayersFromMemory() override { Inert(); }
  void RecordToggle(bool) override { Inert(); }
  bool ReplayVideo() override { return Inert<bool>(); }
  void ResumeRecording(const std::string&, const std::vector<BytesPtr>&, bool) override { Inert(); }
  void RunStatementFunction() override { Inert(); }
  int64_t SendRemoteCommand(const std::string&) override { return Inert<int64_t>(); }
  int64_t SendRemoteText(const std::string&) override { return Inert<int64_t>(); }
  int64_t SetControlProfile(const std::string&, const std::string&) override {
    return Inert<int64_t>();
  }
  void SetMemMode(int64_t) override { Inert(); }
  // Stores nothing; with Verbose on, reports writes to words 54 and 55.
  void SetMemory(int64_t address, uint64_t value) override;
  void SetMemorySilent(int64_t, uint64_t) override { Inert(); }
  void SetMusicVolume(float, bool) override { Inert(); }
  void SetPragma(const std::string&) override { Inert(); }
  void SetSpeed(int64_t speed) override;
  void SetVidMode(int64_t) override { Inert(); }
  Status SliceRecording(const std::string&, const std::string&, int64_t, int64_t) override {
    return Inert<Status>();
  }
  void StackDump() override { Inert(); }
  void Start6502(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) override { Inert(); }
  void StartRecording(const std::string&, bool) override { Inert(); }
  void StartRecordingWithBlocks(const std::vector<BytesPtr>&, bool) override { Inert(); }
  void StopRecording() override { Inert(); }
  void StopRecordingHard() override { Inert(); }
  void TBChange(std::shared_ptr<types::TextBuffer>) override { Inert(); }
  void TBCheck(std::shared_ptr<types::TextBuffer>) override { Inert(); }
  Status ThawStreamLayers(std::istream&) override { return Inert<Status>(); }
  int64_t TransferRemoteControl(const std::string&) override { return Inert<int64_t>(); }
  void WaitForLayers() override { Inert(); }
  void WriteBlocks(const std::vector<BytesPtr>&) override { Inert(); }
  void WriteLayersToMemory() override { Inert(); }
};

class InertDialecter : public Dialecter {
 public:
  void BeforeRun(Interpretable&) override { Inert(); }
  void InitVarmap(Interpretable&, VarManagerPtr) override { Inert(); }
  // Accepted and ignored.
  Status ProcessDynamicCommand(Interpretable&, const std::string&) override {
    return Inert<Status>();
  }
};

class InertProducable : public Producable {
 public:
  void Broadcast(const InfernalMessage&) override { Inert(); }
  void DropInterpreter(int64_t) override { Inert(); }
  void RestartInterpreter(int64_t) override { Inert(); }
  void StopAudio() override { Inert(); }
};

class InertVM : public VM {
 public:
  uint64_t GetMemory(int64_t) override { return Inert<uint64_t>(); }
  void Logf(const std::string&, const std::vector<std::any>&) override { Inert(); }
  void SetMemory(int64_t, uint64_t) override { Inert(); }
};

class InertDynaCoder : public DynaCoder {
 public:
  void Init() override { Inert(); }
  bool IsHidden() override { return Inert<bool>(); }
};

}  // namespace gq::interfaces
