// Marks and late corrections from the main window: the mark keys, the Events window's list and
// its Correct, Add and Undo, the figures and the trend after a correction, and the data file
// replaced whole so that velmora-sim --replay --data-file still prints it.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTreeWidget>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "apps/sim.h"
#include "bedside/case_record.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "window/events_window.h"
#include "window/trend_window.h"

namespace velmora::testing {
namespace {

// These tests drive the main window and the Events window through their own keys, edits and
// buttons, then check the outcome against a second source. That source is another run with the
// rate given on time, an in-process replay of the case record, or the record parsed back from
// disk. Simulated time advances only through `tick`, at 5 s a tick, so tick counts fix the
// expected times. File names are built in the fixture's temporary directory, and the parameter
// decides which drug's program runs.
const Patient kPatient{"40", "1.70", "70", true};

// A file that does not open is reported as a failure, yet the test goes on with an empty string.
std::string FileText(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll().toStdString();
}

// The simulator runs inside the test process. A nonzero result fails the test and shows what it
// wrote to `err`; `more` follows the record's path as further options.
std::string ReplayOf(const QString& record, std::vector<std::string> more) {
  std::vector<std::string> args{"--replay", record.toStdString()};
  args.insert(args.end(), more.begin(), more.end());
  std::ostringstream out, err;
  EXPECT_EQ(sim::RunSim(args, out, err), 0) << err.str();
  return out.str();
}

// An unreadable record fails with its line and reason, then becomes an empty CaseRecord, so
// callers can walk its events without testing an optional.
CaseRecord ReadRecord(const QString& path) {
  std::istringstream in(FileText(path));
  CaseRecordReading reading = ReadCaseRecord(in);
  EXPECT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  return reading.record.value_or(CaseRecord{});
}

class EventsLink : public EachProgram {
 protected:
  static void changeRate(ProgramWindow& h, const char* text) {
    h.typeRate(QString::fromLatin1(text));
    h.form.ChangebuttonClick();
  }
  static EventsWindow* openEvents(ProgramWindow& h) {
    Ui(h.form).EventsButton->click();
    return h.form.eventsWindow();
  }
  template <class Widget>
  static Widget* in(EventsWindow* w, const char* name) {
    auto* widget = w->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // The list's last entry of `kind` ("Rate", "Bolus", "Mark") made current.
  static QTreeWidgetItem* choose(EventsWindow* w, const char* kind) {
    // There is no early exit, so a later match replaces an earlier one. With rates at Start and at
    // 180 s, "Rate" gives the one at 180 s. Without a match the result is null and the current
    // item stays as it was.
    auto* list = in<QTreeWidget>(w, "eventsList");
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      if (list->topLevelItem(i)->text(1) == QLatin1String(kind)) found = list->topLevelItem(i);
    }
    if (found != nullptr) list->setCurrentItem(found);
    return found;
  }
  QTemporaryDir dir;
};

// A rate entered two minutes late and moved back: the window shows what a run with the rate
// confirmed then shows, the data file holds the corrected rows and goes on after them, and Undo
// gives back the figures of the entry as made.
TEST_P(EventsLink, CorrectionMovesTheRateBackAndTheDataFileFollows) {
  const bool propofol = profile().drug == Drug::Propofol;
  const char* low = propofol ? "3" : "0.1";
  const char* high = propofol ? "7.5" : "0.25";
  QStringList right, rightEleveld, rightNext;
  {  // the rate confirmed when it was given; one window at a time has the services
    ProgramWindow r(profile());
    r.confirm(kPatient, dir.filePath(QStringLiteral("right.csv")));
    r.typeRate(QString::fromLatin1(low));
    r.start();
    r.tick(12);  // 60 s
    changeRate(r, high);
    // 12 + 36 ticks make 240 s, the same elapsed time as the late run's 36 + 12. The two sets of
    // figures are comparable only while these sums agree.
    r.tick(36);
    right = r.concentrations();
    rightEleveld = r.eleveld();
    r.tick(6);
    rightNext = r.concentrations();
    r.abort();
  }
  const QString data = dir.filePath(QStringLiteral("case.csv"));
  // The window is given only the .csv path; the case record is looked for beside it under the same
  // base name.
  const QString record = dir.filePath(QStringLiteral("case.velmora"));
  ProgramWindow h(profile());
  h.confirm(kPatient, data);
  h.typeRate(QString::fromLatin1(low));
  h.start();
  h.tick(36);  // 180 s
  changeRate(h, high);
  h.tick(12);  // 240 s
  // Taken before the correction, to show later that the rows changed while their number did not.
  const std::string asMade = FileText(data);

  EventsWindow* w = openEvents(h);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  QTreeWidgetItem* rate = choose(w, "Rate");
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(in<QLineEdit>(w, "correctionValue")->text(), high) << "the entry's value to change";
  // The list shows clock time, not time since Start. Taking 120 s off the entry made at 180 s puts
  // it at 60 s, where the reference run changed its rate.
  const QTime entered = QTime::fromString(rate->text(0), QStringLiteral("HH:mm:ss"));
  in<QLineEdit>(w, "correctionTime")->setText(entered.addSecs(-120).toString("HH:mm:ss"));
  QTest::keyClick(in<QLineEdit>(w, "correctionValue"), Qt::Key_Return);  // keyboard first
  EXPECT_EQ(in<QLabel>(w, "eventsError")->text(), "");
  EXPECT_EQ(h.concentrations(), right);
  EXPECT_EQ(h.eleveld(), rightEleveld);
  EXPECT_EQ(FileText(data), ReplayOf(record, {"--data-file"})) << "the corrected rows";
  EXPECT_NE(FileText(data), asMade);
  const auto lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_EQ(lines(FileText(data)), lines(asMade)) << "as many rows, none twice";
  // Nothing may be left under this name once the data file has been replaced.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("case.csv.new"))));
  ASSERT_NE(choose(w, "Rate"), nullptr);
  EXPECT_EQ(choose(w, "Rate")->text(3), "corrected");

  h.tick(6);
  EXPECT_EQ(h.concentrations(), rightNext) << "the next ticks";
  EXPECT_EQ(FileText(data), ReplayOf(record, {"--data-file"})) << "rows go on after them";
  // The correction must not overwrite history: the record still holds the rate at 180000 ms,
  // although the figures now follow 60 s.
  const CaseRecord kept = ReadRecord(record);
  EXPECT_TRUE(std::any_of(kept.events.begin(), kept.events.end(), [](const CaseEvent& e) {
    return e.kind == CaseEventKind::Rate && e.ms == 180000;
  })) << "the entry as made";

  // Only one correction was made, so a single Undo uses up what can be undone. The file is
  // compared with a fresh replay because `asMade` dates from 240 s and the run has since reached
  // 270 s.
  auto* undo = in<QPushButton>(w, "undoButton");
  ASSERT_TRUE(undo->isEnabled());
  undo->click();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(FileText(data), ReplayOf(record, {"--data-file"}));
  h.abort();
}

// A correction the session refuses says why and records nothing.
TEST_P(EventsLink, RefusedCorrectionSaysWhy) {
  ProgramWindow h(profile());
  h.confirm(kPatient, dir.filePath(QStringLiteral("case.csv")));
  h.typeRate(QStringLiteral("3"));
  h.start();
  h.tick(4);
  EventsWindow* w = openEvents(h);
  ASSERT_NE(choose(w, "Rate"), nullptr);
  // No tick runs between this count and the last check, so any difference would come from a
  // refused correction.
  const std::size_t before = h.form.session().events().size();
  struct Case {
    const char* time;
    const char* value;
    const char* says;
  };
  const QTime start = QTime::fromString(choose(w, "Rate")->text(0), QStringLiteral("HH:mm:ss"));
  // Kept in a named string because the table below stores only its `c_str()` pointer, which must
  // stay valid through the loop.
  const std::string beforeStart = start.addSecs(-60).toString("HH:mm:ss").toStdString();
  const Case cases[] = {
      {beforeStart.c_str(), "3", "No entry can act before Start."},
      {"25:00", "3", "The time must read hh:mm:ss."},
      {beforeStart.c_str(), "x", "The value must be a number."},
  };
  // The last case has both a time before Start and a value that is no number. Its expected message
  // shows that the value is judged before the time is compared with Start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    in<QLineEdit>(w, "correctionTime")->setText(QString::fromLatin1(c.time));
    in<QLineEdit>(w, "correctionValue")->setText(QString::fromLatin1(c.value));
    in<QPushButton>(w, "correctButton")->click();
    EXPECT_EQ(in<QLabel>(w, "eventsError")->text(), c.says);
  }
  EXPECT_EQ(h.form.session().events().size(), before);
  h.abort();
}

// Ctrl+1 to Ctrl+4 mark induction, intubation, incision and the end of surgery; Ctrl+M takes a
// text of one's own. The list and the trend's time axis show them.
TEST_P(EventsLink, MarkKeysRecordMarksTheTrendShows) {
  const QString record = dir.filePath(QStringLiteral("case.velmora"));
  ProgramWindow h(profile());
  h.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.form));
  h.confirm(kPatient, dir.filePath(QStringLiteral("case.csv")));
  h.typeRate(QStringLiteral("3"));
  h.start();
  h.tick(3);
  h.form.activateWindow();
  // Key shortcuts reach a window only when it is shown and active, hence the wait before the first
  // key.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.form));
  QTest::keyClick(&h.form, Qt::Key_1, Qt::ControlModifier);
  // Three ticks put Induction at 15000 ms; this fourth puts Incision and the typed mark at 20000
  // ms.
  h.tick(1);
  QTest::keyClick(&h.form, Qt::Key_3, Qt::ControlModifier);
  QTest::keyClick(&h.form, Qt::Key_M, Qt::ControlModifier);
  EventsWindow* w = h.form.eventsWindow();
  ASSERT_NE(w, nullptr);
  auto* text = in<QLineEdit>(w, "markEdit");
  EXPECT_TRUE(w->isVisible());
  // The comma is deliberate: the trend's label also separates marks with a comma, and the text
  // must come through whole.
  text->setText(QStringLiteral("Propofol, second line"));
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(text->text(), "") << "ready for the next";
  std::vector<std::pair<std::int64_t, std::string>> marks;
  for (const CaseEvent& e : ReadRecord(record).events) {
    if (e.kind == CaseEventKind::Mark) marks.emplace_back(e.ms, e.text);
  }
  EXPECT_EQ(marks,
            (std::vector<std::pair<std::int64_t, std::string>>{
                {15000, "Induction"}, {20000, "Incision"}, {20000, "Propofol, second line"}}));
  ASSERT_NE(choose(w, "Mark"), nullptr);
  EXPECT_EQ(choose(w, "Mark")->text(2), "Propofol, second line");

  Ui(h.form).TrendButton->click();
  TrendWindow* trend = h.form.trendWindow();
  ASSERT_NE(trend, nullptr);
  h.tick(1);
  QCoreApplication::processEvents();
  const QString listed = trend->findChild<QLabel*>(QStringLiteral("trendMarks"))->text();
  // 15 s is 0.25 min and 20 s is 0.33 min, so both read 0.3 at one decimal. The drawn point below
  // checks the unrounded 0.25.
  EXPECT_EQ(listed, "Marks: Induction 0.3 min, Incision 0.3 min, Propofol, second line 0.3 min");
  QScatterSeries* drawn = nullptr;
  for (QAbstractSeries* s :
       trend->findChild<QChartView*>(QStringLiteral("trendChart"))->chart()->series()) {
    // The cast is unchecked and relies on the series named "Mark" being a scatter series.
    if (s->name() == "Mark") drawn = static_cast<QScatterSeries*>(s);
  }
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->count(), 3);
  EXPECT_EQ(drawn->at(0), QPointF(0.25, 0));
  h.abort();
}

// Runs each test above once for every profile in `kBothPrograms`; without this line the
// parameterised tests would have no instances to run.
INSTANTIATE_TEST_SUITE_P(Builds, EventsLink, ::testing::ValuesIn(kBothPrograms), ProgramName);

}  // namespace
}  // namespace velmora::testing
