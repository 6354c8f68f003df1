#include "platform/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace velmora {

namespace {

constexpr char kWhat[] = "velmoraReadingWhat";
constexpr char kUnit[] = "velmoraReadingUnit";

// A reading label's interface: its name is built from its text when asked, so the text written
// each tick needs no second write; QLabel::setText already tells screen readers it changed.
class ReadingAccessible : public QAccessibleWidget {
 public:
  explicit ReadingAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    const QLabel* label = static_cast<const QLabel*>(widget());
    return QStringLiteral("%1 %2 %3")
        .arg(label->property(kWhat).toString(), label->text(), label->property(kUnit).toString());
  }
};

QAccessibleInterface* ReadingFactory(const QString&, QObject* object) {
  auto* label = qobject_cast<QLabel*>(object);
  if (label == nullptr || !label->property(kWhat).isValid()) return nullptr;
  return new ReadingAccessible(label);
}

}  // namespace

void SetReadingName(QLabel* label, const QString& what, const QString& unit) {
  static const bool installed = (QAccessible::installFactory(ReadingFactory), true);
  (void)installed;
  label->setProperty(kWhat, what);
  label->setProperty(kUnit, unit);
  // The label's first text has already made Qt cache a plain interface for it; drop that one
  // so that the next query reaches the factory.
  if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(label)) {
    if (dynamic_cast<ReadingAccessible*>(cached) == nullptr) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
  }
}

}  // namespace velmora
