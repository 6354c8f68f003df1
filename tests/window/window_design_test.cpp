// The main window as created: controls, texts, fonts, colours, geometry, tab order and the
// initial state of a run, for both programs.
#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>
#include <QTest>

#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"

namespace velmora::testing {
namespace {

// Builds the main window for a given drug profile and compares what it finds with the design. The
// WindowDesign tests run once per program, and GoogleTest gives each run a new fixture, so a
// control enabled or shown in one test is back in its created state in the next. Where the
// programs differ, the expected value mostly comes from the profile; where they agree, it is a
// literal. Tests that read properties never show the form. Those that paint, walk the focus or
// click show it and wait for exposure first.
const QColor kBlack(0, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);

class WindowDesign : public EachProgram {
 protected:
  // Must stay above form: members are initialised in the order they are declared, and the
  // reference below binds to a part of this object.
  ProgramWindow w{profile()};
  TForm1& form = w.form;
};

TEST_P(WindowDesign, StartsInTheIdleState) {
  EXPECT_EQ(form.windowTitle(), profile().applicationTitle);
  for (QLabel* label : {Ui(form).Jameslabel, Ui(form).James1label, Ui(form).Humelabel,
                        Ui(form).Hume1label, Ui(form).Hanlabel, Ui(form).Han1label}) {
    // The object name is streamed because a failure inside a loop would otherwise not say which
    // control it was.
    EXPECT_EQ(label->text(), "0.00") << label->objectName().toStdString();
  }
  for (QLineEdit* edit :
       {Ui(form).AgeEdit, Ui(form).HeightEdit, Ui(form).WeightEdit, Ui(form).InfRateEdit}) {
    EXPECT_EQ(edit->text(), "0") << edit->objectName().toStdString();
    EXPECT_TRUE(edit->isEnabled()) << edit->objectName().toStdString();
  }
  EXPECT_EQ(Ui(form).Genderbutton->text(), "Male");
  EXPECT_TRUE(Ui(form).Genderbutton->isEnabled());
  EXPECT_TRUE(Ui(form).ConfirmPatient->isEnabled());
  EXPECT_FALSE(Ui(form).StartButton->isEnabled());
  EXPECT_FALSE(Ui(form).Changebutton->isEnabled());
  EXPECT_TRUE(Ui(form).AbortButton->isEnabled());
  EXPECT_EQ(Ui(form).Infratelabel->text(), "");
  // isHidden() is used, not isVisible(): the form has not been shown, so isVisible() would be
  // false for all its children, while isHidden() is true just for a control that was itself
  // hidden.
  EXPECT_TRUE(Ui(form).datafileopenlabel->isHidden());
  EXPECT_TRUE(Ui(form).datafilename->isHidden());
  EXPECT_EQ(Ui(form).Label1->text(), "Label1");
  EXPECT_EQ(Ui(form).Label2->text(), "Label2");
  // Three blanks at creation; the texts written later have two.
  EXPECT_EQ(Ui(form).Label18->text(), "Elapsed   0:00:00");
  EXPECT_EQ(Ui(form).BolusEdit->text(), "");
  EXPECT_FALSE(Ui(form).BolusEdit->isEnabled()) << "no patient to give a bolus to";
  EXPECT_FALSE(Ui(form).BolusButton->isEnabled());
  EXPECT_EQ(Ui(form).Bolusline->text(), "");

  EXPECT_EQ(form.session().run().rateChangeState(), 1);
  EXPECT_EQ(form.session().run().confirmedRate(), 0.0);
  // Timer1 already runs in the idle window, while the other two must wait. Intervals are in
  // milliseconds and are read from the stopped timers as well, so a wrong period fails here and
  // not first during a run.
  EXPECT_TRUE(Ui(form).Timer1->isActive());
  EXPECT_EQ(Ui(form).Timer1->interval(), 1000);
  EXPECT_FALSE(Ui(form).Timer2->isActive());
  EXPECT_EQ(Ui(form).Timer2->interval(), 1000);
  EXPECT_FALSE(Ui(form).Timer3->enabled());
  EXPECT_EQ(Ui(form).Timer3->interval(), 5000);
}

TEST_P(WindowDesign, ControlsCarryTheirDesignedTexts) {
  // Texts are compared exactly: the ampersand that marks a button's shortcut letter is part of
  // text(), and so is the trailing blank of "BMI ". To add a control, add a row with its object
  // name.
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"Label3", profile().titleLine},
      {"BitBtn1", "&Help"},
      {"Label20", profile().contactLine},
      {"Label4", profile().modelLabelText},
      {"Label11", "Age (y)"},
      {"Label6", "Height (m)"},
      {"Label7", "Weight( kg)"},
      {"ConfirmPatient", "Confirm patient"},
      {"Label8", "LBM (James)"},
      {"Label10", "LBM (Janmahasation)"},
      {"datafileopenlabel", "Data file open:"},
      {"datafilename", "datafilename"},
      {"Label9", "LBM (Hume)"},
      {"BMIlabel", "BMI "},
      {"Label5", profile().rateLabelText},
      {"Changebutton", "Confirm Rate Change"},
      {"StartButton", "Start"},
      {"AbortButton", "Abort"},
      {"BitBtn3", "&Close"},
      {"Label17", "Predicted concentrations"},
      {"Label15", "Plasma"},
      {"Label16", "Effect"},
      {"Label19", profile().concentrationUnitText},
      {"Label12", "James"},
      {"Label13", "Hume"},
      {"Label14", "Janmahasation"},
      {"BolusLabel", "Bolus (" + profile().doseUnit + ")"},
      {"BolusButton", "Give &bolus"},
      {"TrendButton", "&Trend"},
      {"EventsButton", "&Events"},
  };
  for (const auto& c : cases) {
    QWidget* widget = w.control<QWidget>(c.name);
    // A name that finds nothing skips its row, so the rows after it are still checked.
    if (!widget) continue;
    QString text;
    // QWidget has no text() of its own, so the class is tried in turn. The three classes are
    // unrelated, so at most one cast succeeds; a widget of some other class leaves the text empty
    // and fails against its row.
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_P(WindowDesign, FontsAndColoursFollowTheDesign) {
  const QColor accent = profile().accentColour;
  const struct {
    const char* name;
    int pixels;
    bool bold;
    QColor colour;
  } cases[] = {
      {"Label3", 24, false, accent},
      {"Label20", 13, false, accent},
      {"Label4", 16, true, accent},
      {"Label11", 13, true, kBlack},
      {"AgeEdit", 13, true, kBlack},
      {"Genderbutton", 13, true, kBlack},
      {"datafilename", 11, false, kBlack},
      {"BitBtn1", 11, false, kBlack},
      {"Infratelabel", 13, true, profile().rateLineColour},
      {"Label17", 16, true, accent},
      {"Label15", 16, true, kMaroon},
      {"Label16", 16, true, kGreen},
      {"Label19", 11, true, accent},
      {"Label12", 16, true, accent},
      {"Jameslabel", 16, true, kMaroon},
      {"Hume1label", 16, true, kGreen},
      {"Label14", 16, true, accent},
      {"Label18", 13, true, kBlack},
      {"BolusLabel", 13, true, kBlack},
      {"BolusEdit", 13, true, kBlack},
      {"BolusButton", 13, true, kBlack},
      {"Bolusline", 11, false, profile().rateLineColour},
      {"TrendButton", 13, true, kBlack},
  };
  for (const auto& c : cases) {
    QWidget* widget = w.control<QWidget>(c.name);
    if (!widget) continue;
    // pixelSize() is -1 for a font set in points, so this also fails if a control's font stops
    // being sized in pixels.
    EXPECT_EQ(widget->font().pixelSize(), c.pixels) << c.name;
    EXPECT_EQ(widget->font().bold(), c.bold) << c.name;
    // The designed colour is the enabled one; a disabled control is greyed (below).
    EXPECT_EQ(widget->palette().color(QPalette::Active, widget->foregroundRole()), c.colour)
        << c.name;
  }
  // Underlining has no column in the table, so the heading is checked by itself.
  EXPECT_TRUE(Ui(form).Label17->font().underline());
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_FALSE(form.font().bold());
  // A child widget paints its palette's Window colour by itself when this flag is set; the white
  // below would not show without it.
  EXPECT_TRUE(Ui(form).Panel1->autoFillBackground());
  EXPECT_EQ(Ui(form).Panel1->palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_P(WindowDesign, GeometryFollowsTheProgram) {
  const MainWindowGeometry& g = profile().mainWindow;
  EXPECT_EQ(form.pos(), g.formPosition);
  EXPECT_EQ(form.size(), QSize(621, 484));
  // Rectangles are x, y, width and height within the control's parent. Values that may differ
  // between the programs come from g, the rest are shared. TrendButton and EventsButton split the
  // width of SaveReportButton: 448 + 74 = 522, a gap of 5, then 527 + 74 = 601, which is also 448
  // + 153.
  const struct {
    const char* name;
    QRect rect;
  } fixed[] = {
      {"Label3", g.label3},
      {"Label4", g.label4},
      {"Label8", g.label8},
      {"Label9", g.label9},
      {"Label10", g.label10},
      {"Infratelabel", g.infRateLabel},
      {"Genderbutton", g.genderButton},
      {"ConfirmPatient", g.confirmPatient},
      {"WeightEdit", g.weightEdit},
      {"BitBtn1", g.bitBtn1},
      {"Panel1", {16, 280, 425, 162}},
      {"InfRateEdit", {200, 216, 57, 24}},
      {"Jameslabel", {228, 53, 97, 20}},
      {"Hanlabel", {228, 111, 105, 20}},
      {"datafilename", {448, 176, 153, 21}},
      {"StartButton", {448, 216, 153, 25}},
      {"BolusEdit", {120, 450, 57, 24}},
      {"BolusButton", {184, 450, 113, 25}},
      {"Bolusline", {304, 450, 137, 32}},
      {"TrendButton", {448, 428, 74, 25}},
      {"EventsButton", {527, 428, 74, 25}},
      {"SaveReportButton", {448, 456, 153, 25}},
  };
  for (const auto& c : fixed) {
    if (QWidget* widget = w.control<QWidget>(c.name)) {
      EXPECT_EQ(widget->geometry(), c.rect) << c.name;
    }
  }
  // Labels sized to text keep their designed place and take the size of their text.
  const struct {
    const char* name;
    QPoint position;
  } sized[] = {
      {"Label11", {16, 80}},
      {"Label5", g.label5.topLeft()},
      {"Label19", g.label19.topLeft()},
      {"datafileopenlabel", g.dataFileOpenLabel.topLeft()},
      {"Label15", {228, 8}},
      {"Label14", {6, 111}},
      {"BolusLabel", {16, 450}},
  };
  for (const auto& c : sized) {
    auto* label = w.control<QLabel>(c.name);
    if (!label) continue;
    EXPECT_EQ(label->pos(), c.position) << c.name;
    // The size is compared with the label's own hint because the extent of a text depends on the
    // fonts of the machine that runs the test; fixed numbers would fail elsewhere.
    EXPECT_EQ(label->size(), label->sizeHint()) << c.name;
  }
  EXPECT_EQ(Ui(form).Label20->pos(), g.label20.topLeft());
  // When the profile marks the label as sized to its text, the width and height in g are not what
  // the window shows, so the position alone is checked. BMIlabel follows the same rule.
  if (!g.label20SizedToText) {
    EXPECT_EQ(Ui(form).Label20->size(), g.label20.size());
  }
  EXPECT_EQ(Ui(form).BMIlabel->pos(), g.bmiLabel.topLeft());
  if (!g.bmiLabelSizedToText) {
    EXPECT_EQ(Ui(form).BMIlabel->size(), g.bmiLabel.size());
  }
}

// The two programs differ where their designs differ.
TEST(WindowDesignBuilds, ProgramsDifferWhereTheirDesignsDo) {
  // Literals are used here on purpose. The parameterised tests compare the window with its
  // profile, so a wrong number in a profile would pass there; these lines pin the numbers
  // themselves, with both windows built side by side.
  ProgramWindow propofol(PropofolProfile());
  ProgramWindow remifentanil(RemifentanilProfile());
  EXPECT_EQ(propofol.form.pos(), QPoint(657, 25));
  EXPECT_EQ(remifentanil.form.pos(), QPoint(388, 230));
  EXPECT_EQ(Ui(propofol.form).Genderbutton->geometry(), QRect(448, 80, 153, 25));
  EXPECT_EQ(Ui(remifentanil.form).Genderbutton->geometry(), QRect(456, 80, 145, 25));
  EXPECT_EQ(Ui(propofol.form).Infratelabel->geometry(), QRect(16, 256, 353, 25));
  EXPECT_EQ(Ui(remifentanil.form).Infratelabel->geometry(), QRect(16, 248, 585, 25));
  EXPECT_EQ(Ui(propofol.form).Label3->geometry(), QRect(24, 8, 513, 29));
  EXPECT_EQ(Ui(remifentanil.form).Label3->geometry(), QRect(8, 8, 593, 25));
  EXPECT_EQ(Ui(propofol.form).Label19->text(), "( mcg / ml )");
  EXPECT_EQ(Ui(remifentanil.form).Label19->text(), "( ng / ml )");
  EXPECT_EQ(Ui(propofol.form).Infratelabel->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_EQ(Ui(remifentanil.form).Infratelabel->palette().color(QPalette::WindowText),
            QColor(0, 0, 255));
}

// True at the first clearly green pixel. Green must exceed twice red and twice blue: (0, 128, 0)
// passes, while the grey (128, 128, 128) fails because 128 is not above 256. The alpha limit
// leaves out pixels that are mostly transparent.
bool HasGreenPixels(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 128 && c.green() > 2 * c.red() && c.green() > 2 * c.blue()) return true;
    }
  }
  return false;
}

TEST_P(WindowDesign, ButtonsCarryTheirGlyphs) {
  for (QPushButton* button : {Ui(form).ConfirmPatient, Ui(form).StartButton}) {
    const QIcon icon = button->icon();
    // An ASSERT, because a missing icon gives an empty image with no pixels to scan, and the
    // colour checks below would then say nothing about the glyph.
    ASSERT_FALSE(icon.isNull()) << button->objectName().toStdString();
    EXPECT_EQ(button->iconSize(), QSize(18, 18));
    // Both modes are asked of the icon directly, so the result does not depend on whether the
    // button is enabled now: ConfirmPatient starts enabled, StartButton disabled.
    const QImage normal = icon.pixmap(QSize(18, 18), QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(18, 18), QIcon::Disabled).toImage();
    EXPECT_TRUE(HasGreenPixels(normal)) << button->objectName().toStdString();
    EXPECT_FALSE(HasGreenPixels(disabled)) << button->objectName().toStdString();
  }
  for (QPushButton* button : {Ui(form).BitBtn1, Ui(form).AbortButton, Ui(form).BitBtn3}) {
    EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
  }
  EXPECT_FALSE(form.windowIcon().isNull());
}

// Near-black counts as black: each channel may reach 47, which allows for the blended edges of
// smoothed text. Alpha is not looked at, so pass it a painted widget, not a glyph with a
// transparent background.
bool HasBlackPixels(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() < 48 && c.green() < 48 && c.blue() < 48) return true;
    }
  return false;
}

