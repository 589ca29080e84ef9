/*
 * Drives the 6522 through its registers and checks port masking, timer underflow, flag handling,
 * snapshots and trace text. Counters are sometimes set directly, so that an underflow takes one
 * cycle instead of thousands. The last test joins the chip to an AY through the bound functions
 * and writes AY registers using port traffic alone.
 */
#include "core/hardware/common/r6522.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/hardware/common/ay38910.h"
#include "core/settings/settings.h"

namespace gq::hardware::common {
namespace {

// Counts the pulls, so a test can tell one interrupt from several.
struct Line : Interruptable {
  void PullIRQLine() override { ++pulls; }
  int pulls = 0;
};

TEST(R6522, PortsAreMaskedByDirection) {
  auto via = NewR6522("via", nullptr);
  std::vector<int> sent;
  int recvCalls = 0;
  // The two null arguments leave port B unbound, which the later ORB read relies on.
  via->SetBindings([&](int v) { sent.push_back(v); }, nullptr,
                   [&] {
                     // The count shows that an all-output port never asks its receiver. The value
                     // is wider than a byte on purpose: 0x1A5 masked to eight inputs reads 0xA5.
                     ++recvCalls;
                     return 0x1A5;
                   },
                   nullptr);
  struct Case {
    int ddr, write;
    std::vector<int> want;
  };
  // 0x5A through mask 0x0F leaves 0x0A; through mask 0 the sender is not called, so the list stays
  // empty.
  for (const Case c : {Case{0xFF, 0x5A, {0x5A}}, Case{0x0F, 0x5A, {0x0A}}, Case{0, 0x5A, {}}}) {
    sent.clear();
    via->WriteRegister(DDRA, c.ddr);
    via->WriteRegister(ORA, c.write);
    EXPECT_EQ(sent, c.want) << c.ddr;
  }
  via->WriteRegister(DDRA, 0xFF);
  EXPECT_EQ(via->ReadRegister(ORA), 0);
  EXPECT_EQ(recvCalls, 0);
  via->WriteRegister(DDRA, 0);
  EXPECT_EQ(via->ReadRegister(ORAH), 0xA5);
  EXPECT_EQ(via->ReadRegister(ORB), 0);  // unbound
  EXPECT_EQ(via->ReadRegister(40), 0);
  EXPECT_EQ(String(16), "INVALID");
}

TEST(R6522, TimersFlagsAndSnapshot) {
  Line line;
  auto via = NewR6522("via", &line);
  EXPECT_EQ(via->ReadRegister(IFR), 0);
  via->WriteRegister(IER, 0x40 | 0x20);  // bit 7 clear: both disabled
  EXPECT_EQ(via->ReadRegister(IER), 0x80);
  via->WriteRegister(IER, 0x80 | 0x40);
  via->WriteRegister(T1LL, 0x34);
  via->WriteRegister(T1CH, 0x12);
  EXPECT_EQ(via->timer1latch, 0x1234);
  EXPECT_EQ(via->timer1counter, 0x1234);
  // Puts the counter one cycle from underflow; counting down from 0x1234 would take 0x1235 cycles.
  via->timer1counter = 0;
  via->DoCycle();
  EXPECT_EQ(via->ReadRegister(IFR), 0xC0);
  EXPECT_EQ(line.pulls, 1);
  EXPECT_EQ(via->ReadRegister(T1CL), 0x34);  // and clears the flag
  EXPECT_EQ(via->ReadRegister(IFR), 0);

  // Timer 2 one-shot: latch 2, three cycles stop it with the counter back at 2.
  via->Reset();
  via->WriteRegister(T2CL, 2);
  via->WriteRegister(T2CH, 0);
  // The counter goes 2, 1, 0, -1, and the third cycle reloads it from the latch.
  for (int i = 0; i < 3; ++i) via->DoCycle();
  EXPECT_FALSE(via->timer2running);
  EXPECT_EQ(via->timer2counter, 2);
  // Reset left timer 2's interrupt enabled, which is why the flag is set here without a write to
  // IER.
  EXPECT_TRUE(via->timer2IRQ);

  via->oraReg = 1, via->iraReg = 2, via->orbReg = 3, via->irbReg = 4;
  via->dataDirectionA = 0xF0, via->dataDirectionB = 0x0F;
  via->timer1latch = 0xBEEF, via->timer2counter = 0x1357;
  const auto bytes = via->Bytes();
  ASSERT_EQ(bytes.size(), 15u);
  auto copy = NewR6522("copy", nullptr);
  copy->FromBytes(bytes);
  // Comparing the bytes again covers every stored field at once, including the flag byte.
  EXPECT_EQ(copy->Bytes(), bytes);
  EXPECT_EQ(copy->timer1latch, 0xBEEF);
  EXPECT_TRUE(copy->timer2IRQ);
  copy->FromBytes({1, 2, 3});  // short: ignored
  EXPECT_EQ(copy->Bytes(), bytes);
}

TEST(R6522, TraceLines) {
  auto via = NewR6522("mb", nullptr);
  via->IOBaseAddress = 0xC400;
  settings::Debug6522.store(true);
  testing::internal::CaptureStdout();
  via->WriteRegister(DDRA, 0xFF);
  via->ReadRegister(DDRA);
  const std::string out = testing::internal::GetCapturedStdout();
  // The debug switch is shared by the process, so it goes off again before the check to keep later
  // tests from printing.
  settings::Debug6522.store(false);
  EXPECT_EQ(out,
            "6522TRACE: mb: WriteRegister $ff -> DDRA ($c400+3)\n"
            "6522TRACE: mb: ReadRegister DDRA ($c400+3) -> $ff\n");
}

// A VIA carries port writes to an AY: port A the data bus, port B the bus control.
TEST(R6522, DrivesAnAY) {
  auto ay = NewAY38910("ay", 0, AYClockSpeed, 48000, 255, 0);
  auto via = NewR6522("via", nullptr);
  // The bindings capture the AY by reference; it is declared before the VIA and so outlives it.
  via->SetBindings([&](int v) { ay->SetBus(v); }, [&](int v) { ay->SetControl(v); },
                   [&] { return ay->GetBus(); }, nullptr);
  via->WriteRegister(DDRA, 0xFF);
  // Three output bits are enough for the bus codes 0..7. Both directions are set before any data,
  // since a port with no outputs sends nothing.
  via->WriteRegister(DDRB, 0x07);
  for (const auto [reg, val] : {std::pair{0, 0x40}, std::pair{8, 0x0C}}) {
    // Port A must hold the value before port B gives the code, because the AY reads its bus at the
    // moment the code arrives.
    via->WriteRegister(ORA, reg);
    via->WriteRegister(ORB, aybcLatch);
    via->WriteRegister(ORA, val);
    via->WriteRegister(ORB, aybcWrite);
    via->WriteRegister(ORB, aybcInactive);
  }
  EXPECT_EQ(ay->ReadRegister(0), 0x40);
  EXPECT_EQ(ay->ReadRegister(8), 0x0C);
}

}  // namespace
}  // namespace gq::hardware::common
