// Start-up, the tray icon, Help from the main window, the integrator's error report and the end
// of the program, with both windows as the entry sequence creates them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <stdexcept>

#include "routines/routines.h"
#include "shell/entry.h"
#include "tests/support/fake_services.h"
#include "tests/support/form_controls.h"
#include "tests/support/programs.h"
#include "tests/support/start_program.h"

namespace velmora {
namespace {

using testing::DisclaimerAnswer;
using testing::FakeServices;
using testing::kBothPrograms;
using testing::ProgramName;
using testing::StartAndAnswer;

bool OnScreen(QWidget& window) {
  return window.windowHandle() != nullptr && window.windowHandle()->isVisible();
}

void PressTray(TForm1& window, std::uintptr_t mouseMessage,
               std::uint32_t message = kTrayCallbackMessage) {
  TrayCallbackEvent event(message, 0, mouseMessage);
  QCoreApplication::sendEvent(&window, &event);
}

class Startup : public testing::EachProgram {
 protected:
  void SetUp() override { SetUpApplication(profile()); }

  FakeServices fakes;
};

TEST_P(Startup, OnlyTheDisclaimerIsUsableUntilItIsAnswered) {
  VelmoraProgram program(profile());
  EXPECT_EQ(program.disclaimer().isVisible(), profile().disclaimerVisibleAtCreation);
  bool modal = false, mainOnScreen = true;
  size_t traysDuringDisclaimer = 0;
  StartAndAnswer(program, DisclaimerAnswer::Accept, [&] {
    modal = QApplication::activeModalWidget() == &program.disclaimer();
    mainOnScreen = OnScreen(program.mainWindow());
    traysDuringDisclaimer = fakes.trayAdds.size();
  });
  EXPECT_TRUE(modal);
  EXPECT_FALSE(mainOnScreen);
  EXPECT_EQ(traysDuringDisclaimer, 1u);
}

// The disclaimer waits for its answer as the active window with the focus in its text, so that
// the keyboard works at once: Tab moves on to Help, Alt+A accepts. The propofol disclaimer, on
// show from its creation, is hidden and shown again by the main window's first show; here, as
// under a window manager that gives every new window the focus, its first show was active.
TEST_P(Startup, DisclaimerWaitsActiveWithTheFocusInItsText) {
  VelmoraProgram program(profile());
  TForm2& disclaimer = program.disclaimer();
  bool active = false;
  const QWidget* focus = nullptr;
  const QWidget* focusAfterTab = nullptr;
  QTimer::singleShot(0, [&] {
    active = QTest::qWaitFor([&] { return QApplication::activeWindow() == &disclaimer; });
    focus = QApplication::focusWidget();
    QTest::keyClick(disclaimer.windowHandle(), Qt::Key_Tab);
    focusAfterTab = QApplication::focusWidget();
    QTest::keyClick(disclaimer.windowHandle(), Qt::Key_A, Qt::AltModifier);
  });
  QTimer unanswered;  // Alt+A lost would leave the disclaimer waiting for good
  unanswered.setSingleShot(true);
  QObject::connect(&unanswered, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() == &disclaimer) disclaimer.BitBtn2->click();
  });
  unanswered.start(10000);
  EXPECT_TRUE(program.start()) << "Alt+A did not accept the disclaimer";
  EXPECT_TRUE(active) << "the disclaimer never became the active window";
  EXPECT_EQ(focus, disclaimer.RichEdit1);
  EXPECT_EQ(focusAfterTab, disclaimer.BitBtn3);
}

TEST_P(Startup, AcceptShowsTheMainWindowWithTheTitle) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form1 = program.mainWindow();
  EXPECT_TRUE(OnScreen(form1));
  EXPECT_FALSE(program.disclaimer().isVisible());
  EXPECT_EQ(form1.windowTitle(), profile().applicationTitle);
  EXPECT_TRUE(form1.firstShowDone);
  EXPECT_FALSE(program.ended());
  ASSERT_EQ(fakes.trayAdds.size(), 1u);
  EXPECT_TRUE(fakes.trayDeletes.empty());
}

