// The cost of one model tick of the main window with the data file open, and a day-long run
// (17,280 ticks) checked for memory growth and for every row of the file.
//
//   run_log_bench [--benchmark_filter=...]   then the endurance figures; exit 1 if they fail
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/application.h"
#include "platform/services.h"
#include "profiles/drug_profile.h"
#include "tests/support/form_controls.h"
#include "window/unit1.h"

namespace {

using velmora::TForm1;

constexpr int kTicksPerDay = 24 * 60 * 60 / 5;

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A window running the worked patient at 10 mg/kg/hr with a data file, its clock and boxes
// faked. The bench calls the tick handler itself, as the threaded timer would.
class Run {
 public:
  explicit Run(const QString& file) : scoped_(FakedServices(file)) {
    form_ = std::make_unique<TForm1>(velmora::PropofolProfile());
    Ui(*form_).AgeEdit->setText("40");
    Ui(*form_).HeightEdit->setText("1.75");
    Ui(*form_).WeightEdit->setText("70");
    form_->ConfirmPatientClick();
    Ui(*form_).InfRateEdit->setText("10");
    Ui(*form_).Timer3->setInterval(24 * 3600 * 1000);
    form_->StartButtonClick();
  }
  ~Run() {
    form_->AbortButtonClick();
    form_.reset();
  }

  void tick() {
    clock_ = clock_.addMSecs(5000);
    form_->Timer3Timer();
  }
  TForm1& form() { return *form_; }
  int boxes() const { return boxes_; }

 private:
  velmora::Services FakedServices(const QString& file) {
    velmora::Services s = velmora::services();
    s.saveFile = [file](const velmora::SaveDialogRequest&) { return std::optional(file); };
    s.messageBox = [this](const QString& text, const QString&, velmora::MsgButtons,
                          velmora::MsgIcon) {
      ++boxes_;
      std::fprintf(stderr, "box: %s\n", qPrintable(text));
      return velmora::MsgResult::Ok;
    };
    s.now = [this] { return clock_; };
    return s;
  }

  QDateTime clock_{QDate(2026, 1, 1), QTime(8, 0, 0)};
  int boxes_ = 0;
  velmora::ScopedServices scoped_;
  std::unique_ptr<TForm1> form_;
};

void BM_TickWithDataFileOpen(benchmark::State& state) {
  QTemporaryDir dir;
  Run run(dir.filePath("bench.csv"));
  for (auto _ : state) run.tick();
  state.SetLabel("mean over ticks; every sixth writes a row");
}
BENCHMARK(BM_TickWithDataFileOpen);

// The row step alone, on the tick that writes: one string assembly and one buffered write.
void BM_RowWrite(benchmark::State& state) {
  QTemporaryDir dir;
  Run run(dir.filePath("bench.csv"));
  run.tick();
  for (auto _ : state) {
    run.form().LogRows({velmora::SessionRow{run.form().session().run().lastTick(), 0}});
  }
}
BENCHMARK(BM_RowWrite);

// The same tick on a shown window, with the repaint it causes.
void BM_TickAndRepaint(benchmark::State& state) {
  QTemporaryDir dir;
  Run run(dir.filePath("bench.csv"));
  run.form().show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    run.tick();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_TickAndRepaint);

bool Endurance() {
  QTemporaryDir dir;
  const QString path = dir.filePath("day.csv");
  long before = 0, after = 0;
  double seconds = 0;
  int boxes = 0;
  {
    Run run(path);
    before = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTicksPerDay; ++i) run.tick();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    after = ResidentBytes();
    boxes = run.boxes();
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QList<QByteArray> lines = file.readAll().split('\n');
  // Time, rate, the six concentrations, no bolus, the Eleveld row's two.
  const QRegularExpression row(R"(^\d\d:\d\d:\d\d, 10(, \d+\.\d\d){6},(, \d+\.\d\d){2}\r$)");
  int rows = 0, malformed = 0;
  for (qsizetype i = 11; i < lines.size(); ++i) {
    if (lines[i].isEmpty() && i == lines.size() - 1) break;
    ++rows;
    if (!row.match(QString::fromLatin1(lines[i])).hasMatch()) ++malformed;
  }
  const long growth = after - before;
  std::printf("\nDay-long run: %d ticks in %.3f s (%.2f us per tick)\n", kTicksPerDay, seconds,
              seconds / kTicksPerDay * 1e6);
  std::printf("  resident memory %ld KiB before, %ld KiB after, growth %ld bytes (limit 1 MiB)\n",
              before / 1024, after / 1024, growth);
  std::printf("  rows %d (expected %d), malformed %d, boxes %d, file %lld bytes\n", rows,
              kTicksPerDay / 6, malformed, boxes, static_cast<long long>(file.size()));
  return growth < (1 << 20) && rows == kTicksPerDay / 6 && malformed == 0 && boxes == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velmora::VelmoraApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const bool ok = Endurance();
  std::printf("%s\n", ok ? "endurance: pass" : "endurance: FAIL");
  return ok ? 0 : 1;
}
