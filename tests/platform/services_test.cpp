// The services seam with its real Qt versions driven offscreen, and the generic error report.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/application.h"
#include "platform/services.h"
#include "platform/tray.h"
#include "tests/support/fake_services.h"

namespace velmora {
namespace {

// Acts on the modal windows as they open, one step per window, from outside their loops. A
// window left open by a failing test is closed after a while, so no test hangs.
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  // The timer fires inside the event loop that a modal window runs, which is how the script gets a
  // turn while the call under test is still blocked. The script must therefore be built before
  // that call and stay in scope until it returns.
  explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { check(); });
    poll_.start(10);
    clock_.start();
  }
  // True as soon as the last step has been taken from the list, which is slightly before that step
  // runs. After the blocking call has returned it tells whether as many windows came up as there
  // are steps.
  bool finished() const { return next_ == steps_.size(); }

 private:
  void check() {
    QWidget* modal = QApplication::activeModalWidget();
    // Past ten seconds the steps no longer count: every tick closes whichever modal window is on
    // top, so stacked windows go one after another until the blocked call returns.
    if (clock_.elapsed() > 10000) {
      if (modal) modal->close();
      return;
    }
    // A window gets one step for as long as it stays on top. If a second window opens over it and
    // closes again, the first differs from last_ and takes the next step, so a dialog that
    // outlives its warning needs a step of its own afterwards.
    if (!modal || modal == last_ || finished()) return;
    last_ = modal;
    QPointer<QWidget> target = modal;
    Step step = steps_[next_++];
    // The step runs from the event loop and not from this handler, because Qt does not fire a
    // timer again while its handler is still running. A step that opens another modal window, as
    // accepting a file dialog can, would otherwise block the polling that has to answer that
    // window. The guarded pointer skips the step if the window has gone by then.
    QTimer::singleShot(0, [step, target] {
      if (target) step(target);
    });
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  // A guarded pointer becomes null when its window is destroyed, so a later window that happens to
  // get the same address is not taken for the old one.
  QPointer<QWidget> last_;
  QTimer poll_;
  QElapsedTimer clock_;
};

// With Ok and Cancel, Escape and the close box both mean Cancel; with Ok alone there is nothing to
// cancel, so all three ways of leaving give Ok.
TEST(RealMessageBox, EscapeAndCloseBoxAnswerCancelOnlyWhereThereIsOne) {
  enum class Action { Escape, Enter, CloseBox };
  struct Case {
    MsgButtons buttons;
    Action action;
    MsgResult expected;
  };
  const Case cases[] = {
      {MsgButtons::OkCancel, Action::Escape, MsgResult::Cancel},
      {MsgButtons::OkCancel, Action::CloseBox, MsgResult::Cancel},
      {MsgButtons::OkCancel, Action::Enter, MsgResult::Ok},
      {MsgButtons::Ok, Action::Escape, MsgResult::Ok},
      {MsgButtons::Ok, Action::CloseBox, MsgResult::Ok},
      {MsgButtons::Ok, Action::Enter, MsgResult::Ok},
  };
  const Services real = RealServices();
  for (const auto& c : cases) {
    // Identifies the failing case by number: the action gives 0, 10 or 20 for Escape, Enter or
    // CloseBox, and the value of the button set is added to it.
    SCOPED_TRACE(int(c.action) * 10 + int(c.buttons));
    ModalScript script({[&](QWidget* w) {
      if (c.action == Action::CloseBox)
        w->close();
      else
        QTest::keyClick(w, c.action == Action::Escape ? Qt::Key_Escape : Qt::Key_Return);
    }});
    EXPECT_EQ(real.messageBox("text", "caption", c.buttons, MsgIcon::None), c.expected);
    EXPECT_TRUE(script.finished());
  }
}

