/*
 * Writes chip registers through full bus cycles and checks the voice commands that come out, using
 * a callback that records each one. The fixture owns the chip and the record; tests clear the
 * record just before the write of interest, so that counts and positions refer to that write
 * alone. The last test leaves the chip out and steps the timed, noise and envelope generators
 * directly against hand-computed sequences.
 */
#include "core/hardware/common/ay38910.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <tuple>
#include <vector>

#include "core/hardware/sonnetide/audio_ports.h"

namespace gq::hardware::common {
namespace {

namespace ports = hardware::sonnetide;

// The payload is kept as raw 64 bits. F reads them as a double for frequencies and levels; tests
// of flags compare word itself.
struct Sent {
  int64_t port, op;
  uint64_t word;
  double F() const { return std::bit_cast<double>(word); }
};

// Chip 0 on the default profile's ports, every command recorded.
class AY : public ::testing::Test {
 protected:
  // The ports and the recording callback are in place before the chip is built, because building
  // already sends commands. Those land in sent and are cleared, so each test starts with an empty
  // record.
  void SetUp() override {
    ports::SetCreateVoiceCallback([](int64_t, const std::string&, const std::string&) {});
    const int tone[3] = {6, 7, 8}, noise[3] = {5, 13, 14};
    for (int n = 0; n < 3; ++n) {
      ports::CreateVoice(tone[n], "psgtones0c0v" + std::to_string(n), "");
      ports::CreateVoice(noise[n], "psgnoise0c0n" + std::to_string(n), "");
    }
    ports::SetDirectVoiceCallback([this](int64_t v, int64_t op, uint64_t w) {
      sent.push_back({v, op, w});
      return w;
    });
    chip = NewAY38910("ay", 0, AYClockSpeed, 48000, 255, 0);
    sent.clear();
  }
  void TearDown() override {
    // The recording callback captures this and the port table is shared by the whole process, so
    // both are emptied before the fixture goes away. Otherwise a later voice command would write
    // into a destroyed vector.
    ports::SetDirectVoiceCallback({});
    ports::SetCreateVoiceCallback({});
    ports::ClearAudioPorts();
  }
  // One complete register write takes four steps: number on the bus, latch, data on the bus,
  // write.
  void Write(int reg, int val) {
    chip->SetBus(reg);
    chip->SetControl(aybcLatch);
    chip->SetBus(val);
    chip->SetControl(aybcWrite);
  }
  // Keeps the order of sending, so at(0) is the first command and back() the last. at(0) throws on
  // an empty result, which fails the test.
  std::vector<Sent> Of(int64_t op) {
    std::vector<Sent> out;
    for (const auto& s : sent) {
      if (s.op == op) out.push_back(s);
    }
    return out;
  }
  std::unique_ptr<AY38910> chip;
  std::vector<Sent> sent;
};

TEST_F(AY, ResetStateAndBusCycles) {
  EXPECT_EQ(chip->ReadRegister(7), 255);
  for (int r = 0; r < 14; ++r) {
    if (r != 7) EXPECT_EQ(chip->ReadRegister(r), 0) << r;
  }
  EXPECT_EQ(chip->State().size(), 16u);
  EXPECT_EQ(chip->ReadRegister(22), -1);
  // Latch takes the low five bits.
  chip->SetBus(0x25);
  // 0x25 is binary 100101; without bit 5 it leaves 00101, register 5.
  chip->SetControl(aybcLatch);
  EXPECT_EQ(chip->selectedReg, 5);
  chip->SetBus(0x17);
  // 0x17 is 23, which fits in five bits but lies past register 21, so the read that follows puts
  // -1 on the bus.
  chip->SetControl(aybcLatch);
  chip->SetBus(9);
  chip->SetControl(aybcWrite);
  chip->SetControl(aybcRead);
  EXPECT_EQ(chip->GetBus(), -1);
  // Other codes are ignored; a reset keeps registers 14..21.
  Write(16, 0x42);
  Write(0, 0x11);
  for (int code : {1, 2, 3, 8, -1, 4}) chip->SetControl(code);
  EXPECT_EQ(chip->ReadRegister(0), 0x11);
  chip->SetControl(aybcReset);
  EXPECT_EQ(chip->ReadRegister(0), 0);
  EXPECT_EQ(chip->ReadRegister(16), 0x42);
}

TEST_F(AY, PeriodsBecomeFrequencies) {
  struct Case {
    int lo, hi, loVal, hiVal;
    int64_t op;
    int64_t port;
    double hz;
  };
  const double c = AYClockSpeed;
  // A period of 0 counts as 1, giving c / 16 for a tone and c / 256 for an envelope. Bytes 0xFF
  // and 0x0F make 4095, and 16 * 4095 = 65520; envelope bytes 0 and 1 make 256, and 256 * 256 =
  // 65536; a C envelope period of 3 gives 768.
  for (const Case k : {Case{0, 1, 0, 0, 130, 6, c / 16}, Case{0, 1, 0xFF, 0x0F, 130, 6, c / 65520},
                       Case{11, 12, 0, 0, 142, 6, c / 256}, Case{11, 12, 0, 1, 142, 6, c / 65536},
                       Case{19, 20, 3, 0, 142, 8, c / 768}}) {
    Write(k.lo, k.loVal);
    // The low byte has already sent its own command; dropping it leaves exactly one for the high
    // byte.
    sent.clear();
    Write(k.hi, k.hiVal);
    const auto f = Of(k.op);
    ASSERT_EQ(f.size(), 1u) << k.lo;
    EXPECT_EQ(f[0].port, k.port);
    EXPECT_NEAR(f[0].F(), k.hz, 1e-6) << k.lo;
  }
  // Both expected values fit clock / (16 * (period + 2)): period 0 gives 32 and period 31 gives 16
  // * 33 = 528.
  for (const auto [period, hz] : {std::pair{0, c / 32}, std::pair{31, c / 528}}) {
    sent.clear();
    Write(ANoisePeriod, period);
    const auto f = Of(130);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].port, 5);
    EXPECT_NEAR(f[0].F(), hz, 1e-6);
    EXPECT_EQ(Of(129).at(0).F(), 1.0);
  }
}