TEST_P(Startup, TrayRecordIsFilledOnceAtCreation) {
  VelmoraProgram program(profile());
  const TrayIconData& data = program.mainWindow().trayIconData;
  EXPECT_EQ(data.cbSize, 88u);
  EXPECT_EQ(data.hWnd, &program.mainWindow());
  EXPECT_EQ(data.uID, 0u);
  EXPECT_EQ(data.uFlags, 7u);
  EXPECT_EQ(data.uCallbackMessage, 1147u);
  EXPECT_EQ(data.szTip, profile().applicationTitle);
  EXPECT_FALSE(data.hIcon.isNull());

  ASSERT_TRUE(StartAndAnswer(program));
  ASSERT_EQ(fakes.trayAdds.size(), 1u);
  EXPECT_EQ(fakes.trayAdds[0].hWnd, data.hWnd);
  EXPECT_EQ(fakes.trayAdds[0].szTip, data.szTip);
}

TEST_P(Startup, TrayTipIsCutTo63Characters) {
  VelmoraProgram program(profile());
  TrayIconData data;
  program.mainWindow().InitiateTrayIconData(data, QIcon(), QString(70, 'x'));
  EXPECT_EQ(data.szTip, QString(63, 'x'));
  program.mainWindow().InitiateTrayIconData(data, QIcon(), QString(63, 'y'));
  EXPECT_EQ(data.szTip, QString(63, 'y'));
}

TEST_P(Startup, CancelEndsTheProgramWithoutShowingTheMainWindow) {
  VelmoraProgram program(profile());
  EXPECT_FALSE(StartAndAnswer(program, DisclaimerAnswer::Cancel));
  EXPECT_TRUE(program.ended());
  EXPECT_FALSE(OnScreen(program.mainWindow()));
  EXPECT_FALSE(program.mainWindow().isVisible());
  EXPECT_FALSE(program.disclaimer().isVisible());
  ASSERT_EQ(fakes.trayAdds.size(), 1u);
  ASSERT_EQ(fakes.trayDeletes.size(), 1u);
  EXPECT_EQ(fakes.trayDeletes[0].hWnd, fakes.trayAdds[0].hWnd);
  EXPECT_EQ(fakes.trayDeletes[0].uID, fakes.trayAdds[0].uID);
  EXPECT_EQ(program.exec(), 0);  // nothing left to run
}

struct TrayRow {
  const char* what;
  std::uintptr_t mouseMessage;
  bool visibleBefore;
  bool visibleAfter;
};

TEST_P(Startup, TrayPressesShowAndHideTheMainWindow) {
  const TrayRow rows[] = {
      {"right press hides", kMouseRightDown, true, false},
      {"left press shows", kMouseLeftDown, false, true},
      {"left press on a shown window", kMouseLeftDown, true, true},
      {"right press on a hidden window", kMouseRightDown, false, false},
      {"left release", kMouseLeftUp, false, false},
      {"left release", kMouseLeftUp, true, true},
      {"double click", kMouseLeftDoubleClick, false, false},
      {"middle press", kMouseMiddleDown, true, true},
      {"mouse move", 512, true, true},
  };
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form1 = program.mainWindow();
  for (const TrayRow& row : rows) {
    SCOPED_TRACE(row.what);
    form1.setVisible(row.visibleBefore);
    PressTray(form1, row.mouseMessage);
    EXPECT_EQ(form1.isVisible(), row.visibleAfter);
  }
  EXPECT_EQ(fakes.trayAdds.size(), 1u);  // later shows add no second icon
  EXPECT_FALSE(program.disclaimer().isVisible());
  EXPECT_TRUE(fakes.boxes.empty());
}