TEST(RealMessageBox, ShowsTextCaptionIconAndButtonsAsAsked) {
  struct Seen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    qsizetype buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
    Qt::WindowModality modality = Qt::NonModal;
  } seen;
  // The values are copied out while the box is open and checked after the call has returned, when
  // the box may no longer exist.
  ModalScript script({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // A failed ASSERT leaves this lambda and not the test, so the box would stay open until the
    // script's ten-second limit closes it.
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(),    box->text(),       box->icon(),
            box->buttons().size(), box->textFormat(), box->windowModality()};
    box->close();
  }});
  const QString text = "I/O error <b>5</b>.";  // shown as typed, not as markup
  RealServices().messageBox(text, "PropVelmora", MsgButtons::OkCancel, MsgIcon::Stop);
  EXPECT_EQ(seen.title, "PropVelmora");
  EXPECT_EQ(seen.text, text);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, 2);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);

  // The first script is still alive and polling here, but it has no steps left and so leaves this
  // window to the second one. Only icon and buttons are read again; the other fields of seen still
  // hold the first box's values.
  ModalScript second({[&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    seen.icon = box->icon();
    seen.buttons = box->buttons().size();
    box->close();
  }});
  RealServices().simpleMessage("Help file not found.", "PropVelmora");
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, 1);
}

// A box with a short text is still as wide as its caption and the title bar's buttons, so that
// the window manager need not cut the caption.
TEST(RealMessageBox, IsWideEnoughForItsCaption) {
  for (const QString& caption : {QStringLiteral("PropVelmora"),
                                 QStringLiteral("Remifentanil Velmora v1"), QStringLiteral("P")}) {
    SCOPED_TRACE(caption.toStdString());
    int width = 0;
    ModalScript script({[&](QWidget* w) {
      width = w->width();
      w->close();
    }});
    RealServices().messageBox("OK?", caption, MsgButtons::Ok, MsgIcon::None);
    // The caption is measured in the bold title bar font, since the ordinary text font could give
    // a narrower result. The 100 pixels added stand for the title bar's buttons, so even the
    // one-letter caption asks for more than 100.
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    EXPECT_GE(width, QFontMetrics(title).horizontalAdvance(caption) + 100);
  }
}

// Boxes belong to the main window, shown or hidden, or to the modal window on top of it; a box
// whose owner goes away goes with it.
TEST(RealMessageBox, BelongsToTheMainWindowOrTheModalOnTopAndSurvivesItsOwner) {
  const Services real = RealServices();
  // On the heap because the last script of this test deletes it while its box is open.
  auto* window = new QWidget;
  SetMainWindow(window);
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown ? "main window shown" : "main window hidden");
    window->setVisible(shown);
    QWidget* parent = nullptr;
    ModalScript script({[&](QWidget* box) {
      parent = box->parentWidget();
      box->close();
    }});
    real.messageBox("text", "caption", MsgButtons::Ok, MsgIcon::None);
    EXPECT_EQ(parent, window);
  }

  {
    QDialog modal;  // as the disclaimer, while it is up
    QWidget* parent = nullptr;
    // The first step receives the dialog itself and only schedules the box, so it returns at once.
    // The scheduled call then blocks in messageBox until the second step has noted the parent and
    // closed the box, and after that reject() ends modal.exec(). Rejecting earlier would take away
    // the window the box is meant to belong to.
    ModalScript script({[&](QWidget*) {
                          QTimer::singleShot(0, [&] {
                            real.messageBox("text", "caption", MsgButtons::Ok, MsgIcon::None);
                            modal.reject();
                          });
                        },
                        [&](QWidget* box) {
                          parent = box->parentWidget();
                          box->close();
                        }});
    modal.exec();
    EXPECT_EQ(parent, &modal);
    EXPECT_TRUE(script.finished());
  }

  // Deleting the parent destroys the box in the middle of its own event loop. The call must still
  // return, and with Cancel, as no button was pressed.
  ModalScript script({[&](QWidget*) { delete window; }});  // its box goes with it
  EXPECT_EQ(real.messageBox("text", "caption", MsgButtons::OkCancel, MsgIcon::None),
            MsgResult::Cancel);
  // Nobody called SetMainWindow(nullptr), so this checks that the stored main window does not
  // dangle after the deletion.
  EXPECT_EQ(MainWindow(), nullptr);
}

