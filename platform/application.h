// The application object: its title and the generic error report for errors that escape a
// handler ("<message>." with the title as caption, a stop icon and OK; the program goes on).
#pragma once

#include <QApplication>
#include <QSettings>
#include <exception>
#include <functional>

namespace velmora {

class VelmoraApplication : public QApplication {
 public:
  VelmoraApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// What a program keeps for its user between runs (the trend's place and size, its wake-up
// level, the plan's choices): each program's own, under the organisation Velmora. The first
// is the running program's; tests name a program by its title.
QSettings UserSettings();
QSettings UserSettings(const QString& applicationTitle);

// The application's main window: the first window created registers itself, and goes with it.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();
// The owner of a box or dialog about to open: the modal window on top (the disclaimer while it
// is up, or a box under the new one), else the main window, shown or hidden in the tray. Never
// none while a main window exists, so that closing a box cannot look like closing the program's
// last window.
QWidget* BoxOwner();

// Shows the generic error box for an error that escaped a handler.
void ShowGenericError(const std::exception& error);

// Wraps a handler so that an escaping error goes to the generic error report and ends only
// that handler. Connect every control handler through it.
template <class F>
auto Guarded(F handler) {
  return [handler = std::move(handler)](auto&&... args) {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (const std::exception& error) {
      ShowGenericError(error);
    }
  };
}

}  // namespace velmora
