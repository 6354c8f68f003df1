// The trend window of both programs, offscreen: opening, curves, projections, readouts, Abort and
// Start, the tray, settings and saved images.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QScreen>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

#include "tests/support/form_controls.h"
#include "tests/support/placed.h"
#include "tests/support/program_window.h"
#include "window/trend_window.h"

namespace velmora::testing {
namespace {

using ProfileFn = const DrugProfile& (*)();

std::string BuildName(const ::testing::TestParamInfo<ProfileFn>& info) {
  return info.param().drug == Drug::Propofol ? "Propofol" : "Remifentanil";
}

// Every test starts from no remembered size, position or level.
void ClearSettings(const DrugProfile& profile) {
  UserSettings(profile.applicationTitle).clear();
}

class TrendWindowTest : public ::testing::TestWithParam<ProfileFn> {
 protected:
  TrendWindowTest() { ClearSettings(GetParam()()); }
  const DrugProfile& profile() const { return GetParam()(); }

  // A confirmed patient and a run at the drug's usual rate, `ticks` ticks in.
  void startRun(ProgramWindow& h, int ticks) {
    h.confirm(Patient{});
    h.typeRate(rate());
    h.start();
    h.tick(ticks);
  }
  QString rate() const {
    return profile().drug == Drug::Propofol ? QStringLiteral("10") : QStringLiteral("0.25");
  }
  static TrendWindow* open(ProgramWindow& h) {
    Ui(h.form).TrendButton->click();
    return h.form.trendWindow();
  }
  static QChart* chart(TrendWindow* w) {
    return w->findChild<QChartView*>(QStringLiteral("trendChart"))->chart();
  }
  static QLineSeries* series(TrendWindow* w, const QString& name, int index = 0) {
    int seen = 0;
    for (QAbstractSeries* s : chart(w)->series()) {
      if (s->name() == name && seen++ == index) return static_cast<QLineSeries*>(s);
    }
    ADD_FAILURE() << "no series " << name.toStdString();
    return nullptr;
  }
  static QScatterSeries* bolusMarks(TrendWindow* w) {
    for (QAbstractSeries* s : chart(w)->series()) {
      if (s->name() == QStringLiteral("Bolus")) return qobject_cast<QScatterSeries*>(s);
    }
    ADD_FAILURE() << "no bolus marks";
    return nullptr;
  }
  // A bolus through the bolus entry; a whole kg's worth of the drug's dose unit.
  static void giveBolus(ProgramWindow& h, const QString& dose = QStringLiteral("70")) {
    Ui(h.form).BolusEdit->setText(dose);
    h.form.GiveBolusClick();
  }
  static QString readout(TrendWindow* w, int variant) {
    return w->findChild<QLabel*>(QStringLiteral("wakeReadout%1").arg(variant))->text();
  }
  static void setLevel(TrendWindow* w, const QString& text) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("wakeLevelEdit"));
    edit->setText(text);
    emit edit->editingFinished();
  }
};

TEST_P(TrendWindowTest, ButtonBesideTheConcentrationsOpensANonModalWindowCreatedOnFirstUse) {
  ProgramWindow h(profile());
  QPushButton* button = Ui(h.form).TrendButton;
  EXPECT_EQ(button->text(), QStringLiteral("&Trend"));            // Alt+T
  EXPECT_GT(button->x(), Ui(h.form).Panel1->geometry().right());  // in the right column
  EXPECT_LE(button->geometry().bottom(), h.form.height());
  EXPECT_EQ(h.form.trendWindow(), nullptr);
  EXPECT_EQ(h.form.findChild<QWidget*>("TrendWindow"), nullptr);

  TrendWindow* w = open(h);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isWindow());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->windowTitle(),
            profile().drug == Drug::Propofol ? "Propofol trend" : "Remifentanil trend");
  EXPECT_TRUE(h.form.isEnabled());
  // Eight run curves, three projections per variant or model, the wake-up level, the boluses
  // and the marks; propofol's Eleveld BIS.
  const bool bis = profile().drug == Drug::Propofol;
  EXPECT_EQ(chart(w)->series().size(), bis ? 24 : 23);
  QStringList legend;
  for (QLegendMarker* marker : chart(w)->legend()->markers()) {
    if (marker->isVisible()) legend << marker->label();
  }
  QStringList expected({"James plasma", "James effect site", "Hume plasma", "Hume effect site",
                        "Janmahasatian plasma", "Janmahasatian effect site", "Eleveld plasma",
                        "Eleveld effect site", "Next 20 min at the rate", "Next 20 min if stopped",
                        "Wake-up level", "Bolus", "Mark"});
  if (bis) expected << "Eleveld BIS, effect site";
  EXPECT_EQ(legend, expected);
  Ui(h.form).TrendButton->click();  // a second press brings back the same window
  EXPECT_EQ(h.form.findChildren<QWidget*>("TrendWindow").size(), 1);
}

