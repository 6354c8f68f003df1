// What a screen reader says for the main window's controls: each edit is named by the label
// in front of it, and each concentration by its row, its column and its unit. Buttons read
// their captions by themselves. The figures can be reached from the keyboard on demand.
#include <QApplication>
#include <QFrame>
#include <QShortcut>
#include <algorithm>
#include <string_view>

#include "platform/accessible.h"
#include "window/unit1.h"

namespace velmora {

namespace {

// No control of the main window, the disclaimer or the trend window has P as its accelerator.
constexpr QKeyCombination kReadFiguresKey = Qt::ALT | Qt::Key_P;

}  // namespace

void TForm1::nameForScreenReaders() {
  Label11->setBuddy(AgeEdit);
  Label6->setBuddy(HeightEdit);
  Label7->setBuddy(WeightEdit);
  Label5->setBuddy(InfRateEdit);
  BolusLabel->setBuddy(BolusEdit);
  SyringeLabel->setBuddy(syringeConcentrationControl());
  syringeConcentrationControl()->setAccessibleName(QStringLiteral("Syringe concentration (") +
                                                   profile().doseUnit + QStringLiteral("/ml)"));
  SyringeVolumeEdit->setAccessibleName(QStringLiteral("Syringe volume (ml)"));
  Doseline->setAccessibleName(QStringLiteral("Given since Start"));
  Syringeline->setAccessibleName(QStringLiteral("Syringe"));
  datafileopenlabel->setBuddy(datafilename);
  Panel1->setAccessibleName(Label17->text());
  ReadAsGroup(Panel1);
  // Its first show waits for the disclaimer's answer, off the screen.
  ReadAsWindowOnScreen(this);

  const QString& unit = profile().concentrationUnit;
  const struct {
    QLabel* row;
    QLabel* plasma;
    QLabel* effect;
  } rows[] = {{Label12, Jameslabel, James1label},
              {Label13, Humelabel, Hume1label},
              {Label14, Hanlabel, Han1label},
              {Label21, Eleveldlabel, Eleveld1label}};
  for (const auto& r : rows) {
    SetReadingName(r.plasma, r.row->text() + QLatin1Char(' ') + Label15->text().toLower(), unit);
    SetReadingName(r.effect, r.row->text() + QLatin1Char(' ') + Label16->text().toLower(), unit);
  }
  offerFiguresToKeyboard();
}

// Row by row, plasma before effect, as they are read on the screen.
std::array<QLabel*, 8> TForm1::figureLabels() const {
  return {Jameslabel, James1label, Humelabel,    Hume1label,
          Hanlabel,   Han1label,   Eleveldlabel, Eleveld1label};
}

bool TForm1::inFigures(const QWidget* widget) const {
  const std::array<QLabel*, 8> figures = figureLabels();
  return widget == Panel1 || std::find(figures.begin(), figures.end(), widget) != figures.end();
}

// The figures change every tick without the focus: a reader hears them when the user asks,
// and Tab then walks them. Leaving the panel for another control puts the designed walk back; a
// box or another window taking the focus for a while does not.
void TForm1::offerFiguresToKeyboard() {
  auto* readFigures = new QShortcut(QKeySequence(kReadFiguresKey), this);
  readFigures->setObjectName(QStringLiteral("ReadFiguresShortcut"));
  connect(readFigures, &QShortcut::activated, this, [this] {
    takeFiguresIntoTabWalk(true);
    Panel1->setFocus(Qt::ShortcutFocusReason);
  });
  figureFocusWatch_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now != nullptr && now->window() == this && !inFigures(now))
          takeFiguresIntoTabWalk(false);
        if (inFigures(old)) markFigureFocus(old, false);
        if (inFigures(now)) markFigureFocus(now, true);
      });
}

// Labels and the panel draw no focus of their own: a box round the one that has it, so that a
// sighted keyboard user sees where Alt+P and Tab are.
void TForm1::markFigureFocus(QWidget* widget, bool focused) {
  auto* frame = static_cast<QFrame*>(widget);
  if (widget == Panel1) {
    frame->setFrameStyle(focused ? QFrame::Box | QFrame::Plain : QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(focused ? 2 : 1);
  } else {
    // A label with a frame indents its text by half an x: the figure would jump.
    static_cast<QLabel*>(widget)->setIndent(0);
    frame->setFrameStyle(focused ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
  }
}

void TForm1::takeFiguresIntoTabWalk(bool taken) {
  const Qt::FocusPolicy policy = taken ? Qt::TabFocus : Qt::NoFocus;
  Panel1->setFocusPolicy(policy);
  for (QLabel* figure : figureLabels()) figure->setFocusPolicy(policy);
}

}  // namespace velmora
