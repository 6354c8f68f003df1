/*
 * Lists a run's events and turns what the user types into corrections, added entries, marks and
 * requests to undo. show() keeps a copy of the listing, rebuilds the list and picks an entry, and
 * picking one fills the time and value fields through entryChosen(). The buttons and the Enter key
 * read those fields back and pass the request on through the hooks. The main window answers an
 * accepted correction by calling show() again before the hook returns, so list items do not
 * outlive such a call.
 */
#include "window/events_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// Each list item carries its event's source under this role in column 0. The row number would not
// do, since show() leaves some events out.
constexpr int kSourceRole = Qt::UserRole;

QString KindText(CaseEventKind kind) {
  switch (kind) {
    case CaseEventKind::Start:
      return QStringLiteral("Start");
    case CaseEventKind::Rate:
      return QStringLiteral("Rate");
    case CaseEventKind::Bolus:
      return QStringLiteral("Bolus");
    case CaseEventKind::Abort:
      return QStringLiteral("Abort");
    case CaseEventKind::Syringe:
      return QStringLiteral("Syringe");
    case CaseEventKind::Mark:
      return QStringLiteral("Mark");
    default:
      return QString::fromLatin1(EventName(kind));
  }
}

// Seventeen significant digits are enough for a double to be read back unchanged, and the C locale
// keeps the decimal point whatever the user's settings. Kinds without a figure get an empty cell.
QString ValueText(const CaseEvent& e) {
  if (e.kind == CaseEventKind::Mark) return QString::fromStdString(e.text);
  if (e.kind != CaseEventKind::Rate && e.kind != CaseEventKind::Bolus &&
      e.kind != CaseEventKind::Syringe) {
    return QString();
  }
  return QLocale::c().toString(e.value, 'g', 17) + u' ' + QString::fromStdString(e.unit);
}

// This window is no QDialog, so autoDefault starts off and has to be set here. The button has no
// parent until build() puts it in a layout.
QPushButton* Button(const char* name, const QString& text) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(true);  // Enter on a focused button presses it
  return button;
}

QLineEdit* Edit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

}  // namespace

// Qt::Window makes this a window of its own, while the parent still deletes it. All four hooks
// must be set, as they are called without a test for an empty function.
EventsWindow::EventsWindow(Hooks hooks, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("EventsWindow"));
  setWindowTitle(QStringLiteral("Events and marks"));
  build();
}

