/*
 * Emulates a 6522's ports, timers and interrupt flags. Register writes set masks, latches and
 * enables or pass port data to the bound functions; DoCycle then counts the running timers down,
 * raises flags and pulls the CPU's line. Reads report that state, and reading a timer's low
 * counter byte also acknowledges its interrupt. Bytes and FromBytes carry the same state in a
 * fixed 15-byte layout and must change together.
 */
#include "core/hardware/common/r6522.h"

#include <array>
#include <cstdio>
#include <utility>

#include "core/settings/settings.h"

namespace gq::hardware::common {

std::string String(int reg) {
  static constexpr std::array<const char*, 16> names = {
      "ORB",  "ORA",  "DDRB", "DDRA", "T1CL", "T1CH", "T1LL", "T1LH",
      "T2CL", "T2CH", "SR",   "ACR",  "PCR",  "IFR",  "IER",  "ORAH"};
  return reg >= 0 && reg < 16 ? names[static_cast<size_t>(reg)] : "INVALID";
}

R6522::R6522(std::string l, Interruptable* cpu) : label(std::move(l)), cpu_(cpu) {}

std::unique_ptr<R6522> NewR6522(const std::string& label, Interruptable* cpu) {
  return std::make_unique<R6522>(label, cpu);
}

void R6522::SetBindings(std::function<void(int)> sendA, std::function<void(int)> sendB,
                        std::function<int()> recvA, std::function<int()> recvB) {
  sendA_ = std::move(sendA);
  sendB_ = std::move(sendB);
  recvA_ = std::move(recvA);
  recvB_ = std::move(recvB);
}

void R6522::WriteRegister(int reg, int val) {
  if (settings::Debug6522.load()) {
    std::printf("6522TRACE: %s: WriteRegister $%.2x -> %s ($%.4x+%d)\n", label.c_str(), val,
                String(reg).c_str(), IOBaseAddress, reg);
  }
  const int value = val & 0xFF;
  switch (reg) {
    case ORB:
      // Only output bits are passed on, and nothing is sent while all bits are inputs. The value
      // is not kept, so the direction must be set before the data; changing DDRB later sends
      // nothing.
      if (dataDirectionB != 0 && sendB_) sendB_(value & dataDirectionB);
      break;
    case ORA:
    case ORAH:
      if (dataDirectionA != 0 && sendA_) sendA_(value & dataDirectionA);
      break;
    case DDRB:
      dataDirectionB = value;
      break;
    case DDRA:
      dataDirectionA = value;
      break;
    case T1CL:
    case T1LL:
      // Changes only the latch. The counter takes the new low byte when T1CH is written or when
      // the timer next reloads.
      timer1latch = (timer1latch & 0xFF00) | value;
      break;
    case T1CH:
      // Writing the high byte starts the timer, so the low byte has to come first: 0x34 to T1LL
      // and then 0x12 to T1CH loads 0x1234.
      timer1latch = (timer1latch & 0xFF) | (value << 8);
      timer1IRQ = false;
      timer1counter = timer1latch;
      timer1running = true;
      break;
    case T1LH:
      // Unlike T1CH this leaves the running count alone; the new latch takes effect at the next
      // reload.
      timer1latch = (timer1latch & 0xFF) | (value << 8);
      timer1IRQ = false;
      break;
    case T2CL:
      timer2latch = (timer2latch & 0xFF00) | value;
      break;
    case T2CH:
      timer2latch = (timer2latch & 0xFF) | (value << 8);
      timer2IRQ = false;
      timer2counter = timer2latch;
      timer2running = true;
      timer1running = true;
      break;
    case ACR:
      timer1freerun = (val & 0x40) != 0;
      // Clearing bit 6 does not stop a running timer; it will stop at its next underflow.
      if (timer1freerun) timer1running = true;
      break;
    case IFR:
      // Writing a 1 clears the flag and a 0 leaves it, so a caller can acknowledge one timer
      // without touching the other.
      if (val & 0x40) timer1IRQ = false;
      if (val & 0x20) timer2IRQ = false;
      break;
    case IER: {
      // Bit 7 says whether the other set bits enable or disable; bits left 0 keep their state.
      // 0xC0 enables timer 1 alone and 0x60 disables both.
      const bool on = (val & 0x80) != 0;
      if (val & 0x40) timer1interruptEnabled = on;
      if (val & 0x20) timer2interruptEnabled = on;
      break;
    }
    default:
      break;
  }
}

int R6522::ReadRegister(int reg) {
  int r = 0;
  switch (reg) {
    case ORB:
      // With all bits set to output the receiver is not called. Otherwise output bits read as 0
      // and only input bits come through; an unbound port reads 0.
      r = dataDirectionB == 255 ? 0 : (recvB_ ? recvB_() : 0) & (dataDirectionB ^ 0xFF);
      break;
    case ORA:
    case ORAH:
      r = dataDirectionA == 255 ? 0 : (recvA_ ? recvA_() : 0) & (dataDirectionA ^ 0xFF);
      break;
    case DDRB:
      r = dataDirectionB;
      break;
    case DDRA:
      r = dataDirectionA;
      break;
    case T1CL:
      r = timer1counter & 0xFF;
      timer1IRQ = false;
      break;
    case T1CH:
      r = (timer1counter >> 8) & 0xFF;
      break;
    case T1LL:
      r = timer1latch & 0xFF;
      break;
    case T1LH:
      r = (timer1latch >> 8) & 0xFF;
      break;
    case T2CL:
      r = timer2counter & 0xFF;
      timer2IRQ = false;
      break;
    case T2CH:
      r = (timer2counter >> 8) & 0xFF;
      break;
    case ACR:
      r = timer1freerun ? 0x40 : 0;
      break;
    case IFR:
      r = (timer1IRQ ? 0x40 : 0) | (timer2IRQ ? 0x20 : 0);
      // Bit 7 sums up the others: timer 1's flag alone reads as 0xC0. No enable mask is needed
      // here because DoCycle sets a flag only while its interrupt is enabled.
      if (r) r |= 0x80;
      break;
    case IER:
      r = 0x80 | (timer1interruptEnabled ? 0x40 : 0) | (timer2interruptEnabled ? 0x20 : 0);
      break;
    default:
      break;
  }
  if (settings::Debug6522.load()) {
    std::printf("6522TRACE: %s: ReadRegister %s ($%.4x+%d) -> $%.2x\n", label.c_str(),
                String(reg).c_str(), IOBaseAddress, reg, r);
  }
  return r;
}

void R6522::DoCycle() {
  // The count ends below zero, not at it, so a latch of n takes n + 1 cycles. The short circuit
  // keeps a stopped timer from counting.
  if (timer1running && --timer1counter < 0) {
    // Reloading comes before the stop, so a one-shot timer rests with its counter equal to the
    // latch, and -1 is never left for a read or a snapshot to see.
    timer1counter = timer1latch;
    if (!timer1freerun) timer1running = false;
    if (timer1interruptEnabled) {
      timer1IRQ = true;
      if (cpu_) cpu_->PullIRQLine();
    }
  }
  if (timer2running && --timer2counter < 0) {
    timer2running = false;
    timer2counter = timer2latch;
    if (timer2interruptEnabled) {
      timer2IRQ = true;
      if (cpu_) cpu_->PullIRQLine();
    }
  }
}

// Not the same as a new object, which starts with timer 1 free-running from 0x1FFF and its
// interrupt disabled. After a reset both timers are stopped with zero latches and both interrupts
// are enabled. Bindings, label and base address are kept.
void R6522::Reset() {
  oraReg = iraReg = orbReg = irbReg = 0;
  dataDirectionA = dataDirectionB = 0;
  timer1latch = timer1counter = 0;
  timer1freerun = timer1running = false;
  timer1interruptEnabled = true;
  timer1IRQ = false;
  timer2latch = timer2counter = 0;
  timer2running = false;
  timer2interruptEnabled = true;
  timer2IRQ = false;
}

std::vector<uint8_t> R6522::Bytes() const {
  const uint8_t flags = static_cast<uint8_t>(
      (timer1interruptEnabled << 6) | (timer1IRQ << 5) | (timer1freerun << 4) |
      (timer1running << 3) | (timer2interruptEnabled << 2) | (timer2IRQ << 1) | timer2running);
  auto lo = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
  auto hi = [](int v) { return static_cast<uint8_t>((v >> 8) & 0xFF); };
  // Four port registers, two directions, the flag byte, then latch and counter of each timer, low
  // byte first: 4 + 2 + 1 + 8 = 15.
  return {
      lo(oraReg),         lo(iraReg),      lo(orbReg),      lo(irbReg),        lo(dataDirectionA),
      lo(dataDirectionB), flags,           lo(timer1latch), hi(timer1latch),   lo(timer1counter),
      hi(timer1counter),  lo(timer2latch), hi(timer2latch), lo(timer2counter), hi(timer2counter)};
}

void R6522::FromBytes(const std::vector<uint8_t>& b) {
  // A short snapshot changes nothing at all, rather than restoring part of the state; bytes past
  // the fifteenth are ignored.
  if (b.size() < 15) return;
  oraReg = b[0];
  iraReg = b[1];
  orbReg = b[2];
  irbReg = b[3];
  dataDirectionA = b[4];
  dataDirectionB = b[5];
  const uint8_t f = b[6];
  timer2running = f & 1;
  timer2IRQ = f & 2;
  timer2interruptEnabled = f & 4;
  timer1running = f & 8;
  timer1freerun = f & 16;
  timer1IRQ = f & 32;
  timer1interruptEnabled = f & 64;
  timer1latch = b[7] | (b[8] << 8);
  timer1counter = b[9] | (b[10] << 8);
  timer2latch = b[11] | (b[12] << 8);
  timer2counter = b[13] | (b[14] << 8);
}

}  // namespace gq::hardware::common
