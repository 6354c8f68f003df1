// A run outlives its program: Close and Abort ask before they end it, and a run its program left
// is offered at the next start and picked up from its record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <sstream>

#include "bedside/case_record.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"

namespace velmora::testing {
namespace {

const QString kQuestion = QStringLiteral("A run is in progress. Close it?");

QString MarkFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Velmora/runs");
}

QStringList Marks() {
  return QDir(MarkFolder()).entryList({QStringLiteral("*.run")}, QDir::Files);
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

CaseRecord ReadRecord(const QString& path) {
  std::istringstream in(ReadAll(path).toStdString());
  CaseRecordReading reading = ReadCaseRecord(in);
  EXPECT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  return reading.record.value_or(CaseRecord{});
}

class RunResume : public EachProgram {
 protected:
  QString data() const { return dir.filePath(QStringLiteral("case.csv")); }
  QString record() const { return dir.filePath(QStringLiteral("case.velmora")); }

  // A run with a rate change and a bolus, 70 s long, with its data file.
  void runFor70Seconds(ProgramWindow& h) {
    StartLogging(h, data(), rate());
    h.tick(2);
    h.fake.advance(1300);
    h.typeRate(secondRate());
    h.form.ChangebuttonClick();
    Ui(h.form).BolusEdit->setText(QStringLiteral("35"));
    Ui(h.form).BolusButton->click();
    h.fake.advance(5000 - 1300);
    h.form.Timer3Timer();
    h.tick(11);  // 70 s
  }
  QString rate() const { return propofol() ? "6" : "0.1"; }
  QString secondRate() const { return propofol() ? "12.5" : "0.35"; }

  // What a kill leaves: the record, its mark and the data file; the window that wrote them is
  // gone without a Close.
  // `before` acts on the window before its run, `after` at its 70 s.
  QByteArray killedAfter70Seconds(const std::function<void(ProgramWindow&)>& before = {},
                                  const std::function<void(ProgramWindow&)>& after = {}) {
    std::optional<ProgramWindow> killed(std::in_place, profile());
    if (before) before(*killed);
    runFor70Seconds(*killed);
    if (after) after(*killed);
    const QStringList marks = Marks();
    EXPECT_EQ(marks.size(), 1u) << "the run is marked while it goes on";
    const QByteArray mark =
        marks.isEmpty() ? QByteArray() : ReadAll(MarkFolder() + u'/' + marks[0]);
    EXPECT_EQ(QFile::decodeName(mark), record());
    startedAt = killed->fake.now();
    killed.reset();  // takes the user's data with it, as a test window does
    QDir().mkpath(MarkFolder());
    QFile put(MarkFolder() + QStringLiteral("/left.run"));
    EXPECT_TRUE(put.open(QIODevice::WriteOnly));
    put.write(mark);
    return ReadAll(data());
  }

  QTemporaryDir dir;
  QDateTime startedAt;
};

// No is the default: Escape or No keeps the program and its run; Yes ends the run as Abort does,
// and nothing is offered at the next start.
TEST_P(RunResume, CloseAndAbortDuringARunAskFirst) {
  ProgramWindow h(profile());
  StartLogging(h, data(), rate());
  h.tick();
  h.fake.boxAnswers = {MsgResult::Cancel, MsgResult::Cancel};
  EXPECT_FALSE(h.form.close());
  h.form.AbortButtonClick();
  ASSERT_EQ(h.fake.boxes.size(), 2u);
  for (const ShownBox& box : h.fake.boxes) {
    EXPECT_EQ(box.text, kQuestion);
    EXPECT_EQ(box.buttons, MsgButtons::YesNo);
  }
  EXPECT_TRUE(h.form.session().running());
  h.tick();
  EXPECT_EQ(h.form.session().run().ticksDone(), 2) << "the run goes on";
  EXPECT_EQ(Marks().size(), 1u);

  h.fake.boxAnswers = {MsgResult::Ok};
  EXPECT_TRUE(h.form.close());
  EXPECT_EQ(ReadRecord(record()).events.back().kind, CaseEventKind::Abort);
  EXPECT_TRUE(Marks().isEmpty());

  h.fake.boxes.clear();
  ProgramWindow next(profile());
  next.form.OfferToResume();
  EXPECT_TRUE(next.fake.boxes.empty()) << "a run closed is not offered";
}

// Outside a run neither asks.
TEST_P(RunResume, NothingIsAskedOutsideARun) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.form.AbortButtonClick();
  EXPECT_TRUE(h.form.close());
  EXPECT_TRUE(h.fake.boxes.empty());
}

// Taken up at the next start, the run goes on as if the program had never ended: the data file
// is then that of a run never interrupted, byte for byte, and so is the record's replay.
TEST_P(RunResume, RunLeftByAKillIsTakenUpWhereTheClockHasIt) {
  std::optional<ProgramWindow> whole(std::in_place, profile());
  runFor70Seconds(*whole);
  whole->tick(13);  // 135 s
  whole->fake.boxAnswers = {MsgResult::Ok};
  whole.reset();
  QByteArray uninterrupted = ReadAll(data());
  ASSERT_TRUE(QFile::remove(data()));
  ASSERT_TRUE(QFile::remove(record()));

  const QByteArray left = killedAfter70Seconds();
  ASSERT_EQ(left.count("\r\n"), 11 + 2) << "the header and the rows of 30 and 60 s";
  ProgramWindow h(profile());
  h.fake.setNow(startedAt.addSecs(135 - 70));
  h.form.OfferToResume();
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_TRUE(h.fake.boxes[0].text.startsWith("The run started at 10:00:00 on "));
  EXPECT_TRUE(h.fake.boxes[0].text.endsWith("Resume it?"));
  EXPECT_EQ(h.fake.boxes[0].buttons, MsgButtons::OkCancel) << "Enter takes it up";
  EXPECT_TRUE(h.form.session().running());
  EXPECT_EQ(h.form.session().run().ticksDone(), 27);
  EXPECT_EQ(ReadAll(data()), uninterrupted) << "every row from 30 s on, each once";
  EXPECT_FALSE(Ui(h.form).StartButton->isEnabled());
  EXPECT_FALSE(Ui(h.form).AgeEdit->isEnabled());
  EXPECT_EQ(Ui(h.form).Infratelabel->text().contains(secondRate()), true);
  EXPECT_TRUE(Ui(h.form).Bolusline->text().startsWith("Bolus 35 "));

  h.tick();
  EXPECT_EQ(h.form.session().run().ticksDone(), 28);
  h.fake.boxes.clear();
  h.abort();
  const CaseRecord record = ReadRecord(this->record());
  EXPECT_EQ(record.events.back().kind, CaseEventKind::Abort);
  EXPECT_EQ(record.events.back().ms, 140'000);
}

// The syringe goes on with the run: the record's concentration, whatever the settings now say,
// the syringe put in last, and what has been given; the concentration stays the run's.
TEST_P(RunResume, SyringeIsTakenUpWithTheRun) {
  const double perMl = propofol() ? 20 : 40;
  std::optional<double> emptyMs;
  killedAfter70Seconds(
      [&](ProgramWindow& w) {
        if (propofol()) {
          Ui(w.form).SyringeBox->setCurrentIndex(Ui(w.form).SyringeBox->findData(perMl));
          emit Ui(w.form).SyringeBox->activated(Ui(w.form).SyringeBox->currentIndex());
        } else {
          Ui(w.form).SyringeConcEdit->setText(QString::number(perMl));
          emit Ui(w.form).SyringeConcEdit->editingFinished();
        }
      },
      [&](ProgramWindow& w) {
        Ui(w.form).SyringeVolumeEdit->setText(QStringLiteral("20"));
        Ui(w.form).NewSyringeButton->click();
        emptyMs = w.form.session().SyringeEmptyAtMs();
        // Another program of the drug sets its own for its next run.
        UserSettings(profile().applicationTitle).setValue("plan/syringe", 10);
      });
  ASSERT_TRUE(emptyMs);
  ProgramWindow h(profile());
  h.fake.setNow(startedAt.addSecs(5));
  h.form.OfferToResume();
  ASSERT_TRUE(h.form.session().running());
  EXPECT_EQ(h.form.session().syringe().concentrationPerMl, perMl);
  EXPECT_EQ(h.form.session().syringe().volumeMl, 20);
  EXPECT_EQ(h.form.session().syringe().putInMs, 70'000);
  ASSERT_TRUE(h.form.session().SyringeEmptyAtMs());
  EXPECT_EQ(*h.form.session().SyringeEmptyAtMs(), *emptyMs);
  EXPECT_TRUE(Ui(h.form).Syringeline->text().startsWith("Syringe empty at "));
  EXPECT_TRUE(Ui(h.form).Doseline->text().startsWith("Since Start "));
  QWidget* concentration =
      propofol() ? static_cast<QWidget*>(Ui(h.form).SyringeBox) : Ui(h.form).SyringeConcEdit;
  EXPECT_FALSE(concentration->isEnabled()) << "the run's";
  h.fake.boxes.clear();
  h.abort();
}

// Declined, the record ends at its last event and is not offered again.
TEST_P(RunResume, DeclinedRunIsEndedAtItsLastEvent) {
  killedAfter70Seconds();
  const std::int64_t last = ReadRecord(record()).events.back().ms;
  ProgramWindow h(profile());
  h.fake.boxAnswers = {MsgResult::Cancel};
  h.form.OfferToResume();
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_FALSE(h.form.session().running());
  const CaseRecord ended = ReadRecord(record());
  EXPECT_EQ(ended.events.back().kind, CaseEventKind::Abort);
  EXPECT_EQ(ended.events.back().ms, last);
  EXPECT_TRUE(Marks().isEmpty());
  h.form.OfferToResume();
  EXPECT_EQ(h.fake.boxes.size(), 1u) << "offered once";
}

// A run whose record another program writes is that program's, not a run left behind; and the
// other drug's program never takes it up.
TEST_P(RunResume, RunStillWrittenOrOfTheOtherDrugIsNotOffered) {
  ProgramWindow running(profile());
  StartLogging(running, data(), rate());
  running.tick();
  ProgramWindow second(profile());
  second.form.OfferToResume();
  EXPECT_TRUE(second.fake.boxes.empty());
  EXPECT_EQ(Marks().size(), 1u) << "the mark stays with its run";

  ProgramWindow other(propofol() ? RemifentanilProfile() : PropofolProfile());
  other.form.OfferToResume();
  EXPECT_TRUE(other.fake.boxes.empty());
  running.fake.boxAnswers = {MsgResult::Ok};
  EXPECT_TRUE(running.form.close());
}

// A mark whose record is gone or cut to nothing is dropped without a word.
TEST_P(RunResume, MarkWithoutARecordIsDropped) {
  killedAfter70Seconds();
  ASSERT_TRUE(QFile::remove(record()));
  ProgramWindow h(profile());
  h.form.OfferToResume();
  EXPECT_TRUE(h.fake.boxes.empty());
  EXPECT_TRUE(Marks().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Builds, RunResume, ::testing::ValuesIn(kBothPrograms), ProgramName);

}  // namespace
}  // namespace velmora::testing
