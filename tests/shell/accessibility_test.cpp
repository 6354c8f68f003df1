// What a screen reader hears: every edit is named by its label, every button by its caption,
// every concentration by its row, column and unit, in both windows of both programs; a figure
// that changes says so, the clock does not; the figures are in reach of the keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <vector>

#include "shell/entry.h"
#include "shell/unit2.h"
#include "tests/support/fake_services.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "tests/support/programs.h"
#include "tests/support/start_program.h"

namespace velmora {
namespace {

using testing::EachProgram;
using testing::ProgramName;
using testing::ProgramWindow;

QString AccessibleName(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<none>");
}

// What Qt hands to a screen reader's bridge, recorded while a Listening is in scope. Qt hands
// on nothing until the bridge is up: offscreen there is none, and the event tests skip; the
// ctest entry accessibility_test_atspi runs them on X with the reader's bus, where they must
// run.
struct Heard {
  QObject* object;
  QAccessible::Event type;
  QVariant value;    // ValueChanged
  QString inserted;  // TextUpdated
};

std::vector<Heard>* heardNow = nullptr;

void Record(QAccessibleEvent* event) {
  Heard heard{event->object(), event->type(), {}, {}};
  if (event->type() == QAccessible::ValueChanged) {
    heard.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
  } else if (event->type() == QAccessible::TextUpdated) {
    heard.inserted = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
  }
  heardNow->push_back(heard);
}

class Listening {
 public:
  Listening() {
    heardNow = &heard_;
    previous_ = QAccessible::installUpdateHandler(Record);
  }
  ~Listening() {
    QAccessible::installUpdateHandler(previous_);
    heardNow = nullptr;
  }
  std::vector<Heard> of(const QObject* object, QAccessible::Event type) const {
    std::vector<Heard> found;
    for (const Heard& heard : heard_) {
      if (heard.object == object && heard.type == type) found.push_back(heard);
    }
    return found;
  }

