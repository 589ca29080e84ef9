/*
 * Keeps the table of voices and mixes them into the output buffer, with an optional recording of
 * the same samples. RMachine holds the table and does no locking of its own; Mixer wraps it, takes
 * its lock and exposes the same operations by slot and label. FillStereo is where it all meets: it
 * renders each voice that sounds into its own block, sums the blocks, applies volume and mute, and
 * writes to the open file. The mutex is recursive and is passed on to the voices created here, so
 * locked methods can call each other.
 */
#include "sonnetide/mixer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/settings/settings.h"
#include "log/log.h"
#include "sonnetide/instrument.h"

namespace gq::sonnetide {

// ---- voice table ----

int64_t RMachine::indexOf(const Voice* v) const {
  // Compares addresses, not labels, so two voices with the same label count as different.
  for (int64_t i = 0; i < CountVoices; ++i) {
    if (Voices[static_cast<size_t>(i)].get() == v) return i;
  }
  return -1;
}

// Quietly does nothing for a null voice, one already in the table, or a full table. The new voice
// goes directly behind the counted ones.
void RMachine::AddVoice(const std::shared_ptr<Voice>& v) {
  if (!v || indexOf(v.get()) != -1 || CountVoices >= RMachineMaxVoices) return;
  Voices[static_cast<size_t>(CountVoices)] = v;
  Names[v->Label()] = CountVoices;
  CountVoices += 1;
  DumpVoices();
}

void RMachine::RemoveVoice(const Voice* v) {
  if (CountVoices == 0) return;
  const int64_t i = indexOf(v);
  if (i < 0) return;
  // Closes the gap by moving later voices down, so they change index: removing a from a, b, c
  // leaves b at 0 and c at 1.
  for (int64_t k = i; k + 1 < CountVoices; ++k) {
    Voices[static_cast<size_t>(k)] = std::move(Voices[static_cast<size_t>(k + 1)]);
  }
  // Needed when the removed voice is the last one: the loop then moves nothing, and this line
  // releases the table's reference.
  Voices[static_cast<size_t>(CountVoices - 1)].reset();
  CountVoices -= 1;
}

std::shared_ptr<Voice> RMachine::VoiceByName(const std::string& name) const {
  auto it = Names.find(name);
  if (it == Names.end() || it->second < 0 || it->second >= RMachineMaxVoices) return nullptr;
  return Voices[static_cast<size_t>(it->second)];
}

void RMachine::DumpVoices() const {
  if (!settings::Verbose.load()) return;
  log::Verbosef("Current voice table:-\n");
  for (int64_t i = 0; i < CountVoices; ++i) {
    const auto& v = Voices[static_cast<size_t>(i)];
    // Slots below CountVoices can be empty, because SetupVoice may fill a port further up.
    if (!v) continue;
    log::Verbosef("0x%.2x    %s\n", static_cast<unsigned>(i), v->Label().c_str());
  }
  log::Verbosef("\n");
}

// Uses a fixed factor per voice and no limit, so two voices at 1.0 give 1.5.
float mixChannelsMonoSimple(const std::vector<float>& voices) {
  float sum = 0;
  for (float v : voices) sum += v * 0.75f;
  return sum;
}

namespace {
// Takes 0.2 dB off per voice: ten voices give -2 dB, a factor of about 0.794.
float Attenuation(size_t n) {
  const float db = static_cast<float>(n) * -0.2f;
  return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}
}  // namespace

float mixChannelsMono(const std::vector<float>& voices) {
  const float a = Attenuation(voices.size());
  float sum = 0;
  for (float v : voices) sum += v * a;
  return std::clamp(sum, -1.0f, 1.0f);
}

// The left side sets both the voice count and the attenuation. Missing right entries count as
// silence and surplus ones are ignored. Unlike the mono form, the sums are not limited.
std::array<float, 2> mixChannelsStereo(const std::vector<float>& left,
                                       const std::vector<float>& right) {
  const float a = Attenuation(left.size());
  float l = 0, r = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    l += left[i] * a;
    if (i < right.size()) r += right[i] * a;
  }
  return {l, r};
}

// ---- mixer ----

Mixer::Mixer() : lock_(std::make_shared<std::recursive_mutex>()), info_("mixer", "Mixer") {
  // Only slot 0 receives a machine, matching Slot, which returns null for any other number.
  auto m = std::make_unique<RMachine>();
  m->sampleRate = settings::SampleRate.load();
  m->SlotId = 0;
  m->Initialize();
  Slots[0] = std::move(m);
  InitFields();
}

// Flushes and closes a recording that is still running.
Mixer::~Mixer() { StopRecording(); }

std::unique_ptr<Mixer> NewMixer() { return std::make_unique<Mixer>(); }