// Types a name into the file dialog's name field, as a user would.
void Type(QFileDialog* dialog, const QString& name) {
  // The field is found by the object name Qt gives it in its own dialog, so this depends on the
  // dialog not being the desktop's native one.
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
}

class RealSaveDialog : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  SaveDialogRequest request() const {
    SaveDialogRequest r;
    r.title = "Save the data file";
    r.defaultSuffix = "csv";
    r.initialFileName = path("last.csv");
    return r;
  }

 private:
  QTemporaryDir dir_;
};

TEST_F(RealSaveDialog, OffersTheLastNameAndAddsTheDefaultSuffix) {
  QString title, suffix, offered;
  bool nonNative = false, confirmsOverwrite = false;
  ModalScript script({[&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    suffix = dialog->defaultSuffix();
    // value(0) gives an empty string when nothing is selected, where indexing an empty list would
    // be out of bounds.
    offered = dialog->selectedFiles().value(0);
    nonNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
    confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    Type(dialog, path("run1"));
    // QFileDialog declares accept() protected while QDialog has it public, hence the cast; the
    // call still reaches QFileDialog's checks. Here "run1" has no suffix, so with "csv" as the
    // default the answer becomes run1.csv.
    static_cast<QDialog*>(dialog)->accept();  // through the virtual, as OK does
  }});
  const auto chosen = RealServices().saveFile(request());
  EXPECT_EQ(title, "Save the data file");
  EXPECT_EQ(suffix, "csv");
  EXPECT_EQ(offered, path("last.csv"));
  EXPECT_TRUE(nonNative);
  EXPECT_TRUE(confirmsOverwrite);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->toStdString(), path("run1.csv").toStdString());
}

TEST_F(RealSaveDialog, WithNoNameToOfferOpensInTheGivenFolder) {
  QString opened;
  ModalScript script({[&](QWidget* w) {
    opened = static_cast<QFileDialog*>(w)->directory().absolutePath();
    w->close();
  }});
  // The usual request with its name emptied, which leaves initialFolder as the place to open.
  // Closing the dialog then has to give no file name.
  SaveDialogRequest first = request();
  first.initialFileName.clear();
  first.initialFolder = path("");
  EXPECT_FALSE(RealServices().saveFile(first).has_value());
  EXPECT_EQ(opened, QDir(path("")).absolutePath());
}

