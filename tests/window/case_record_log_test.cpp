// The case record the window writes for each run: where it goes, its header, and each event at
// the millisecond it acts, on the disk as soon as it is given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <charconv>
#include <sstream>
#include <string>
#include <vector>

#include "apps/sim.h"
#include "bedside/case_record.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "tests/support/scoped_locale.h"

namespace velmora::testing {
namespace {

const Patient kPatient{"40", "1.70", "70", true};

struct Event {
  std::int64_t ms;
  CaseEventKind kind;
  double value;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << e.ms << ' ' << EventName(e.kind) << ' ' << e.value;
}

// Read as it is on the disk now, without the window closing it.
CaseRecord ReadRecord(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  std::istringstream in(file.readAll().toStdString());
  CaseRecordReading reading = ReadCaseRecord(in);
  EXPECT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  return reading.record.value_or(CaseRecord{});
}

std::vector<Event> EventsOf(const CaseRecord& record) {
  std::vector<Event> events;
  for (const CaseEvent& e : record.events) events.push_back({e.ms, e.kind, e.value});
  return events;
}

qsizetype CrLfLinesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().count("\r\n");
}

class CaseRecordLog : public EachProgram {
 protected:
  static void changeRate(ProgramWindow& h, const char* text) {
    h.typeRate(QString::fromLatin1(text));
    h.form.ChangebuttonClick();
  }
  static void giveBolus(ProgramWindow& h, const char* text) {
    Ui(h.form).BolusEdit->setText(QString::fromLatin1(text));
    Ui(h.form).BolusButton->click();
  }
  static QStringList recordsInDataFolder() {
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/Velmora"));
    return folder.entryList({QStringLiteral("*.velmora")}, QDir::Files);
  }

  QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(Builds, CaseRecordLog, ::testing::ValuesIn(kBothPrograms), ProgramName);

// Without a data file the record is all that is kept of the run: one the disk refuses is said
// once for the run, and the run goes on.
TEST_P(CaseRecordLog, RecordTheDiskRefusesIsToldOnceAndTheRunGoesOn) {
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velmora";
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));  // a fresh build has no data folder yet
  {
    QFile blocker(folder);  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  ProgramWindow h(profile());
  h.confirm(kPatient);
  h.typeRate(QStringLiteral("1"));
  h.start();
  QCoreApplication::sendPostedEvents(&h.form);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_TRUE(
      h.fake.boxes[0].text.startsWith(QStringLiteral("Case record not written\n") + folder + u'/'))
      << h.fake.boxes[0].text.toStdString();
  EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
  changeRate(h, "0.5");
  h.tick(6);
  EXPECT_EQ(h.fake.boxes.size(), 1u) << "once for the run";
  EXPECT_TRUE(h.form.session().run().running());
  EXPECT_NE(Ui(h.form).Jameslabel->text(), "0.00");
  QFile::remove(folder);
}

// A data file's folder that refuses the record beside it sends the record among the user's data.
TEST_P(CaseRecordLog, RecordBesideADataFileItCannotJoinGoesAmongTheUsersData) {
  const QString data = dir.filePath(QStringLiteral("case.csv"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("case.velmora")));  // the name is taken
  ProgramWindow h(profile());
  StartLogging(h, data);
  QCoreApplication::sendPostedEvents(&h.form);
  EXPECT_TRUE(h.fake.boxes.empty());
  EXPECT_EQ(recordsInDataFolder().size(), 1);
  h.tick(6);
  EXPECT_EQ(CrLfLinesOf(data), 12) << "the data file has its row";
}

// Rates and a bolus between the ticks each stand at their millisecond, a bolus given before
// Start at Start, and every line is on the disk before the next is given.
TEST_P(CaseRecordLog, EventsStandAtTheMillisecondTheyAct) {
  ProgramWindow h(profile());
  const QString data = dir.filePath(QStringLiteral("case.csv"));
  h.confirm(kPatient, data);
  h.typeRate(QStringLiteral("1"));
  giveBolus(h, "7");
  h.start();
  const QString path = dir.filePath(QStringLiteral("case.velmora"));
  ASSERT_TRUE(QFile::exists(path)) << "beside the data file, named after it";

  h.fake.advance(2517);
  changeRate(h, "2.5");
  h.fake.advance(4001);  // 6.518 s: the tick of 0 to 5 s is due
  h.form.Timer3Timer();
  giveBolus(h, "3");
  h.tick(5);  // up to 31.518 s: the first row, for the tick ending at 30 s
  changeRate(h, "0");
  const std::vector<Event> beforeAbort = {
      {0, CaseEventKind::Start, 0},     {0, CaseEventKind::Rate, 1},
      {0, CaseEventKind::Bolus, 7},     {0, CaseEventKind::Syringe, 50},
      {2517, CaseEventKind::Rate, 2.5}, {6518, CaseEventKind::Bolus, 3},
      {30000, CaseEventKind::Row, 0},   {31518, CaseEventKind::Rate, 0},
  };
  EXPECT_EQ(EventsOf(ReadRecord(path)), beforeAbort) << "each on the disk as it is given";

  h.fake.advance(1000);
  h.abort();
  const CaseRecord record = ReadRecord(path);
  ASSERT_EQ(record.events.size(), beforeAbort.size() + 1);
  EXPECT_EQ(EventsOf(record).back(), (Event{32518, CaseEventKind::Abort, 0}));
  EXPECT_EQ(record.events[1].unit, profile().rateUnit.toStdString());
  EXPECT_EQ(record.events[2].unit, profile().doseUnit.toStdString());
}

// Start takes its time: the clock moves on while it works. The rate confirmed with Start still
// acts at Start, as velmora-sim's --rate 0=R has it, not some milliseconds later.
TEST_P(CaseRecordLog, RateConfirmedWithStartActsAtStart) {
  ProgramWindow h(profile());
  const QString data = dir.filePath(QStringLiteral("case.csv"));
  h.confirm(kPatient, data);
  Services slow = services();
  const auto read = slow.monotonicMs;
  int reads = 0;
  slow.monotonicMs = [read, &reads] { return read() + 3 * reads++; };
  const ScopedServices scope(slow);
  h.typeRate(QStringLiteral("1"));
  h.start();
  const std::vector<Event> events = EventsOf(ReadRecord(dir.filePath("case.velmora")));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1], (Event{0, CaseEventKind::Rate, 1})) << "at Start";
}

TEST_P(CaseRecordLog, HeaderDescribesTheRunAndKeepsTheDataFileHeader) {
  ProgramWindow h(profile());
  const QString data = dir.filePath(QStringLiteral("case.csv"));
  h.confirm(kPatient, data);
  h.typeRate(QStringLiteral("1"));
  h.start();
  const CaseHeader header = ReadRecord(dir.filePath(QStringLiteral("case.velmora"))).header;
  EXPECT_EQ(header.program, (profile().iconName + QStringLiteral("velmora")).toStdString());
  EXPECT_EQ(header.drug, std::string(profile().kinetics().name));
  EXPECT_EQ(header.model, profile().drug == Drug::Propofol ? "schnider" : "minto");
  EXPECT_EQ(header.rateUnit, profile().rateUnit.toStdString());
  EXPECT_EQ(header.patient.ageYears, 40);
  EXPECT_EQ(header.patient.heightMetres, 1.7);
  EXPECT_EQ(header.patient.weightKg, 70);
  EXPECT_TRUE(header.patient.isMale);
  EXPECT_EQ(header.date, "2026-12-16");
  EXPECT_EQ(header.timeZone, "UTC");
  EXPECT_EQ(header.wallStartMs, h.fake.now().toMSecsSinceEpoch());
  EXPECT_EQ(header.monotonicStartMs, h.fake.monotonicMs());
  EXPECT_EQ(header.dataFile, data.toStdString());
  EXPECT_EQ(header.timeFormat, "%H:%M:%S");  // the tests' C.UTF-8
  h.abort();

  QFile file(data);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::string written;
  for (const std::string& line : header.dataHeader) written += line + "\r\n";
  EXPECT_EQ(written, file.readAll().toStdString()) << "the data file's header, line for line";
}