void Mixer::InitFields() {
  // The callbacks hold this, so the mixer must not change address while info_ is in use.
  info_.AddAttribute(
      "volume", "float32", false, [this](int64_t) { return RValue{GetVolume()}; },
      [this](int64_t, const RValue& v) {
        auto l = Lock();
        Volume = static_cast<float>(AsFloat(v));
      });
  // This attribute and "created" act as commands: writing a label deletes or creates that voice in
  // the selected slot, and reading reports nothing about the table.
  info_.AddAttribute(
      "deleted", "string", false, [](int64_t) { return RValue{std::string()}; },
      [this](int64_t, const RValue& v) { DeleteVoice(SlotSelect, AsString(v)); });
  info_.AddAttribute(
      "created", "string", false, [](int64_t) { return RValue{std::string()}; },
      [this](int64_t, const RValue& v) { CreateVoice(SlotSelect, AsString(v)); });
  info_.AddObject(
      "voices", "Voice", true,
      [this](int64_t i) -> RQueryable* {
        auto l = Lock();
        RMachine* m = Slot(SlotSelect);
        if (!m || i < 0 || i >= RMachineMaxVoices) return nullptr;
        const auto& v = m->Voices[static_cast<size_t>(i)];
        // The pointer belongs to the voice, so it is good only while that voice is alive.
        return v ? &v->Info() : nullptr;
      },
      nullptr,
      [this] {
        auto l = Lock();
        RMachine* m = Slot(SlotSelect);
        return m ? m->CountVoices : int64_t{0};
      });
}

RMachine* Mixer::Slot(int64_t slot) const {
  if (slot != 0) return nullptr;
  return Slots[0].get();
}

void Mixer::SetMute(bool b) {
  auto l = Lock();
  isMuted_ = b;
}
bool Mixer::IsMuted() const {
  auto l = Lock();
  return isMuted_;
}
void Mixer::VolumeUp() {
  auto l = Lock();
  Volume = std::min(Volume + 0.1f, 1.0f);
}
void Mixer::VolumeDown() {
  auto l = Lock();
  Volume = std::max(Volume - 0.1f, 0.0f);
}
float Mixer::GetVolume() const {
  auto l = Lock();
  return Volume;
}

bool Mixer::IsRecording() const {
  auto l = Lock();
  return output_ != nullptr;
}

// A running recording ends first, even if the new file then fails to open. An existing file of
// that name is truncated. What follows is bare sample data with no header.
Status Mixer::StartRecording(const std::string& filename) {
  auto l = Lock();
  StopRecordingLocked();
  std::FILE* f = std::fopen(filename.c_str(), "w+b");
  if (!f) return Fail(fmt::format("open {}: {}", filename, std::strerror(errno)));
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(f, nullptr, _IOFBF, 4096);
  output_ = f;
  return {};
}

// The caller must hold the lock. Calling it with no recording open does nothing, so it can be
// repeated freely.
void Mixer::StopRecordingLocked() {
  if (!output_) return;
  std::fflush(output_);
  std::fclose(output_);
  output_ = nullptr;
}

void Mixer::StopRecording() {
  auto l = Lock();
  StopRecordingLocked();
}

void Mixer::AddVoice(int64_t slot, const std::shared_ptr<Voice>& av) {
  auto l = Lock();
  if (RMachine* m = Slot(slot)) m->AddVoice(av);
}

void Mixer::RemoveVoice(int64_t slot, const std::shared_ptr<Voice>& rv) {
  auto l = Lock();
  if (RMachine* m = Slot(slot)) m->RemoveVoice(rv.get());
}

// Goes through the labels in the table itself and not through Names, so it also finds voices
// SetupVoice placed. The first match in slot order wins.
std::shared_ptr<Voice> Mixer::FindVoice(int64_t slot, const std::string& name) const {
  auto l = Lock();
  RMachine* m = Slot(slot);
  if (!m) return nullptr;
  for (const auto& v : m->Voices) {
    if (v && v->Label() == name) return v;
  }
  return nullptr;
}

std::shared_ptr<Voice> Mixer::SetupVoice(int64_t slot, int64_t port, const std::string& name,
                                         const std::string& instr) {
  RMachine* m = Slot(slot);
  if (!m || port < 0 || port >= RMachineMaxVoices) return nullptr;
  const int64_t rate = settings::SampleRate.load();
  log::Verbosef("Create voice %s with rate %d\n", name.c_str(), static_cast<int>(rate));
  // Built and configured before it is published to the table.
  auto v = NewVoice(name, rate, SQUARE, 0, lock_);
  // parent and context tell the voice which mixer and slot it belongs to.
  v->parent = this;
  v->context = slot;
  NewInstrument(instr)->Apply(*v);
  // The voice starts silent and must be given a volume before it is heard.
  v->SetVolume(0);
  auto l = Lock();
  m->Voices[static_cast<size_t>(port)] = v;
  // A port above the current count extends it: with 2 voices, port 5 makes the count 6 and leaves
  // slots 2 to 4 empty. Loops over the table therefore test for null.
  if (m->CountVoices - 1 < port) m->CountVoices = port + 1;
  m->DumpVoices();
  return v;
}

std::shared_ptr<Voice> Mixer::CreateVoice(int64_t slot, const std::string& name) {
  // Held across the search and the insertion, so two callers asking for the same label cannot both
  // create it.
  auto l = Lock();
  if (auto v = FindVoice(slot, name)) return v;
  RMachine* m = Slot(slot);
  if (!m) return nullptr;
  auto v = NewVoice(name, settings::SampleRate.load(), SQUARE, 1.0, lock_);
  v->parent = this;
  v->context = slot;
  m->AddVoice(v);
  return v;
}