TEST_F(AY, LevelsEnvelopeAndMixer) {
  // Bit 4 hands the level to the envelope, so no fixed level is sent. Clearing it with 0x0F
  // switches the envelope off and sends level 15.
  Write(AVol, 0x1F);
  EXPECT_TRUE(Of(129).empty());
  EXPECT_EQ(Of(143).at(0).word, 1u);
  sent.clear();
  Write(AVol, 0x0F);
  EXPECT_EQ(Of(143).at(0).word, 0u);
  // Level 15 uses entry 30, one 1.5 dB step below full: 10^(-1.5/20) = 0.841395. Entry 24 is seven
  // steps down, 10.5 dB, and entry 2 is 29 steps down, 43.5 dB.
  EXPECT_NEAR(Of(129).at(0).F(), 0.841395, 1e-6);
  EXPECT_NEAR(AYVolTable()[24], 0.298538, 1e-6);
  EXPECT_NEAR(AYVolTable()[2], 0.006683, 1e-6);

  sent.clear();
  // A clear bit means on. 0x36 is binary 110110, with only bit 0 (tone A) and bit 3 (noise A)
  // clear.
  Write(Enable, 0x36);  // tone A on, noise A on
  // The tone and the noise enable each check the pair: channel A ends enabled with ratio 0.5;
  // B and C, already off, get nothing.
  const auto en = Of(140);
  ASSERT_FALSE(en.empty());
  for (const auto& e : en) EXPECT_EQ(e.port, 6);
  EXPECT_EQ(en.back().word, 1u);
  EXPECT_EQ(Of(145).back().F(), 0.5);
  EXPECT_EQ(Of(130).back().port, 6);
  sent.clear();
  Write(Enable, 0x36);  // the same pair: nothing sent
  EXPECT_TRUE(Of(140).empty());

  sent.clear();
  Write(AEnvShape, 8);
  Write(BEnvShape, 9);
  Write(CEnvShape, 10);
  const auto shapes = Of(141);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(std::vector<int64_t>({shapes[0].port, shapes[1].port, shapes[2].port}),
            (std::vector<int64_t>{6, 7, 8}));
}

