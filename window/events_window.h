// The record's events, listed with their times, and what can be done to them from the keyboard:
// a mark of the user's own, a rate or bolus moved back or changed, one added where it was
// missed, and Undo of the last correction. The main window owns it and makes every change
// through the session; this window only shows and asks.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "bedside/bedside_session.h"
#include "bedside/case_record.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace velmora {

class EventsWindow : public QWidget {
 public:
  struct Hooks {
    std::function<QDateTime()> now;
    // Why it was refused, or none when the session took it.
    std::function<std::optional<QString>(const EntryCorrection&)> correct;
    std::function<void()> undo;
    std::function<void(const QString& text)> mark;
  };
  // What the list shows: the events as they act, the run's start on the wall clock and units.
  struct Listing {
    std::vector<CorrectedEvent> events;
    QDateTime start;
    bool running = false;
    bool canUndo = false;
    QString rateUnit, doseUnit;
  };

  EventsWindow(Hooks hooks, QWidget* mainWindow);
  void show(const Listing& listing);  // also refreshes a window on show
  using QWidget::show;
  // The free text's field takes the focus: the main window's key for a mark of one's own.
  void focusMarkText();

 protected:
  void keyPressEvent(QKeyEvent* event) override;  // Escape closes

 private:
  void build();
  void entryChosen();
  void correctClicked();
  void addClicked();
  void markEntered();
  std::optional<std::int64_t> typedTime() const;  // ms from Start, or none and the error shown
  std::optional<double> typedValue() const;
  void refuse(const QString& reason);

  Hooks hooks_;
  Listing listing_;
  QTreeWidget* list_ = nullptr;
  QLineEdit* timeEdit_ = nullptr;
  QLineEdit* valueEdit_ = nullptr;
  QComboBox* kindBox_ = nullptr;
  QPushButton* correctButton_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* undoButton_ = nullptr;
  QLineEdit* markEdit_ = nullptr;
  QPushButton* markButton_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace velmora
