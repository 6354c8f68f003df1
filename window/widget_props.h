// Small property setters shared by the main window's files: label captions that follow their
// text's size, and font and background colours in the palette roles each kind of control reads.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>
#include <QWidget>

namespace velmora {

// A label marked "sizedToText" at design takes the size of every new caption.
inline void SetCaption(QLabel* label, const QString& text) {
  label->setText(text);
  if (label->property("sizedToText").toBool()) label->adjustSize();
}

// Labels draw in WindowText, edits in Text, buttons in ButtonText. Only the enabled groups take
// the colour: a disabled control keeps the palette's greyed text.
inline void SetFontColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, colour);
    palette.setColor(group, QPalette::Text, colour);
    palette.setColor(group, QPalette::ButtonText, colour);
  }
  widget->setPalette(palette);
}

inline void SetBackgroundColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// An error beside a field is the field's description too, so that a screen reader says it with
// the field; an empty text clears both.
inline void ShowFieldError(QWidget* field, QLabel* error, const QString& text) {
  error->setText(text);
  field->setAccessibleDescription(text);
}

}  // namespace velmora
