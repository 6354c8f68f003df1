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

// Labels draw in WindowText, edits in Text, buttons in ButtonText.
inline void SetFontColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

inline void SetBackgroundColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace velmora
