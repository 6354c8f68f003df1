// The disclaimer window: its text, the highlighting at every show, its buttons and Help.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <stdexcept>

#include "platform/application.h"
#include "shell/unit2.h"
#include "tests/support/fake_services.h"
#include "tests/support/form_controls.h"
#include "tests/support/programs.h"
#include "window/unit1.h"

namespace velmora {
namespace {

using testing::FakeServices;
using testing::kBothPrograms;
using testing::ProgramName;

// A main window that only notes whether it was closed.
struct MainWindowStandIn : QWidget {
  // Accept must leave this at 0 and Cancel must bring it to 1; the tests tell the two buttons
  // apart by it.
  int closes = 0;
  // Accepting the event lets close() go through and hide the widget, so a test can also read the
  // close from isVisible().
  void closeEvent(QCloseEvent* event) override {
    ++closes;
    event->accept();
  }
};

// Runs each test once per program. The forms are locals of the test bodies, so they are destroyed
// before the main window whose address they were given.
class Disclaimer : public testing::EachProgram {
 protected:
  // The title differs by program and has to be set before a form shows a message: the Help tests
  // compare message captions with it.
  void SetUp() override { SetApplicationTitle(profile().applicationTitle); }
  FakeServices fakes;
  MainWindowStandIn mainWindow;
};

// What each character of each line should look like after a show, worked out from the lines,
// not from the search steps: lines 1 and 9 red and bold, line 13 bold, and single words of
// lines 24, 34 and 36 bold.
struct Look {
  // The defaults describe ordinary text, regular and black, so ExpectedLine only has to mark the
  // exceptions.
  bool bold = false;
  bool red = false;
};

std::vector<Look> ExpectedLine(const QString& line, int lineNumber) {
  std::vector<Look> looks(line.size());
  // The braces fill Look in member order: bold, then red.
  if (lineNumber == 1 || lineNumber == 9) looks.assign(line.size(), {true, true});
  if (lineNumber == 13) looks.assign(line.size(), {true, false});
  QStringList words;
  if (lineNumber == 24) words = {"'Abort'", "'Cancel'"};
  if (lineNumber == 34) words = {"'Abort'"};
  if (lineNumber == 36) words = {"'Cancel'", "'Accept'"};
  for (const QString& quoted : words) {
    // For 'Abort' the quoted text has 7 characters; at is the column of the A, and the loop marks
    // 7 - 2 = 5 letters, leaving both quotation marks regular. The word has to occur in the line,
    // because indexOf gives -1 otherwise and at would be 0. Just the first occurrence is marked.
    const int at = line.indexOf(quoted) + 1;  // inside the quotation marks
    for (int c = at; c < at + quoted.size() - 2; ++c) looks[c] = {true, false};
  }
  return looks;
}

// Compares the document with ExpectedLine character by character, whatever way the text is split
// into fragments. The ASSERTs leave this function only; the calling test goes on after them.
void ExpectLooks(const QTextEdit& edit, const QStringList& lines) {
  const QTextDocument& document = *edit.document();
  // Equal counts keep the lookup by block number below inside the list.
  ASSERT_EQ(document.blockCount(), lines.size());
  int failures = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const int lineNumber = block.blockNumber() + 1;
    const std::vector<Look> expected = ExpectedLine(lines[lineNumber - 1], lineNumber);
    // Has to come before the character loop: expected is sized from the listed line, so the
    // columns of the block fit it only if both texts are the same.
    ASSERT_EQ(block.text(), lines[lineNumber - 1]);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Any weight from Bold upwards counts as bold.
      const bool bold = fragment.charFormat().fontWeight() >= QFont::Bold;
      // A fragment without a foreground of its own yields a default brush, whose colour is black,
      // so unformatted text passes as black.
      const QColor colour = fragment.charFormat().foreground().color();
      for (int c = fragment.position() - block.position();
           c < fragment.position() - block.position() + fragment.length(); ++c) {
        const Look want = expected[c];
        if (bold == want.bold && colour == (want.red ? QColor(255, 0, 0) : QColor(0, 0, 0))) {
          continue;
        }
        // Reports the first five wrong characters of a call; one wrongly formatted line would
        // otherwise flood the output with a message per character.
        if (failures++ < 5) {
          ADD_FAILURE() << "line " << lineNumber << " column " << c + 1 << " '"
                        << block.text()[c].toLatin1() << "': bold " << bold << " colour "
                        << colour.name().toStdString() << ", expected bold " << want.bold << " red "
                        << want.red;
        }
      }
    }
  }
}

