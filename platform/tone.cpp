// A sine tone through ALSA, played to its end before returning.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace velmora {

namespace {

constexpr unsigned kSampleRate = 44100;
constexpr unsigned kLatencyUs = 100000;
constexpr int kWriteWaitMs = 1000;  // a device that takes nothing for this long has failed
constexpr double kAmplitude = 0.5 * 32767;
constexpr double kFadeSeconds = 0.005;  // soft edges, no click

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// ALSA writes its diagnostics to stderr by default; failures are reported by our result.
void SilentErrorHandler(const char*, int, const char*, int, const char*, ...) {}

std::vector<std::int16_t> SineWave(unsigned frequencyHz, unsigned durationMs) {
  const std::size_t frames = std::size_t{kSampleRate} * durationMs / 1000;
  const std::size_t fade = std::min<std::size_t>(frames / 2, kSampleRate * kFadeSeconds);
  std::vector<std::int16_t> samples(frames);
  const double step = 2 * std::numbers::pi * frequencyHz / kSampleRate;
  for (std::size_t i = 0; i < frames; ++i) {
    double gain = 1.0;
    if (i < fade) gain = double(i) / fade;
    if (frames - i <= fade) gain = double(frames - i - 1) / fade;
    samples[i] = static_cast<std::int16_t>(std::lround(kAmplitude * gain * std::sin(step * i)));
  }
  return samples;
}

// Non-blocking writes with a bounded wait, so a stalled device cannot freeze the caller.
bool WriteAll(snd_pcm_t* pcm, const std::vector<std::int16_t>& samples) {
  std::size_t done = 0;
  while (done < samples.size()) {
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
    if (written == -EAGAIN) {
      if (snd_pcm_wait(pcm, kWriteWaitMs) <= 0) return false;
      continue;
    }
    if (written < 0) written = snd_pcm_recover(pcm, int(written), 1);
    if (written < 0) return false;
    done += std::size_t(written);
  }
  return true;
}

}  // namespace

bool PlayTone(unsigned frequencyHz, unsigned durationMs) {
  static const bool silenced = (snd_lib_error_set_handler(SilentErrorHandler), true);
  (void)silenced;
  snd_pcm_t* raw = nullptr;
  // Non-blocking open: a busy device fails at once instead of waiting for its owner.
  if (snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  Pcm pcm(raw);
  if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         kSampleRate, 1, kLatencyUs) < 0)
    return false;
  const auto start = std::chrono::steady_clock::now();
  if (!WriteAll(pcm.get(), SineWave(frequencyHz, durationMs))) return false;
  if (snd_pcm_nonblock(pcm.get(), 0) < 0 || snd_pcm_drain(pcm.get()) < 0) return false;
  // A device without a clock of its own (a null or file sink) takes the samples at once; the
  // caller still gets a tone's worth of time, as with a real one.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(durationMs));
  return true;
}

}  // namespace velmora
