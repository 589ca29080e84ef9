/*
 * Checks the mock card's driver from both ends: the register copy read with Reg, and the emulated
 * VIAs and sound chips behind its port writes. Each fixture test gets a new driver at 0xC400, so
 * registers start from the reset state that the first test checks. Calls go in at register, voice
 * or raw memory level, and what arrives is compared. Where rewriting a register would leave its
 * value the same, the Writes counter tells whether anything was sent.
 */
#include "patterndeck/mock/mock_driver.h"

#include <gtest/gtest.h>

#include <thread>

namespace gq::patterndeck::mock {
namespace {

using hardware::common::DDRA;
using hardware::common::DDRB;

class Driver : public ::testing::Test {
 protected:
  MockDriver d{0xC400};
  hardware::common::AY38910& Chip(int i) { return d.Card().GetAY(i); }
};

TEST_F(Driver, NewSetsPortDirectionsAndResetCopy) {
  for (int via = 0; via < 2; ++via) {
    EXPECT_EQ(d.Card().GetChip(via).ReadRegister(DDRA), 0xFF);
    EXPECT_EQ(d.Card().GetChip(via).ReadRegister(DDRB), 0xFF);
    EXPECT_EQ(d.Card().GetChip(via).IOBaseAddress, 0xC400 + via * 128);
  }
  for (int chip = 0; chip < 2; ++chip) {
    // Register 7 is active low: a set bit switches a tone or noise source off, so 0xFF means all
    // are off.
    for (int r = 0; r < PSGMaxFields; ++r) EXPECT_EQ(d.Reg(chip, r), r == 7 ? 0xFF : 0) << r;
  }
}

TEST_F(Driver, CardDecodeSendsLowOffsetsToFirstViaAndTheRestToSecond) {
  struct Case {
    int address;
    int via;
    int reg;
  } cases[] = {{0xC401, 0, 1}, {0xC40F, 0, 15}, {0xC481, 1, 1}, {0xC410, 1, 0}, {0xC4F3, 1, 3}};
  for (const auto& c : cases) {
    MockDriver fresh(0xC400);
    // Direction register writes show which VIA a card offset reached.
    const int off = (c.address - 0xC400) & 0xF0;
    // The high digit of the offset picks the block: 0xC40F gives 0x00 and lands on the first VIA,
    // 0xC410 gives 0x10 and already lands on the second.
    fresh.WriteMem(0, 0xC400 + off + DDRB, 0x5A);
    EXPECT_EQ(fresh.Card().GetChip(c.via).ReadRegister(DDRB), 0x5A) << std::hex << c.address;
    EXPECT_EQ(fresh.Card().GetChip(1 - c.via).ReadRegister(DDRB), 0xFF) << std::hex << c.address;
  }
  d.WriteMem(0, 0xC481, 0x42);  // VIA 1 port A lands on chip 1's bus
  EXPECT_EQ(Chip(1).GetBus(), 0x42);
  EXPECT_NE(Chip(0).GetBus(), 0x42);
}

TEST_F(Driver, WriteAndReadProtocolsThroughThePorts) {
  d.WritePSGRegister(1, 9, 0x0C);
  EXPECT_EQ(Chip(1).regValues[9], 0x0C);
  EXPECT_EQ(Chip(1).selectedReg, 9);
  EXPECT_EQ(d.Reg(1, 9), 0x0C);
  EXPECT_EQ(d.ReadPSGRegister(0, 7), 0xFF);
  // A read has to turn port A round to input; it must end as all outputs again, or the next write
  // could not drive the chip's bus.
  EXPECT_EQ(d.Card().GetChip(0).ReadRegister(DDRA), 0xFF);
  d.WritePSGRegister(0, 3, 0x0A);
  EXPECT_EQ(d.ReadPSGRegister(0, 3), 0x0A);
  // Out-of-range chips and registers are ignored, not written past the copy.
  d.WritePSGRegister(2, 3, 1);
  d.WritePSGRegister(0, 22, 1);
  d.WritePSGRegister(-1, 0, 1);
  EXPECT_EQ(d.Reg(2, 3), 0);
  EXPECT_EQ(d.ReadPSGRegister(5, 1), 0);
}

TEST_F(Driver, VoiceMapReachesEachChannelsRegisters) {
  struct Case {
    int voice, chip, fine, coarse, noise, level, envFine, envCoarse, shape, tone, nbit;
  };
  // No single stride gives these numbers: noise periods sit in 6, 14 and 15, and envelope groups
  // start at 11, 16 and 19. Voices 3 to 5 repeat the registers of 0 to 2 on chip 1.
  const Case cases[] = {
      {0, 0, 0, 1, 6, 8, 11, 12, 13, 1, 8},    {1, 0, 2, 3, 14, 9, 16, 17, 18, 2, 16},
      {2, 0, 4, 5, 15, 10, 19, 20, 21, 4, 32}, {3, 1, 0, 1, 6, 8, 11, 12, 13, 1, 8},
      {4, 1, 2, 3, 14, 9, 16, 17, 18, 2, 16},  {5, 1, 4, 5, 15, 10, 19, 20, 21, 4, 32}};
  for (const auto& c : cases) {
    MockDriver m(0xC400);
    m.SetTrackTonePeriodFine(c.voice, 0x11);
    m.AdjustTonePeriodCoarse(c.voice, 3);
    // Oversized values show the masks: noise 0xFF becomes 0x1F, level 0x1B becomes 0x0B, shape
    // 0x1E becomes 0x0E.
    m.SetVoiceNoisePeriod(c.voice, 0xFF);
    m.ApplyVoiceVolume(c.voice, 0x1B);
    m.SetVoiceEnvPeriod(c.voice, 0x1234);
    m.SetVoiceEnvShape(c.voice, 0x1E);
    m.SetVoiceEnableState(c.voice, 16);
    EXPECT_EQ(m.Reg(c.chip, c.fine), 0x11) << c.voice;
    EXPECT_EQ(m.Reg(c.chip, c.coarse), 3) << c.voice;
    EXPECT_EQ(m.Reg(c.chip, c.noise), 0x1F) << c.voice;
    EXPECT_EQ(m.Reg(c.chip, c.level), 0x0B) << c.voice;
    EXPECT_EQ(m.Reg(c.chip, c.envFine), 0x34) << c.voice;
    EXPECT_EQ(m.Reg(c.chip, c.envCoarse), 0x12) << c.voice;
    EXPECT_EQ(m.Reg(c.chip, c.shape), 0x0E) << c.voice;
    EXPECT_EQ(m.Reg(c.chip, 7), 0xFF & ~c.tone) << c.voice;
    EXPECT_EQ(m.Reg(1 - c.chip, 7), 0xFF) << c.voice;
    EXPECT_EQ(m.Card().GetAY(c.chip).regValues[c.fine], 0x11) << c.voice;
  }
}

TEST_F(Driver, EnableStatesAndOutOfRangeVoices) {
  // 17 turns on tone and noise, as 2 does; 1 is noise alone and 0 neither. Voice 4 is channel B of
  // chip 1, so both on clears bits 2 and 16 and leaves 0xED.
  d.SetVoiceEnableState(4, 17);
  EXPECT_EQ(d.Reg(1, 7), 0xFF & ~(2 | 16));
  d.SetVoiceEnableState(4, 2);
  EXPECT_EQ(d.Reg(1, 7), 0xFF & ~(2 | 16));
  d.SetVoiceEnableState(4, 1);
  EXPECT_EQ(d.Reg(1, 7), 0xFF & ~16);
  d.SetVoiceEnableState(4, 0);
  EXPECT_EQ(d.Reg(1, 7), 0xFF);
  const int64_t before = d.Writes();
  for (int v : {-1, 6, 100}) {
    d.ApplyVoiceVolume(v, 5);
    d.Squelch(v);
    d.AdjustVoiceVolume(v, 1);
    d.ApplyVoice(v, true, 1, true, 1, 1, true, 1, 1);
  }
  EXPECT_EQ(d.Writes(), before);
}

TEST_F(Driver, AdjustmentsClamp) {
  d.WritePSGRegister(0, 1, 3);
  d.AdjustTonePeriodCoarse(0, 20);
  EXPECT_EQ(d.Reg(0, 1), 15);
  d.WritePSGRegister(0, 19, 40);
  d.AdjustEnvPeriodFine(2, -300);
  EXPECT_EQ(d.Reg(0, 19), 0);
  d.AdjustEnvPeriodCoarse(5, 999);
  EXPECT_EQ(d.Reg(1, 20), 255);
  d.AdjustTonePeriodFine(3, -1);
  EXPECT_EQ(d.Reg(1, 0), 0);
  // The volume adjustment adds to the whole register, envelope bit included.
  d.WritePSGRegister(0, 9, 0x15);
  // 0x15 is level 5 plus the envelope bit 0x10. The sum 21 - 3 = 18 is above the top level of 15,
  // so the result is level 15 with the bit still set, not level 2.
  d.AdjustVoiceVolume(1, -3);
  EXPECT_EQ(d.Reg(0, 9), 0x1F);
  d.WritePSGRegister(0, 8, 0x02);
  d.AdjustVoiceVolume(0, -5);
  EXPECT_EQ(d.Reg(0, 8), 0x00);
}

TEST_F(Driver, ApplyVoiceWritesInOrder) {
  d.ApplyVoice(5, true, 0x1234, false, 7, 9, false, 0, 0);
  EXPECT_EQ(d.Reg(1, 4), 0x34);
  EXPECT_EQ(d.Reg(1, 5), 0x02);
  EXPECT_EQ(d.Reg(1, 7) & 4, 0);
  EXPECT_EQ(d.Reg(1, 7) & 32, 32);
  EXPECT_EQ(d.Reg(1, 10), 9);
  d.ApplyVoice(0, false, 0, true, 0x25, 0x1F, true, 0x0102, 0x1D);
  EXPECT_EQ(d.Reg(0, 7) & 1, 1);
  EXPECT_EQ(d.Reg(0, 7) & 8, 0);
  EXPECT_EQ(d.Reg(0, 6), 0x05);
  EXPECT_EQ(d.Reg(0, 8), 0x1F);
  EXPECT_EQ(d.Reg(0, 11), 0x02);
  EXPECT_EQ(d.Reg(0, 12), 0x01);
  EXPECT_EQ(d.Reg(0, 13), 0x0D);
  d.Squelch(0);
  EXPECT_EQ(d.Reg(0, 7) & 9, 9);
  EXPECT_EQ(d.Reg(0, 8), 0x10);  // level 0; the envelope bit is kept by the level write
}

TEST_F(Driver, ResetEnvRewritesTheChipsThreeShapes) {
  d.SetVoiceEnvShape(3, 9);
  d.SetVoiceEnvShape(5, 4);
  const int64_t before = d.Writes();
  // Track 4 selects chip 1, whose registers 13, 18 and 21 are written again with the values they
  // hold. On an AY chip a write to the shape register restarts the envelope, so it matters though
  // no value changes.
  d.ResetEnv(4);
  EXPECT_EQ(d.Writes() - before, 3);
  EXPECT_EQ(d.Reg(1, 13), 9);
  EXPECT_EQ(d.Reg(1, 21), 4);
  EXPECT_EQ(d.Card().GetAY(1).regValues[13], 9);
}

// Rounding shows in the short periods: 1,020,484 / (16 * 6644.875) is about 9.6 and gives 10.
TEST(NoteTable, NamesFrequenciesAndPeriods) {
  const auto& t = PSGNoteTable();
  EXPECT_EQ(t.size(), 96u);
  struct Case {
    const char* name;
    double f;
    int64_t period;
  } cases[] = {{"A0", 27.5, 2319},    {"A4", 440, 145},      {"C4", 261.626, 244},
               {"G#8", 6644.875, 10}, {"A#0", 29.135, 2189}, {"C1", 32.703, 1950}};
  for (const auto& c : cases) {
    ASSERT_TRUE(t.count(c.name)) << c.name;
    EXPECT_DOUBLE_EQ(t.at(c.name), c.f) << c.name;
    EXPECT_EQ(TonePeriod(t.at(c.name)), c.period) << c.name;
  }
  // Octave numbers change at C, so the table starts A0, A#0, B0, C1 and C0 would lie below it.
  EXPECT_FALSE(t.count("C0"));
  EXPECT_FALSE(t.count("A9"));
  EXPECT_FALSE(t.count("Bb4"));
}

TEST_F(Driver, TwoThreadsNeverInterleaveARegisterWrite) {
  // Each thread writes its own register; an interleaved latch would land a value in the other's.
  std::jthread a([&] {
    for (int i = 0; i < 2000; ++i) d.WritePSGRegister(0, 0, 0x11);
  });
  std::jthread b([&] {
    for (int i = 0; i < 2000; ++i) d.WritePSGRegister(0, 2, 0x22);
  });
  // The chip's registers are read below without the driver's lock, so both writers must have
  // finished.
  a.join();
  b.join();
  EXPECT_EQ(Chip(0).regValues[0], 0x11);
  EXPECT_EQ(Chip(0).regValues[2], 0x22);
  for (int r : {1, 3, 4, 5}) EXPECT_EQ(Chip(0).regValues[r], 0) << r;
}

}  // namespace
}  // namespace gq::patterndeck::mock
