// The disclaimer window: design, text, highlighting at every show, and its three buttons.
#include "shell/unit2.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/activation.h"
#include "platform/application.h"
#include "platform/faces.h"
#include "platform/placement.h"
#include "platform/services.h"
#include "profiles/disclaimer.h"

namespace velmora {

namespace {

// The designed outer size is 601 x 475; this is what remains inside the frame and title bar.
constexpr int kClientWidth = 593;
constexpr int kClientHeight = 448;

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);

QFont FormFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// Stands in for Times New Roman, 13 pixels.
QFont TextFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(13);
  return font;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        QStyle::StandardPixmap picture, const QRect& rect) {
  auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(rect);
  return button;
}

// The file is missing, or it is there and no program takes PDF files: then the user is told where
// it is, to open it some other way.
QString HelpFailureText(int shellResult) {
  if (shellResult != kOpenNoProgram) return QStringLiteral("Help file not found.");
  return QStringLiteral(
             "No program to open PDF files is set up on this desktop. The help file "
             "is:\n") +
         QFileInfo(QDir::current(), QString::fromLatin1(kHelpDocument)).absoluteFilePath();
}

}  // namespace

QStringList DisclaimerLines(const DrugProfile& profile) {
  QStringList lines = {
      kDisclaimerFirstLine,
      "",
      "This program does NOT teach the user how to perform total intravenous anaesthesia, but "
      "seeks to",
      "provide information on the calculated compartment concentrations for propofol or "
      "remifentanil using",
      "the James, Hume & Wyeth and Janmahasation lean body mass equations.",
      "",
      "This program must only be used by those competent in total intravenous anaesthesia.",
      "",
      "THIS PROGRAM IS NOT A MEDICAL DEVICE!",
      "Neither the author nor any internet site is responsible for the use of this program. "
      "This program does",
      "not connect to, or control in any way, any intravenous infusion device.",
      "",
      "Brief operating instructions.",
      "",
      "Minimum equipment - a Linux desktop with Qt 6 on X11 or XWayland, a screen of 800x600. A "
      "mouse",
      "or similar pointing device is recommended, although all buttons and edit boxes may be "
      "tabbed. Both",
      "programs may  be run simultaneously, though on a screen of 800x600 you will have to tab "
      "between ",
      "them.",
      "",
      "On running the program you will need to enter the patient details, height, weight, age & "
      "gender. An age",
      "of zero is accepted, but height and weight must be greater than zero. Take care to enter "
      "correctly as the",
      "patient data cannot be changed once the program is run. Data may be stored as a comma "
      "separated text ",
      "",  // line 23, below
      "",  // line 24, below
      "",
      "The program can then be started at the default infusion rate ( 0 ). You may change the "
      "infusion rate at",
      "any time. Once you change the entry you must confirm the change using the adjacent "
      "button. The ",
      "program will calculate the plasma and effect concentrations according to the Minto "
      "(remifentanil)or",
      "Schnider (propofol) model but with three different lean body mass equations. Please note, "
      "unlike some",
      "pumps, there is NO upper BMI limit for James. You will have to copy your pump settings "
      "into this ",
      "program as there is no other means to do so!",
      "",
      "You may stop the program at any time either by setting the pump rate to zero ( "
      "concentrations will still",
      "be calculated ) or by the 'Abort' key, which will restore the program default settings.",
      "",
      "If you press 'Cancel' then the program will terminate. Pressing 'Accept' means that the "
      "user",
      "accepts the limitations above.",
      "",
      profile.disclaimerLine39,
      profile.disclaimerLine40,
  };
  const QString fileLine =
      "file (CSV) which may be loaded into most spreadsheeets and databases. The file will be "
      "closed on ";
  if (profile.disclaimerBreaksBeforeHitting) {
    lines[22] = fileLine;
    lines[23] = "hitting either the 'Abort' or 'Cancel' keys.";
  } else {
    lines[22] = fileLine + "hitting ";
    lines[23] = "either the 'Abort' or 'Cancel' keys.";
  }
  return lines;
}

TForm2::TForm2(const DrugProfile& profile, QWidget* mainWindow)
    : QDialog(nullptr), profile_(profile), mainWindow_(mainWindow) {
  buildDesign();
  connectHandlers();
  if (profile_.disclaimerVisibleAtCreation) {
    // The main window's first show hides it and shows it again modally a moment later: the
    // focus belongs to that show. Taken now, it would leave with the hide and come back to a
    // window that Qt has stopped counting as active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
  }
}