void EventsWindow::build() {
  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("eventsList"));
  list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Value"),
                          QStringLiteral("Corrected")});
  list_->setRootIsDecorated(false);
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list_->setMinimumSize(420, 220);
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] { entryChosen(); });

  timeEdit_ = Edit("correctionTime");
  valueEdit_ = Edit("correctionValue");
  kindBox_ = new QComboBox;
  kindBox_->setObjectName(QStringLiteral("correctionKind"));
  // The order matters: entryChosen() and addClicked() take index 0 as Rate and index 1 as Bolus.
  kindBox_->addItems({QStringLiteral("Rate"), QStringLiteral("Bolus")});
  correctButton_ = Button("correctButton", QStringLiteral("&Correct"));
  addButton_ = Button("addEntryButton", QStringLiteral("&Add"));
  undoButton_ = Button("undoButton", QStringLiteral("&Undo"));
  markEdit_ = Edit("markEdit");
  markButton_ = Button("markButton", QStringLiteral("Add &mark"));
  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("eventsError"));
  // Refusals from the hook land here too; as plain text, a "<" in one is shown and not read as
  // markup.
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  connect(correctButton_, &QPushButton::clicked, this, [this] { correctClicked(); });
  connect(addButton_, &QPushButton::clicked, this, [this] { addClicked(); });
  connect(undoButton_, &QPushButton::clicked, this, [this] {
    error_->clear();
    hooks_.undo();
  });
  connect(markButton_, &QPushButton::clicked, this, [this] { markEntered(); });
  connect(markEdit_, &QLineEdit::returnPressed, this, [this] { markEntered(); });
  // Enter in the fields corrects the chosen entry, as the keyboard would reach Correct.
  for (QLineEdit* field : {timeEdit_, valueEdit_}) {
    connect(field, &QLineEdit::returnPressed, this, [this] { correctClicked(); });
  }

  // The Alt letters are I, V and K for the fields and C, A, U and M for the buttons. A new caption
  // needs another letter, as Qt does not press a button whose letter is shared.
  auto* timeCaption = new QLabel(QStringLiteral("T&ime (hh:mm:ss):"));
  timeCaption->setBuddy(timeEdit_);
  auto* valueCaption = new QLabel(QStringLiteral("&Value:"));
  valueCaption->setBuddy(valueEdit_);
  auto* markCaption = new QLabel(QStringLiteral("Mar&k text:"));
  markCaption->setBuddy(markEdit_);
  auto* grid = new QGridLayout;
  grid->addWidget(timeCaption, 0, 0);
  grid->addWidget(timeEdit_, 0, 1);
  grid->addWidget(valueCaption, 0, 2);
  grid->addWidget(valueEdit_, 0, 3);
  grid->addWidget(correctButton_, 1, 0);
  grid->addWidget(kindBox_, 1, 1);
  grid->addWidget(addButton_, 1, 2);
  grid->addWidget(undoButton_, 1, 3);
  grid->addWidget(markCaption, 2, 0);
  grid->addWidget(markEdit_, 2, 1, 1, 2);
  grid->addWidget(markButton_, 2, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(grid);
  layout->addWidget(error_);
  // Tab order can be set only between widgets of one window, so this has to follow the layouts,
  // which give the widgets their parent.
  setTabOrder(list_, timeEdit_);
  setTabOrder(timeEdit_, valueEdit_);
  setTabOrder(valueEdit_, correctButton_);
  setTabOrder(correctButton_, kindBox_);
  setTabOrder(kindBox_, addButton_);
  setTabOrder(addButton_, undoButton_);
  setTabOrder(undoButton_, markEdit_);
  setTabOrder(markEdit_, markButton_);
}

void EventsWindow::show(const Listing& listing) {
  // Stored before the list is touched, because setCurrentItem() below runs entryChosen(), which
  // looks the event up in listing_.
  listing_ = listing;
  // Remembered by source, since clear() deletes the items. The same entry is chosen again below,
  // which also refills the fields from the new listing over whatever was typed there.
  const QVariant chosen =
      list_->currentItem() ? list_->currentItem()->data(0, kSourceRole) : QVariant();
  list_->clear();
  for (const CorrectedEvent& e : listing.events) {
    if (e.event.kind == CaseEventKind::Row) continue;
    auto* item = new QTreeWidgetItem(
        list_, {listing.start.addMSecs(e.event.ms).toString(QStringLiteral("HH:mm:ss")),
                KindText(e.event.kind), ValueText(e.event),
                e.corrected ? QStringLiteral("corrected") : QString()});
    item->setData(0, kSourceRole, QVariant::fromValue<qulonglong>(e.source));
    if (chosen.isValid() && chosen.toULongLong() == e.source) list_->setCurrentItem(item);
  }
  for (QWidget* w : {static_cast<QWidget*>(correctButton_), static_cast<QWidget*>(addButton_),
                     static_cast<QWidget*>(markButton_), static_cast<QWidget*>(markEdit_)}) {
    w->setEnabled(listing.running);
  }
  undoButton_->setEnabled(listing.canUndo);
  // Reached on the first listing, or when the chosen entry is gone, for example after an added one
  // was undone: the last event listed is taken. An empty list leaves the fields as they were.
  if (list_->currentItem() == nullptr && list_->topLevelItemCount() > 0) {
    list_->setCurrentItem(list_->topLevelItem(list_->topLevelItemCount() - 1));
  }
}

void EventsWindow::focusMarkText() {
  // Shows the window without refreshing the list; the main window's key fills it beforehand
  // through EventsButtonClick(). With no run going the mark field is disabled and does not take
  // the focus.
  QWidget::show();
  raise();
  activateWindow();
  markEdit_->setFocus();
}

void EventsWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Closing just hides the window, so the main window's pointer stays valid and the next opening
    // refreshes the list.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The entry's time and value go to the fields, to be changed there.