// A disabled button is greyed: its caption takes the palette's disabled text, not black.
TEST_P(WindowDesign, DisabledButtonsAreGreyed) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (QPushButton* button : {Ui(form).Genderbutton, Ui(form).Changebutton, Ui(form).ConfirmPatient,
                              Ui(form).StartButton}) {
    // Adds the button's name to the failures reported in this pass of the loop.
    SCOPED_TRACE(button->objectName().toStdString());
    const QPalette& palette = button->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::ButtonText), kBlack);
    // The Inactive group is what an enabled button uses while its window is not the active one, so
    // the caption stays black whether or not the test window gets activated.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::ButtonText), kBlack);
    EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText), kBlack);
    // Both states are set explicitly because the four buttons start differently: Genderbutton and
    // ConfirmPatient enabled, the other two disabled.
    button->setEnabled(true);
    EXPECT_TRUE(HasBlackPixels(button->grab().toImage())) << "enabled: a black caption";
    button->setEnabled(false);
    // The scan covers the whole button, so a border or glyph darker than the limit fails this too,
    // not just the caption.
    EXPECT_FALSE(HasBlackPixels(button->grab().toImage())) << "disabled: nothing black";
  }
  form.hide();
}

// The order Tab walks; disabled and hidden controls are skipped.
std::vector<QString> TabWalk(TForm1& form, int steps) {
  std::vector<QString> names;
  for (int i = 0; i < steps; ++i) {
    // A control of the form must already have the focus when the walk starts. The form's own
    // focusWidget() is used, not the application's, so the walk follows this window. A name is
    // recorded after each key, so the starting control appears only if the walk comes back to it.
    QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
    names.push_back(form.focusWidget() ? form.focusWidget()->objectName() : QString());
  }
  return names;
}