TEST_P(TrendWindowTest, NothingIsDrawnWhileClosedYetTheRunFromStartIsThereWhenOpened) {
  ProgramWindow h(profile());
  startRun(h, 6);
  EXPECT_EQ(h.form.trendWindow(), nullptr);
  EXPECT_EQ(h.form.session().run().record().ticks(), 6u);
  TrendWindow* w = open(h);
  EXPECT_EQ(series(w, "James plasma")->count(), 7);  // Start and six ticks
  EXPECT_DOUBLE_EQ(series(w, "James plasma")->at(6).x(), 0.5);
  EXPECT_EQ(series(w, "James plasma")->at(6).y(),
            h.form.session().run().run().variants[0].startState[kC1]);
}

TEST_P(TrendWindowTest, CurvesGrowByOnePointPerTickAndTheProjectionStartsWithTheNextTick) {
  ProgramWindow h(profile());
  startRun(h, 1);
  TrendWindow* w = open(h);
  for (int tick = 2; tick <= 4; ++tick) {
    const QPointF next = series(w, "Next 20 min at the rate")->at(1);
    h.tick();
    EXPECT_EQ(series(w, "James plasma")->count(), tick + 1);
    EXPECT_EQ(series(w, "James effect site", 0)->count(), tick + 1);
    EXPECT_EQ(series(w, "James plasma")->at(tick), next) << "tick " << tick;
  }
  EXPECT_EQ(series(w, "Next 20 min at the rate")->count(), 241);  // now and 20 minutes
  EXPECT_EQ(series(w, "Next 20 min if stopped")->count(), 241);
}

// The rows the trend draws, in their series' order: a row's history and projections are that row's
// own figures at the bedside, the Eleveld model's included.
struct Row {
  const char* name;
  bool eleveld;
  std::size_t variant;  // in its model's run
};
const Row kRows[] = {
    {"James", false, 0}, {"Hume", false, 1}, {"Janmahasatian", false, 2}, {"Eleveld", true, 0}};

Concentrations Bedside(const BedsideRun& bedside, const Row& row) {
  const StateVector& state =
      (row.eleveld ? bedside.secondRun() : bedside.run()).variants[row.variant].startState;
  return {state[kC1], state[kCe]};
}

// With propofol's opioids switched either way (the Eleveld model the run chose, not a default),
// and with a bolus during the run: every point of every row, bit for bit, and each projection's
// first step is the next tick.
TEST_P(TrendWindowTest, EveryRowIsTheBedsideRunsOwnTickByTickEleveldIncluded) {
  for (const bool opioids : {true, false}) {
    if (!opioids && profile().drug != Drug::Propofol) continue;
    SCOPED_TRACE(opioids ? "with opioids" : "no opioids");
    ProgramWindow h(profile());
    if (!opioids) h.form.OpioidbuttonClick();
    startRun(h, 1);
    ASSERT_TRUE(h.form.session().run().secondModel());
    EXPECT_EQ(h.form.session().run().secondRecord().model().eleveldPropofol.opioids, opioids);
    TrendWindow* w = open(h);
    std::vector<std::array<Concentrations, 4>> shown(1);  // Start: an empty body
    const auto keep = [&] {
      std::array<Concentrations, 4> tick;
      for (std::size_t r = 0; r < 4; ++r) tick[r] = Bedside(h.form.session().run(), kRows[r]);
      shown.push_back(tick);
    };
    keep();
    for (int tick = 2; tick <= 12; ++tick) {
      if (tick == 6) {
        giveBolus(h);
        w->setRun(h.form.session().run());  // as the main window tells it
      }
      std::array<QPointF, 4> next;
      for (int r = 0; r < 4; ++r) next[r] = series(w, "Next 20 min at the rate", r)->at(1);
      h.tick();
      keep();
      for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(std::string(kRows[r].name) + " tick " + std::to_string(tick));
        EXPECT_EQ(series(w, QString(kRows[r].name) + " plasma")->at(tick), next[r]);
      }
    }
    for (std::size_t r = 0; r < 4; ++r) {
      const QString name = kRows[r].name;
      const QLineSeries* plasma = series(w, name + " plasma");
      const QLineSeries* effect = series(w, name + " effect site");
      ASSERT_EQ(plasma->count(), static_cast<int>(shown.size()));
      for (std::size_t t = 0; t < shown.size(); ++t) {
        SCOPED_TRACE(name.toStdString() + " point " + std::to_string(t));
        EXPECT_EQ(plasma->at(static_cast<int>(t)).y(), shown[t][r].plasma);
        EXPECT_EQ(effect->at(static_cast<int>(t)).y(), shown[t][r].effect);
      }
    }
    // The Eleveld row is its own model, drawn in its own colour.
    EXPECT_NE(shown.back()[3].plasma, shown.back()[0].plasma);
    EXPECT_NE(series(w, "Eleveld plasma")->pen().color(), series(w, "James plasma")->pen().color());
  }
}

