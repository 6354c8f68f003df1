// Dosing advice in both programs, offscreen: the plan the trend's controls ask for against
// velmora-sim --target for the same record, its due step in the list and on the main window's
// plan line, a record that keeps to it, one that leaves it, and the settings kept.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <charconv>
#include <sstream>

#include "apps/sim.h"
#include "platform/formats.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "window/plan_texts.h"
#include "window/trend_window.h"

namespace velmora::testing {
namespace {

using ProfileFn = const DrugProfile& (*)();

std::string BuildName(const ::testing::TestParamInfo<ProfileFn>& info) {
  return info.param().drug == Drug::Propofol ? "Propofol" : "Remifentanil";
}

// velmora-sim --target for the window's patient and plan settings: rows of time_s,bolus,rate.
std::vector<std::vector<double>> SimPlan(const DrugProfile& profile, double target,
                                         const std::vector<std::string>& history) {
  std::vector<std::string> args = {
      "--drug",      profile.drug == Drug::Propofol ? "propofol" : "remifentanil",
      "--sex",       "male",
      "--age",       "40",
      "--height",    "1.75",
      "--weight",    "70",
      "--target",    "0=" + std::to_string(target),
      "--rate-step", profile.drug == Drug::Propofol ? "0.1" : "0.01",
      "--min-bolus", "0.1",
      "--duration",  "14400"};
  args.insert(args.end(), history.begin(), history.end());
  std::ostringstream out, err;
  EXPECT_EQ(sim::RunSim(args, out, err), 0) << err.str();
  std::vector<std::vector<double>> rows;
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<double> fields;
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end) {
      double value = 0;
      p = std::from_chars(p, end, value).ptr;
      fields.push_back(value);
      if (p < end) ++p;
    }
    rows.push_back(fields);
  }
  return rows;
}

class DosingPlanTest : public ::testing::TestWithParam<ProfileFn> {
 protected:
  DosingPlanTest() { UserSettings(profile().applicationTitle).clear(); }
  const DrugProfile& profile() const { return GetParam()(); }
  double target() const { return profile().drug == Drug::Propofol ? 4 : 4; }

  static TrendWindow* open(ProgramWindow& h) {
    Ui(h.form).TrendButton->click();
    return h.form.trendWindow();
  }
  // The worked patient, a plan for 4 and its bolus as shown, then Start with the pump off.
  static std::vector<BedsideStep> startFollowingPlan(ProgramWindow& h, TrendWindow*& w) {
    h.confirm(Patient{});
    w = open(h);
    setTarget(w, QStringLiteral("4"));
    std::vector<BedsideStep> steps = h.form.plan().steps();
    Ui(h.form).BolusEdit->setText(QString::number(std::round(steps[0].bolusPerKg * 70)));
    h.form.GiveBolusClick();
    h.typeRate(QStringLiteral("0"));
    h.start();
    return steps;
  }
  static void setTarget(TrendWindow* w, const QString& text) {
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("targetEdit"));
    edit->setText(text);
    emit edit->returnPressed();
  }
  static QStringList listLines(TrendWindow* w) {
    QString html = w->findChild<QLabel*>(QStringLiteral("planList"))->text();
    html.remove(QRegularExpression(QStringLiteral("<(?!br>)[^>]*>")));
    QStringList lines = html.split(QStringLiteral("<br>"));
    for (QString& line : lines) {
      line.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return lines;
  }
  static QString dueInList(TrendWindow* w) {
    const QString html = w->findChild<QLabel*>(QStringLiteral("planList"))->text();
    const auto match = QRegularExpression(QStringLiteral("<b>([^<]*)</b>")).match(html);
    return match.hasMatch() ? match.captured(1) : QString();
  }
  PlanTextContext context(double weight, std::optional<QDateTime> start = std::nullopt) const {
    return {&profile(), weight, DefaultSyringePerMl(profile()), start};
  }
};