TEST_P(Disclaimer, HoldsFortyLinesWithTheProgramsLineBreak) {
  const QStringList lines = DisclaimerLines(profile());
  // An ASSERT, since the checks below index up to lines[39].
  ASSERT_EQ(lines.size(), 40);
  EXPECT_EQ(lines[0], "IMPORTANT - READ CAREFULLY!");
  EXPECT_EQ(lines[16],
            "programs may  be run simultaneously, though on a screen of 800x600 you will have to "
            "tab between ");
  EXPECT_EQ(lines[36], "accepts the limitations above.");
  EXPECT_EQ(lines[38], profile().disclaimerLine39);
  EXPECT_EQ(lines[39], profile().disclaimerLine40);
  // The two lines read the same when joined; only the break moves.
  EXPECT_EQ(lines[22] + lines[23],
            "file (CSV) which may be loaded into most spreadsheeets and databases. The file will "
            "be closed on hitting either the 'Abort' or 'Cancel' keys.");
  EXPECT_EQ(lines[23].startsWith("hitting"), profile().disclaimerBreaksBeforeHitting);

  TForm2 form(profile(), &mainWindow);
  // toPlainText puts a newline between blocks, so equality also shows that each listed line became
  // one paragraph.
  EXPECT_EQ(form.RichEdit1->toPlainText(), lines.join('\n'));
}

// The minimum equipment is what these programs need: a Linux desktop, and a screen that holds
// the main window and the disclaimer with their title bars and a panel.
TEST_P(Disclaimer, MinimumEquipmentIsWhatTheseProgramsNeed) {
  const QStringList lines = DisclaimerLines(profile());
  const QString equipment = lines.mid(14, 4).join(' ');
  ASSERT_TRUE(equipment.startsWith("Minimum equipment - ")) << equipment.toStdString();
  EXPECT_TRUE(equipment.contains("Linux desktop")) << equipment.toStdString();
  EXPECT_TRUE(equipment.contains("X11")) << equipment.toStdString();
  for (const char* stale : {"Windows", "VGA", "640x480"}) {
    EXPECT_FALSE(equipment.contains(stale)) << stale;
  }
  // Reads the size out of the text instead of repeating it here, so the windows are measured
  // against what the user is told. For "screen of 800x600" the captures are 800 and 600.
  const auto screen = QRegularExpression("screen of (\\d+)x(\\d+)").match(lines[14]);
  ASSERT_TRUE(screen.hasMatch()) << lines[14].toStdString();
  const QSize stated(screen.captured(1).toInt(), screen.captured(2).toInt());
  EXPECT_TRUE(lines[16].contains(
      QStringLiteral("screen of %1x%2").arg(stated.width()).arg(stated.height())))
      << "both lines name one screen";
  // Height kept free for what surrounds a window. On a stated height of 600 a window may be at
  // most 600 - 60 = 540 high.
  constexpr int kTitleBarAndPanel = 60;
  TForm1 main(profile());
  TForm2 form(profile(), &mainWindow);
  for (const QWidget* window :
       {static_cast<const QWidget*>(&main), static_cast<const QWidget*>(&form)}) {
    SCOPED_TRACE(window->objectName().toStdString());
    EXPECT_LE(window->width(), stated.width());
    EXPECT_LE(window->height() + kTitleBarAndPanel, stated.height());
  }
  // As wide as the lines around them: each is one line in the view.
  form.show();
  // The view may lay text out lazily, and a block that has not been laid out has no lines to
  // count, so the full layout is forced before lineCount() is read.
  QTextDocument& document = *form.RichEdit1->document();
  document.documentLayout()->documentSize();  // lays the whole text out
  // Block numbers count from 0, so these are the same four lines as in equipment. A count above 1
  // would mean that the line wrapped.
  for (int line = 14; line < 18; ++line) {
    EXPECT_EQ(document.findBlockByNumber(line).layout()->lineCount(), 1)
        << lines[line].toStdString();
  }
}