// The notification area going away (its panel closed or restarting) would leave a window
// hidden to it out of reach: the window comes back at the clock's next second. When an area
// returns the icon is put into it anew; a shown window stays as it is.
TEST_P(Startup, WindowComesBackWhenTheNotificationAreaGoes) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form1 = program.mainWindow();
  PressTray(form1, kMouseRightDown);
  ASSERT_FALSE(form1.isVisible());
  form1.Timer1Timer();
  EXPECT_FALSE(form1.isVisible()) << "the area is there: the window stays in it";

  fakes.trayAvailable = false;
  form1.Timer1Timer();
  EXPECT_TRUE(form1.isVisible()) << "back on the screen once the area has gone";
  EXPECT_EQ(fakes.trayAdds.size(), 1u);

  fakes.trayAvailable = true;
  form1.Timer1Timer();
  ASSERT_EQ(fakes.trayAdds.size(), 2u) << "the icon put into the new area";
  EXPECT_EQ(fakes.trayAdds[1].hWnd, &form1);
  EXPECT_EQ(fakes.trayAdds[1].szTip, fakes.trayAdds[0].szTip);
  EXPECT_TRUE(form1.isVisible());
  form1.Timer1Timer();
  EXPECT_EQ(fakes.trayAdds.size(), 2u) << "once";
}

TEST_P(Startup, OtherCallbackMessagesAreNotTrayPresses) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  PressTray(program.mainWindow(), kMouseRightDown, kTrayCallbackMessage + 1);
  EXPECT_TRUE(program.mainWindow().isVisible());
}

TEST_P(Startup, TrayPressesBeforeTheDisclaimerIsAnsweredAreIgnored) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program, DisclaimerAnswer::Accept, [&] {
    PressTray(program.mainWindow(), kMouseRightDown);
    PressTray(program.mainWindow(), kMouseLeftDown);
  }));
  EXPECT_TRUE(OnScreen(program.mainWindow()));
  EXPECT_TRUE(fakes.boxes.empty());
}

TEST_P(Startup, FocusGoesToTheAgeFieldOnEveryShowOfThePropofolProgram) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form1 = program.mainWindow();
  const bool moves = profile().focusAgeOnShow;
  if (moves) {
    EXPECT_EQ(form1.focusWidget(), Ui(form1).AgeEdit);
  }

  Ui(form1).InfRateEdit->setFocus();
  PressTray(form1, kMouseRightDown);
  PressTray(form1, kMouseLeftDown);
  EXPECT_EQ(form1.focusWidget(), moves ? Ui(form1).AgeEdit : Ui(form1).InfRateEdit);

  // During a run the age field is locked: the show leaves the focus where it was, silently.
  Ui(form1).AgeEdit->setEnabled(false);
  Ui(form1).InfRateEdit->setFocus();
  PressTray(form1, kMouseRightDown);
  PressTray(form1, kMouseLeftDown);
  EXPECT_EQ(form1.focusWidget(), Ui(form1).InfRateEdit);
  EXPECT_TRUE(fakes.boxes.empty());
}

// A box answered while the main window sits in the tray belongs to that hidden window, and
// closing it ends nothing: only the main window's close ends the program.
TEST_P(Startup, BoxAnsweredWhileHiddenInTheTrayEndsNothing) {
  for (const MsgResult answer : {MsgResult::Ok, MsgResult::Cancel}) {
    SCOPED_TRACE(answer == MsgResult::Ok ? "OK" : "Cancel");
    FakeServices run;
    VelmoraProgram program(profile());
    ASSERT_TRUE(StartAndAnswer(program));
    TForm1& form1 = program.mainWindow();
    PressTray(form1, kMouseRightDown);
    ASSERT_FALSE(form1.isVisible());
    services().messageBox = RealServices().messageBox;
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        owner = box->parentWidget();
        box->button(answer == MsgResult::Ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
      });
      EXPECT_EQ(
          ShowMessageBox("Confirm the rate change!", form1.windowTitle(), MsgButtons::OkCancel),
          answer);
      QTimer::singleShot(300, [] { QCoreApplication::exit(99); });
    });
    EXPECT_EQ(program.exec(), 99) << "the loop went on after the box";
    EXPECT_FALSE(program.ended());
    EXPECT_EQ(owner, &form1);
    EXPECT_TRUE(run.trayDeletes.empty());
  }
}