// Before Start: the plan is velmora-sim's for the same patient, listed in mass and in ml from
// its first step, which is due and stands out in the list and on the main window.
TEST_P(DosingPlanTest, ThePlanIsVelmoraSimsAndItsDueStepStandsOut) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  TrendWindow* w = open(h);
  setTarget(w, QStringLiteral("4"));
  const std::vector<std::vector<double>> sim = SimPlan(profile(), 4, {});
  const std::vector<BedsideStep>& steps = h.form.plan().steps();
  ASSERT_EQ(steps.size(), sim.size());
  for (std::size_t i = 0; i < sim.size(); ++i) {
    EXPECT_EQ(static_cast<double>(steps[i].tick) * 5, sim[i][0]);
    EXPECT_EQ(steps[i].bolusPerKg, sim[i][1]);
    EXPECT_EQ(steps[i].rate, sim[i][2]);
  }
  const PlanTextContext c = context(70);
  const QStringList lines = listLines(w);
  ASSERT_GE(lines.size(), 3);
  const QString first =
      QStringLiteral("Now: bolus ") + PlanBolusText(sim[0][1], c) + QStringLiteral(". Pump off.");
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], QStringLiteral("Start + ") +
                          DurationText(static_cast<std::int64_t>(sim[1][0] * 1000)) +
                          QStringLiteral(": ") + PlanRateText(sim[1][2], c));
  EXPECT_EQ(dueInList(w), first);
  EXPECT_EQ(Ui(h.form).Planline->text(), first);
  EXPECT_TRUE(Ui(h.form).Planline->autoFillBackground()) << "the due step on its bright ground";
  if (profile().drug == Drug::Propofol) {
    EXPECT_EQ(first, QStringLiteral("Now: bolus 70 mg (7.0 ml). Pump off."));  // 1.75 m, 70 kg
  }
}

// Given as advised, the plan stays; the line then shows the next step, and that step is due
// once its time has come until its rate is confirmed.
TEST_P(DosingPlanTest, ARecordThatFollowsThePlanKeepsIt) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  TrendWindow* w = open(h);
  setTarget(w, QStringLiteral("4"));
  const std::vector<BedsideStep> steps = h.form.plan().steps();
  const double dose = std::round(steps[0].bolusPerKg * 70);
  Ui(h.form).BolusEdit->setText(QString::number(dose));
  h.form.GiveBolusClick();
  EXPECT_FALSE(Ui(h.form).Planline->autoFillBackground()) << "nothing due once the bolus is given";
  EXPECT_TRUE(Ui(h.form).Planline->text().startsWith(QStringLiteral("Next Start + ")))
      << Ui(h.form).Planline->text().toStdString();
  h.typeRate(QStringLiteral("0"));
  h.start();
  const std::size_t pumpOn = steps[1].tick;
  h.tick(static_cast<int>(pumpOn));
  EXPECT_TRUE(Ui(h.form).Planline->autoFillBackground()) << "the pump's first rate is due";
  EXPECT_EQ(Ui(h.form).Planline->text(),
            QStringLiteral("Now: ") + PlanRateText(steps[1].rate, context(70)));
  h.typeRate(FormatShortest(steps[1].rate));
  h.form.ChangebuttonClick();
  EXPECT_FALSE(Ui(h.form).Planline->autoFillBackground());
  h.tick(60);
  EXPECT_EQ(h.form.plan().firstTick(), 0u) << "still the plan made before Start";
  EXPECT_FALSE(listLines(w).join(' ').contains(QStringLiteral("Re-planned")));
  // The chart draws the plan in place of the projection at the rate.
  QChart* chart = w->findChild<QChartView*>(QStringLiteral("trendChart"))->chart();
  bool named = false;
  for (QAbstractSeries* s : chart->series())
    named |= s->name() == QStringLiteral("Next 20 min on the plan");
  EXPECT_TRUE(named);
}