 private:
  std::vector<Heard> heard_;
  QAccessible::UpdateHandler previous_ = nullptr;
};

// Where the reader's bus is up (VELMORA_READERS_BUS), Qt's bridge connects to it a moment after
// the application starts; offscreen there is no bridge to wait for.
bool ReadersBridgeUp() {
  if (!qEnvironmentVariableIsSet("VELMORA_READERS_BUS")) return QAccessible::isActive();
  return QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
}

#define SKIP_WITHOUT_READERS_BRIDGE()                                                     \
  if (!ReadersBridgeUp()) {                                                               \
    if (qEnvironmentVariableIsSet("VELMORA_READERS_BUS")) FAIL() << "no reader's bridge"; \
    GTEST_SKIP() << "no reader's bridge here: see accessibility_test_atspi";              \
  }

std::vector<QLabel*> Figures(const TForm1& f) {
  return {Ui(f).Jameslabel, Ui(f).James1label, Ui(f).Humelabel,    Ui(f).Hume1label,
          Ui(f).Hanlabel,   Ui(f).Han1label,   Ui(f).Eleveldlabel, Ui(f).Eleveld1label};
}

QStringList FigureTexts(const TForm1& f) {
  QStringList texts;
  for (const QLabel* figure : Figures(f)) texts << figure->text();
  return texts;
}

QAccessible::State StateOf(QObject* object) {
  return QAccessible::queryAccessibleInterface(object)->state();
}

// Shows a window and makes it the active one; false where the platform activates nothing.
bool ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

std::vector<QString> TabWalk(TForm1& form, int steps, Qt::KeyboardModifiers modifiers = {}) {
  std::vector<QString> names;
  for (int i = 0; i < steps; ++i) {
    QTest::keyClick(form.focusWidget(), Qt::Key_Tab, modifiers);
    names.push_back(form.focusWidget() ? form.focusWidget()->objectName() : QString());
  }
  return names;
}

// A run of the usual patient at 10 (mg/kg/hr or mcg/kg/min), started.
void StartAtTen(ProgramWindow& w) {
  w.confirm(testing::Patient{});
  w.typeRate("10");
  w.start();
}

void PressReadFigures(TForm1& form) {
  QTest::keyClick(form.windowHandle(), Qt::Key_P, Qt::AltModifier);
}

struct NameRow {
  const char* control;
  QString name;
};

class Accessibility : public EachProgram {};

TEST_P(Accessibility, MainWindowControlsSayWhatTheyAre) {
  ProgramWindow w(profile());
  const QString unit =
      profile().drug == Drug::Propofol ? QStringLiteral("mcg/ml") : QStringLiteral("ng/ml");
  // The rate caption and the dose unit come from the profile, the concentration unit from the
  // drug. The figures read 0.00 because no patient has been confirmed and nothing started.
  const NameRow rows[] = {
      {"AgeEdit", "Age (y)"},
      {"HeightEdit", "Height (m)"},
      {"WeightEdit", "Weight( kg)"},
      {"InfRateEdit", profile().rateLabelText},
      {"BolusEdit", "Bolus (" + profile().doseUnit + ")"},
      {"datafilename", "Data file open:"},
      {"Genderbutton", "Male"},
      {"ConfirmPatient", "Confirm patient"},
      {"Changebutton", "Confirm Rate Change"},
      {"StartButton", "Start"},
      {"AbortButton", "Abort"},
      {"BitBtn1", "Help"},
      {"BitBtn3", "Close"},
      {"BolusButton", "Give bolus"},
      {"TrendButton", "Trend"},
      {"Panel1", "Predicted concentrations"},
      {"Jameslabel", "James plasma 0.00 " + unit},
      {"James1label", "James effect 0.00 " + unit},
      {"Humelabel", "Hume plasma 0.00 " + unit},
      {"Hume1label", "Hume effect 0.00 " + unit},
      {"Hanlabel", "Janmahasation plasma 0.00 " + unit},
      {"Han1label", "Janmahasation effect 0.00 " + unit},
      {"Eleveldlabel", "Eleveld plasma 0.00 " + unit},
      {"Eleveld1label", "Eleveld effect 0.00 " + unit},
  };
  for (const NameRow& row : rows) {
    EXPECT_EQ(AccessibleName(w.control<QWidget>(row.control)), row.name) << row.control;
  }
  // The caption of Opioidbutton is checked just for propofol, so the row cannot sit in the shared
  // table.
  if (profile().drug == Drug::Propofol) {
    EXPECT_EQ(AccessibleName(w.control<QWidget>("Opioidbutton")), "with opioids");
  }
}

// The disclaimer colours its key phrases at every show: a change of look, which a reader must
// not hear as the whole text taken away and written again, phrase after phrase.
TEST_P(Accessibility, DisclaimerFormattingIsNotHeardAsNewText) {
  SKIP_WITHOUT_READERS_BRIDGE();
  ProgramWindow w(profile());
  TForm2 disclaimer(profile(), &w.form);
  disclaimer.hide();
  Listening ear;
  disclaimer.show();
  QCoreApplication::processEvents();
  for (QAccessible::Event type : {QAccessible::TextRemoved, QAccessible::TextInserted,
                                  QAccessible::TextUpdated, QAccessible::TextSelectionChanged}) {
    EXPECT_EQ(ear.of(disclaimer.RichEdit1, type).size(), 0u) << "event " << type;
  }
  EXPECT_LE(ear.of(disclaimer.RichEdit1, QAccessible::TextCaretMoved).size(), 1u)
      << "the caret goes to the start once";
  QTextCursor first(disclaimer.RichEdit1->document());
  first.setPosition(1);
  EXPECT_EQ(first.charFormat().fontWeight(), QFont::Bold) << "the first line still stands out";
  disclaimer.hide();
}

// Nothing that takes input is left for a screen reader to announce as a bare "edit".
TEST_P(Accessibility, EveryInputOfBothWindowsHasAName) {
  ProgramWindow w(profile());
  TForm2 disclaimer(profile(), &w.form);
  // Both pointers are cast to QWidget* because a braced list in a range-for needs one element
  // type.
  for (QWidget* window : {static_cast<QWidget*>(&w.form), static_cast<QWidget*>(&disclaimer)}) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
      // Labels, panels and other widgets that take no input are skipped; line edits, buttons and
      // text edits go on to the check.
      if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QAbstractButton*>(control) &&
          !qobject_cast<QTextEdit*>(control)) {
        continue;
      }
      EXPECT_FALSE(AccessibleName(control).trimmed().isEmpty())
          << control->objectName().toStdString();
    }
  }
  // The button's text is "&Accept"; the spoken name must come without the access-key mark.
  EXPECT_EQ(AccessibleName(disclaimer.BitBtn1), "Accept");
  EXPECT_EQ(AccessibleName(disclaimer.BitBtn2), "Cancel");
  EXPECT_EQ(AccessibleName(disclaimer.BitBtn3), "Help");
  EXPECT_EQ(AccessibleName(disclaimer.RichEdit1), profile().disclaimerCaption);
}