TEST_P(WindowDesign, TabWalksTheDesignedOrder) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The walk starts here, and both expected lists end with AgeEdit, which proves that the order
  // closes into a ring.
  Ui(form).AgeEdit->setFocus();
  // Propofol's opioid switch, chosen with the patient, then the trend, events and report buttons
  // and the syringe's controls come last.
  const QString concentration = propofol() ? "SyringeBox" : "SyringeConcEdit";
  std::vector<QString> last = {"TrendButton", "EventsButton",      "SaveReportButton",
                               concentration, "SyringeVolumeEdit", "NewSyringeButton",
                               "AgeEdit"};
  if (propofol()) last.insert(last.begin(), "Opioidbutton");
  std::vector<QString> idle = {"HeightEdit",  "WeightEdit",  "Genderbutton", "ConfirmPatient",
                               "InfRateEdit", "AbortButton", "BitBtn3",      "BitBtn1"};
  idle.insert(idle.end(), last.begin(), last.end());
  // The list's length sets the number of steps: 8 + 8 = 16 for propofol and 8 + 7 = 15 for
  // remifentanil, which has no Opioidbutton.
  EXPECT_EQ(TabWalk(form, int(idle.size())), idle);

  // With every control enabled and shown, the whole order; the panel takes no focus.
  Ui(form).Changebutton->setEnabled(true);
  Ui(form).StartButton->setEnabled(true);
  Ui(form).BolusEdit->setEnabled(true);
  Ui(form).BolusButton->setEnabled(true);
  Ui(form).datafilename->show();
  std::vector<QString> all = {"HeightEdit",  "WeightEdit",   "Genderbutton", "ConfirmPatient",
                              "InfRateEdit", "Changebutton", "StartButton",  "AbortButton",
                              "BitBtn3",     "datafilename", "BitBtn1",      "BolusEdit",
                              "BolusButton"};
  all.insert(all.end(), last.begin(), last.end());
  // The focus is not set again: the first walk ended on AgeEdit, where this one has to start. It
  // takes 13 + 8 = 21 steps for propofol and 20 for remifentanil.
  EXPECT_EQ(TabWalk(form, int(all.size())), all);
  form.hide();
}