// The due step confirmed in ml/h as the list shows it, to 0.1 ml/h and so a little off the
// step's rate, is the plan's: nothing stays due and the plan is kept.
TEST_P(DosingPlanTest, ADueStepConfirmedInMlPerHourAsShownKeepsThePlan) {
  ProgramWindow h(profile());
  h.confirm(Patient{"40", "1.75", "73", true});  // 73 kg: the rates' ml/h are rounded
  TrendWindow* w = open(h);
  setTarget(w, QStringLiteral("4"));
  const std::vector<BedsideStep> steps = h.form.plan().steps();
  Ui(h.form).BolusEdit->setText(QString::number(std::round(steps[0].bolusPerKg * 73)));
  h.form.GiveBolusClick();
  h.typeRate(QStringLiteral("0"));
  h.start();
  h.tick(static_cast<int>(steps[1].tick));
  const QString shown = PlanRateText(steps[1].rate, context(73));
  ASSERT_TRUE(Ui(h.form).Planline->autoFillBackground()) << "the pump's first rate is due";
  const QString mlPerHour = shown.left(shown.indexOf(QStringLiteral(" ml/h")) + 5);
  h.typeRate(mlPerHour);
  h.form.ChangebuttonClick();
  ASSERT_TRUE(h.fake.boxes.empty()) << h.fake.boxes[0].text.toStdString();
  ASSERT_NE(h.form.session().run().confirmedRate(), steps[1].rate)
      << "the pump's rate, a little off the step's: " << mlPerHour.toStdString();
  EXPECT_FALSE(Ui(h.form).Planline->autoFillBackground()) << "nothing due";
  h.tick(60);
  EXPECT_EQ(h.form.plan().firstTick(), 0u) << "still the plan made before Start";
  EXPECT_FALSE(listLines(w).join(' ').contains(QStringLiteral("Re-planned")));
}

// With a plan on show, a tick, a bolus and a confirmed rate each move both the plan and the
// run: the chart, a day's redraw of which takes tens of milliseconds, is drawn once for each.
TEST_P(DosingPlanTest, EachChangeRedrawsTheChartOnce) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  TrendWindow* w = open(h);
  h.typeRate(profile().drug == Drug::Propofol ? QStringLiteral("10") : QStringLiteral("0.25"));
  h.start();
  h.tick(2);
  setTarget(w, QStringLiteral("4"));
  ASSERT_TRUE(h.form.plan().active());
  QChart* chart = w->findChild<QChartView*>(QStringLiteral("trendChart"))->chart();
  QXYSeries* history = nullptr;
  for (QAbstractSeries* s : chart->series()) {
    if (s->name() == QStringLiteral("James plasma")) history = qobject_cast<QXYSeries*>(s);
  }
  ASSERT_NE(history, nullptr);
  QSignalSpy redraws(history, &QXYSeries::pointsReplaced);
  h.tick();
  EXPECT_EQ(redraws.count(), 1) << "a tick";
  redraws.clear();
  Ui(h.form).BolusEdit->setText(QStringLiteral("10"));
  h.form.GiveBolusClick();
  EXPECT_EQ(redraws.count(), 1) << "a bolus";
  redraws.clear();
  h.typeRate(profile().drug == Drug::Propofol ? QStringLiteral("3") : QStringLiteral("0.05"));
  h.form.ChangebuttonClick();
  EXPECT_EQ(redraws.count(), 1) << "a confirmed rate";
}

// Another rate leaves the plan: the next tick makes a new one from the state reached, and the
// list says so; it is velmora-sim's plan for the record so far.
TEST_P(DosingPlanTest, ARecordThatLeavesThePlanGetsANewOne) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  TrendWindow* w = open(h);
  h.typeRate(profile().drug == Drug::Propofol ? QStringLiteral("10") : QStringLiteral("0.25"));
  h.start();
  h.tick(24);  // two minutes at the rate
  setTarget(w, QStringLiteral("4"));
  EXPECT_EQ(h.form.plan().firstTick(), 24u) << "from the next tick on";
  h.typeRate(profile().drug == Drug::Propofol ? QStringLiteral("3") : QStringLiteral("0.05"));
  h.form.ChangebuttonClick();
  h.tick();
  EXPECT_EQ(h.form.plan().firstTick(), 25u) << "made again after the tick that left it";
  const QStringList lines = listLines(w);
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Re-planned at ")))
      << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral(": the record left the plan.")));
}

// Numbers in a plan's text that carry no unit, its times aside.
QStringList BareNumbers(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\d+:\\d\\d(:\\d\\d)?( [AP]M)?")));
  QStringList bare;
  QRegularExpressionMatchIterator numbers =
      QRegularExpression(QStringLiteral("\\d++(\\.\\d++)?+(?! (mg|mcg|ml)\\b)")).globalMatch(text);
  while (numbers.hasNext()) bare << numbers.next().captured(0);
  return bare;
}

