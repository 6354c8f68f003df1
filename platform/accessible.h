// Names for screen readers where a control's own text does not say what it is.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace velmora {

// The label reads as "<what> <its text> <unit>" ("James plasma 2.23 ng/ml"), kept up to date
// as its text changes. It also offers its text and its number, so that a reader can follow the
// figure as a value.
void SetReadingName(QLabel* label, const QString& what, const QString& unit);

// Shows a reading's new text and tells screen readers that its text and value changed; a text
// equal to the one shown tells nothing.
void SetReadingText(QLabel* label, const QString& text);

// The widget reads as a group of the controls inside it ("panel"), not as a frame, which
// screen readers take for a window of its own.
void ReadAsGroup(QWidget* widget);

// The top-level window reads as a window, and as showing only while the window system has it
// on show: a window whose first show waits for another window (a modal box in its show) is on
// no screen yet, though the toolkit counts it as visible.
void ReadAsWindowOnScreen(QWidget* window);

}  // namespace velmora