// A bolus given, not yet reached by a tick: both projections of every row give it at the next
// tick, as the run will. Given between runs it belongs to the next run, not the one shown.
TEST_P(TrendWindowTest, ProjectionsTakeABolusGivenForTheNextTick) {
  ProgramWindow h(profile());
  startRun(h, 24);
  TrendWindow* w = open(h);
  std::array<QPointF, 4> withoutAtRate, withoutStopped;
  for (int r = 0; r < 4; ++r) {
    withoutAtRate[r] = series(w, "Next 20 min at the rate", r)->at(1);
    withoutStopped[r] = series(w, "Next 20 min if stopped", r)->at(1);
  }
  giveBolus(h);
  EXPECT_GT(h.form.session().run().pendingBolusDose(), 0);
  w->setRun(h.form.session().run());  // as the main window tells it
  std::array<QPointF, 4> atRate;
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(kRows[r].name);
    atRate[r] = series(w, "Next 20 min at the rate", r)->at(1);
    EXPECT_GT(atRate[r].y(), withoutAtRate[r].y());
    EXPECT_GT(series(w, "Next 20 min if stopped", r)->at(1).y(), withoutStopped[r].y());
  }
  h.tick();
  EXPECT_EQ(h.form.session().run().pendingBolusDose(), 0);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(kRows[r].name);
    EXPECT_EQ(atRate[r].y(), Bedside(h.form.session().run(), kRows[r]).plasma);
    EXPECT_EQ(series(w, QString(kRows[r].name) + " plasma")->points().back(), atRate[r]);
  }

  h.abort();
  const QList<QPointF> before = series(w, "Next 20 min at the rate", 3)->points();
  h.form.session().run().GiveBolus(h.fake.monotonicMs(), 70);  // for the next run
  w->setRun(h.form.session().run());
  EXPECT_EQ(series(w, "Next 20 min at the rate", 3)->points(), before);
}

// A bolus that no tick had reached at Abort never entered the model: the projections drawn after
// Abort are those without it.
TEST_P(TrendWindowTest, AbortTakesABolusNoTickReachedOutOfTheProjections) {
  ProgramWindow h(profile());
  startRun(h, 24);
  TrendWindow* w = open(h);
  const QList<QPointF> without = series(w, "Next 20 min if stopped")->points();
  giveBolus(h);
  ASSERT_NE(series(w, "Next 20 min if stopped")->points(), without);
  h.form.AbortButtonClick();
  EXPECT_EQ(series(w, "Next 20 min if stopped")->points(), without);
}

// Each bolus is marked at the bottom of the plot at the time it entered the model: one given
// before Start at Start, one during the run at the start of the next tick, none for one that
// no tick has reached yet.
TEST_P(TrendWindowTest, BolusesAreMarkedWhereTheyEnteredTheModel) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  h.typeRate(rate());
  giveBolus(h);  // before Start
  h.start();
  h.tick(7);
  TrendWindow* w = open(h);
  ASSERT_NE(bolusMarks(w), nullptr);
  EXPECT_EQ(bolusMarks(w)->points(), QList<QPointF>({{0, 0}}));
  giveBolus(h, QStringLiteral("35"));  // enters the eighth tick, which begins 35 s after Start
  h.tick(4);
  giveBolus(h, QStringLiteral("35"));  // not yet reached
  w->setRun(h.form.session().run());
  const QList<QPointF> marks = bolusMarks(w)->points();
  ASSERT_EQ(marks.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(marks[i].x(), i == 0 ? 0 : 35.0 / 60) << "bolus " << i;
    EXPECT_EQ(marks[i].y(), 0) << "bolus " << i;
  }
}