// During a run the plan asks at once for its bolus and the pump off. Given up to 30 s after it
// asked, they are the plan's; later, the record has left it and the list says so.
TEST_P(DosingPlanTest, TheFirstStepGivenUpTo30SecondsLateKeepsThePlan) {
  struct Case {
    const char* name;
    int bolusAfter;  // seconds after the plan asked
    int pumpOffAfter;
    bool replanned;
  };
  const Case cases[] = {
      {"the pump off 11 s late", 0, 11, false},
      {"both 30 s late", 30, 30, false},
      {"the pump off 31 s late", 0, 31, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramWindow h(profile());
    h.confirm(Patient{});
    TrendWindow* w = open(h);
    h.typeRate(profile().drug == Drug::Propofol ? QStringLiteral("10") : QStringLiteral("0.25"));
    h.start();
    h.tick(24);
    setTarget(w, QStringLiteral("4"));
    const BedsideStep first = h.form.plan().steps()[0];
    ASSERT_EQ(first.tick, 24u);
    ASSERT_GT(first.bolusPerKg, 0);
    ASSERT_EQ(first.rate, 0);
    ASSERT_GT(h.form.plan().steps()[1].tick, 32u);
    // A second at a time, the user before the tick that falls due in it.
    for (int second = 0; second <= 40; ++second) {
      if (second > 0) h.fake.advance(1000);
      if (second == c.bolusAfter) {
        Ui(h.form).BolusEdit->setText(QString::number(std::round(first.bolusPerKg * 70)));
        h.form.GiveBolusClick();
      }
      if (second == c.pumpOffAfter) {
        h.typeRate(QStringLiteral("0"));
        h.form.ChangebuttonClick();
      }
      if (second > 0 && second % 5 == 0) {
        h.form.Timer3Timer();
        QCoreApplication::sendPostedEvents(&h.form);
      }
    }
    EXPECT_EQ(h.form.plan().firstTick() != 24u, c.replanned);
    EXPECT_EQ(listLines(w).last().startsWith(QStringLiteral("Re-planned at ")), c.replanned)
        << listLines(w).join('\n').toStdString();
  }
}

// The pump's first rate confirmed 20 s before its time is the plan's: the step in force (the
// pump off) is not asked for again, and the plan stays.
TEST_P(DosingPlanTest, ARateConfirmedEarlyKeepsThePlanAndIsNotUndone) {
  ProgramWindow h(profile());
  TrendWindow* w = nullptr;
  const std::vector<BedsideStep> steps = startFollowingPlan(h, w);
  h.tick(static_cast<int>(steps[1].tick) - 4);
  h.typeRate(FormatShortest(steps[1].rate));
  h.form.ChangebuttonClick();
  EXPECT_FALSE(Ui(h.form).Planline->autoFillBackground())
      << Ui(h.form).Planline->text().toStdString();
  EXPECT_NE(Ui(h.form).Planline->text(), QStringLiteral("Now: Pump off."));
  h.tick(12);
  EXPECT_EQ(h.form.plan().firstTick(), 0u) << "still the plan made before Start";
  EXPECT_FALSE(listLines(w).join(' ').contains(QStringLiteral("Re-planned")));
}

// Abort ends the plan: nothing is due, the list says it has ended, and neither a new target nor
// the opioid switch brings it back; the next patient confirmed does, for the next Start.
TEST_P(DosingPlanTest, AbortEndsThePlanUntilTheNextRun) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  TrendWindow* w = open(h);
  setTarget(w, QStringLiteral("4"));
  h.typeRate(QStringLiteral("0"));
  h.start();
  h.tick(3);
  ASSERT_TRUE(h.form.plan().active());
  h.abort();
  EXPECT_FALSE(h.form.plan().active());
  EXPECT_EQ(Ui(h.form).Planline->text(), QString());
  EXPECT_FALSE(Ui(h.form).Planline->autoFillBackground());
  const QString ended = QStringLiteral("Plan ended at ") + LongTimeText(ToDays(h.fake.now())) +
                        QStringLiteral(": the run was aborted.");
  EXPECT_EQ(listLines(w), QStringList{ended});
  setTarget(w, QStringLiteral("3"));
  if (Ui(h.form).Opioidbutton != nullptr) h.form.OpioidbuttonClick();
  EXPECT_FALSE(h.form.plan().active());
  EXPECT_EQ(listLines(w), QStringList{ended});

  h.confirm(Patient{});
  ASSERT_TRUE(h.form.plan().active()) << "the next patient's plan, for Start";
  EXPECT_TRUE(Ui(h.form).Planline->text().startsWith(QStringLiteral("Now: bolus ")));
  EXPECT_TRUE(listLines(w).first().startsWith(QStringLiteral("Now: bolus ")));
  h.start();
  EXPECT_TRUE(h.form.plan().active());
  EXPECT_EQ(h.form.plan().firstTick(), 0u);
}