void EventsWindow::entryChosen() {
  const QTreeWidgetItem* item = list_->currentItem();
  if (item == nullptr) return;
  const auto source = item->data(0, kSourceRole).toULongLong();
  for (const CorrectedEvent& e : listing_.events) {
    if (e.source != source) continue;
    timeEdit_->setText(item->text(0));
    // Other kinds leave the value field blank, which typedValue() turns down, and leave the kind
    // box as it was.
    const bool entry = e.event.kind == CaseEventKind::Rate || e.event.kind == CaseEventKind::Bolus;
    valueEdit_->setText(entry ? QLocale::c().toString(e.event.value, 'g', 17) : QString());
    if (entry) kindBox_->setCurrentIndex(e.event.kind == CaseEventKind::Rate ? 0 : 1);
  }
}

// A time of day on the run's clock: the last such moment not after now.
std::optional<std::int64_t> EventsWindow::typedTime() const {
  const QString text = timeEdit_->text().trimmed();
  // "H" takes one or two digits, so 9:05:00 and 09:05:00 both pass; 9:05 falls to the second
  // format and means 9:05:00.
  QTime time = QTime::fromString(text, QStringLiteral("H:mm:ss"));
  if (!time.isValid()) time = QTime::fromString(text, QStringLiteral("H:mm"));
  if (!time.isValid()) return std::nullopt;
  const QDateTime now = hooks_.now();
  QDateTime at = now;
  at.setTime(time);
  // Carries a run past midnight. With Start at 23:30:00 and now 00:10:00, a typed 23:58:00 would
  // lie ahead today, so it becomes yesterday's and gives 28 minutes, 1,680,000 ms. A time before
  // Start comes out negative and is left to the correct hook to judge.
  if (at > now) at = at.addDays(-1);
  return listing_.start.msecsTo(at);
}

std::optional<double> EventsWindow::typedValue() const {
  bool ok = false;
  const double value = QLocale::c().toDouble(valueEdit_->text().trimmed(), &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

void EventsWindow::refuse(const QString& reason) {
  error_->setText(reason);
}

void EventsWindow::correctClicked() {
  const QTreeWidgetItem* item = list_->currentItem();
  const std::optional<std::int64_t> at = typedTime();
  const std::optional<double> value = typedValue();
  if (item == nullptr) return refuse(QStringLiteral("Choose a rate or a bolus in the list."));
  if (!at) return refuse(QStringLiteral("The time must read hh:mm:ss."));
  if (!value) return refuse(QStringLiteral("The value must be a number."));
  EntryCorrection correction;
  // The entry names the event to change and kind stays at its default; addClicked() does the
  // reverse. The item is read before the hook runs, because an accepted correction rebuilds the
  // list and deletes it.
  correction.entry = static_cast<std::size_t>(item->data(0, kSourceRole).toULongLong());
  correction.atMs = *at;
  correction.value = *value;
  const std::optional<QString> refused = hooks_.correct(correction);
  // An accepted correction gives an empty text, which wipes an earlier refusal.
  error_->setText(refused.value_or(QString()));
}

void EventsWindow::addClicked() {
  const std::optional<std::int64_t> at = typedTime();
  const std::optional<double> value = typedValue();
  if (!at) return refuse(QStringLiteral("The time must read hh:mm:ss."));
  if (!value) return refuse(QStringLiteral("The value must be a number."));
  EntryCorrection correction;
  correction.kind = kindBox_->currentIndex() == 0 ? CaseEventKind::Rate : CaseEventKind::Bolus;
  correction.atMs = *at;
  correction.value = *value;
  const std::optional<QString> refused = hooks_.correct(correction);
  error_->setText(refused.value_or(QString()));
}

void EventsWindow::markEntered() {
  // Trims the ends and turns each inner run of white space into one space; a text of blanks alone
  // is dropped without a message.
  const QString text = markEdit_->text().simplified();
  if (text.isEmpty()) return;
  hooks_.mark(text);
  markEdit_->clear();
  error_->clear();
}

}  // namespace velmora