// A restore from minimised is no show of the window: the disclaimer, the tray icon and the
// focus stay as they were.
TEST_P(Startup, RestoreFromMinimisedRunsNoShowHandler) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form1 = program.mainWindow();
  Ui(form1).InfRateEdit->setFocus();
  form1.showMinimized();
  form1.showNormal();
  EXPECT_FALSE(form1.isMinimized());
  EXPECT_EQ(form1.focusWidget(), Ui(form1).InfRateEdit);
  EXPECT_EQ(fakes.trayAdds.size(), 1u);
  EXPECT_FALSE(program.disclaimer().isVisible());
}

TEST_P(Startup, HelpFromTheMainWindowOpensTheDocumentOwnedByTheDisclaimer) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  QWidget* owner = nullptr;
  services().openDocument = [&](const QString& document, QWidget* window) {
    fakes.openedDocuments.push_back(document);
    owner = window;
    return 42;
  };
  QTest::mouseClick(Ui(program.mainWindow()).BitBtn1, Qt::LeftButton);
  ASSERT_EQ(fakes.openedDocuments.size(), 1u);
  EXPECT_EQ(fakes.openedDocuments[0], "velmhelp.pdf");
  EXPECT_EQ(owner, &program.disclaimer());
  EXPECT_TRUE(fakes.simpleMessages.empty());
  EXPECT_FALSE(program.disclaimer().isVisible());
}

TEST_P(Startup, HelpFromTheMainWindowWithTheDocumentMissing) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  fakes.openDocumentResult = 2;
  QTest::mouseClick(Ui(program.mainWindow()).BitBtn1, Qt::LeftButton);
  ASSERT_EQ(fakes.simpleMessages.size(), 1u);
  EXPECT_EQ(fakes.simpleMessages[0].text, "Help file not found.");
  EXPECT_EQ(fakes.simpleMessages[0].caption, profile().applicationTitle);
  EXPECT_TRUE(program.mainWindow().isVisible());
}

TEST_P(Startup, HelpFromTheMainWindowWithNoProgramForPdfFiles) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  fakes.openDocumentResult = kOpenNoProgram;
  QTest::mouseClick(Ui(program.mainWindow()).BitBtn1, Qt::LeftButton);
  ASSERT_EQ(fakes.simpleMessages.size(), 1u);
  EXPECT_EQ(fakes.simpleMessages[0].text,
            "No program to open PDF files is set up on this desktop. The help file is:\n" +
                QDir::current().absoluteFilePath("velmhelp.pdf"));
  EXPECT_EQ(fakes.simpleMessages[0].caption, profile().applicationTitle);
  EXPECT_TRUE(program.mainWindow().isVisible());
}

TEST_P(Startup, ErrorEscapingHelpFromTheMainWindowIsReportedGenerically) {
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  services().openDocument = [](const QString&, QWidget*) -> int {
    throw std::runtime_error("Desktop refused");
  };
  QTest::mouseClick(Ui(program.mainWindow()).BitBtn1, Qt::LeftButton);
  ASSERT_EQ(fakes.boxes.size(), 1u);
  EXPECT_EQ(fakes.boxes[0].text, "Desktop refused.");
  EXPECT_EQ(fakes.boxes[0].caption, profile().applicationTitle);
  EXPECT_EQ(fakes.boxes[0].icon, MsgIcon::Stop);
  EXPECT_TRUE(program.mainWindow().isVisible());
}