// A new value is heard: the name follows the text.
TEST_P(Accessibility, ConcentrationNamesFollowTheirValues) {
  ProgramWindow w(profile());
  Ui(w.form).Jameslabel->setText(QStringLiteral("2.23"));
  const QString unit =
      profile().drug == Drug::Propofol ? QStringLiteral("mcg/ml") : QStringLiteral("ng/ml");
  EXPECT_EQ(AccessibleName(Ui(w.form).Jameslabel), "James plasma 2.23 " + unit);
  w.abort();
  EXPECT_EQ(AccessibleName(Ui(w.form).Jameslabel), "James plasma 0.00 " + unit);
}

// Each figure a tick changes tells a reader its new text and value; the clock and the elapsed
// time, which change every second, tell neither. A figure the tick leaves as it was tells
// nothing; Abort's zeros are told.
TEST_P(Accessibility, ChangedFiguresAreAnnouncedTheClockIsNot) {
  SKIP_WITHOUT_READERS_BRIDGE();
  for (const QString rate : {"10", "0"}) {
    SCOPED_TRACE(rate.toStdString());
    ProgramWindow w(profile());
    w.confirm(testing::Patient{});
    w.typeRate(rate);
    w.start();
    int announced = 0;
    for (int tick = 1; tick <= 3; ++tick) {
      const QStringList before = FigureTexts(w.form);
      const QStringList clockBefore = {Ui(w.form).Label2->text(), Ui(w.form).Label18->text()};
      Listening ear;
      w.tick();
      w.form.Timer1Timer();
      w.form.Timer2Timer();
      ASSERT_NE(Ui(w.form).Label2->text(), clockBefore[0]);
      ASSERT_NE(Ui(w.form).Label18->text(), clockBefore[1]);
      for (int i = 0; i < before.size(); ++i) {
        QLabel* figure = Figures(w.form)[i];
        SCOPED_TRACE(figure->objectName().toStdString() + " tick " + std::to_string(tick));
        const std::vector<Heard> values = ear.of(figure, QAccessible::ValueChanged);
        const std::vector<Heard> texts = ear.of(figure, QAccessible::TextUpdated);
        const size_t expected = figure->text() != before[i] ? 1 : 0;
        ASSERT_EQ(values.size(), expected);
        ASSERT_EQ(texts.size(), expected);
        if (expected == 0) continue;
        ++announced;
        EXPECT_DOUBLE_EQ(values[0].value.toDouble(), figure->text().toDouble());
        EXPECT_EQ(texts[0].inserted, figure->text());
      }
      for (QLabel* clock : {Ui(w.form).Label1, Ui(w.form).Label2, Ui(w.form).Label18}) {
        EXPECT_TRUE(ear.of(clock, QAccessible::ValueChanged).empty())
            << clock->objectName().toStdString();
        EXPECT_TRUE(ear.of(clock, QAccessible::TextUpdated).empty())
            << clock->objectName().toStdString();
      }
    }
    EXPECT_EQ(announced > 0, rate != "0");
    const QStringList before = FigureTexts(w.form);
    Listening ear;
    w.abort();
    for (int i = 0; i < before.size(); ++i) {
      const std::vector<Heard> values = ear.of(Figures(w.form)[i], QAccessible::ValueChanged);
      ASSERT_EQ(values.size(), before[i] != "0.00" ? 1u : 0u) << before[i].toStdString();
      if (!values.empty()) {
        EXPECT_EQ(values[0].value.toDouble(), 0.0);
      }
    }
  }
}