// "falls to 1 mcg/ml in 4 min 10 s if stopped now; effect site halves in 3 min 2 s": seconds.
std::optional<double> Seconds(const QString& readout, const QString& before) {
  const QRegularExpression duration(QRegularExpression::escape(before) +
                                    R"( (?:(\d+) h )?(?:(\d+) min ?)?(?:(\d+) s)?)");
  const QRegularExpressionMatch match = duration.match(readout);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 +
         match.captured(3).toDouble();
}

// The Eleveld readout is its own model's stopped system from its own state: a James washout on
// the Eleveld state, or the other way round, would be minutes out.
TEST_P(TrendWindowTest, EleveldReadoutsAnswerFromTheEleveldRun) {
  ProgramWindow h(profile());
  startRun(h, 240);
  TrendWindow* w = open(h);
  const BedsideRun& bedside = h.form.session().run();
  const PatientRecord patient = bedside.secondRecord().InputFor(0).patient;
  const auto washouts = WashoutsFor(bedside.secondRun(), *bedside.secondModel(), patient);
  const std::optional<double> wake = WakeUpMinutes(bedside.secondRun(), washouts, 1.0)[0];
  const std::optional<double> halving = HalvingMinutes(bedside.secondRun(), washouts)[0];
  ASSERT_TRUE(wake && halving && *wake > 0);
  const QString text = readout(w, 3);
  EXPECT_TRUE(text.startsWith("Eleveld: falls to 1 ")) << text.toStdString();
  const std::optional<double> shownWake = Seconds(text, QStringLiteral("in"));
  const std::optional<double> shownHalving = Seconds(text, QStringLiteral("halves in"));
  ASSERT_TRUE(shownWake && shownHalving) << text.toStdString();
  EXPECT_NEAR(*shownWake, *wake * 60, 1) << text.toStdString();
  EXPECT_NEAR(*shownHalving, *halving * 60, 1) << text.toStdString();
  EXPECT_NE(text.mid(text.indexOf(':')), readout(w, 0).mid(readout(w, 0).indexOf(':')));

  setLevel(w, QStringLiteral("100"));
  EXPECT_TRUE(readout(w, 3).startsWith("Eleveld: at or below 100 ")) << text.toStdString();
}

TEST_P(TrendWindowTest, ProjectionAndReadoutsFollowTheConfirmedRateAndTheLevel) {
  ProgramWindow h(profile());
  startRun(h, 24);
  TrendWindow* w = open(h);
  const QString before = readout(w, 0);
  const double projectedEnd = series(w, "Next 20 min at the rate")->points().back().y();
  EXPECT_TRUE(before.startsWith("James: falls to 1 ")) << before.toStdString();
  EXPECT_TRUE(before.contains(" if stopped now; effect site halves in ")) << before.toStdString();

  h.typeRate(QStringLiteral("0"));
  h.form.ChangebuttonClick();  // at once, not at the next tick
  EXPECT_LT(series(w, "Next 20 min at the rate")->points().back().y(), projectedEnd);
  const QLineSeries* effectAtRate = series(w, "", 0);  // unnamed: one legend entry is enough
  EXPECT_EQ(effectAtRate->points(), series(w, "Next 20 min if stopped")->points());

  setLevel(w, QStringLiteral("0.1"));
  EXPECT_EQ(w->wakeLevel(), 0.1);
  EXPECT_NE(readout(w, 0), before);
  EXPECT_EQ(series(w, "Wake-up level")->at(0).y(), 0.1);
  setLevel(w, QStringLiteral("100"));  // the highest level taken
  EXPECT_TRUE(readout(w, 2).startsWith("Janmahasatian: at or below 100 "))
      << readout(w, 2).toStdString();
  // 1e308 once drew an axis up to "inf".
  for (const char* bad : {"0", "-1", "1,5", "x", "1e999", "100.01", "1000", "1e308"}) {
    setLevel(w, QString::fromLatin1(bad));
    EXPECT_EQ(w->wakeLevel(), 100) << bad;
    EXPECT_FALSE(w->findChild<QLabel*>("wakeLevelError")->text().isEmpty()) << bad;
  }
}

TEST_P(TrendWindowTest, AbortKeepsTheCurvesUntilTheNextStartClearsThem) {
  ProgramWindow h(profile());
  startRun(h, 5);
  TrendWindow* w = open(h);
  h.abort();
  EXPECT_EQ(series(w, "Hume plasma")->count(), 6);
  EXPECT_FALSE(readout(w, 1).isEmpty());
  h.confirm(Patient{});
  h.typeRate(rate());
  h.start();
  EXPECT_EQ(series(w, "Hume plasma")->count(), 0);
  h.tick();
  EXPECT_EQ(series(w, "Hume plasma")->count(), 2);
}