void TForm2::buildDesign() {
  const DisclaimerGeometry& g = profile_.disclaimer;
  setObjectName(QStringLiteral("Form2"));
  // A title bar without system menu, minimise, maximise or close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(profile_.disclaimerCaption);
  UseDesignedFaces(this);
  setFont(FormFont());
  setFixedSize(kClientWidth, kClientHeight);
  PlaceAtDesignedPosition(this, g.position);

  BitBtn1 = MakeButton(this, "BitBtn1", "&Accept", QStyle::SP_DialogOkButton, g.acceptButton);
  BitBtn1->setDefault(true);
  BitBtn2 = MakeButton(this, "BitBtn2", "Cancel", QStyle::SP_DialogCancelButton, g.cancelButton);

  RichEdit1 = new QTextEdit(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setGeometry(g.richEdit);
  RichEdit1->setFont(TextFont());
  RichEdit1->document()->setDefaultFont(TextFont());
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RichEdit1->setPlainText(DisclaimerLines(profile_).join(QLatin1Char('\n')));
  RichEdit1->setReadOnly(true);
  RichEdit1->setAccessibleName(profile_.disclaimerCaption);
  RichEdit1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  BitBtn3 = MakeButton(this, "BitBtn3", "&Help", QStyle::SP_DialogHelpButton, g.helpButton);

  // The text keeps Enter: the window's default button is for its own Enter only.
  RichEdit1->installEventFilter(this);

  setTabOrder(BitBtn1, BitBtn2);
  setTabOrder(BitBtn2, RichEdit1);
  setTabOrder(RichEdit1, BitBtn3);
}

void TForm2::connectHandlers() {
  // Each button's modal result ends a modal show after its handler, even one that failed.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    Guarded([this] { BitBtn1Click(); })();
    done(QDialog::Accepted);
  });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    Guarded([this] { BitBtn2Click(); })();
    done(QDialog::Rejected);
  });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn3Click(); })(); });
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Guarded([this] { onshow(); })();
  // Hidden while active and shown again at once, the window would stay inactive: no focus in
  // the text, Tab moving nothing.
  ResumeActivation(this);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == RichEdit1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The window is left through Accept or Cancel only.
void TForm2::closeEvent(QCloseEvent* event) {
  event->ignore();
}

// Escape presses the window's cancel button, as any other way of cancelling would.
void TForm2::reject() {
  BitBtn2->click();
}

int TForm2::find(const QString& phrase, int from) const {
  const QTextCursor match =
      RichEdit1->document()->find(phrase, from, QTextDocument::FindCaseSensitively);
  return match.isNull() ? -1 : match.selectionStart();
}

void TForm2::selectAndFormat(int start, int length, bool red) {
  QTextCursor cursor(RichEdit1->document());
  cursor.setPosition(start);
  cursor.setPosition(start + length, QTextCursor::KeepAnchor);
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  if (red) format.setForeground(kRed);
  cursor.mergeCharFormat(format);
}

void TForm2::onshow() {
  struct Step {
    const char* phrase;
    int length;
    bool fromSelectionEnd;
    bool red;
  };
  static constexpr Step kSteps[] = {
      {"IMPORTANT", 27, false, true},  // the whole first line
      {"THIS PROGRAM IS NOT A MEDICAL DEVICE!", 37, true, true},
      {"Brief operating instructions.", 29, true, false},
      {"Cancel", 6, false, false},
      {"Abort", 5, false, false},
      {"Abort", 5, true, false},
      {"Cancel", 6, true, false},
      {"Accept", 6, true, false},
  };

  // A change of look, not of text: told to the text view, it would reach a screen reader as
  // the whole text taken away and written again, once for every phrase. Its layout follows
  // the document without being told, and the view is repainted below.
  const QSignalBlocker quiet(RichEdit1->document());
  // The whole text starts black and regular, so every show gives the same result.
  QTextCursor all(RichEdit1->document());
  all.select(QTextCursor::Document);
  QTextCharFormat plain;
  plain.setForeground(kBlack);
  plain.setFontWeight(QFont::Normal);
  all.mergeCharFormat(plain);

  int selectionStart = 0;
  int selectionLength = 0;
  for (const Step& step : kSteps) {
    const int from = step.fromSelectionEnd ? selectionStart + selectionLength : 0;
    const int found = find(QString::fromLatin1(step.phrase), from);
    if (found < 0) continue;  // the fixed text holds every phrase
    selectionStart = found;
    selectionLength = step.length;
    selectAndFormat(selectionStart, selectionLength, step.red);
  }

  QTextCursor caret(RichEdit1->document());
  caret.setPosition(0);
  RichEdit1->setTextCursor(caret);
  RichEdit1->viewport()->update();
  RichEdit1->setFocus();
}

void TForm2::BitBtn1Click() {
  // The order differs between the builds; nobody sees a difference.
  if (profile_.acceptShowsMainBeforeHiding) {
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
    hide();
  } else {
    hide();
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
  }
}

void TForm2::BitBtn2Click() {
  mainWindow_->close();
}

void TForm2::BitBtn3Click() {
  const int result = services().openDocument(QString::fromLatin1(kHelpDocument), this);
  if (result < 32) services().simpleMessage(HelpFailureText(result), ApplicationTitle());
}

}  // namespace velmora