// A figure that has had the focus tells each change once too: Qt's label then reports its text's
// changes by itself (a removal, an insertion and an update), and no second update is added.
TEST_P(Accessibility, AFigureOnceReadIsToldOnceATick) {
  SKIP_WITHOUT_READERS_BRIDGE();
  ProgramWindow w(profile());
  TForm1& f = w.form;
  if (!ShowActive(f)) GTEST_SKIP() << "no window activation here";
  StartAtTen(w);
  w.tick(2);
  PressReadFigures(f);
  TabWalk(f, 5);  // the focus on Hanlabel, past four figures
  const QStringList before = FigureTexts(f);
  Listening ear;
  w.tick();
  int told = 0;
  for (int i = 0; i < before.size(); ++i) {
    QLabel* figure = Figures(f)[i];
    const size_t expected = figure->text() != before[i] ? 1 : 0;
    EXPECT_EQ(ear.of(figure, QAccessible::TextUpdated).size(), expected)
        << figure->objectName().toStdString();
    EXPECT_EQ(ear.of(figure, QAccessible::ValueChanged).size(), expected)
        << figure->objectName().toStdString();
    told += int(expected);
  }
  EXPECT_GT(told, 0);
  f.hide();
}

// A figure offers its text and its number, as a reader queries them after the event.
TEST_P(Accessibility, FiguresOfferTheirTextAndValue) {
  ProgramWindow w(profile());
  StartAtTen(w);
  w.tick(3);
  for (QLabel* figure : Figures(w.form)) {
    SCOPED_TRACE(figure->objectName().toStdString());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(figure);
    ASSERT_NE(face->textInterface(), nullptr);
    ASSERT_NE(face->valueInterface(), nullptr);
    const int count = face->textInterface()->characterCount();
    EXPECT_EQ(face->textInterface()->text(0, count), figure->text());
    EXPECT_DOUBLE_EQ(face->valueInterface()->currentValue().toDouble(), figure->text().toDouble());
    EXPECT_GT(figure->text().toDouble(), 0.0);
  }
}

// Alt+P puts the focus on the panel, read as a group by its name; Tab then walks the figures
// row by row and goes on to the next designed control. Once the focus has left the panel, Tab
// walks the designed order again, without the figures.
TEST_P(Accessibility, AltPTakesTheFocusToTheFiguresAndTabWalksThem) {
  ProgramWindow w(profile());
  TForm1& f = w.form;
  if (!ShowActive(f)) GTEST_SKIP() << "no window activation here";
  Ui(f).AgeEdit->setFocus();
  PressReadFigures(f);
  ASSERT_EQ(f.focusWidget(), Ui(f).Panel1);
  EXPECT_TRUE(StateOf(Ui(f).Panel1).focused);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Ui(f).Panel1)->role(), QAccessible::Grouping);
  const std::vector<QString> figures = {"Jameslabel",   "James1label",  "Humelabel",
                                        "Hume1label",   "Hanlabel",     "Han1label",
                                        "Eleveldlabel", "Eleveld1label"};
  EXPECT_EQ(TabWalk(f, 8), figures);
  EXPECT_TRUE(StateOf(Ui(f).Eleveld1label).focused);
  EXPECT_EQ(TabWalk(f, 1), std::vector<QString>{"BitBtn1"});
  EXPECT_EQ(TabWalk(f, 2, Qt::ShiftModifier), (std::vector<QString>{"BitBtn3", "AbortButton"}))
      << "the figures left the walk with the focus";

  PressReadFigures(f);
  EXPECT_EQ(TabWalk(f, 2), (std::vector<QString>{"Jameslabel", "James1label"}));
  EXPECT_EQ(TabWalk(f, 3, Qt::ShiftModifier),
            (std::vector<QString>{"Jameslabel", "Panel1", "BitBtn3"}));
  f.hide();
}

