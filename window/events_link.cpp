// The main window's side of marks and late corrections: the keys that mark induction,
// intubation, incision and the end of surgery, the Events button and its window, and a run
// computed again from Start on its corrected record, shown, drawn and written as a whole.
#include <QShortcut>

#include "bedside/trend_model.h"
#include "platform/services.h"
#include "window/events_window.h"
#include "window/trend_window.h"
#include "window/unit1.h"

namespace velmora {

namespace {

struct MarkKey {
  QKeyCombination key;
  const char* text;
};
constexpr MarkKey kMarkKeys[] = {
    {Qt::CTRL | Qt::Key_1, "Induction"},
    {Qt::CTRL | Qt::Key_2, "Intubation"},
    {Qt::CTRL | Qt::Key_3, "Incision"},
    {Qt::CTRL | Qt::Key_4, "End of surgery"},
};
// A mark of one's own: the events window's field takes the text.
constexpr QKeyCombination kOwnMarkKey = Qt::CTRL | Qt::Key_M;

}  // namespace

void TForm1::buildMarkKeys() {
  for (const MarkKey& mark : kMarkKeys) {
    auto* shortcut = new QShortcut(QKeySequence(mark.key), this);
    connect(shortcut, &QShortcut::activated, this,
            [this, text = QString::fromLatin1(mark.text)] { AddMark(text); });
  }
  auto* own = new QShortcut(QKeySequence(kOwnMarkKey), this);
  connect(own, &QShortcut::activated, this, [this] {
    EventsButtonClick();
    eventsWindow_->focusMarkText();
  });
  connect(EventsButton, &QPushButton::clicked, this, [this] { EventsButtonClick(); });
}

void TForm1::EventsButtonClick() {
  if (eventsWindow_ == nullptr) {
    EventsWindow::Hooks hooks{
        .now = [] { return services().now(); },
        .correct = [this](const EntryCorrection& c) { return CorrectEntry(c); },
        .undo = [this] { UndoCorrection(); },
        .mark = [this](const QString& text) { AddMark(text); },
    };
    eventsWindow_ = new EventsWindow(std::move(hooks), this);
  }
  eventsWindow_->show();
  eventsChanged();
  eventsWindow_->raise();
  eventsWindow_->activateWindow();
}

void TForm1::AddMark(const QString& text) {
  writeRecordLines(session_.Mark(services().monotonicMs(), text.toStdString()).recordLines);
}

std::optional<QString> TForm1::CorrectEntry(const EntryCorrection& correction) {
  const std::int64_t now = services().monotonicMs();
  if (const auto refused = session_.CheckCorrection(now, correction)) {
    return QString::fromStdString(*refused);
  }
  takeReplayed(session_.Correct(now, correction));
  return std::nullopt;
}

void TForm1::UndoCorrection() {
  takeReplayed(session_.UndoCorrection(services().monotonicMs()));
}

// Every figure from the corrected record: the file's rows replaced, the trend drawn again from
// Start, the rate and bolus lines and the plan as the record now has them.
void TForm1::takeReplayed(const SessionChange& change) {
  if (!change.replayed) return;
  writeRecordLines(change.recordLines);
  replaceDataRows(change.rows);
  if (change.fault && hooks_.engineFailed) {
    hooks_.engineFailed(QString::fromStdString(*change.fault));
  }
  if (!change.ticks.empty()) {
    showTickOutputs(change.ticks.back().concentrations);
    showSecondOutputs(change.ticks.back().second);
  }
  markConcentrationsStale(change.lastTickFailed);
  showConfirmedRate(session_.run().confirmedRate());
  showBolusLine();
  if (trendWindow_ != nullptr) trendWindow_->clearRun();
  followPlan();
  pushTrend();
  eventsChanged();
}

void TForm1::eventsChanged() {
  if (trendWindow_ == nullptr && (eventsWindow_ == nullptr || !eventsWindow_->isVisible())) return;
  const std::vector<CorrectedEvent> events = session_.correctedEvents();
  if (trendWindow_ != nullptr) trendWindow_->setMarks(TrendModel::MarksOf(events));
  if (eventsWindow_ == nullptr || !eventsWindow_->isVisible()) return;
  eventsWindow_->show({.events = events,
                       .start = runStartDateTime_,
                       .running = session_.running(),
                       .canUndo = session_.canUndoCorrection(),
                       .rateUnit = profile().rateUnit,
                       .doseUnit = profile().doseUnit});
}

}  // namespace velmora