// The data-file field shows where the rows go: typing cannot make it show another path.
TEST_P(WindowDesign, DataFileNameCannotBeEdited) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // setText() works on a read-only field, which is how the program itself can still fill it. The
  // field starts hidden and has to be shown before it can take the focus.
  Ui(form).datafilename->setText("/tmp/run.csv");
  Ui(form).datafilename->show();
  Ui(form).datafilename->setFocus();
  // Moves the cursor behind the last character, so that Backspace would have something to delete.
  QTest::keyClick(Ui(form).datafilename, Qt::Key_End);
  QTest::keyClicks(Ui(form).datafilename, "x");
  QTest::keyClick(Ui(form).datafilename, Qt::Key_Backspace);
  EXPECT_EQ(Ui(form).datafilename->text(), "/tmp/run.csv");
  // Needed beside the text check: a field that accepted both keys would end with the same text,
  // since Backspace would take the x away again.
  EXPECT_TRUE(Ui(form).datafilename->isReadOnly());
  form.hide();
}

TEST_P(WindowDesign, CloseButtonClosesTheWindow) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::mouseClick(Ui(form).BitBtn3, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  // The form object still exists here, so the one tray deletion comes from closing the window, not
  // from destroying it.
  EXPECT_EQ(w.fake.trayDeletes.size(), 1u);
}

// Without this line the TEST_P cases above would have no programs to run with. ProgramName
// supplies the end of each test's name, so one program's tests can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Programs, WindowDesign, ::testing::ValuesIn(kBothPrograms), ProgramName);

}  // namespace
}  // namespace velmora::testing