TEST_P(TrendWindowTest, HidesAndShowsWithTheMainWindowThroughTheTray) {
  ProgramWindow h(profile());
  h.form.firstShowDone = true;  // the disclaimer was answered
  h.form.show();
  TrendWindow* w = open(h);
  h.form.TrayIconMessage(kTrayCallbackMessage, 0, kMouseRightDown);
  EXPECT_FALSE(h.form.isVisible());
  EXPECT_FALSE(w->isVisible());
  h.form.TrayIconMessage(kTrayCallbackMessage, 0, kMouseLeftDown);
  EXPECT_TRUE(h.form.isVisible());
  EXPECT_TRUE(w->isVisible());
  // A trend window the user had closed stays closed.
  w->close();
  h.form.TrayIconMessage(kTrayCallbackMessage, 0, kMouseRightDown);
  h.form.TrayIconMessage(kTrayCallbackMessage, 0, kMouseLeftDown);
  EXPECT_FALSE(w->isVisible());
}

// The legend draws each entry in its series' line: plasma, effect site and the two projections
// differ in style, not only in colour.
TEST_P(TrendWindowTest, LegendTellsTheLinesApartByTheirStyle) {
  ProgramWindow h(profile());
  TrendWindow* w = open(h);
  EXPECT_EQ(chart(w)->legend()->markerShape(), QLegend::MarkerShapeFromSeries);
  const auto style = [&](const QString& name) { return series(w, name)->pen().style(); };
  EXPECT_NE(style("James plasma"), style("James effect site"));
  EXPECT_NE(style("Eleveld plasma"), style("Eleveld effect site"));
  EXPECT_NE(style("Next 20 min at the rate"), style("Next 20 min if stopped"));
}

// Escape closes the window, also from the level field; Tab walks the controls and never
// stops on the chart.
TEST_P(TrendWindowTest, EscapeClosesAndTheChartIsNoTabStop) {
  ProgramWindow h(profile());
  TrendWindow* w = open(h);
  QWidget* chartView = w->findChild<QWidget*>(QStringLiteral("trendChart"));
  ASSERT_NE(chartView, nullptr);
  EXPECT_FALSE(chartView->focusPolicy() & Qt::TabFocus);
  for (const bool fromTheField : {false, true}) {
    SCOPED_TRACE(fromTheField ? "from the level field" : "from the window");
    w->show();
    QWidget* target = w;
    if (fromTheField) target = w->findChild<QLineEdit*>("wakeLevelEdit");
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
  }
}

TEST_P(TrendWindowTest, SizePositionAndLevelAreRememberedBetweenRuns) {
  {
    ProgramWindow h(profile());
    TrendWindow* w = open(h);
    w->setGeometry(140, 120, 700, 520);
    setLevel(w, QStringLiteral("2.5"));
    w->close();
  }
  ProgramWindow h(profile());
  TrendWindow* w = open(h);
  EXPECT_EQ(w->wakeLevel(), 2.5);
  EXPECT_EQ(w->findChild<QLineEdit*>("wakeLevelEdit")->text(), QStringLiteral("2.5"));
  EXPECT_EQ(w->size(), QSize(700, 520));
}

// On a 1920 x 1080 screen: remifentanil's main window leaves room at its right for the usual
// size, propofol's only below it for a smaller one. Either way no figure is covered.
TEST_P(TrendWindowTest, FirstOpensBesideTheMainWindowWhereTheScreenHasRoom) {
  ProgramWindow h(profile());
  h.form.show();  // framed, as when its Trend button is pressed
  ASSERT_TRUE(WaitUntilPlaced(h.form));
  TrendWindow* w = open(h);
  ASSERT_TRUE(WaitUntilPlaced(*w));
  const QRect main = h.form.frameGeometry(), trend = w->frameGeometry();
  EXPECT_FALSE(trend.intersects(main)) << trend.x() << "," << trend.y();
  EXPECT_TRUE(w->screen()->availableGeometry().contains(trend));
  if (profile().drug == Drug::Remifentanil) {
    EXPECT_EQ(trend.topLeft(), QPoint(main.right() + 1, main.top()));
    EXPECT_EQ(w->size(), QSize(860, 600));
  } else {
    EXPECT_EQ(trend.topLeft(), QPoint(main.left(), main.bottom() + 1));
    EXPECT_LT(w->width(), 860);
  }
}

