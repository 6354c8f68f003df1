#include "platform/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <limits>

namespace velmora {

namespace {

constexpr char kWhat[] = "velmoraReadingWhat";
constexpr char kUnit[] = "velmoraReadingUnit";
constexpr char kGroup[] = "velmoraReadAsGroup";
constexpr char kWindowOnScreen[] = "velmoraReadAsWindowOnScreen";

bool IsReading(const QObject* object) {
  return object->property(kWhat).isValid();
}

// What every interface made here derives from, to tell them from Qt's own in its cache.
struct Ours {};

QVariant ReadingValue(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? QVariant(value) : QVariant();
}

// A label that has had the focus holds a text control of Qt's, which reports every change of
// its text by itself: a second report would be read twice.
bool ReportsItsOwnText(const QLabel* label) {
  const QObjectList& children = label->children();
  return std::any_of(children.begin(), children.end(), [](const QObject* child) {
    return qstrcmp(child->metaObject()->className(), "QWidgetTextControl") == 0;
  });
}

// A reading label's interface: its name is built from its text when asked, so the text written
// each tick needs no second write; QLabel::setText already tells screen readers it changed.
// Its text and value are the figure shown: read-only, no caret, no selection.
class ReadingAccessible : public QAccessibleWidget,
                          public Ours,
                          public QAccessibleTextInterface,
                          public QAccessibleValueInterface {
 public:
  explicit ReadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    return QStringLiteral("%1 %2 %3")
        .arg(label()->property(kWhat).toString(), shown(), label()->property(kUnit).toString());
  }

  // The text interface.
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    return shown().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override {
    for (int i = 0; i < characterCount(); ++i) {
      if (characterRect(i).contains(point)) return i;
    }
    return -1;
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  // The value interface: a concentration, never set from outside.
  QVariant currentValue() const override { return ReadingValue(shown()); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return std::numeric_limits<double>::max(); }
  QVariant minimumValue() const override { return 0.0; }
  QVariant minimumStepSize() const override { return 0.01; }

 private:
  const QLabel* label() const { return static_cast<const QLabel*>(widget()); }
  QString shown() const { return label()->text(); }
};

// In screen coordinates, where the label draws the character.
QRect ReadingAccessible::characterRect(int offset) const {
  const QString t = shown();
  if (offset < 0 || offset >= t.size()) return {};
  const QFontMetrics metrics(label()->font());
  const QRect line = QStyle::alignedRect(label()->layoutDirection(), label()->alignment(),
                                         QSize(metrics.horizontalAdvance(t), metrics.height()),
                                         label()->contentsRect());
  const QPoint topLeft(line.left() + metrics.horizontalAdvance(t.left(offset)), line.top());
  return {label()->mapToGlobal(topLeft),
          QSize(metrics.horizontalAdvance(t.at(offset)), line.height())};
}

// A window counts as showing once its window-system window is shown, not from the moment the
// toolkit starts to show it.
class WindowOnScreenAccessible : public QAccessibleWidget, public Ours {
 public:
  explicit WindowOnScreenAccessible(QWidget* window)
      : QAccessibleWidget(window, QAccessible::Window) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const QWindow* handle = widget()->windowHandle();
    if (handle == nullptr || !handle->isVisible()) state.invisible = true;
    return state;
  }
};

class GroupAccessible : public QAccessibleWidget, public Ours {
 public:
  explicit GroupAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

QAccessibleInterface* VelmoraFactory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (auto* label = qobject_cast<QLabel*>(object); label != nullptr && IsReading(label)) {
    return new ReadingAccessible(label);
  }
  if (widget->property(kGroup).isValid()) return new GroupAccessible(widget);
  if (widget->property(kWindowOnScreen).isValid() && widget->isWindow()) {
    return new WindowOnScreenAccessible(widget);
  }
  return nullptr;
}

// Marks the widget for the factory. Qt may already have cached a plain interface for it (a
// label's first text does): that one is dropped so that the next query reaches the factory.
void MarkForFactory(QWidget* widget, const char* property, const QVariant& value = true) {
  static const bool installed = (QAccessible::installFactory(VelmoraFactory), true);
  (void)installed;
  widget->setProperty(property, value);
  if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget)) {
    if (dynamic_cast<Ours*>(cached) == nullptr) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
  }
}

}  // namespace

void SetReadingName(QLabel* label, const QString& what, const QString& unit) {
  label->setProperty(kUnit, unit);
  MarkForFactory(label, kWhat, what);
}

void SetReadingText(QLabel* label, const QString& text) {
  const QString shown = label->text();
  if (shown == text) return;
  label->setText(text);
  // With no reader listening, Qt drops the events, but only after resolving the interfaces.
  if (!QAccessible::isActive() || !IsReading(label)) return;
  if (!ReportsItsOwnText(label)) {
    QAccessibleTextUpdateEvent textChanged(label, 0, shown, text);
    QAccessible::updateAccessibility(&textChanged);
  }
  QAccessibleValueChangeEvent valueChanged(label, ReadingValue(text));
  QAccessible::updateAccessibility(&valueChanged);
}

void ReadAsGroup(QWidget* widget) {
  MarkForFactory(widget, kGroup);
}

void ReadAsWindowOnScreen(QWidget* window) {
  MarkForFactory(window, kWindowOnScreen);
}

}  // namespace velmora
