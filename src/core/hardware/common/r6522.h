#pragma once
// A 6522 VIA as a sound card uses it: two ports whose writes and reads go to bound functions
// (masked by the data direction registers), two 16-bit timers clocked by DoCycle, the interrupt
// flag and enable registers, and a 15-byte snapshot. One caller at a time; no lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gq::hardware::common {

enum R6522Register : int {
  ORB,
  ORA,
  DDRB,
  DDRA,
  T1CL,
  T1CH,
  T1LL,
  T1LH,
  T2CL,
  T2CH,
  SR,
  ACR,
  PCR,
  IFR,
  IER,
  ORAH,
};
// The register's name, "INVALID" outside 0..15.
std::string String(int reg);

class Interruptable {
 public:
  virtual ~Interruptable() = default;
  virtual void PullIRQLine() = 0;
};

class R6522 {
 public:
  R6522(std::string label, Interruptable* cpu);

  void SetBindings(std::function<void(int)> sendA, std::function<void(int)> sendB,
                   std::function<int()> recvA, std::function<int()> recvB);
  void WriteRegister(int reg, int val);
  int ReadRegister(int reg);
  void DoCycle();
  void Reset();
  std::vector<uint8_t> Bytes() const;
  void FromBytes(const std::vector<uint8_t>& b);

  int oraReg = 0, iraReg = 0, orbReg = 0, irbReg = 0;
  int dataDirectionA = 0, dataDirectionB = 0;
  bool timer1interruptEnabled = false;
  bool timer1IRQ = false;
  int timer1latch = 0x1FFF;
  int timer1counter = 0;
  bool timer1freerun = true;
  bool timer1running = true;
  bool timer2interruptEnabled = true;
  bool timer2IRQ = false;
  int timer2latch = 0;
  int timer2counter = 0;
  bool timer2running = false;
  std::string label;
  int IOBaseAddress = 0;

 private:
  std::function<void(int)> sendA_, sendB_;
  std::function<int()> recvA_, recvB_;
  Interruptable* cpu_;
};

std::unique_ptr<R6522> NewR6522(const std::string& label, Interruptable* cpu);

}  // namespace gq::hardware::common