// The time axis keeps its ticks on whole minutes from Start, a handful across, however long the
// run: at 63 ticks (5.25 minutes) evenly spread ticks fell on 15.75 and showed "16".
TEST_P(TrendWindowTest, TimeTicksStayOnRoundMinutes) {
  ProgramWindow h(profile());
  startRun(h, 1);
  TrendWindow* w = open(h);
  auto* axis = static_cast<QValueAxis*>(chart(w)->axes(Qt::Horizontal).front());
  for (const int ticks : {62, 300, 1500}) {
    w->hide();  // a closed window computes nothing: the ticks pass quickly
    h.tick(ticks);
    w->show();
    const double span = axis->max() - axis->min();
    EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(axis->tickAnchor(), 0);
    EXPECT_EQ(std::fmod(axis->tickInterval(), 5), 0) << axis->tickInterval();
    EXPECT_GE(span / axis->tickInterval(), 3) << span;
    EXPECT_LE(span / axis->tickInterval(), 8) << span;
  }
}

// The highest point drawn at or after `fromMinutes`, on any line: the runs, the projections and
// the wake-up level.
double HighestDrawnSince(QChart* chart, double fromMinutes) {
  double top = 0;
  for (QAbstractSeries* s : chart->series()) {
    // The BIS has its own axis.
    if (s->type() != QAbstractSeries::SeriesTypeLine || s->objectName() == "bisCurve") continue;
    for (const QPointF& point : static_cast<QLineSeries*>(s)->points()) {
      if (point.x() >= fromMinutes) top = std::max(top, point.y());
    }
  }
  return top;
}

// The concentration axis holds a bolus's peak while it is recent; once the peak is older than
// the last 10 minutes, those minutes, the projections and the level set the axis, with some room
// above. A 22 mcg/ml peak kept the axis at 0-40 for the rest of the run, and the 2 to 4 mcg/ml
// that mattered then were a thin strip at its foot.
TEST_P(TrendWindowTest, ConcentrationAxisFitsTheLastMinutesOnceTheBolusPeakHasPassed) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  giveBolus(h, profile().drug == Drug::Propofol ? QStringLiteral("140") : QStringLiteral("70"));
  h.typeRate(rate());
  h.start();
  h.tick(24);  // 2 minutes
  TrendWindow* w = open(h);
  auto* axis = static_cast<QValueAxis*>(chart(w)->axes(Qt::Vertical).front());
  const double peak = HighestDrawnSince(chart(w), 0);
  EXPECT_GE(axis->max(), peak) << "the peak 2 minutes after it";
  EXPECT_EQ(axis->min(), 0);
  w->hide();  // a closed window computes nothing: the ticks pass quickly
  h.tick(38 * 12);
  w->show();
  const double now = 40;
  ASSERT_EQ(HighestDrawnSince(chart(w), 0), peak);
  const double recent = HighestDrawnSince(chart(w), now - 10);
  ASSERT_LT(recent, peak / 1.5) << "the run has come down from its peak";
  EXPECT_GE(axis->max(), recent * 1.05) << "the last minutes, the projections, with room above";
  EXPECT_LE(axis->max(), recent * 2);
  EXPECT_LT(axis->max(), peak);
  EXPECT_EQ(axis->min(), 0);
}

// The names the legend shows, each where it lies in the view: the visible marker labels.
std::vector<std::pair<QString, QRectF>> LegendLabels(QChartView* view) {
  std::vector<std::pair<QString, QRectF>> labels;
  QList<QGraphicsItem*> items = view->chart()->legend()->childItems();
  while (!items.isEmpty()) {
    QGraphicsItem* item = items.takeFirst();
    items += item->childItems();
    if (auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item); text && text->isVisible()) {
      labels.emplace_back(text->toPlainText(),
                          view->mapFromScene(text->sceneBoundingRect()).boundingRect());
    }
  }
  return labels;
}

// Where each text of a saved SVG drawing is drawn, by its place on the page.
std::vector<std::pair<QString, QPointF>> SvgTexts(const QString& fileName) {
  QFile file(fileName);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader svg(&file);
  std::vector<QTransform> transforms{QTransform()};
  std::vector<std::pair<QString, QPointF>> texts;
  while (!svg.atEnd()) {
    svg.readNext();
    if (svg.isStartElement() && svg.name() == u"g") {
      QTransform transform = transforms.back();
      const QString matrix = svg.attributes().value(QStringLiteral("transform")).toString();
      if (matrix.startsWith(u"matrix(")) {
        const QStringList m = matrix.mid(7).chopped(1).split(u',');
        transform = QTransform(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble(),
                               m[4].toDouble(), m[5].toDouble());
      }
      transforms.push_back(transform);
    } else if (svg.isEndElement() && svg.name() == u"g") {
      transforms.pop_back();
    } else if (svg.isStartElement() && svg.name() == u"text") {
      const QPointF at(svg.attributes().value(QStringLiteral("x")).toDouble(),
                       svg.attributes().value(QStringLiteral("y")).toDouble());
      const QPointF page = transforms.back().map(at);
      texts.emplace_back(svg.readElementText(QXmlStreamReader::IncludeChildElements).trimmed(),
                         page);
    }
  }
  return texts;
}