TEST_F(AY, PanFollowsTheBalanceSetting) {
  EXPECT_NE(chip->r.lastPan, 0.0);  // -0.5 for chip 0, sent at build
  sent.clear();
  // NaN compares unequal to every number, so the next CheckPan sees a change and sends to all
  // three voices; the call after it finds the pan unchanged.
  chip->r.lastPan = std::nan("");
  chip->r.CheckPan();
  EXPECT_EQ(Of(147).size(), 3u);
  sent.clear();
  chip->r.CheckPan();
  EXPECT_TRUE(Of(147).empty());
  // A channel outside 0..2 does nothing.
  chip->r.SetToneVolume(3, 15);
  chip->r.SetNoiseFreq(-1, 4);
  EXPECT_TRUE(sent.empty());
}

TEST(AYGenerators, CountersNoiseAndEnvelopes) {
  AYTimedGenerator t(AYClockSpeed, 48000);
  t.SetPeriod(10);
  // 1020484 / 48000 is about 21.26 clocks per sample; a divider of 10 fits twice and leaves 1.26.
  EXPECT_EQ(t.UpdateCounter(), 2);
  EXPECT_NEAR(t.counter, 1.26, 0.01);
  // A rate of 0 is replaced: the counter drains.
  AYTimedGenerator z(AYClockSpeed, 0);
  z.SetPeriod(1);
  EXPECT_EQ(z.UpdateCounter(), 21);

  // The null engine is enough here because UpdateRng never uses it. The seed 13107 is odd, so the
  // shifted value takes the XOR; the result, 0x13999, is odd too and flips the output on.
  AYNoiseGenerator n(AYClockSpeed, 48000, 0, nullptr);
  n.UpdateRng();
  EXPECT_EQ(n.rng, (rngSeed >> 1) ^ 0x12000);
  EXPECT_TRUE(n.IsOn());

  // Returns the starting level plus one level per step, so 31 steps give 32 values, two ramps of
  // 16. Clock and rate are equal and the period is 1, so each Step moves the level exactly once.
  auto course = [](int shape, int steps) {
    AYEnvelopeGenerator e(16, 16);  // one clock per sample
    e.SetPeriod(1);
    e.SetShape(shape);
    std::vector<int> out{e.GetAmplitude()};
    for (int i = 0; i < steps; ++i) {
      e.Step();
      out.push_back(e.GetAmplitude());
    }
    return out;
  };
  std::vector<int> down, up;
  for (int i = 15; i >= 0; --i) down.push_back(i);
  for (int i = 0; i <= 15; ++i) up.push_back(i);
  auto cat = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    int shape;
    std::vector<int> want;
  };
  const std::vector<Case> cases = {
      {8, cat(down, down)},
      {13, cat(up, std::vector<int>(16, 15))},
      {0, cat(down, std::vector<int>(16, 0))},
      {14, cat(up, down)},
      {11, cat(down, std::vector<int>(16, 15))},
  };
  for (const auto& c : cases) EXPECT_EQ(course(c.shape, 31), c.want) << c.shape;

  AYEnvelopeGenerator e(AYClockSpeed, 48000);
  e.SetPeriod(7);
  e.SetPeriod(0);
  // A period of 0 sets only the divider; the stored period keeps its earlier 7.
  EXPECT_EQ(e.timed.clocksPerPeriod, 4);
  EXPECT_EQ(e.timed.period, 7);
}

}  // namespace
}  // namespace gq::hardware::common