TEST_P(Disclaimer, ShowHighlightsTheKeyPhrasesAndSelectsNothing) {
  TForm2 form(profile(), &mainWindow);
  form.show();
  ExpectLooks(*form.RichEdit1, DisclaimerLines(profile()));
  // Formatting phrases through the view's own cursor could leave the last one selected or the view
  // scrolled down to it; an empty selection at position 0 rules out both.
  EXPECT_FALSE(form.RichEdit1->textCursor().hasSelection());
  EXPECT_EQ(form.RichEdit1->textCursor().position(), 0);
  // focusWidget() gives the child that holds the focus within its window, even when the window
  // itself is not the active one.
  EXPECT_EQ(form.focusWidget(), form.RichEdit1);
}

TEST_P(Disclaimer, EveryShowGivesTheSameHighlighting) {
  TForm2 form(profile(), &mainWindow);
  form.show();
  // A show() on a visible window sends no show event, so the form has to be hidden before the
  // second show can highlight again.
  form.hide();
  // Whatever the text looked like, the next show starts from black and regular.
  QTextCursor all(form.RichEdit1->document());
  all.select(QTextCursor::Document);
  QTextCharFormat loud;
  loud.setFontWeight(QFont::Bold);
  // Blue occurs nowhere in the expected looks, so any character the next show does not reset is
  // noticed.
  loud.setForeground(QColor(0, 0, 255));
  all.mergeCharFormat(loud);
  form.show();
  ExpectLooks(*form.RichEdit1, DisclaimerLines(profile()));
}

