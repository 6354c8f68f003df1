#include "platform/application.h"

#include <QPointer>
#include <QWidget>

#include "platform/services.h"

namespace velmora {

namespace {

QString& title() {
  static QString applicationTitle;
  return applicationTitle;
}

QPointer<QWidget>& mainWindow() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

VelmoraApplication::VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowGenericError(error);
    return false;
  }
}

void SetApplicationTitle(const QString& title) {
  velmora::title() = title;
  // The name is what the desktop groups the taskbar entry by. The display name is left unset:
  // on X11 Qt appends it to every window title that does not already end in it, which would
  // change the captions of our boxes and of the disclaimer.
  QCoreApplication::setApplicationName(title);
}

QString ApplicationTitle() {
  return title();
}

QSettings UserSettings() {
  return UserSettings(QCoreApplication::applicationName());
}

QSettings UserSettings(const QString& applicationTitle) {
  return QSettings(QStringLiteral("Velmora"), applicationTitle);
}

void SetMainWindow(QWidget* window) {
  mainWindow() = window;
}

QWidget* MainWindow() {
  return mainWindow().data();
}

QWidget* BoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* window = MainWindow()) return window;
  return QApplication::activeWindow();
}

void ShowGenericError(const std::exception& error) {
  services().messageBox(QString::fromUtf8(error.what()) + ".", ApplicationTitle(), MsgButtons::Ok,
                        MsgIcon::Stop);
}

}  // namespace velmora
