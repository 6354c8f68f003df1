// The trend window of both programs, offscreen: opening, curves, projections, readouts, Abort and
// Start, the tray, settings and saved images.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QScreen>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <cmath>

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
  QSettings(QStringLiteral("Velmora"), profile.applicationTitle).clear();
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
    h.form.TrendButton->click();
    return h.form.trendWindow;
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
  static QString readout(TrendWindow* w, int variant) {
    return w->findChild<QLabel*>(QStringLiteral("wakeReadout%1").arg(variant))->text();
  }
  static void setLevel(TrendWindow* w, const QString& text) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("wakeLevelEdit"));
    edit->setText(text);
    emit edit->editingFinished();
  }
};

TEST_P(TrendWindowTest, ButtonBelowTheConcentrationsOpensANonModalWindowCreatedOnFirstUse) {
  ProgramWindow h(profile());
  QPushButton* button = h.form.TrendButton;
  EXPECT_EQ(button->text(), QStringLiteral("&Trend"));  // Alt+T
  EXPECT_GE(button->y(), h.form.Panel1->geometry().bottom());
  EXPECT_LE(button->geometry().bottom(), h.form.height());
  EXPECT_EQ(h.form.trendWindow, nullptr);
  EXPECT_EQ(h.form.findChild<QWidget*>("TrendWindow"), nullptr);

  TrendWindow* w = open(h);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isWindow());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->windowTitle(),
            profile().drug == Drug::Propofol ? "Propofol trend" : "Remifentanil trend");
  EXPECT_TRUE(h.form.isEnabled());
  // Six run curves, three projections per variant, the wake-up level.
  EXPECT_EQ(chart(w)->series().size(), 16);
  QStringList legend;
  for (QLegendMarker* marker : chart(w)->legend()->markers()) {
    if (marker->isVisible()) legend << marker->label();
  }
  EXPECT_EQ(legend,
            QStringList({"James plasma", "James effect site", "Hume plasma", "Hume effect site",
                         "Janmahasatian plasma", "Janmahasatian effect site",
                         "Next 20 min at the rate", "Next 20 min if stopped", "Wake-up level"}));
  h.form.TrendButton->click();  // a second press brings back the same window
  EXPECT_EQ(h.form.findChildren<QWidget*>("TrendWindow").size(), 1);
}

TEST_P(TrendWindowTest, NothingIsDrawnWhileClosedYetTheRunFromStartIsThereWhenOpened) {
  ProgramWindow h(profile());
  startRun(h, 6);
  EXPECT_EQ(h.form.trendWindow, nullptr);
  EXPECT_EQ(h.form.bedside.record().ticks(), 6u);
  TrendWindow* w = open(h);
  EXPECT_EQ(series(w, "James plasma")->count(), 7);  // Start and six ticks
  EXPECT_DOUBLE_EQ(series(w, "James plasma")->at(6).x(), 0.5);
  EXPECT_EQ(series(w, "James plasma")->at(6).y(), h.form.bedside.run().variants[0].startState[kC1]);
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
  setLevel(w, QStringLiteral("1000"));
  EXPECT_TRUE(readout(w, 2).startsWith("Janmahasatian: at or below 1000 "))
      << readout(w, 2).toStdString();
  for (const char* bad : {"0", "-1", "1,5", "x", "1e999"}) {
    setLevel(w, QString::fromLatin1(bad));
    EXPECT_EQ(w->wakeLevel(), 1000) << bad;
    EXPECT_FALSE(w->findChild<QLabel*>("wakeLevelError")->text().isEmpty()) << bad;
  }
}

TEST_P(TrendWindowTest, AbortKeepsTheCurvesUntilTheNextStartClearsThem) {
  ProgramWindow h(profile());
  startRun(h, 5);
  TrendWindow* w = open(h);
  h.form.AbortButtonClick();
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

TEST_P(TrendWindowTest, SavedPngAndSvgReadBack) {
  ProgramWindow h(profile());
  startRun(h, 12);
  TrendWindow* w = open(h);
  QTemporaryDir dir;
  const QString png = dir.filePath("trend.png"), svg = dir.filePath("trend.svg");
  h.fake.saveAnswers.push_back(png);
  w->findChild<QPushButton*>("saveImageButton")->click();
  h.fake.saveAnswers.push_back(svg);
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

INSTANTIATE_TEST_SUITE_P(BothPrograms, TrendWindowTest,
                         ::testing::Values(&PropofolProfile, &RemifentanilProfile), BuildName);

}  // namespace
}  // namespace velmora::testing