// A data file chosen with the patient and one row written, as during a run. Returns what the
// file holds then.
QByteArray OpenLogWithOneRow(TForm1& form1, FakeServices& fakes, const QString& path) {
  fakes.saveAnswers.push_back(path);
  Ui(form1).AgeEdit->setText("40");
  Ui(form1).HeightEdit->setText("1.75");
  Ui(form1).WeightEdit->setText("70");
  form1.ConfirmPatientClick();
  BedsideTick tick;
  tick.index = 6;
  tick.rate = 6;
  tick.concentrations.variantCount = 3;
  tick.concentrations.plasma = {1, 1, 1};
  tick.concentrations.effect = {0.5, 0.5, 0.5};
  form1.LogRows({SessionRow{tick, 0}});
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray held = file.readAll();
  EXPECT_EQ(held.count("\r\n"), 12) << "the header's 11 lines and the row";
  return held;
}

// The exit skips all destructors: the data file must be closed with its rows before it.
TEST_P(Startup, IntegratorErrorShowsItsTextThenClosesUpAndExitsWithCode1) {
  QTemporaryDir folder;
  const QString path = folder.filePath("run.csv");
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form1 = program.mainWindow();
  const QByteArray held = OpenLogWithOneRow(form1, fakes, path);
  QByteArray onDiskAtExit;
  size_t messagesAtExit = 0;
  services().exitProcess = [&](int code) {
    fakes.exitCodes.push_back(code);
    messagesAtExit = fakes.simpleMessages.size();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) onDiskAtExit = file.readAll();
  };

  form1.shellHooks().engineFailed(
      QString::fromUtf8(IntegrationFailure(IntegrationError::NoRange).what()));
  ASSERT_EQ(fakes.simpleMessages.size(), 1u);
  EXPECT_EQ(fakes.simpleMessages[0].text, "No range specified.");
  EXPECT_EQ(fakes.simpleMessages[0].caption, profile().applicationTitle);
  EXPECT_EQ(fakes.exitCodes, std::vector<int>{1});
  EXPECT_EQ(messagesAtExit, 1u);
  EXPECT_EQ(onDiskAtExit, held);
  EXPECT_EQ(fakes.trayDeletes.size(), 1u);
}

// Closing the main window ends the message loop, also while the window sits in the tray.
TEST_P(Startup, ClosingTheMainWindowEndsTheLoop) {
  enum class Way { CloseButton, HiddenInTray, WindowSystem };
  for (Way way : {Way::CloseButton, Way::HiddenInTray, Way::WindowSystem}) {
    SCOPED_TRACE(static_cast<int>(way));
    FakeServices run;
    VelmoraProgram program(profile());
    ASSERT_TRUE(StartAndAnswer(program));
    TForm1& form1 = program.mainWindow();
    if (way == Way::HiddenInTray) PressTray(form1, kMouseRightDown);
    QTimer::singleShot(0, [&] {
      switch (way) {
        case Way::CloseButton:
          QTest::mouseClick(Ui(form1).BitBtn3, Qt::LeftButton);
          break;
        case Way::HiddenInTray:
          form1.close();
          break;
        case Way::WindowSystem:
          form1.windowHandle()->close();
          break;  // the close box
      }
    });
    QTimer guard;  // a loop that never ended would hang the test
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(program.ended());
    EXPECT_FALSE(form1.isVisible());
    EXPECT_EQ(run.trayDeletes.size(), 1u);
  }
}

// Closing during a run: the data file is closed with every row written so far.
TEST_P(Startup, ClosingTheMainWindowClosesTheDataFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath("run.csv");
  VelmoraProgram program(profile());
  ASSERT_TRUE(StartAndAnswer(program));
  TForm1& form1 = program.mainWindow();
  const QByteArray held = OpenLogWithOneRow(form1, fakes, path);
  EXPECT_TRUE(form1.close());
  EXPECT_FALSE(form1.session().dataFileOpen());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), held);
  EXPECT_EQ(fakes.trayDeletes.size(), 1u);
  EXPECT_TRUE(fakes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Startup, ::testing::ValuesIn(kBothPrograms), ProgramName);

}  // namespace
}  // namespace velmora
