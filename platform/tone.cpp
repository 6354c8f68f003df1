// A sine tone through ALSA, played to its end before returning, or given up as failed when
// the device has not played it by its end plus 50 ms.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/real_services.h"

namespace velmora {

namespace {

constexpr unsigned kSampleRate = 44100;
constexpr unsigned kLatencyUs = 100000;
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

using Clock = std::chrono::steady_clock;

// How much longer than the tone itself the caller may be held.
constexpr std::chrono::milliseconds kGrace{50};

int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return int(std::max<long long>(left.count(), 0));
}

// Non-blocking writes; a device that takes nothing until the deadline has failed.
bool WriteAll(snd_pcm_t* pcm, const std::vector<std::int16_t>& samples,
              Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < samples.size()) {
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples.data() + done, samples.size() - done);
    if (written == -EAGAIN) {
      if (snd_pcm_wait(pcm, MsUntil(deadline)) <= 0) return false;
      continue;
    }
    if (written < 0) written = snd_pcm_recover(pcm, int(written), 1);
    if (written < 0) return false;
    done += std::size_t(written);
  }
  return true;
}

// Lets the device play what it holds, watching the deadline instead of blocking in a drain.
bool DrainBy(snd_pcm_t* pcm, Clock::time_point deadline) {
  const int drained = snd_pcm_drain(pcm);  // non-blocking: -EAGAIN while it plays
  if (drained < 0 && drained != -EAGAIN) return false;
  while (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING) {
    if (Clock::now() >= deadline) {
      snd_pcm_drop(pcm);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool PlayOnDevice(unsigned frequencyHz, unsigned durationMs, Clock::time_point start,
                  Clock::time_point deadline) {
  snd_pcm_t* raw = nullptr;
  // Non-blocking open: a busy device fails at once instead of waiting for its owner.
  if (snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  Pcm pcm(raw);
  if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         kSampleRate, 1, kLatencyUs) < 0)
    return false;
  if (!WriteAll(pcm.get(), SineWave(frequencyHz, durationMs), deadline)) return false;
  if (!DrainBy(pcm.get(), deadline)) return false;
  // A device without a clock of its own (a null or file sink) takes the samples at once; the
  // caller still gets a tone's worth of time, as with a real one.
  std::this_thread::sleep_until(start + std::chrono::milliseconds(durationMs));
  return true;
}

// One tone on its way through a worker; the caller waits for it only until the deadline.
struct ToneJob {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool played = false;
};

// Set while a worker is on the device: one that outlived its caller's wait holds the device,
// and the next tone fails at once instead of queueing behind it.
std::atomic<bool> deviceBusy{false};

}  // namespace

bool PlayTone(unsigned frequencyHz, unsigned durationMs) {
  static const bool silenced = (snd_lib_error_set_handler(SilentErrorHandler), true);
  (void)silenced;
  if (deviceBusy.exchange(true)) return false;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::milliseconds(durationMs) + kGrace;
  auto job = std::make_shared<ToneJob>();
  // Any call into the sound library may block in a device that stopped playing: only the
  // worker makes them, and the window's thread never waits past the deadline.
  std::thread([job, frequencyHz, durationMs, start, deadline] {
    const bool played = PlayOnDevice(frequencyHz, durationMs, start, deadline);
    deviceBusy = false;
    const std::lock_guard lock(job->mutex);
    job->played = played;
    job->done = true;
    job->finished.notify_all();
  }).detach();
  std::unique_lock lock(job->mutex);
  if (!job->finished.wait_until(lock, deadline, [&] { return job->done; })) return false;
  return job->played;
}

}  // namespace velmora