// Environment variables a test sets, restored after.
class ScopedEnv {
 public:
  // The members are initialised before the body runs, so the old value is read before it is
  // overwritten. had_ is kept apart because qgetenv returns an empty array both for an unset
  // variable and for an empty one. The name is stored as a bare pointer and must outlive the
  // object, as a string literal does.
  ScopedEnv(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, saved_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  QByteArray saved_;
};

TEST(DocumentsFolder, TheUsersDocumentsFolderElseHome) {
  QTemporaryDir home;
  // HOME and the configuration folder both point into the temporary folder, so the result does not
  // depend on the account running the test. Both guards are declared after home and so restore the
  // variables before the folder is removed.
  const ScopedEnv homeVar("HOME", home.path().toLocal8Bit());
  const ScopedEnv config("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
  ASSERT_TRUE(QDir(home.path()).mkpath(".config"));
  QFile dirs(home.filePath(".config/user-dirs.dirs"));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  // Closing writes out the buffered line, so that the lookups below find it in the file.
  dirs.close();

  EXPECT_EQ(DocumentsFolder(), home.path()) << "the configured folder does not exist";
  ASSERT_TRUE(QDir(home.path()).mkdir("Papers"));
  EXPECT_EQ(DocumentsFolder(), home.filePath("Papers"));

  ASSERT_TRUE(dirs.remove());  // nothing configured: the usual name, if it is there
  EXPECT_EQ(DocumentsFolder(), home.path());
  ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
  EXPECT_EQ(DocumentsFolder(), home.filePath("Documents"));
}

TEST_F(RealSaveDialog, CancelGivesNothing) {
  ModalScript script({[](QWidget* w) { w->close(); }});
  EXPECT_FALSE(RealServices().saveFile(request()).has_value());
}

TEST_F(RealSaveDialog, AsksBeforeOverwritingAnExistingFile) {
  QFile existing(path("old.csv"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();
  bool asked = false;
  ModalScript script({[&](QWidget* w) {
                        auto* dialog = qobject_cast<QFileDialog*>(w);
                        ASSERT_NE(dialog, nullptr);
                        Type(dialog, path("old.csv"));
                        // The overwrite question opens inside this call, so the second step runs
                        // while the first has not yet returned. Yes lets accept() go on and close
                        // the dialog with old.csv as the answer.
                        static_cast<QDialog*>(dialog)->accept();  // through the virtual, as OK does
                      },
                      [&](QWidget* w) {
                        auto* box = qobject_cast<QMessageBox*>(w);
                        ASSERT_NE(box, nullptr);
                        asked = true;
                        box->button(QMessageBox::Yes)->click();
                      }});
  const auto chosen = RealServices().saveFile(request());
  EXPECT_TRUE(asked);
  EXPECT_EQ(chosen.value_or("").toStdString(), path("old.csv").toStdString());
}

// Three windows in turn take a step: the dialog, the warning about the folder "missing", and the
// same dialog on top again once the warning has closed. The third step proves that the refusal
// left the dialog open, and closing it there gives no file name.
TEST_F(RealSaveDialog, RefusesAFolderThatDoesNotExist) {
  bool warned = false, stayedOpen = false;
  ModalScript script({[&](QWidget* w) {
                        auto* dialog = qobject_cast<QFileDialog*>(w);
                        ASSERT_NE(dialog, nullptr);
                        Type(dialog, path("missing/run.csv"));
                        static_cast<QDialog*>(dialog)->accept();  // through the virtual, as OK does
                      },
                      [&](QWidget* w) {
                        warned = qobject_cast<QMessageBox*>(w) != nullptr;
                        w->close();
                      },
                      [&](QWidget* w) {
                        stayedOpen = qobject_cast<QFileDialog*>(w) != nullptr;
                        w->close();
                      }});
  EXPECT_FALSE(RealServices().saveFile(request()).has_value());
  EXPECT_TRUE(warned);
  EXPECT_TRUE(stayedOpen);
}

// Where nothing hands the focus on when a box or dialog closes (no window manager; offscreen is
// the same), the window that was active when it opened is active again, so that the keyboard
// reaches it; one hidden meanwhile (to the tray) stays hidden and inactive.
TEST_F(RealSaveDialog, BoxesAndDialogsGiveTheActivationBackWhenTheyClose) {
  const Services real = RealServices();
  QWidget main;
  QWidget other;  // as the trend window, active when a box of the main window opens
  SetMainWindow(&main);
  main.show();
  other.show();
  auto box = [&] { real.messageBox("text", "caption", MsgButtons::OkCancel, MsgIcon::None); };
  auto save = [&] { real.saveFile(request()); };
  struct Case {
    const char* what;
    QWidget* active;  // before the box opens
    std::function<void()> open;
    std::vector<ModalScript::Step> steps;
  };
  const ModalScript::Step close = [](QWidget* w) { w->close(); };
  bool dialogActiveAfterWarning = false;
  const Case cases[] = {
      {"message box", &main, box, {close}},
      {"message box over another window", &other, box, {close}},
      {"save dialog", &main, save, {close}},
      {"save dialog after its warning",
       &main,
       save,
       {[&](QWidget* w) {
          Type(qobject_cast<QFileDialog*>(w), path("missing/run.csv"));
          static_cast<QDialog*>(w)->accept();
        },
        close,
        [&](QWidget* w) {
          // Checked while the dialog is still open, since closing it would lose the answer. The
          // wait runs events, and the script's ticks during it do nothing because this window has
          // already had its step.
          dialogActiveAfterWarning = QTest::qWaitForWindowActive(w, 2000);
          w->close();
        }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.active->activateWindow();
    // Without this the case could start with another window active, and the check after closing
    // would prove nothing about the activation being given back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.active));
    ModalScript script(c.steps);
    c.open();
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(QTest::qWaitForWindowActive(c.active, 2000));
  }
  EXPECT_TRUE(dialogActiveAfterWarning);

  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  ModalScript hidden({[&](QWidget* w) {
    main.hide();
    w->close();
  }});
  box();
  // That something does not happen cannot be waited for, so 100 ms are allowed for a late
  // activation to arrive before the window is checked.
  QTest::qWait(100);
  EXPECT_FALSE(main.isVisible());
  EXPECT_NE(QApplication::activeWindow(), &main);
  // The main window is a local of this test, so it is unregistered before it is destroyed.
  SetMainWindow(nullptr);
}

TEST(RealOpenDocument, MissingFileIsAFailureBelow32) {
  QTemporaryDir dir;
  const QString saved = QDir::currentPath();
  // The document name is relative, so moving to an empty folder makes sure it is missing. The old
  // folder is restored before the check and before the temporary one is deleted.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const int result = RealServices().openDocument("velmhelp.pdf", nullptr);
  QDir::setCurrent(saved);
  EXPECT_LT(result, 32);
}

// A working folder with the help document and a stand-in for xdg-mime on the PATH.
class RealOpenDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile pdf(dir_.filePath("velmhelp.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    savedPath_ = qgetenv("PATH");
    savedDir_ = QDir::currentPath();
    // The temporary folder goes first on the PATH, so its xdg-mime is found ahead of an installed
    // one, while sh and sleep are still found further along.
    qputenv("PATH", dir_.path().toLocal8Bit() + ":" + savedPath_);
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  }
  void TearDown() override {
    QDir::setCurrent(savedDir_);
    qputenv("PATH", savedPath_);
  }
  // Called again, it replaces the earlier script. The file is closed before it is used because
  // Linux refuses to execute a file that is still open for writing.
  void xdgMime(const char* script) {
    QFile file(dir_.filePath("xdg-mime"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // Waits with qWait and not a plain sleep so that events are handled meanwhile, and gives up
  // after ten seconds so that a stuck lookup fails the test instead of hanging it.
  static void awaitLookup() {
    QElapsedTimer clock;
    clock.start();
    while (DocumentHandlerLookupRunning() && clock.elapsed() < 10000) QTest::qWait(10);
    ASSERT_FALSE(DocumentHandlerLookupRunning());
  }

 private:
  QTemporaryDir dir_;
  QByteArray savedPath_;
  QString savedDir_;
};

// A document present but no program for its type: the desktop would start and fail unseen.
// The desktop is asked ahead, and its answer is not waited for: a slow one serves next time.
TEST_F(RealOpenDocumentTest, NoProgramForTheTypeIsAFailureBelow32WithoutWaiting) {
  xdgMime("#!/bin/sh\nexit 0\n");  // answers "no default application"
  LookUpDocumentHandler("velmhelp.pdf");
  awaitLookup();
  EXPECT_EQ(RealServices().openDocument("velmhelp.pdf", nullptr), 31);

  // The sleep of 3 seconds is well over the 1000 ms limit below, so a call that waited for this
  // answer would be caught. The 31 expected here comes from what the earlier lookup found.
  xdgMime("#!/bin/sh\nsleep 3\nexit 0\n");  // a desktop slow to answer
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(RealServices().openDocument("velmhelp.pdf", nullptr), 31);
  EXPECT_LT(clock.elapsed(), 1000) << "the window never waits for the desktop";
  EXPECT_TRUE(DocumentHandlerLookupRunning()) << "asked again, in the background";
  // Lets the slow script end before the fixture restores the PATH and removes the folder it runs
  // from.
  awaitLookup();
}

TEST(RealTray, AddFailsQuietlyWithoutATray) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray is available here";
  QWidget window;
  TrayIconData data;
  data.cbSize = 88;
  data.hWnd = &window;
  data.uFlags = 7;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.szTip = "PropVelmora";
  const Services real = RealServices();
  EXPECT_FALSE(real.trayAdd(data));
  // Nothing was added, so there is nothing to delete, and that too is reported as false.
  EXPECT_FALSE(real.trayDelete(data));
}

// Records the tray callbacks it receives.
class TrayWindow : public QWidget {
 public:
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> callbacks;

 protected:
  bool event(QEvent* e) override {
    // The type is compared at run time because it is registered then and is no compile-time
    // constant. The cast below relies on this check; everything else goes on to QWidget.
    if (e->type() != TrayCallbackEvent::eventType()) return QWidget::event(e);
    const auto* tray = static_cast<const TrayCallbackEvent*>(e);
    callbacks.emplace_back(tray->message, tray->lParam);
    return true;
  }
};

// Needs a desktop with a tray (Xvfb with trayer, say); skipped offscreen.
TEST(RealTray, IconCarriesTheTipAndPostsMouseMessages) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no system tray here";
  TrayWindow window;
  TrayIconData data;
  data.hWnd = &window;
  data.uFlags = 7;
  data.uCallbackMessage = kTrayCallbackMessage;
  // A tip of 70 characters, to see the icon carry exactly kTrayTipMaxChars of them.
  data.szTip = QString(70, 'x');
  QPixmap picture(32, 32);
  picture.fill(Qt::green);
  data.hIcon = QIcon(picture);
  const Services real = RealServices();
  ASSERT_TRUE(real.trayAdd(data));
  EXPECT_FALSE(real.trayAdd(data)) << "one icon per window and id";
  // The icon is looked up as a child of the window, which also lets the end of the test see that
  // trayDelete destroyed it at once.
  auto* icon = window.findChild<QSystemTrayIcon*>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), QString(kTrayTipMaxChars, 'x'));
  for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context,
                      QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick})
    emit icon->activated(reason);
  // The callbacks are posted, not sent, so none has arrived yet. This delivers them in the order
  // of the signals: Trigger as left down, Context as right down, then the double click and the
  // middle button.
  QCoreApplication::sendPostedEvents(&window);
  using Callback = std::pair<std::uint32_t, std::uintptr_t>;
  EXPECT_EQ(window.callbacks, (std::vector<Callback>{{kTrayCallbackMessage, kMouseLeftDown},
                                                     {kTrayCallbackMessage, kMouseRightDown},
                                                     {kTrayCallbackMessage, kMouseLeftDoubleClick},
                                                     {kTrayCallbackMessage, kMouseMiddleDown}}));
  EXPECT_TRUE(real.trayDelete(data));
  EXPECT_EQ(window.findChild<QSystemTrayIcon*>(), nullptr);
  EXPECT_FALSE(real.trayDelete(data));
}

TEST(TrayCallbackEvent, HasOneRegisteredTypeOfItsOwn) {
  const QEvent::Type type = TrayCallbackEvent::eventType();
  EXPECT_EQ(TrayCallbackEvent::eventType(), type);
  EXPECT_GE(int(type), int(QEvent::User));
  TrayCallbackEvent event(kTrayCallbackMessage, 0, kMouseRightDown);
  EXPECT_EQ(event.type(), type);
  EXPECT_EQ(event.lParam, kMouseRightDown);
}

TEST(RealTone, ReturnsWithinItsDurationWhetherOrNotThereIsASoundDevice) {
  QElapsedTimer clock;
  clock.start();
  const bool sounded = RealServices().tone(150, 250);
  const qint64 took = clock.elapsed();
  // The limit is generous so that a slow sound device does not fail the test; the lower bound of
  // 200 applies only when a tone sounded.
  EXPECT_LT(took, 5000);
  if (sounded) {
    EXPECT_GE(took, 200) << "a tone that sounded plays to its end";
  }
  std::printf("tone sounded: %s, %lld ms\n", sounded ? "yes" : "no", static_cast<long long>(took));
}

TEST(RealExitProcessDeathTest, FlushesAndEndsWithTheCode) {
  // This style runs the test program anew for the child process instead of continuing from a bare
  // fork, which matters where other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // stderr is normally unbuffered, so it is first given a 1024-byte buffer. The 13 characters of
  // "buffered tail" then stay in it, and they reach the parent only if exitProcess flushes before
  // it ends with code 3.
  EXPECT_EXIT(
      {
        std::setvbuf(stderr, nullptr, _IOFBF, 1024);
        std::fputs("buffered tail", stderr);
        RealServices().exitProcess(3);
      },
      ::testing::ExitedWithCode(3), "buffered tail");
}

TEST(ScopedServices, RestoresThePreviousServices) {
  std::vector<QString> seen;
  auto recording = [&](const QString& tag) {
    // Starts from the services now in force and replaces one function, so the inner set is built
    // on the outer one. The tag is captured by value because the parameter is gone when the
    // function is called.
    Services s = services();
    s.simpleMessage = [&seen, tag](const QString&, const QString&) { seen.push_back(tag); };
    return s;
  };
  {
    ScopedServices outer(recording("outer"));
    {
      ScopedServices inner(recording("inner"));
      services().simpleMessage("", "");
    }
    services().simpleMessage("", "");
  }
  EXPECT_EQ(seen, (std::vector<QString>{"inner", "outer"}));
}

// The generic error report: "<message>." with the application title, a stop icon and OK.
class GenericErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { SetApplicationTitle("PropVelmora"); }
  void expectReported(const char* text) {
    // Fatal, because the lines below index the first box. It also demands exactly one report: a
    // second box for the same error fails here.
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text, text);
    EXPECT_EQ(fake.boxes[0].caption, "PropVelmora");
    EXPECT_EQ(fake.boxes[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(fake.boxes[0].icon, MsgIcon::Stop);
  }
  testing::FakeServices fake;
};

TEST_F(GenericErrorTest, ShowsTheMessageWithAFullStop) {
  ShowGenericError(std::runtime_error("I/O error 28"));
  expectReported("I/O error 28.");
  EXPECT_EQ(ApplicationTitle(), "PropVelmora");
  EXPECT_EQ(QCoreApplication::applicationName(), "PropVelmora");
}

class Throwing : public QObject {
 public:
  bool event(QEvent* e) override {
    // Other events pass through, so that what Qt itself sends to the object does not throw.
    if (e->type() == QEvent::User) throw std::runtime_error("Floating point overflow");
    return QObject::event(e);
  }
};

TEST_F(GenericErrorTest, ErrorEscapingAnEventHandlerIsReportedAndTheProgramGoesOn) {
  Throwing receiver;
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&receiver, &event);
  expectReported("Floating point overflow.");
}

TEST_F(GenericErrorTest, ErrorEscapingAPostedEventIsReported) {
  Throwing receiver;
  // Qt takes ownership of a posted event and deletes it after delivery, so it is made with new;
  // the directly sent one above can live on the stack.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  expectReported("Floating point overflow.");
}

TEST_F(GenericErrorTest, GuardedHandlerReportsAndReturns) {
  bool after = false;
  auto handler = Guarded([&](int code) {
    if (code) throw std::runtime_error("I/O error " + std::to_string(code));
    after = true;
  });
  // The first call throws and must come back normally, or the second would not be reached. The
  // second throws nothing and sets after, so one box is expected for the two calls.
  handler(5);
  handler(0);
  expectReported("I/O error 5.");
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace velmora
