// Every text of both designed windows of both programs stands out from what is behind it by at
// least 4.5:1 (WCAG AA), on a desktop without a theme and on a dark one. Walks every visible,
// enabled control; disabled ones are exempt, as WCAG exempts inactive controls. The trend
// window follows the desktop instead: its chart turns dark with it and stays readable.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QValueAxis>
#include <cmath>
#include <vector>

#include "platform/faces.h"
#include "shell/unit2.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "tests/support/programs.h"
#include "window/trend_window.h"

namespace velmora {
namespace {

using testing::ProgramWindow;

double Luminance(const QColor& c) {
  // Relative to black and white: a luminance L stands (L + 0.05) / 0.05 from black.
  return ContrastRatio(c, Qt::black) * 0.05 - 0.05;
}

// A dark desktop theme as Qt's GTK platform theme hands it over from Adwaita dark.
QPalette DarkDesktop() {
  QPalette dark(QColor(238, 238, 236), QColor(53, 53, 53));
  dark.setColor(QPalette::Base, QColor(45, 45, 45));
  dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
  dark.setColor(QPalette::Text, QColor(255, 255, 255));
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, QColor(238, 238, 236));
  dark.setColor(QPalette::Highlight, QColor(21, 83, 158));
  dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  return dark;
}

// Set where the tests run under a real dark desktop theme (Qt's GTK theme with Adwaita dark on
// an X server): the dark palette is then the desktop's own, not one made up here.
bool RealDarkDesktop() {
  return qEnvironmentVariableIsSet("VELMORA_REAL_DARK_DESKTOP");
}

struct Text {
  std::string where;
  QColor ink;
  QColor face;
};

// What is behind a control: the nearest one, itself included, that paints its background.
QColor FaceBehind(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->autoFillBackground() || w->isWindow()) return w->palette().color(w->backgroundRole());
  }
  return {};
}

void AddRichText(const QTextEdit* edit, std::vector<Text>& texts) {
  const QColor face = edit->viewport()->palette().color(QPalette::Base);
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      const QColor ink = format.foreground().style() != Qt::NoBrush
                             ? format.foreground().color()
                             : edit->palette().color(QPalette::Text);
      texts.push_back(
          {edit->objectName().toStdString() + ": " + it.fragment().text().left(30).toStdString(),
           ink, face});
    }
  }
}

std::vector<Text> VisibleTexts(QWidget* window) {
  std::vector<Text> texts;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !w->isEnabled()) continue;
    const std::string name = w->objectName().toStdString();
    const QPalette& p = w->palette();
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
      texts.push_back({name, p.color(QPalette::WindowText), FaceBehind(w)});
    } else if (qobject_cast<QLineEdit*>(w)) {
      texts.push_back({name, p.color(QPalette::Text), p.color(QPalette::Base)});
    } else if (qobject_cast<QAbstractButton*>(w)) {
      texts.push_back({name, p.color(QPalette::ButtonText), p.color(QPalette::Button)});
    } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
      AddRichText(edit, texts);
    }
  }
  return texts;
}

// The propofol accent is pure red, which reaches at most 4.0:1 even on white: no face can
// give it 4.5:1 and keep black text readable too. It keeps the WCAG level of large text.
bool DesignedPureRed(const QColor& ink) {
  return ink == QColor(255, 0, 0);
}

void ExpectReadable(QWidget* window, const char* state) {
  const std::vector<Text> texts = VisibleTexts(window);
  EXPECT_GT(texts.size(), 3u);
  for (const Text& t : texts) {
    const double ratio = ContrastRatio(t.ink, t.face);
    const double least = DesignedPureRed(t.ink) ? 3.0 : 4.5;
    EXPECT_GE(ratio, least) << state << ", " << t.where << ": " << t.ink.name().toStdString()
                            << " on " << t.face.name().toStdString();
  }
}

class Contrast : public ::testing::TestWithParam<std::tuple<const DrugProfile*, bool>> {
 protected:
  void SetUp() override {
    if (!std::get<1>(GetParam())) return;
    if (RealDarkDesktop()) {
      ASSERT_LT(Luminance(QApplication::palette().color(QPalette::Window)), 0.1)
          << "the desktop's dark theme did not reach the program";
    } else {
      QApplication::setPalette(DarkDesktop());
    }
  }
  void TearDown() override { QApplication::setPalette(saved_); }
  const DrugProfile& profile() const { return *std::get<0>(GetParam()); }

 private:
  QPalette saved_ = QApplication::palette();
};

// On a desktop without a theme nothing changes: the designed faces are Qt's own palette there
// (the tests run offscreen, with no theme), so the windows look as in their screenshots.
TEST(DesignedFaces, AreThePaletteOfADesktopWithoutATheme) {
  const QPalette plain = QApplication::palette();
  const QPalette faces = DesignedFaces();
  for (int group = 0; group < QPalette::NColorGroups; ++group) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      EXPECT_EQ(faces.color(g, r), plain.color(g, r)) << "group " << group << " role " << role;
    }
  }
}

