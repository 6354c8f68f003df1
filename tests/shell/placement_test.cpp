// Both windows of both programs open on the screen: at their designed positions where they
// fit, moved just enough where they do not. The ctest entries run this on a small screen
// (1280 x 1024) at the scale factors of common laptops (QT_SCALE_FACTOR 1 to 2).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <optional>

#include "platform/placement.h"
#include "shell/unit2.h"
#include "tests/support/form_controls.h"
#include "tests/support/placed.h"
#include "tests/support/program_window.h"
#include "tests/support/programs.h"
#include "window/trend_window.h"

namespace velmora {
namespace {

using testing::EachProgram;
using testing::ProgramName;
using testing::ProgramWindow;

struct FitRow {
  const char* what;
  QRect frame;
  QPoint expected;
};

TEST(FitOnArea, MovesOnlyWhatDoesNotFitAndOnlyAsFarAsNeeded) {
  const QRect area(0, 24, 800, 576);  // a panel along the top
  const FitRow rows[] = {
      {"fits", {100, 100, 300, 200}, {100, 100}},
      {"touches every edge", {0, 24, 800, 576}, {0, 24}},
      {"past the right edge", {700, 100, 300, 200}, {500, 100}},
      {"past the bottom", {100, 500, 300, 200}, {100, 400}},
      {"past both", {657, 525, 300, 200}, {500, 400}},
      {"under the panel", {100, 0, 300, 200}, {100, 24}},
      {"left of the screen", {-50, 100, 300, 200}, {0, 100}},
      {"wider than the area", {300, 100, 900, 200}, {0, 100}},
      {"taller than the area", {100, 300, 300, 700}, {100, 24}},
  };
  for (const FitRow& row : rows) {
    EXPECT_EQ(FitOnArea(row.frame, area), row.expected) << row.what;
  }
}

TEST(BesideFrame, TakesTheFirstSideWithRoomLevelWithTheOccupiedFrame) {
  struct Row {
    const char* what;
    QRect occupied;
    QSize size;
    std::optional<QPoint> expected;
  };
  const QRect area(0, 24, 1000, 776);
  const Row rows[] = {
      {"left", {500, 100, 300, 200}, {400, 300}, QPoint(100, 100)},
      {"left, just", {400, 100, 300, 200}, {400, 300}, QPoint(0, 100)},
      {"right", {200, 100, 300, 200}, {400, 300}, QPoint(500, 100)},
      {"right, lifted onto the area", {200, 600, 300, 200}, {400, 300}, QPoint(500, 500)},
      {"below", {300, 100, 400, 200}, {400, 300}, QPoint(300, 300)},
      {"below, moved along onto the area", {700, 100, 300, 200}, {800, 300}, QPoint(200, 300)},
      {"above", {300, 500, 400, 300}, {400, 300}, QPoint(300, 200)},
      {"nowhere", {300, 300, 400, 300}, {400, 300}, std::nullopt},
      {"larger than the area", {0, 24, 10, 10}, {1100, 300}, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(BesideFrame(row.occupied, row.size, area), row.expected) << row.what;
  }
}

QRect Available() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// Shows a window as the program would and lets the window system settle it.
void ShowAndSettle(QWidget& window) {
  window.show();
  ASSERT_TRUE(testing::WaitUntilPlaced(window));
}

void ExpectPlaced(QWidget& window, const QPoint& designed, const char* which) {
  const QRect frame = window.frameGeometry();
  const QRect area = Available();
  SCOPED_TRACE(which);
  EXPECT_TRUE(area.contains(frame))
      << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
      << " on " << area.width() << "x" << area.height();
  // Positions are whole device pixels, so at a fractional scale a logical one may round by
  // one; and a window system may put the inside, not the frame, at the position asked for.
  const QRect atDesign(designed, frame.size());
  const QPoint expected = area.contains(atDesign) ? designed : FitOnArea(atDesign, area);
  const QPoint border = window.geometry().topLeft() - frame.topLeft();
  EXPECT_LE(std::abs(window.pos().x() - expected.x()), 1 + border.x()) << window.pos().x();
  EXPECT_LE(std::abs(window.pos().y() - expected.y()), 1 + border.y()) << window.pos().y();
}

class Placement : public EachProgram {};

TEST_P(Placement, BothWindowsOpenOnTheScreen) {
  ProgramWindow w(profile());
  TForm2 disclaimer(profile(), &w.form);
  ShowAndSettle(disclaimer);
  ExpectPlaced(disclaimer, profile().disclaimer.position, "disclaimer");
  disclaimer.hide();
  ShowAndSettle(w.form);
  ExpectPlaced(w.form, profile().mainWindow.formPosition, "main window");
  // The window keeps its size: the design is moved, never squeezed.
  EXPECT_EQ(w.form.size(), QSize(621, 484));
}

// Hidden to the tray and shown again, the window stays where the user left it.
TEST_P(Placement, ShownAgainWhereTheUserLeftIt) {
  ProgramWindow w(profile());
  ShowAndSettle(w.form);
  const QPoint userPlace = Available().topLeft() + QPoint(5, 5);
  w.form.move(userPlace);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.form.pos() == userPlace; }));
  w.form.hide();
  ShowAndSettle(w.form);
  EXPECT_EQ(w.form.pos(), userPlace);
}

// At every scale factor the trend's first opening lies wholly on the screen, its close button in
// reach: at 1.5 it was 1292 x 925 device pixels on a 1280-pixel screen.
TEST_P(Placement, TrendFirstOpensWhollyOnTheScreen) {
  UserSettings(profile().applicationTitle).clear();
  ProgramWindow w(profile());
  ShowAndSettle(w.form);
  Ui(w.form).TrendButton->click();
  ASSERT_NE(w.form.trendWindow(), nullptr);
  ASSERT_TRUE(testing::WaitUntilPlaced(*w.form.trendWindow()));
  const QRect frame = w.form.trendWindow()->frameGeometry();
  EXPECT_TRUE(Available().contains(frame))
      << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
      << " on " << Available().width() << "x" << Available().height();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Placement, ::testing::ValuesIn(testing::kBothPrograms),
                         ProgramName);

}  // namespace
}  // namespace velmora