// The main window's next step and every line of the list give each rate with its unit.
TEST_P(DosingPlanTest, EveryRateThePlanShowsCarriesItsUnit) {
  ProgramWindow h(profile());
  TrendWindow* w = nullptr;
  const std::vector<BedsideStep> steps = startFollowingPlan(h, w);
  const PlanTextContext c = context(70, h.fake.now());
  EXPECT_EQ(Ui(h.form).Planline->text(), QStringLiteral("Next ") + PlanTimeText(steps[1].tick, c) +
                                             QStringLiteral(": ") + FormatShortest(steps[1].rate) +
                                             u' ' + profile().rateUnit);
  for (const int ticks : {0, static_cast<int>(steps[1].tick), 60}) {
    h.tick(ticks);
    SCOPED_TRACE(ticks);
    const QLabel* line = Ui(h.form).Planline;
    EXPECT_EQ(BareNumbers(line->text()), QStringList()) << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << "not cut";
    for (const QString& listed : listLines(w)) {
      EXPECT_EQ(BareNumbers(listed), QStringList()) << listed.toStdString();
    }
  }
}

// Row, change every and the syringe are kept; a bad target or syringe says why and changes
// nothing; an empty target ends the plan.
TEST_P(DosingPlanTest, SettingsAreKeptAndBadValuesSayWhy) {
  {
    ProgramWindow h(profile());
    h.confirm(Patient{});
    TrendWindow* w = open(h);
    auto* row = w->findChild<QComboBox*>(QStringLiteral("planRowBox"));
    auto* every = w->findChild<QComboBox*>(QStringLiteral("changeEveryBox"));
    ASSERT_EQ(row->count(), 4);
    EXPECT_EQ(row->itemText(3), QStringLiteral("Eleveld"));
    row->setCurrentIndex(3);
    every->setCurrentIndex(1);
    setTarget(w, QStringLiteral("3"));
    EXPECT_EQ(h.form.plan().request().row, 3u);
    EXPECT_EQ(h.form.plan().request().changeEverySeconds, 600);
    setTarget(w, QStringLiteral("-1"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("planError"))->text(),
              QStringLiteral("The target must be a number greater than 0."));
    EXPECT_TRUE(h.form.plan().active()) << "a bad target changes nothing";
    setTarget(w, QString());
    EXPECT_FALSE(h.form.plan().active());
    EXPECT_EQ(Ui(h.form).Planline->text(), QString());
  }
  ProgramWindow h(profile());
  TrendWindow* w = open(h);
  EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("planRowBox"))->currentIndex(), 3);
  EXPECT_EQ(w->findChild<QComboBox*>(QStringLiteral("changeEveryBox"))->currentIndex(), 1);
  EXPECT_FALSE(h.form.plan().active()) << "a plan starts only when asked for";
  if (profile().drug == Drug::Remifentanil) {
    auto* syringe = w->findChild<QLineEdit*>(QStringLiteral("syringeConcentration"));
    EXPECT_EQ(syringe->text(), QStringLiteral("50"));
    syringe->setText(QStringLiteral("0"));
    setTarget(w, QStringLiteral("4"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("planError"))->text(),
              QStringLiteral("The syringe's concentration must be a number greater than 0."));
  }
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, DosingPlanTest,
                         ::testing::Values(&PropofolProfile, &RemifentanilProfile), BuildName);

}  // namespace
}  // namespace velmora::testing
