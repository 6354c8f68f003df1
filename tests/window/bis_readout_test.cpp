// The Eleveld BIS of the propofol program, offscreen: the main window's figure beside the Eleveld
// row and the trend's curve, against velmora-sim --pd for the same record; named as the effect
// site's prediction; none in the remifentanil program.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <charconv>
#include <cmath>
#include <sstream>

#include "apps/sim.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "window/trend_window.h"

namespace velmora::testing {
namespace {

constexpr int kTicks = 24;

// velmora-sim --pd for the worked patient: propofol 2 mg/kg at Start and 10 mg/kg/h, no
// remifentanil; per row its time and eleveld_bis.
std::vector<std::pair<double, double>> SimBis(bool opioids) {
  std::vector<std::string> args = {
      "--drug",   "propofol", "--sex",    "male",         "--age",      "40",
      "--height", "1.75",     "--weight", "70",           "--rate",     "0=10",
      "--bolus",  "0=2",      "--with",   "remifentanil", "--duration", std::to_string(kTicks * 5),
      "--every",  "5",        "--pd"};
  if (!opioids) args.insert(args.end(), {"--opioid", "no"});
  std::ostringstream out, err;
  EXPECT_EQ(sim::RunSim(args, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  std::vector<std::pair<double, double>> rows;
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
    rows.emplace_back(fields.at(0), fields.at(9));  // time_s, eleveld_bis
  }
  return rows;
}

void StartRun(ProgramWindow& h, bool opioids) {
  if (!opioids) h.form.OpioidbuttonClick();
  h.confirm(Patient{});
  Ui(h.form).BolusEdit->setText(QStringLiteral("140"));
  h.form.GiveBolusClick();
  h.typeRate(QStringLiteral("10"));
  h.start();
}

QLineSeries* BisCurve(TrendWindow* w) {
  return w->findChild<QChartView*>(QStringLiteral("trendChart"))
      ->chart()
      ->findChild<QLineSeries*>(QStringLiteral("bisCurve"));
}

TEST(EleveldBis, MainWindowAndTrendShowVelmoraSimsBisTickByTick) {
  for (const bool opioids : {true, false}) {
    SCOPED_TRACE(opioids ? "with opioids" : "no opioids");
    const auto sim = SimBis(opioids);
    ASSERT_EQ(sim.size(), std::size_t{kTicks});
    ProgramWindow h(PropofolProfile());
    StartRun(h, opioids);
    EXPECT_EQ(Ui(h.form).Bislabel->text(), "BIS 93");  // an empty body
    for (int t = 0; t < kTicks; ++t) {
      h.tick();
      EXPECT_EQ(Ui(h.form).Bislabel->text(),
                QStringLiteral("BIS %1").arg(std::lround(sim[t].second)))
          << "tick " << t + 1;
    }
    Ui(h.form).TrendButton->click();
    QLineSeries* curve = BisCurve(h.form.trendWindow());
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->count(), kTicks + 1);
    EXPECT_DOUBLE_EQ(curve->at(0).y(), 93);
    for (int t = 0; t < kTicks; ++t) {
      EXPECT_DOUBLE_EQ(curve->at(t + 1).x() * 60, sim[t].first) << "tick " << t + 1;
      EXPECT_DOUBLE_EQ(curve->at(t + 1).y(), sim[t].second) << "tick " << t + 1;
    }
  }
}

// What is shown is the effect site's figure, not a monitor's: the label and the curve say so,
// to the eye and to a screen reader.
TEST(EleveldBis, NamedAsTheEffectSitesPredictionBeforeTheMonitorsDelay) {
  ProgramWindow h(PropofolProfile());
  QLabel* bis = Ui(h.form).Bislabel;
  ASSERT_NE(bis, nullptr);
  EXPECT_TRUE(bis->toolTip().contains("effect site's prediction, before the monitor's delay"));
  EXPECT_EQ(bis->accessibleDescription(), bis->toolTip());
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bis);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->text(QAccessible::Name), "Eleveld BIS 93 at the effect site");
  Ui(h.form).TrendButton->click();
  QLineSeries* curve = BisCurve(h.form.trendWindow());
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->name(), "Eleveld BIS, effect site");
  // The axis it is drawn on says what the prediction is.
  const QList<QAbstractAxis*> axes = curve->attachedAxes();
  EXPECT_TRUE(std::any_of(axes.begin(), axes.end(), [](const QAbstractAxis* axis) {
    return axis->titleText() == "BIS at the effect site, before the monitor's delay";
  }));
  // Beside the Eleveld figures, clear of the opioid button and of the plasma figure.
  EXPECT_EQ(bis->parentWidget(), Ui(h.form).Eleveldlabel->parentWidget());
  EXPECT_FALSE(bis->geometry().intersects(Ui(h.form).Opioidbutton->geometry()));
  EXPECT_FALSE(bis->geometry().intersects(Ui(h.form).Eleveldlabel->geometry()));
  EXPECT_LE(bis->fontMetrics().horizontalAdvance("BIS 100"), bis->contentsRect().width());
  EXPECT_LE(Ui(h.form).Opioidbutton->sizeHint().width(), Ui(h.form).Opioidbutton->width());
}

TEST(EleveldBis, RemifentanilHasNone) {
  ProgramWindow h(RemifentanilProfile());
  EXPECT_EQ(Ui(h.form).Bislabel, nullptr);
  Ui(h.form).TrendButton->click();
  EXPECT_EQ(BisCurve(h.form.trendWindow()), nullptr);
}

}  // namespace
}  // namespace velmora::testing