TEST_P(Disclaimer, TextCanBeScrolledButNotChanged) {
  TForm2 form(profile(), &mainWindow);
  form.show();
  const QString before = form.RichEdit1->toPlainText();
  QTest::keyClicks(form.RichEdit1, "xyz");
  QTest::keyClick(form.RichEdit1, Qt::Key_Delete);
  EXPECT_EQ(form.RichEdit1->toPlainText(), before);
  EXPECT_TRUE(form.RichEdit1->isReadOnly());
  EXPECT_EQ(form.RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_P(Disclaimer, DesignOfTheWindow) {
  TForm2 form(profile(), &mainWindow);
  const DisclaimerGeometry& g = profile().disclaimer;
  EXPECT_EQ(form.windowTitle(), profile().disclaimerCaption);
  EXPECT_EQ(form.pos(), g.position);
  EXPECT_EQ(Ui(form).BitBtn1->geometry(), g.acceptButton);
  EXPECT_EQ(form.BitBtn2->geometry(), g.cancelButton);
  EXPECT_EQ(form.RichEdit1->geometry(), g.richEdit);
  EXPECT_EQ(Ui(form).BitBtn3->geometry(), g.helpButton);
  EXPECT_EQ(Ui(form).BitBtn1->text(), "&Accept");
  EXPECT_EQ(form.BitBtn2->text(), "Cancel");
  EXPECT_EQ(Ui(form).BitBtn3->text(), "&Help");
  EXPECT_TRUE(Ui(form).BitBtn1->isDefault());
  EXPECT_FALSE(Ui(form).BitBtn1->icon().isNull());
  EXPECT_FALSE(form.BitBtn2->icon().isNull());
  // Tab goes from Accept to Cancel and on to the text.
  EXPECT_EQ(Ui(form).BitBtn1->nextInFocusChain(), form.BitBtn2);
  EXPECT_EQ(form.BitBtn2->nextInFocusChain(), form.RichEdit1);
  // A title bar with no system menu and no minimise, maximise or close box.
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  // CustomizeWindowHint switches off the default title bar hints, so these are absent unless the
  // form asks for them.
  for (Qt::WindowType absent : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
    EXPECT_FALSE(flags.testFlag(absent)) << absent;
  }
}

TEST_P(Disclaimer, VisibleAtCreationOnlyInThePropofolProgram) {
  TForm2 form(profile(), &mainWindow);
  // Read straight after construction, with no show() in between.
  EXPECT_EQ(form.isVisible(), profile().disclaimerVisibleAtCreation);
}

TEST_P(Disclaimer, CloseAttemptsAreRefused) {
  TForm2 form(profile(), &mainWindow);
  form.show();
  // close() returns false when the window ignores its close event.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(mainWindow.closes, 0);
}

TEST_P(Disclaimer, AcceptEndsTheModalShowAndShowsTheMainWindow) {
  TForm2 form(profile(), &mainWindow);
  // In one program the form is already visible after construction. Hiding it gives both programs
  // the same start, with exec() doing the show.
  form.hide();
  // exec() blocks until the dialog ends, so the click is queued first and runs once the dialog's
  // event loop is going.
  QTimer::singleShot(0, [&] { QTest::mouseClick(Ui(form).BitBtn1, Qt::LeftButton); });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(mainWindow.isVisible());
  EXPECT_EQ(mainWindow.closes, 0);
}

TEST_P(Disclaimer, CancelEndsTheModalShowAndClosesTheMainWindow) {
  TForm2 form(profile(), &mainWindow);
  form.hide();
  // Shown first, so that being hidden at the end is the work of Cancel and not the initial state.
  mainWindow.show();
  QTimer::singleShot(0, [&] { QTest::mouseClick(form.BitBtn2, Qt::LeftButton); });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(mainWindow.closes, 1);
  EXPECT_FALSE(mainWindow.isVisible());
}

// Escape presses the window's cancel button; it does not just drop the window.
TEST_P(Disclaimer, EscapePressesCancel) {
  TForm2 form(profile(), &mainWindow);
  form.hide();
  QTimer::singleShot(0, [&] { QTest::keyClick(form.focusWidget(), Qt::Key_Escape); });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  // A plain reject() would return Rejected as well; the count shows that the cancel button's own
  // action ran.
  EXPECT_EQ(mainWindow.closes, 1);
}

// The text keeps Enter: Accept needs its button (or access key), or Tab to it and Enter.
TEST_P(Disclaimer, EnterInTheTextAcceptsNothing) {
  struct Way {
    const char* name;
    std::function<void(TForm2&)> keys;
    // -1 cannot be mistaken for a dialog result, as Rejected is 0 and Accepted is 1.
    int result;  // -1: still open
  };
  const Way ways[] = {
      {"Enter in the text",
       [](TForm2& f) {
         QTest::keyClick(f.RichEdit1, Qt::Key_Return);
         QTest::keyClick(f.RichEdit1, Qt::Key_Enter);
       },
       -1},
      {"Tab to Accept, Enter",
       [](TForm2& f) {
         Ui(f).BitBtn1->setFocus(Qt::TabFocusReason);
         QTest::keyClick(Ui(f).BitBtn1, Qt::Key_Return);
       },
       QDialog::Accepted},
      {"Tab to Cancel, Enter",
       [](TForm2& f) {
         f.BitBtn2->setFocus(Qt::TabFocusReason);
         QTest::keyClick(f.BitBtn2, Qt::Key_Return);
       },
       QDialog::Rejected},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TForm2 form(profile(), &mainWindow);
    form.hide();
    bool focusInText = false;
    QTimer::singleShot(0, [&] {
      // Noted before the keys are sent, because two of the ways move the focus to a button.
      focusInText = form.focusWidget() == form.RichEdit1;
      way.keys(form);
      // Without this click exec() would not return after keys that leave the dialog open, and the
      // test would hang.
      if (form.isVisible()) form.BitBtn2->click();  // still open: leave by Cancel
    });
    const int result = form.exec();
    EXPECT_TRUE(focusInText);
    if (way.result == -1) {
      // This Rejected comes from the fallback click above; had Enter accepted, exec() would have
      // returned Accepted.
      EXPECT_EQ(result, QDialog::Rejected) << "left open by the keys";
      EXPECT_FALSE(mainWindow.isVisible()) << "never accepted";
    } else {
      EXPECT_EQ(result, way.result);
    }
    // The main window is shared by all the ways, so one shown by Accept must not carry over into
    // the next.
    mainWindow.hide();
  }
}

struct HelpRow {
  int shellResult;
  QString message;  // empty: none
};

// The file missing and other failures of the shell: "Help file not found."; the file there and
// no program for PDF files: that, and where the file is.
TEST_P(Disclaimer, HelpOpensTheDocumentOrSaysWhyNot) {
  const QString notFound = "Help file not found.";
  const QString noProgram =
      "No program to open PDF files is set up on this desktop. The help file is:\n" +
      QDir::current().absoluteFilePath("velmhelp.pdf");
  // The rows meet at the boundary: 32 is the lowest result here without a message, and 31 beside
  // it has the longer one.
  const HelpRow rows[] = {{42, ""},      {32, ""},      {31, noProgram},
                          {2, notFound}, {0, notFound}, {-1, notFound}};
  TForm2 form(profile(), &mainWindow);
  form.show();
  for (const HelpRow& row : rows) {
    SCOPED_TRACE(row.shellResult);
    // Fresh lists for each row, so a size of 1 counts this row's click alone.
    FakeServices help;
    QWidget* owner = nullptr;
    services().openDocument = [&](const QString& document, QWidget* window) {
      help.openedDocuments.push_back(document);
      owner = window;
      return row.shellResult;
    };
    QTest::mouseClick(Ui(form).BitBtn3, Qt::LeftButton);
    ASSERT_EQ(help.openedDocuments.size(), 1u);
    EXPECT_EQ(help.openedDocuments[0], "velmhelp.pdf");
    // The form hands itself over as the owner window of the request.
    EXPECT_EQ(owner, &form);
    if (!row.message.isEmpty()) {
      ASSERT_EQ(help.simpleMessages.size(), 1u);
      EXPECT_EQ(help.simpleMessages[0].text, row.message);
      EXPECT_EQ(help.simpleMessages[0].caption, profile().applicationTitle);
    } else {
      EXPECT_TRUE(help.simpleMessages.empty());
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(mainWindow.closes, 0);
  }
}

// Help inside the modal show leaves it open; Accept still works afterwards.
TEST_P(Disclaimer, AcceptStillWorksAfterHelp) {
  TForm2 form(profile(), &mainWindow);
  form.hide();
  // As in the table above, 2 leads to a message, so Help has something to show before Accept is
  // pressed.
  fakes.openDocumentResult = 2;
  QTimer::singleShot(0, [&] {
    // Both clicks are sent from one callback, so the handling of Help has returned before Accept
    // is clicked.
    QTest::mouseClick(Ui(form).BitBtn3, Qt::LeftButton);
    QTest::mouseClick(Ui(form).BitBtn1, Qt::LeftButton);
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(fakes.simpleMessages.size(), 1u);
  EXPECT_TRUE(mainWindow.isVisible());
}

// An error escaping Help goes to the generic error report and the window goes on.
TEST_P(Disclaimer, ErrorEscapingHelpIsReportedGenerically) {
  TForm2 form(profile(), &mainWindow);
  form.show();
  // Thrown from inside the button's click handling, which puts the error on its way out through
  // Qt's event delivery.
  services().openDocument = [](const QString&, QWidget*) -> int {
    throw std::runtime_error("No desktop shell");
  };
  QTest::mouseClick(Ui(form).BitBtn3, Qt::LeftButton);
  ASSERT_EQ(fakes.boxes.size(), 1u);
  // The report adds the full stop that the exception's text lacks, and it arrives among the boxes,
  // not the simple messages Help uses for its own failures.
  EXPECT_EQ(fakes.boxes[0].text, "No desktop shell.");
  EXPECT_EQ(fakes.boxes[0].caption, profile().applicationTitle);
  EXPECT_EQ(fakes.boxes[0].icon, MsgIcon::Stop);
  EXPECT_EQ(fakes.boxes[0].buttons, MsgButtons::Ok);
  EXPECT_TRUE(form.isVisible());
}

// ProgramName supplies the suffix of each test name, which tells the two programs apart in the
// results.
INSTANTIATE_TEST_SUITE_P(BothPrograms, Disclaimer, ::testing::ValuesIn(kBothPrograms), ProgramName);

}  // namespace
}  // namespace velmora