// With a plan listed under it the chart keeps less height, and its legend ended at "Eleveld
// plasma", in the saved picture too. Every entry's whole name lies inside the legend's place
// on the screen, at the usual size and at the smallest the window first opens at, and in the
// saved PNG and SVG.
TEST_P(TrendWindowTest, LegendShowsEveryEntryWithAPlanListed) {
  ProgramWindow h(profile());
  startRun(h, 12);
  TrendWindow* w = open(h);
  auto* target = w->findChild<QLineEdit*>(QStringLiteral("targetEdit"));
  target->setText(QStringLiteral("4"));
  emit target->returnPressed();
  ASSERT_FALSE(w->findChild<QLabel*>(QStringLiteral("planList"))->text().isEmpty());
  auto* view = w->findChild<QChartView*>(QStringLiteral("trendChart"));
  QStringList names;
  for (QLegendMarker* marker : chart(w)->legend()->markers()) {
    if (marker->isVisible()) names << marker->label();
  }
  ASSERT_EQ(names.size(), profile().drug == Drug::Propofol ? 14 : 13);
  QTemporaryDir dir;
  for (const QSize size : {QSize(860, 600), QSize(600, 440)}) {
    SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
    w->resize(size);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(50);
    const QRect inView = view->viewport()->rect();
    const QRectF legend =
        view->mapFromScene(chart(w)->legend()->sceneBoundingRect()).boundingRect();
    const std::vector<std::pair<QString, QRectF>> labels = LegendLabels(view);
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      const auto label = std::find_if(labels.begin(), labels.end(),
                                      [&](const auto& l) { return l.first == name; });
      ASSERT_NE(label, labels.end()) << "not laid out whole";
      EXPECT_TRUE(legend.contains(label->second) && QRectF(inView).contains(label->second))
          << "at " << label->second.x() << "," << label->second.y() << " " << label->second.width()
          << "x" << label->second.height();
    }
    const QString png = dir.filePath(QStringLiteral("legend.png"));
    const QString svg = dir.filePath(QStringLiteral("legend.svg"));
    ASSERT_TRUE(w->saveImage(png, false));
    ASSERT_TRUE(w->saveImage(svg, true));
    EXPECT_EQ(QImage(png).size(), view->size() * view->devicePixelRatio());
    const std::vector<std::pair<QString, QPointF>> texts = SvgTexts(svg);
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString() + " in the SVG drawing");
      const auto text =
          std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == name; });
      ASSERT_NE(text, texts.end());
      EXPECT_TRUE(legend.contains(text->second)) << text->second.x() << "," << text->second.y();
    }
  }
}

TEST_P(TrendWindowTest, SavedPngAndSvgReadBack) {
  ProgramWindow h(profile());
  startRun(h, 12);
  TrendWindow* w = open(h);
  QTemporaryDir dir;
  const QString png = dir.filePath("trend.png"), svg = dir.filePath("trend.svg");
  h.fake.saveAnswers.push_back(png);
  w->findChild<QPushButton*>("saveImageButton")->click();
  h.fake.saveAnswers.push_back(svg);
  h.fake.saveFilterAnswers.push_back("SVG drawing (*.svg)");
  w->findChild<QPushButton*>("saveImageButton")->click();
  const QImage image(png);
  EXPECT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 480);
  QSvgRenderer renderer(svg);
  EXPECT_TRUE(renderer.isValid());
  EXPECT_TRUE(h.fake.boxes.empty());
  // A folder that is not there: the failure is shown, not swallowed.
  h.fake.saveAnswers.push_back(dir.filePath("missing/trend.png"));
  w->findChild<QPushButton*>("saveImageButton")->click();
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_TRUE(h.fake.boxes[0].text.startsWith("The image could not be saved"));
}