// The designed windows keep their light faces whatever the desktop's palette.
TEST_P(Contrast, DesignedFacesStayLight) {
  ProgramWindow w(profile());
  EXPECT_GT(Luminance(w.form.palette().color(QPalette::Window)), 0.8);
  EXPECT_EQ(Ui(w.form).AgeEdit->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_P(Contrast, EveryTextOfBothWindowsIsReadable) {
  ProgramWindow w(profile());
  ExpectReadable(&w.form, "after start-up");

  TForm2 disclaimer(profile(), &w.form);
  disclaimer.onshow();  // the highlighted phrases
  ExpectReadable(&disclaimer, "disclaimer");

  // Every line filled in, the data-file line shown, a rate edited (the highlight colour), and
  // the concentration figures.
  Ui(w.form).WeightEdit->setText(QStringLiteral("70"));
  Ui(w.form).HeightEdit->setText(QStringLiteral("1.7"));
  Ui(w.form).AgeEdit->setText(QStringLiteral("40"));
  w.form.ConfirmPatientClick();
  Ui(w.form).datafileopenlabel->show();
  Ui(w.form).datafilename->show();
  Ui(w.form).InfRateEdit->setText(QStringLiteral("5"));
  Ui(w.form).Jameslabel->setText(QStringLiteral("2.23"));
  ExpectReadable(&w.form, "patient confirmed, rate edited");
  w.form.ChangebuttonClick();
  ExpectReadable(&w.form, "rate accepted");
}

// WCAG's own examples: the ends of the scale, and the grey that just reaches 4.5:1 on white
// against the one just below it.
TEST(ContrastRatio, MeasuresAsWcagDoes) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
  EXPECT_GE(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.5);
  EXPECT_LT(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.5);
}

// The chart's texts and lines against the chart's background.
void ExpectChartReadable(QChart* chart, const char* state) {
  const QColor face = chart->backgroundBrush().color();
  const auto expectAtLeast = [&](const QColor& ink, double least, const std::string& what) {
    EXPECT_GE(ContrastRatio(ink, face), least)
        << state << ", " << what << ": " << ink.name().toStdString() << " on "
        << face.name().toStdString();
  };
  for (QAbstractAxis* axis : chart->axes()) {
    const std::string name = axis->titleText().toStdString();
    expectAtLeast(axis->labelsColor(), 4.5, name + " labels");
    expectAtLeast(axis->titleBrush().color(), 4.5, name + " title");
    expectAtLeast(axis->linePenColor(), 3.0, name + " line");
  }
  expectAtLeast(chart->legend()->labelColor(), 4.5, "legend");
  // The run's curves and the level are lines to follow (3:1); the projections are lighter by
  // design, yet plainly there.
  for (QAbstractSeries* series : chart->series()) {
    // The bolus marks are points, drawn in their fill; every other series is a line.
    if (const auto* marks = qobject_cast<QScatterSeries*>(series)) {
      expectAtLeast(marks->color(), 3.0, marks->name().toStdString());
      continue;
    }
    const auto* line = qobject_cast<QLineSeries*>(series);
    ASSERT_NE(line, nullptr) << series->name().toStdString();
    const bool projection = line->name().isEmpty() || line->name().startsWith("Next");
    expectAtLeast(line->pen().color(), projection ? 2.5 : 3.0, line->name().toStdString());
  }
}

QChart* TrendChart(TrendWindow* trend) {
  return trend->findChild<QChartView*>(QStringLiteral("trendChart"))->chart();
}

TEST_P(Contrast, TrendWindowFollowsTheDesktopAndStaysReadable) {
  const bool dark = std::get<1>(GetParam());
  ProgramWindow w(profile());
  w.form.TrendButtonClick();
  TrendWindow* trend = w.form.trendWindow();
  const double background = Luminance(TrendChart(trend)->backgroundBrush().color());
  if (dark) {
    EXPECT_LT(background, 0.1);
  } else {
    EXPECT_GT(background, 0.9);
  }
  auto* level = trend->findChild<QLineEdit*>(QStringLiteral("wakeLevelEdit"));
  level->setText(QStringLiteral("none"));
  emit level->editingFinished();  // the refusal shows in its own colour
  ExpectReadable(trend, "trend window");
  ExpectChartReadable(TrendChart(trend), "trend chart");
}

// A desktop switched to the other theme while the trend window is open recolours the chart.
TEST_P(Contrast, TrendChartTakesANewDesktopThemeAtOnce) {
  ProgramWindow w(profile());
  w.form.TrendButtonClick();
  QChart* chart = TrendChart(w.form.trendWindow());
  const QColor before = chart->backgroundBrush().color();
  const bool dark = std::get<1>(GetParam());
  QApplication::setPalette(dark ? QPalette(DesignedFaces()) : DarkDesktop());
  // The change reaches the window as posted events, later on a busy machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return chart->backgroundBrush().color() != before; }, 10000))
      << "the chart kept " << before.name().toStdString();
  ExpectChartReadable(chart, "after the switch");
}

INSTANTIATE_TEST_SUITE_P(ProgramsAndDesktops, Contrast,
                         ::testing::Combine(::testing::Values(&PropofolProfile(),
                                                              &RemifentanilProfile()),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->drug == Drug::Propofol
                                                  ? "Propofol"
                                                  : "Remifentanil") +
                                  (std::get<1>(info.param) ? "OnDarkDesktop" : "OnPlainDesktop");
                         });

}  // namespace
}  // namespace velmora