std::string ReplayOf(const QString& record, std::vector<std::string> more) {
  std::vector<std::string> args{"--replay", record.toStdString()};
  args.insert(args.end(), more.begin(), more.end());
  std::ostringstream out, err;
  EXPECT_EQ(sim::RunSim(args, out, err), 0) << err.str();
  return out.str();
}

std::string FileText(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll().toStdString();
}

// A run with rates and boluses between the ticks and a bolus in a tick of its own, left as a
// kill leaves it: its record gives back the data file byte for byte, and the columns of
// velmora-sim --model all at the same times.
TEST_P(CaseRecordLog, ReplayWritesTheDataFileAgainAndTheSimsColumns) {
  ScopedLocale american("en_US.UTF-8", {LC_TIME});  // 12-hour times, with AM and PM
  ProgramWindow h(profile());
  const QString data = dir.filePath(QStringLiteral("case.csv"));
  h.confirm(kPatient, data);
  h.typeRate(QStringLiteral("3"));
  h.start();
  h.tick(12);
  h.fake.advance(2517);  // 62.517 s
  changeRate(h, "7.5");
  h.tick(2);
  giveBolus(h, "40");  // 72.517 s
  h.tick(5);
  h.fake.advance(1003);  // 98.52 s
  changeRate(h, "1.25");
  h.tick(20);
  const QString record = dir.filePath(QStringLiteral("case.velmora"));
  const std::string written = FileText(data);
  ASSERT_TRUE(american.active());
  ASSERT_NE(written.find("\r\n10:01:30 AM, 7.5, "), std::string::npos) << written;
  ASSERT_NE(written.find(", 40, "), std::string::npos) << written;
  EXPECT_EQ(ReplayOf(record, {"--data-file"}), written);

  char perKg[32];
  const std::string bolus(perKg, std::to_chars(perKg, perKg + sizeof perKg, 40.0 / 70).ptr);
  std::ostringstream sim, err;
  ASSERT_EQ(
      sim::RunSim({"--drug", std::string(profile().kinetics().name), "--sex=male", "--age=40",
                   "--height=1.7", "--weight=70", "--model=all", "--rate=0=3", "--rate=62.517=7.5",
                   "--bolus=72.517=" + bolus, "--rate=98.52=1.25", "--duration=180"},
                  sim, err),
      0)
      << err.str();
  EXPECT_EQ(ReplayOf(record, {}), sim.str());
}

// Without a data file each run has a record of its own among the user's data.
TEST_P(CaseRecordLog, WithoutDataFileEachRunHasItsOwnInTheDataFolder) {
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());  // empty: the fake clock names the files
  ProgramWindow h(profile());
  for (int run = 0; run < 2; ++run) {
    h.confirm(kPatient);
    h.typeRate(QStringLiteral("1"));
    h.start();
    h.tick(6);
    h.abort();
  }
  const QStringList added = recordsInDataFolder();
  qputenv("XDG_DATA_HOME", saved);
  ASSERT_EQ(added.size(), 2);
  for (const QString& name : added) {
    const QString path = dir.filePath(QStringLiteral("Velmora/") + name);
    const CaseRecord record = ReadRecord(path);
    EXPECT_TRUE(record.header.dataFile.empty());
    EXPECT_TRUE(record.header.dataHeader.empty());
    EXPECT_EQ(record.events.back().kind, CaseEventKind::Abort);
    EXPECT_EQ(record.events.back().ms, 30000);
  }
}

}  // namespace
}  // namespace velmora::testing
