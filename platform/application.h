// The application object: its title and the generic error report for errors that escape a
// handler ("<message>." with the title as caption, a stop icon and OK; the program goes on).
#pragma once

#include <QApplication>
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
