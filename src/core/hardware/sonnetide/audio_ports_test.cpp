/*
 * Checks that commands do nothing without callbacks, that a port is registered once its create
 * callback has returned, and that opcodes above port 63 are held back. The callbacks and the port
 * map are process-wide, so the fixture empties them after each test.
 */
#include "core/hardware/sonnetide/audio_ports.h"

#include <gtest/gtest.h>

#include "log/log.h"

#include <bit>
#include <string>
#include <vector>

namespace gq::hardware::sonnetide {
namespace {

class AudioPorts : public ::testing::Test {
 protected:
  void TearDown() override {
    // The installed lambdas hold references to locals of the finished test, so they must be gone
    // before another test sends a command.
    SetCreateVoiceCallback({});
    SetScriptCallback({});
    SetDirectVoiceCallback({});
    ClearAudioPorts();
  }
};

TEST_F(AudioPorts, AMissingOpcodeCallbackIsLoggedOnceNotOnEveryWrite) {
  int lines = 0;
  log::SetLogSink([&](std::string_view entry) {
    if (entry.find("directCallback is nil") != std::string_view::npos) ++lines;
  });
  for (int i = 0; i < 50; ++i) EXPECT_EQ(CommandF(5, 1, 3.0), 0.0);
  log::SetLogSink(nullptr);
  // At most one, not exactly one: the flag behind the message lasts for the process, so another
  // test may have used it up.
  EXPECT_LE(lines, 1);
}

TEST_F(AudioPorts, NothingReachesTheClientBeforeCallbacks) {
  CreateVoice(2, "tone", "WAVE=SINE");
  EXPECT_EQ(GetAudioPort("tone"), -1);
  EXPECT_EQ(CommandF(5, 1, 3.0), 0.0);
  CommandI(5, 129, 1);
  CommandS("use voices");
  EXPECT_EQ(CommandF(64, 129, 1.0), -1.0);
}

TEST_F(AudioPorts, RegistersAfterCreateAndForwardsOpcodes) {
  std::vector<std::string> created;
  SetCreateVoiceCallback([&](int64_t port, const std::string& label, const std::string&) {
    // The label is not registered while the client still creates it.
    EXPECT_EQ(GetAudioPort(label), -1);
    created.push_back(label + "@" + std::to_string(port));
  });
  CreateVoice(2, "tone", "WAVE=SINE");
  EXPECT_EQ(created, std::vector<std::string>{"tone@2"});
  EXPECT_EQ(GetAudioPort("tone"), 2);
  ClearAudioPorts();
  EXPECT_EQ(GetAudioPort("tone"), -1);

  std::vector<int64_t> calls;
  SetDirectVoiceCallback([&](int64_t v, int64_t op, uint64_t w) -> uint64_t {
    calls.push_back(v);
    // Opcode 1 gets a fixed answer and others get their own word back, so 2.5 returns as 2.5 only
    // if its bits survive both ways.
    return op == 1 ? std::bit_cast<uint64_t>(0.75) : w;
  });
  EXPECT_EQ(CommandF(5, 1, 0.0), 0.75);
  EXPECT_EQ(CommandF(-1, 129, 2.5), 2.5);
  EXPECT_EQ(CommandF(64, 129, 1.0), -1.0);
  CommandI(64, 129, 1);
  CommandI(3, 129, 1);
  EXPECT_EQ(calls, (std::vector<int64_t>{5, -1, 3}));

  std::string script;
  SetScriptCallback([&](const std::string& s) { script = s; });
  CommandS("use voices.tone");
  EXPECT_EQ(script, "use voices.tone");
}

}  // namespace
}  // namespace gq::hardware::sonnetide