// The format follows the filter chosen, whatever the name says, and a name without the
// filter's suffix gets it; the dialog offers PNG first, then SVG.
TEST_P(TrendWindowTest, SavedImageTakesTheChosenFiltersFormatAndSuffix) {
  ProgramWindow h(profile());
  startRun(h, 12);
  TrendWindow* w = open(h);
  QTemporaryDir dir;
  const QString png = "PNG image (*.png)", svg = "SVG drawing (*.svg)";
  const struct {
    const char* typed;
    QString filter;
    const char* written;
    bool isSvg;
  } cases[] = {{"a", png, "a.png", false},        {"b.jpg", png, "b.jpg.png", false},
               {"c.pdf", svg, "c.pdf.svg", true}, {"d", svg, "d.svg", true},
               {"e.PNG", png, "e.PNG", false},    {"f.svg", png, "f.svg.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    h.fake.saveAnswers.push_back(dir.filePath(c.typed));
    h.fake.saveFilterAnswers.push_back(c.filter);
    w->findChild<QPushButton*>("saveImageButton")->click();
    ASSERT_FALSE(h.fake.saveDialogs.empty());
    EXPECT_EQ(h.fake.saveDialogs.back().nameFilters, QStringList({png, svg}));
    const QString written = dir.filePath(c.written);
    ASSERT_TRUE(QFileInfo::exists(written));
    if (c.isSvg) {
      EXPECT_TRUE(QSvgRenderer(written).isValid());
    } else {
      EXPECT_FALSE(QImage(written, "PNG").isNull());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(c.typed)) && QString(c.typed) != c.written)
        << "nothing under the name as typed";
  }
  EXPECT_TRUE(h.fake.boxes.empty());
}

// The first dialog opens among the user's pictures, else documents, else home; later ones
// offer the last name.
TEST_P(TrendWindowTest, FirstSaveImageDialogOpensAmongThePictures) {
  QTemporaryDir home;
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  const QString pictures = home.filePath("Pictures"), documents = home.filePath("Documents");
  const struct {
    bool hasPictures, hasDocuments;
    QString folder;
  } cases[] = {{true, true, pictures}, {false, true, documents}, {false, false, home.path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    QDir(pictures).removeRecursively();
    QDir(documents).removeRecursively();
    if (c.hasPictures) QDir().mkpath(pictures);
    if (c.hasDocuments) QDir().mkpath(documents);
    ProgramWindow h(profile());
    startRun(h, 1);
    TrendWindow* w = open(h);
    w->findChild<QPushButton*>("saveImageButton")->click();  // cancelled
    ASSERT_FALSE(h.fake.saveDialogs.empty());
    const SaveDialogRequest& dialog = h.fake.saveDialogs.back();
    EXPECT_EQ(dialog.title, "Save image");
    EXPECT_EQ(dialog.initialFolder, c.folder);
    EXPECT_TRUE(dialog.initialFileName.isEmpty());
  }
  qputenv("HOME", savedHome);
}

// For a screen reader: the chart is named and describes its latest figures, the main window's
// own; the level's error is the level field's description while it stands.
TEST_P(TrendWindowTest, ChartAndLevelErrorHaveTextsForScreenReaders) {
  ProgramWindow h(profile());
  TrendWindow* w = open(h);
  auto* view = w->findChild<QChartView*>(QStringLiteral("trendChart"));
  EXPECT_EQ(view->accessibleName(), w->windowTitle() + QStringLiteral(" chart"));
  EXPECT_TRUE(view->accessibleDescription().endsWith(QStringLiteral("No run yet.")));
  startRun(h, 3);
  const QString description = view->accessibleDescription();
  const struct {
    const char* row;
    QLabel* plasma;
    QLabel* effect;
  } rows[] = {{"James", Ui(h.form).Jameslabel, Ui(h.form).James1label},
              {"Hume", Ui(h.form).Humelabel, Ui(h.form).Hume1label},
              {"Janmahasatian", Ui(h.form).Hanlabel, Ui(h.form).Han1label},
              {"Eleveld", Ui(h.form).Eleveldlabel, Ui(h.form).Eleveld1label}};
  for (const auto& row : rows) {
    const QString expected = QString::fromLatin1(row.row) + QStringLiteral(" plasma ") +
                             row.plasma->text() + QStringLiteral(", effect site ") +
                             row.effect->text();
    EXPECT_TRUE(description.contains(expected))
        << expected.toStdString() << "\nin " << description.toStdString();
  }
  auto* level = w->findChild<QLineEdit*>(QStringLiteral("wakeLevelEdit"));
  setLevel(w, QStringLiteral("abc"));
  EXPECT_EQ(level->accessibleDescription(),
            QStringLiteral("The level must be a number greater than 0."));
  setLevel(w, QStringLiteral("2"));
  EXPECT_EQ(level->accessibleDescription(), QString());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, TrendWindowTest,
                         ::testing::Values(&PropofolProfile, &RemifentanilProfile), BuildName);

}  // namespace
}  // namespace velmora::testing
