// The real tone, played into an ALSA file sink so that its samples can be checked. The sink is
// set up by pointing ALSA at a configuration of our own, which this binary alone uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/services.h"

namespace velmora {
namespace {

class ToneTest : public ::testing::Test {
 protected:
  QString samplesPath() const { return dir_.filePath("tone.raw"); }
  void useConfig(const QString& defaultPcm) {
    const QString config = dir_.filePath("asound.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("pcm.!default { " + defaultPcm + " }\npcm.null { type null }\n").toUtf8());
    file.close();
    ::setenv("ALSA_CONFIG_PATH", QFile::encodeName(config).constData(), 1);
  }
  void useFileSink() {
    useConfig("type file slave.pcm \"null\" format \"raw\" file \"" + samplesPath() + "\"");
  }
  std::vector<std::int16_t> samples() const {
    QFile file(samplesPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    std::vector<std::int16_t> result(std::size_t(bytes.size()) / 2);
    std::memcpy(result.data(), bytes.constData(), result.size() * 2);
    return result;
  }

 private:
  QTemporaryDir dir_;
};

TEST_F(ToneTest, PlaysASineOfTheAskedFrequencyAndDuration) {
  struct Case {
    unsigned frequencyHz, durationMs;
  };
  for (const Case c : {Case{150, 250}, Case{100, 250}, Case{1000, 100}}) {
    SCOPED_TRACE(std::to_string(c.frequencyHz) + " Hz, " + std::to_string(c.durationMs) + " ms");
    QFile::remove(samplesPath());
    useFileSink();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RealServices().tone(c.frequencyHz, c.durationMs));
    EXPECT_GE(clock.elapsed(), c.durationMs) << "returns when the tone has ended";

    const std::vector<std::int16_t> wave = samples();
    const double seconds = c.durationMs / 1000.0;
    EXPECT_NEAR(double(wave.size()), 44100 * seconds, 1);
    int rising = 0, peak = 0;
    for (std::size_t i = 1; i < wave.size(); ++i) {
      if (wave[i - 1] < 0 && wave[i] >= 0) ++rising;
      peak = std::max(peak, std::abs(int(wave[i])));
    }
    EXPECT_NEAR(rising / seconds, c.frequencyHz, 0.05 * c.frequencyHz);
    EXPECT_GT(peak, 8000) << "audible";
    ASSERT_FALSE(wave.empty());
    EXPECT_LT(std::abs(int(wave.front())), 200) << "starts softly, no click";
    EXPECT_LT(std::abs(int(wave.back())), 200) << "ends softly, no click";
  }
}

TEST_F(ToneTest, MissingDeviceIsReportedAtOnce) {
  useConfig("type hw card 63");
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(RealServices().tone(150, 250));
  EXPECT_LT(clock.elapsed(), 2000);
}

// A device that stops taking samples: a file sink into a pipe that nobody reads, with room for
// less than the tone. The caller is held no longer than the tone and its 50 ms of grace.
TEST_F(ToneTest, DeviceThatStopsPlayingFailsWithinTheToneAndItsGrace) {
  const QString pipe = samplesPath() + ".fifo";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  useConfig("type file slave.pcm \"null\" format \"raw\" file \"" + pipe + "\"");
  // Nobody reads for two seconds; a caller that waits for the device waits that long.
  std::thread late([reader] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::fcntl(reader, F_SETFL, 0);
    char buffer[4096];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
  });
  QElapsedTimer clock;
  clock.start();
  const bool played = RealServices().tone(150, 250);
  const qint64 took = clock.elapsed();
  late.join();  // the device ends once the pipe is read
  ::close(reader);
  EXPECT_FALSE(played) << "not played in time: a failure";
  EXPECT_LT(took, 1000) << "held " << took << " ms";
}

}  // namespace
}  // namespace velmora
