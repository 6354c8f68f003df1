// The entry sequence, and the end of the program when its main window closes.
#include "shell/entry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "platform/application.h"
#include "platform/services.h"

namespace velmora {

namespace {

// A window shown a moment ago may still be in the window manager's hands; hidden and shown
// again before the manager has put it on the screen, it can stay withdrawn for good (openbox
// on a busy machine). Waits, a bounded time, until it is on the screen.
void WaitUntilOnScreen(QWidget& window) {
  constexpr int kMaxWaitMs = 2000;
  QElapsedTimer waited;
  waited.start();
  while (window.isVisible() && window.windowHandle() && !window.windowHandle()->isExposed() &&
         waited.elapsed() < kMaxWaitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
}

}  // namespace

// Ends the message loop once the main window has closed. Qt's own end on the last window
// closed is not enough: the window may have been hidden in the tray when it closed, or the
// disclaimer may still be on the screen. The close is handled first, so that every box it
// opens (a failing data file) is answered before the loop ends.
class VelmoraProgram::EndWatch : public QObject {
 public:
  explicit EndWatch(QWidget& window) : window_(window) { window_.installEventFilter(this); }

  bool ended() const { return ended_; }
  void setLooping(bool looping) { looping_ = looping; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || event->type() != QEvent::Close || inClose_) return false;
    inClose_ = true;
    QCoreApplication::sendEvent(watched, event);
    inClose_ = false;
    if (event->isAccepted()) {
      ended_ = true;
      if (looping_) QCoreApplication::exit(0);
    }
    return true;
  }

 private:
  QWidget& window_;
  bool inClose_ = false;
  bool ended_ = false;
  bool looping_ = false;
};

void SetUpApplication(const DrugProfile& profile) {
  SetApplicationTitle(profile.applicationTitle);
  QApplication::setWindowIcon(profile.applicationIcon());
  // Only the main window's close ends the program (EndWatch); a box closed while the window
  // sits in the tray is no last window.
  QApplication::setQuitOnLastWindowClosed(false);
}

VelmoraProgram::VelmoraProgram(const DrugProfile& profile) {
  form1_ = std::make_unique<TForm1>(profile);
  form2_ = std::make_unique<TForm2>(profile, form1_.get());
  TForm2* disclaimer = form2_.get();
  // The propofol disclaimer is on show from its creation, and the main window's first show
  // hides it and shows it again, modally, at once.
  WaitUntilOnScreen(*disclaimer);
  form1_->setShellHooks({
      .hideDisclaimer = [disclaimer] { disclaimer->hide(); },
      .showDisclaimerModal = [disclaimer] { disclaimer->exec(); },
      .openHelp = [disclaimer] { disclaimer->BitBtn3Click(); },
      // The integrator refusing its work is a fault of the program: its text is shown and the
      // program ends with exit code 1. The exit skips every destructor, so the main window's
      // closing work runs first: the data file keeps its buffered rows and the tray icon goes.
      .engineFailed =
          [this](const QString& text) {
            services().simpleMessage(text, ApplicationTitle());
            form1_->onclose();
            services().exitProcess(1);
          },
  });
  endWatch_ = std::make_unique<EndWatch>(*form1_);
}

VelmoraProgram::~VelmoraProgram() {
  endWatch_.reset();
  form2_.reset();
  form1_.reset();
}

bool VelmoraProgram::start() {
  form1_->show();
  if (ended()) return false;
  // Accepted: the window is on the screen now and goes in front of the others.
  form1_->raise();
  form1_->activateWindow();
  form1_->OfferToResume();
  return !ended();
}

int VelmoraProgram::exec() {
  if (ended()) return 0;
  endWatch_->setLooping(true);
  const int code = QCoreApplication::exec();
  endWatch_->setLooping(false);
  return code;
}

bool VelmoraProgram::ended() const {
  return endWatch_->ended();
}

constexpr int kHelpLookupDelayMs = 1500;

int RunVelmora(const DrugProfile& profile, int argc, char** argv) {
  VelmoraApplication application(argc, argv);
  SetUpApplication(profile);
  // The desktop's answer is needed only when Help is pressed; asked at once, its shell script
  // competes with the first window for the two cores. Help pressed sooner asks the desktop anyway.
  QTimer::singleShot(kHelpLookupDelayMs, &application,
                     [] { LookUpDocumentHandler(QString::fromLatin1(kHelpDocument)); });
  VelmoraProgram program(profile);
  if (!program.start()) return 0;
  return program.exec();
}

}  // namespace velmora