std::shared_ptr<Voice> Mixer::DeleteVoice(int64_t slot, const std::string& name) {
  auto l = Lock();
  // This reference keeps the voice alive after it leaves the table, so it can be returned. An
  // unknown label gives null.
  auto v = FindVoice(slot, name);
  if (v) {
    if (RMachine* m = Slot(slot)) m->RemoveVoice(v.get());
  }
  return v;
}

std::string Mixer::DumpState() {
  auto l = Lock();
  std::string out;
  RMachine* m = Slot(SlotSelect);
  if (!m) return out;
  for (int64_t i = 0; i < m->CountVoices; ++i) {
    const auto& v = m->Voices[static_cast<size_t>(i)];
    if (!v || !v->IsAudible()) continue;
    const std::string text = fmt::format("ON: {}\n", v->Label()) + v->DumpState();
    log::Verbosef("%s", text.c_str());
    out += text;
  }
  return out;
}

// An unknown label is ignored here, and the getter below answers 0 for it.
void Mixer::VoiceSetVolume(const std::string& label, double level) {
  if (auto v = FindVoice(SlotSelect, label)) v->SetVolume(level);
}

double Mixer::VoiceGetVolume(const std::string& label) const {
  auto v = FindVoice(SlotSelect, label);
  return v ? v->GetVolume() : 0;
}

// n counts single floats in b, not frames. Volume is loaded afresh from the setting for each
// block, so the setting decides the gain.
void Mixer::FillStereo(float* b, size_t n) {
  auto l = Lock();
  Volume = static_cast<float>(settings::MixerVolume.load(std::memory_order_relaxed));
  RMachine* m = Slot(SlotSelect);
  if (!m || m->CountVoices == 0 || settings::BlueScreen.load(std::memory_order_relaxed)) {
    // The buffer must be written even when nothing plays, or old samples would be heard. Returning
    // here also means such blocks do not reach the recording.
    std::fill(b, b + n, 0.0f);
    return;
  }
  const int64_t count = m->CountVoices;
  const bool tempMute = settings::TemporaryMute.load(std::memory_order_relaxed);
  // The blocks are kept between calls and resized only when the voice count grows or n changes,
  // which spares the audio thread repeated allocation.
  if (blocks_.size() < static_cast<size_t>(count)) blocks_.resize(static_cast<size_t>(count));
  size_t made = 0;
  for (int64_t i = 0; i < count; ++i) {
    Voice* v = m->Voices[static_cast<size_t>(i)].get();
    if (!v) continue;
    // The temporary mute silences every voice except those labelled "beep".
    if (tempMute && v->Label() != "beep") continue;
    std::vector<float>& block = blocks_[made];
    if (block.size() != n) block.resize(n);
    if (v->IsAudible()) {
      v->FillSamples2f(block.data(), static_cast<int64_t>(n));
    } else if (v->ENV && v->ENV->Enabled) {
      v->ENV->FillAmplitude2f(block.data(), static_cast<int64_t>(n), 1.5f);
    } else {
      // made does not advance, so the next voice reuses this block and leftover samples are never
      // summed.
      continue;
    }
    ++made;
  }
  // Mute acts on the gain alone. The voices have already been rendered, so they keep moving on in
  // time while muted.
  const float gain = Volume * (isMuted_ ? 0.0f : 1.0f);
  for (size_t idx = 0; idx < n; ++idx) {
    float sum = 0;
    // The sum is not limited: three voices at 1.0 with full volume give 2.25 in b. Only the
    // recorded copy below is clamped.
    for (size_t k = 0; k < made; ++k) sum += blocks_[k][idx] * 0.75f;
    b[idx] = sum * gain;
  }
  if (output_) {
    if (pcm_.size() < n) pcm_.resize(n);
    for (size_t idx = 0; idx < n; ++idx) {
      // Clamped to full scale: a wrap would turn every loud sample into a crackle.
      const float s = std::clamp(b[idx] * 32767.0f, -32767.0f, 32767.0f);
      // NaN passes through clamp and has no defined integer value, so it is recorded as 0.
      const auto v = static_cast<int16_t>(s == s ? static_cast<int32_t>(s) : 0);
      // The unsigned copy gives well-defined bytes, written low byte first on any host: 0.5 scales
      // to 16383, or 0x3FFF, and is stored as FF 3F.
      const auto u = static_cast<uint16_t>(v);
      reinterpret_cast<unsigned char*>(pcm_.data())[2 * idx] = static_cast<unsigned char>(u & 0xFF);
      reinterpret_cast<unsigned char*>(pcm_.data())[2 * idx + 1] =
          static_cast<unsigned char>(u >> 8);
    }
    if (std::fwrite(pcm_.data(), 2, n, output_) != n) {
      // A write error ends the recording, never the audio thread.
      StopRecordingLocked();
    }
  }
}

}  // namespace gq::sonnetide
