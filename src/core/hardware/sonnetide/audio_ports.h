#pragma once
// Machine audio ports. Machine code names voices by port (0 .. 63), creates them by label and
// drives them with opcodes and control scripts through callbacks the program installs at start-up.
// Before they are installed nothing reaches the synthesiser. A label's port is registered only
// after its create callback ran.

#include <cstdint>
#include <functional>
#include <string>

namespace gq::hardware::sonnetide {

using CreateVoiceFunc =
    std::function<void(int64_t port, const std::string& label, const std::string& inst)>;
using RemoveVoiceFunc = std::function<void(int64_t port, const std::string& label)>;
using ScriptFunc = std::function<void(const std::string& script)>;
using DirectFunc = std::function<uint64_t(int64_t voice, int64_t opcode, uint64_t word)>;

// Each installs its callback (an empty function removes it). Safe from any thread.
void SetCreateVoiceCallback(CreateVoiceFunc f);
void SetRemoveVoiceCallback(RemoveVoiceFunc f);
void SetScriptCallback(ScriptFunc f);
void SetDirectVoiceCallback(DirectFunc f);

void ClearAudioPorts();
// The port registered for the label, or -1.
int64_t GetAudioPort(const std::string& label);
void CreateVoice(int64_t port, const std::string& label, const std::string& inst);
// -1 above port 63; 0 (and a log line) without a callback; else the float the callback answers.
double CommandF(int64_t voice, int64_t opcode, double value);
// The callback's answer is dropped.
void CommandI(int64_t voice, int64_t opcode, uint64_t value);
void CommandS(const std::string& buffer);

}  // namespace gq::hardware::sonnetide
