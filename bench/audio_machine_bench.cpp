// bench-deps: gq_kelbrin_clientperipherals gq_core_hardware_common gq_core_hardware_sonnetide
// bench-deps: gq_core_hardware gq_sonnetide gq_core_settings
// The machine audio path: the mixer with the default profile's 64 voices and two AY chips playing
// six channels with noise and envelopes, and AY register writes through VIA ports and opcodes.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/hardware/common/ay38910.h"
#include "core/hardware/common/r6522.h"
#include "core/hardware/machine_spec.h"
#include "core/hardware/sonnetide/audio_ports.h"
#include "core/settings/settings.h"
#include "kelbrin/clientperipherals/audio_glue.h"
#include "kelbrin/clientperipherals/sound_pod.h"
#include "sonnetide/opcodes.h"

namespace {

using namespace gq;
namespace ports = hardware::sonnetide;
using hardware::common::AY38910;
using hardware::common::R6522;

// Assembles a complete sound path in one object and times two uses of it: filling an output buffer
// and writing chip registers. The constructor routes voice opcodes to the pod's mixer, creates the
// voices listed in the machine spec and wires two R6522s to two AY38910s. PlayAll sets the chips
// sounding through Write, the same route the register benchmark takes. The voice callbacks are
// stored outside the object, so the destructor unhooks them.
struct Machine {
  Machine() {
    settings::SampleRate.store(48000);
    settings::BlueScreen.store(false);
    kelbrin::clientperipherals::InstallVoiceCallbacks(pod);
    ports::SetDirectVoiceCallback([this](int64_t v, int64_t op, uint64_t w) {
      return sonnetide::ExecuteOpcode(pod.GetMixer(), 0, v, op, w);
    });
    hardware::MachineSpec spec;
    (void)hardware::LoadSpec("apple2e-en.yaml", spec);
    ports::ClearAudioPorts();
    for (const auto& v : spec.Sonnetide) ports::CreateVoice(v.Port, v.Name, v.Inst);
    for (int c = 0; c < 2; ++c) {
      ay[c] = hardware::common::NewAY38910("ay", 0, hardware::common::AYClockSpeed, 48000, 255, c);
      via[c] = hardware::common::NewR6522("via", nullptr);
      AY38910* chip = ay[c].get();
      via[c]->SetBindings([chip](int v) { chip->SetBus(v); },
                          [chip](int v) { chip->SetControl(v); }, [chip] { return chip->GetBus(); },
                          nullptr);
      // On a 6522 a set direction bit means output: all eight port A lines carry data, and the low
      // three of port B carry the control code.
      via[c]->WriteRegister(hardware::common::DDRA, 0xFF);
      via[c]->WriteRegister(hardware::common::DDRB, 0x07);
    }
  }
  ~Machine() {
    // This callback captures the object's address, so it is dropped while pod is still alive.
    ports::SetDirectVoiceCallback({});
    ports::SetCreateVoiceCallback({});
  }
  void Write(int c, int reg, int val) {
    // The register number is on the bus before the latch code, and the value before the write
    // code, since the chip acts on what the bus holds at that moment. Ending on inactive keeps the
    // next bus change from being taken as data.
    via[c]->WriteRegister(hardware::common::ORA, reg);
    via[c]->WriteRegister(hardware::common::ORB, hardware::common::aybcLatch);
    via[c]->WriteRegister(hardware::common::ORA, val);
    via[c]->WriteRegister(hardware::common::ORB, hardware::common::aybcWrite);
    via[c]->WriteRegister(hardware::common::ORB, hardware::common::aybcInactive);
  }
  void PlayAll() {
    for (int c = 0; c < 2; ++c) {
      for (int ch = 0; ch < 3; ++ch) {
        // Low byte, then high byte of the tone period: channels 0, 1 and 2 get 0x140, 0x150 and
        // 0x160, or 320, 336 and 352.
        Write(c, 2 * ch, 0x40 + 16 * ch);
        Write(c, 2 * ch + 1, 1);
        Write(c, 8 + ch, 0x1F);  // envelope-driven level
      }
      Write(c, 6, 7);
      Write(c, 14, 9);
      Write(c, 15, 11);
      Write(c, 11, 0x20);
      Write(c, 13, 14);
      Write(c, 7, 0);  // every tone and noise on
    }
  }

  kelbrin::clientperipherals::SoundPod pod;
  std::unique_ptr<AY38910> ay[2];
  // Declared after ay and so destroyed before it: the bindings hold raw pointers to the chips.
  std::unique_ptr<R6522> via[2];
};

void BM_FillStereo64Voices(benchmark::State& state) {
  Machine m;
  m.PlayAll();
  // 1,024 stereo frames, about 21.3 ms of sound at 48,000 frames per second.
  std::vector<float> buf(1024 * 2);
  for (auto _ : state) {
    m.pod.GetMixer().FillStereo(buf);
    benchmark::DoNotOptimize(buf.data());
  }
}
BENCHMARK(BM_FillStereo64Voices)->Unit(benchmark::kMillisecond);

void BM_AYWritesThroughVIA(benchmark::State& state) {
  Machine m;
  int i = 0;
  for (auto _ : state) {
    // Walks registers 0 to 5 with a changing byte: i = 300 writes 44 to register 0. One item is
    // one Write, which is five VIA register writes.
    m.Write(0, i % 6, i & 0xFF);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AYWritesThroughVIA);

}  // namespace
