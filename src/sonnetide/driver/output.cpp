/*
 * Renders audio from one pull source to the default PortAudio device or to memory. Get looks up
 * its key under a lock and, on a miss, has get open a stream whose callback receives the new Port
 * as user data. That callback and Sink::Pull both go through Fetch, so a sink yields the values a
 * device would receive. The source pointer is atomic because one thread may swap it while the
 * audio thread reads it.
 */
#include "sonnetide/driver/output.h"

#include <portaudio.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/settings/settings.h"
#include "log/log.h"

namespace gq::sonnetide::driver {

void Fetch(PullSource* source, float* out, size_t frames, int channels,
           std::vector<float>& scratch) {
  const size_t n = frames * static_cast<size_t>(std::max(channels, 1));
  if (!source) {
    std::fill(out, out + n, 0.0f);
    return;
  }
  if (channels == 2) {
    source->FillStereo(out, n);
    return;
  }
  if (scratch.size() < frames * 2) scratch.resize(frames * 2);
  source->FillStereo(scratch.data(), frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    // Equal halves keep the fold within the range of its two inputs: left 1 and right 3 give 2.
    const float mono = 0.5f * (scratch[2 * f] + scratch[2 * f + 1]);
    for (int c = 0; c < channels; ++c)
      out[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = mono;
  }
}

std::vector<float> Sink::Pull(size_t frames) {
  std::vector<float> out(frames * static_cast<size_t>(channels_));
  Fetch(mix_.load(), out.data(), frames, channels_, scratch_);
  return out;
}

bool Sink::PullToFile(const std::string& path, size_t frames, int count) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const std::vector<float> b = Pull(frames);
    ok = std::fwrite(b.data(), sizeof(float), b.size(), f) == b.size();
  }
  // The file is closed even after a short write, and the close result counts because buffered data
  // may fail only when flushed.
  return std::fclose(f) == 0 && ok;
}

namespace {

class Port final : public Output {
 public:
  ~Port() override {
    // The stream is null when opening failed. Stopping comes first, so no callback runs on a Port
    // whose members are being destroyed.
    if (st_) {
      Pa_StopStream(st_);
      Pa_CloseStream(st_);
    }
  }
  void Push(std::vector<float>) override {}
  void SetPullSource(PullSource* mix) override { mix_.store(mix); }
  void SetStarvationFunc(std::function<void()> sf) override { sf_ = std::move(sf); }
  void Start() override {
    // Get calls this on every cache hit, so a running stream is left alone and a stopped one
    // resumes.
    if (!Pa_IsStreamActive(st_)) Pa_StartStream(st_);
  }
  void Stop() override { Pa_StopStream(st_); }

  // Static because PortAudio takes a plain function pointer. It returns paContinue even without a
  // source, so the stream stays alive on silence.
  static int Callback(const void*, void* output, unsigned long frames,
                      const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<Port*>(user);
    Fetch(self->mix_.load(), static_cast<float*>(output), frames, self->channels_, self->scratch_);
    return paContinue;
  }

  PaStream* st_ = nullptr;
  int channels_ = 2;

 private:
  std::atomic<PullSource*> mix_{nullptr};
  std::function<void()> sf_;
  // Holds 8192 stereo frames, so folding a mono buffer up to that size does not allocate on the
  // audio thread.
  std::vector<float> scratch_ = std::vector<float>(16384);
};

Status Initialise() {
  // The static runs initialisation once per process and keeps its result, so a failure is reported
  // again on later calls.
  static const PaError err = Pa_Initialize();
  if (err != paNoError) {
    return Fail(std::string("The PortAudio subsystem has failed to initialize properly. ") +
                Pa_GetErrorText(err));
  }
  return {};
}

Result<std::shared_ptr<Output>> get() {
  if (auto st = Initialise(); !st) return std::unexpected(st.error());
  const PaHostApiIndex api = Pa_GetDefaultHostApi();
  // A negative index is itself a PortAudio error code, which is why the message below can use it
  // as one.
  const PaHostApiInfo* info = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
  if (!info) {
    return Fail(std::string("PortAudio failed to obtain the default host API. ") +
                Pa_GetErrorText(api < 0 ? api : paInternalError));
  }
  const PaDeviceIndex dev = info->defaultOutputDevice;
  const PaDeviceInfo* di = dev == paNoDevice ? nullptr : Pa_GetDeviceInfo(dev);
  if (!di || di->maxOutputChannels < 1) return Fail("PortAudio has no default output device.");
  auto port = std::make_shared<Port>();
  // A six-channel device is opened as stereo, a one-channel device as mono. The callback reads
  // this field, so it is set before the stream opens.
  port->channels_ = std::min(2, di->maxOutputChannels);
  PaStreamParameters out{};
  out.device = dev;
  out.channelCount = port->channels_;
  out.sampleFormat = paFloat32;
  out.suggestedLatency = di->defaultHighOutputLatency;
  const PaError err =
      Pa_OpenStream(&port->st_, nullptr, &out, di->defaultSampleRate, paFramesPerBufferUnspecified,
                    paNoFlag, &Port::Callback, port.get());
  if (err != paNoError) {
    // Keeps the destructor from stopping or closing a stream that never opened.
    port->st_ = nullptr;
    return Fail("PortAudio failed to open the default audio device (" + std::string(di->name) +
                ").\nIf there is another device, please set it as your OS default and try again. " +
                Pa_GetErrorText(err));
  }
  const PaStreamInfo* si = Pa_GetStreamInfo(port->st_);
  const auto rate = static_cast<int64_t>(si ? si->sampleRate : di->defaultSampleRate);
  settings::SampleRate.store(rate);
  std::fputs(fmt::format("Portaudio is reporting a samplerate of {}.\n", rate).c_str(), stdout);
  std::fflush(stdout);
  return std::shared_ptr<Output>(std::move(port));
}

}  // namespace

Result<std::shared_ptr<Output>> Get(int64_t sampleRate, int64_t channels) {
  // Held while the device opens, so two threads asking for the same key cannot both open a stream.
  static std::mutex mu;
  static std::map<std::pair<int64_t, int64_t>, std::shared_ptr<Output>> outputs;
  std::lock_guard lock(mu);
  const auto key = std::make_pair(sampleRate, channels);
  if (auto it = outputs.find(key); it != outputs.end()) {
    it->second->Start();
    return it->second;
  }
  auto o = get();
  if (!o) return o;
  outputs.emplace(key, *o);
  (*o)->Start();
  return o;
}

}  // namespace gq::sonnetide::driver