// A sighted keyboard user sees where the focus is: a box round the panel or figure that has it,
// and the designed faces back once the focus has left.
TEST_P(Accessibility, TheFocusedFigureIsMarked) {
  ProgramWindow w(profile());
  TForm1& f = w.form;
  if (!ShowActive(f)) GTEST_SKIP() << "no window activation here";
  const int designedPanel = Ui(f).Panel1->frameStyle();
  auto boxed = [&] {
    std::vector<QString> names;
    for (QFrame* frame :
         std::initializer_list<QFrame*>{Ui(f).Panel1, Ui(f).Jameslabel, Ui(f).James1label,
                                        Ui(f).Humelabel, Ui(f).Eleveld1label}) {
      if (frame->frameShape() == QFrame::Box) names.push_back(frame->objectName());
    }
    return names;
  };
  Ui(f).AgeEdit->setFocus();
  EXPECT_EQ(boxed(), std::vector<QString>{});
  PressReadFigures(f);
  EXPECT_EQ(boxed(), std::vector<QString>{"Panel1"});
  TabWalk(f, 2);
  EXPECT_EQ(boxed(), std::vector<QString>{"James1label"});
  TabWalk(f, 7);
  EXPECT_EQ(f.focusWidget(), Ui(f).BitBtn1);
  EXPECT_EQ(boxed(), std::vector<QString>{});
  EXPECT_EQ(Ui(f).Panel1->frameStyle(), designedPanel) << "the panel's designed frame is back";
  EXPECT_EQ(Ui(f).Panel1->lineWidth(), 1);
  f.hide();
}

// The tick disables and enables Abort and rewrites the figures: a figure being read keeps the
// focus. A failed tick greys the figures, which then take no focus: the panel keeps it.
TEST_P(Accessibility, AFigureBeingReadKeepsTheFocusAcrossTicks) {
  ProgramWindow w(profile());
  TForm1& f = w.form;
  if (!ShowActive(f)) GTEST_SKIP() << "no window activation here";
  StartAtTen(w);
  PressReadFigures(f);
  TabWalk(f, 4);
  ASSERT_EQ(f.focusWidget(), Ui(f).Hume1label);
  w.tick(2);
  EXPECT_EQ(f.focusWidget(), Ui(f).Hume1label);
  EXPECT_EQ(QApplication::focusWidget(), Ui(f).Hume1label);

  for (VariantState& v : f.session().run().run().variants) v.startState[kC1] = 1.7e308;
  w.tick();
  ASSERT_FALSE(Ui(f).Hume1label->isEnabled()) << "greyed";
  EXPECT_EQ(f.focusWidget(), Ui(f).Panel1);
  f.hide();
}

// The main window's first show waits for the disclaimer's answer, and the window is on no
// screen meanwhile: a reader must not find it showing beside the disclaimer.
TEST_P(Accessibility, MainWindowIsNotShowingWhileTheDisclaimerIsUp) {
  SetUpApplication(profile());
  testing::FakeServices fakes;
  VelmoraProgram program(profile());
  QAccessible::State during;
  ASSERT_TRUE(testing::StartAndAnswer(program, testing::DisclaimerAnswer::Accept,
                                      [&] { during = StateOf(&program.mainWindow()); }));
  EXPECT_TRUE(during.invisible);
  EXPECT_FALSE(StateOf(&program.mainWindow()).invisible) << "on the screen after Accept";
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&program.mainWindow());
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), profile().applicationTitle);
  program.mainWindow().close();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Accessibility, ::testing::ValuesIn(testing::kBothPrograms),
                         ProgramName);

}  // namespace
}  // namespace velmora
