// The main window's make-up: every control at its designed place (pixels at 96 dpi), with its
// text, font, colour and tab order. Geometry that differs between the programs comes from the
// profile.
#include <QFrame>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <algorithm>
#include <array>

#include "platform/formats.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

constexpr int kClientWidth = 621;
// The concentrations grow by the Eleveld row; below them the bolus entry and its line share
// one row, and the trend goes to the right column. The window must stay on a 1280x1024 screen
// with a panel at twice the size: the syringe's controls and lines share rows already there.
constexpr int kClientHeight = 484;
constexpr int kPanelHeight = 162;
constexpr int kBolusRowTop = 450;
constexpr int kGlyphSize = 18;

const QColor kBlack(0, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);

// The designed face is a bitmap sans-serif; Liberation Sans keeps its widths close, so the
// fixed-size labels still hold their texts. DejaVu Sans stands in where it is missing.
QFont DesignFont(int pixelHeight, bool bold, bool underline = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

QPainterPath TickPath() {
  QPainterPath path;
  path.moveTo(3, 9);
  path.lineTo(7, 13);
  path.lineTo(15, 4);
  return path;
}

// A tick drawn as a broad stroke in `outline` with a narrow one in `fill` on top.
QPixmap TickPixmap(const QColor& outline, const QColor& fill) {
  QPixmap pixmap(kGlyphSize, kGlyphSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(outline, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(TickPath());
  painter.setPen(QPen(fill, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(TickPath());
  painter.end();
  return pixmap;
}

// The confirm glyph: a green tick, and a grey outline of it for the disabled state.
QIcon TickGlyph() {
  const QPixmap normal = TickPixmap(QColor(0, 96, 0), QColor(0, 192, 0));
  const QPixmap disabled = TickPixmap(QColor(128, 128, 128), QColor(255, 255, 255));
  QIcon icon;
  icon.addPixmap(normal, QIcon::Normal);
  icon.addPixmap(disabled, QIcon::Disabled);
  return icon;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& rect, const QString& text,
                  const QFont& font, const QColor& colour, bool sizedToText) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // captions are never markup
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setProperty("sizedToText", sizedToText);
  label->setGeometry(rect);
  SetFontColour(label, colour);
  SetCaption(label, text);
  return label;
}

// The time's designed width holds a 24-hour clock; the user's format may take more ("01:26:55
// PM"), and then the label grows to its widest hour, as far as the window's edge.
void WidenForTheTimeFormat(QLabel* label) {
  int widest = label->width();
  for (int hour = 0; hour < 24; ++hour) {
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(LongTimeText(hour / 24.0)));
  }
  label->resize(std::min(widest, kClientWidth - label->x()), label->height());
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& rect, const QString& text,
                    const QFont& font) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setFont(font);
  edit->setGeometry(rect);
  edit->setText(text);
  SetFontColour(edit, kBlack);
  return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& rect, const QString& text,
                        const QFont& font, const QIcon& glyph = {}) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(font);
  button->setGeometry(rect);
  button->setText(text);
  // Enter on a focused button presses it, as the keyboard does on the desktop it came from.
  button->setAutoDefault(true);
  if (!glyph.isNull()) {
    button->setIcon(glyph);
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
  }
  SetFontColour(button, kBlack);
  return button;
}

}  // namespace

void TForm1::buildDesign() {
  const MainWindowGeometry& g = profile().mainWindow;
  const QColor accent = profile().accentColour;
  const QFont bold13 = DesignFont(13, true);
  const QFont bold16 = DesignFont(16, true);
  const QIcon tick = TickGlyph();

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(profile().mainCaption);
  setWindowIcon(profile().applicationIcon());
  UseDesignedFaces(this);
  setFont(DesignFont(11, false));
  resize(kClientWidth, kClientHeight);
  PlaceAtDesignedPosition(this, g.formPosition);

  Label3 = MakeLabel(this, "Label3", g.label3, profile().titleLine, DesignFont(24, false), accent,
                     false);
  BitBtn1 = MakeButton(this, "BitBtn1", g.bitBtn1, QStringLiteral("&Help"), font(),
                       style()->standardIcon(QStyle::SP_DialogHelpButton));
  Label20 = MakeLabel(this, "Label20", g.label20, profile().contactLine, DesignFont(13, false),
                      accent, g.label20SizedToText);
  Label4 = MakeLabel(this, "Label4", g.label4, profile().modelLabelText, bold16, accent, false);

  Label11 = MakeLabel(this, "Label11", {16, 80, 51, 25}, "Age (y)", bold13, kBlack, true);
  AgeEdit = MakeEdit(this, "AgeEdit", {72, 80, 49, 24}, QString(), bold13);
  Label6 = MakeLabel(this, "Label6", {136, 80, 73, 17}, "Height (m)", bold13, kBlack, false);
  HeightEdit = MakeEdit(this, "HeightEdit", {216, 80, 57, 24}, "0", bold13);
  Label7 = MakeLabel(this, "Label7", {280, 80, 81, 25}, "Weight( kg)", bold13, kBlack, false);
  WeightEdit = MakeEdit(this, "WeightEdit", g.weightEdit, QString(), bold13);
  Genderbutton = MakeButton(this, "Genderbutton", g.genderButton, "Male", bold13);
  // Enter after the weight lands here; a second Enter must not change the gender.
  // Click and space still toggle.
  Genderbutton->setAutoDefault(false);
  ConfirmPatient =
      MakeButton(this, "ConfirmPatient", g.confirmPatient, "Confirm patient", bold13, tick);

  Label8 = MakeLabel(this, "Label8", g.label8, "LBM (James)", bold13, kBlack, false);
  Label10 = MakeLabel(this, "Label10", g.label10, "LBM (Janmahasation)", bold13, kBlack, false);
  datafileopenlabel = MakeLabel(this, "datafileopenlabel", g.dataFileOpenLabel,
                                "Data file open:", bold13, kBlack, true);
  datafilename = MakeEdit(this, "datafilename", {448, 176, 153, 21}, "datafilename", font());
  // It shows where the rows go; an edited text would show a path they do not go to.
  datafilename->setReadOnly(true);
  Label9 = MakeLabel(this, "Label9", g.label9, "LBM (Hume)", bold13, kBlack, false);
  BMIlabel = MakeLabel(this, "BMIlabel", g.bmiLabel, "BMI ", bold13, kBlack, g.bmiLabelSizedToText);
  FFMlabel =
      MakeLabel(this, "FFMlabel", {16, 120, 172, 25}, "FFM (Al-Sallami)", bold13, kBlack, false);

  Label5 = MakeLabel(this, "Label5", g.label5, profile().rateLabelText, bold13, kBlack, true);
  InfRateEdit = MakeEdit(this, "InfRateEdit", {200, 216, 57, 24}, "0", bold13);
  Changebutton =
      MakeButton(this, "Changebutton", {264, 216, 177, 25}, "Confirm Rate Change", bold13);
  StartButton = MakeButton(this, "StartButton", {448, 216, 153, 25}, "Start", bold13, tick);
  StartButton->setEnabled(false);
  Infratelabel = MakeLabel(this, "Infratelabel", g.infRateLabel, QString(), bold13,
                           profile().rateLineColour, false);
  // After the rate line's text, to the right edge: a due step on a bright ground, read at a
  // glance beside the rate the pump runs at.
  QFont plan = font();
  plan.setPixelSize(12);
  Planline = MakeLabel(this, "Planline", {372, g.infRateLabel.y() + 2, 229, 21}, QString(), plan,
                       kBlack, false);
  Planline->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetBackgroundColour(Planline, QColor(255, 228, 92));
  Planline->setAutoFillBackground(false);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  Panel1->setFont(bold16);
  Panel1->setGeometry(16, 280, 425, kPanelHeight);
  SetBackgroundColour(Panel1, Qt::white);
  buildConcentrationPanel();

  AbortButton = MakeButton(this, "AbortButton", {448, 280, 153, 25}, "Abort", bold13,
                           style()->standardIcon(QStyle::SP_DialogCancelButton));
  BitBtn3 = MakeButton(this, "BitBtn3", {448, 328, 153, 25}, "&Close", bold13,
                       style()->standardIcon(QStyle::SP_DialogCloseButton));
  Label18 = MakeLabel(this, "Label18", {456, 376, 145, 17}, "Elapsed", bold13, kBlack, false);
  Label1 = MakeLabel(this, "Label1", {456, 408, 73, 16}, "Label1", bold13, kBlack, false);
  Label2 = MakeLabel(this, "Label2", {536, 408, 65, 16}, "Label2", bold13, kBlack, false);
  WidenForTheTimeFormat(Label2);
  buildBolusEntry();
  TrendButton = MakeButton(this, "TrendButton", {448, 428, 74, 25}, "&Trend", bold13);
  // Tab reaches it after the designed walk (buildTabOrder); a click leaves the focus where it was.
  TrendButton->setFocusPolicy(Qt::TabFocus);
  EventsButton = MakeButton(this, "EventsButton", {527, 428, 74, 25}, "&Events", bold13);
  EventsButton->setFocusPolicy(Qt::TabFocus);
  buildMarkKeys();
  SaveReportButton =
      MakeButton(this, "SaveReportButton", {448, 456, 153, 25}, "Save &report...", bold13);
  SaveReportButton->setFocusPolicy(Qt::TabFocus);

  buildTimers();
  buildTabOrder();
  buildSyringeEntry();
  nameForScreenReaders();
}

void TForm1::buildBolusEntry() {
  const QFont bold13 = DesignFont(13, true);
  BolusLabel =
      MakeLabel(this, "BolusLabel", {16, kBolusRowTop, 97, 25},
                QStringLiteral("Bolus (") + profile().doseUnit + u')', bold13, kBlack, true);
  BolusEdit = MakeEdit(this, "BolusEdit", {120, kBolusRowTop, 57, 24}, QString(), bold13);
  BolusButton =
      MakeButton(this, "BolusButton", {184, kBolusRowTop, 113, 25}, "Give &bolus", bold13);
  // Two lines beside the right column, which holds Events and "Save report..." below the trend.
  Bolusline = MakeLabel(this, "Bolusline", {304, kBolusRowTop, 137, 32}, QString(), font(),
                        profile().rateLineColour, false);
  Bolusline->setWordWrap(true);
  // A patient's weight is needed for the dose per kg: open with the patient confirmed.
  BolusEdit->setEnabled(false);
  BolusButton->setEnabled(false);
}

void TForm1::buildConcentrationPanel() {
  const QColor accent = profile().accentColour;
  const QFont bold16 = DesignFont(16, true);
  QWidget* p = Panel1;

  Label17 = MakeLabel(p, "Label17", {6, 8, 203, 20}, "Predicted concentrations",
                      DesignFont(16, true, true), accent, false);
  Label15 = MakeLabel(p, "Label15", {228, 8, 59, 20}, "Plasma", bold16, kMaroon, true);
  Label16 = MakeLabel(p, "Label16", {344, 8, 58, 20}, "Effect", bold16, kGreen, true);
  Label19 = MakeLabel(p, "Label19", profile().mainWindow.label19, profile().concentrationUnitText,
                      DesignFont(11, true), accent, true);
  Label12 = MakeLabel(p, "Label12", {6, 53, 53, 20}, "James", bold16, accent, true);
  Jameslabel = MakeLabel(p, "Jameslabel", {228, 53, 97, 20}, "0.00", bold16, kMaroon, false);
  James1label = MakeLabel(p, "James1label", {344, 53, 73, 20}, "0.00", bold16, kGreen, false);
  Label13 = MakeLabel(p, "Label13", {6, 84, 48, 20}, "Hume", bold16, accent, true);
  Humelabel = MakeLabel(p, "Humelabel", {228, 84, 97, 20}, "0.00", bold16, kMaroon, false);
  Hume1label = MakeLabel(p, "Hume1label", {344, 84, 73, 20}, "0.00", bold16, kGreen, false);
  Label14 = MakeLabel(p, "Label14", {6, 111, 123, 20}, "Janmahasation", bold16, accent, true);
  Hanlabel = MakeLabel(p, "Hanlabel", {228, 111, 105, 20}, "0.00", bold16, kMaroon, false);
  Han1label = MakeLabel(p, "Han1label", {344, 111, 73, 20}, "0.00", bold16, kGreen, false);
  Label21 = MakeLabel(p, "Label21", {6, 138, 70, 20}, "Eleveld", bold16, accent, true);
  Eleveldlabel = MakeLabel(p, "Eleveldlabel", {228, 138, 97, 20}, "0.00", bold16, kMaroon, false);
  Eleveld1label = MakeLabel(p, "Eleveld1label", {344, 138, 73, 20}, "0.00", bold16, kGreen, false);
  if (profile().drug == Drug::Propofol) {
    Opioidbutton =
        MakeButton(p, "Opioidbutton", {84, 136, 88, 24}, "with &opioids", DesignFont(11, true));
  }
  buildBisReadout();
}

void TForm1::buildTimers() {
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  // Coarse timers may fire up to 50 ms off: the clock keeps its place just after the tick.
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(1000);
  Timer2->setTimerType(Qt::PreciseTimer);
  Timer3 = new TThreadedTimer(this);
  Timer3->setObjectName(QStringLiteral("Timer3"));
  Timer3->setInterval(static_cast<int>(kBedsideTickMs));
  Timer3->setThreadPriority(QThread::HighestPriority);
  Timer3->setEnabled(false);
}

void TForm1::buildTabOrder() {
  const std::array<QLabel*, 8> f = figureLabels();
  QWidget* const order[] = {AgeEdit,     HeightEdit,   WeightEdit,  Genderbutton, ConfirmPatient,
                            InfRateEdit, Changebutton, StartButton, AbortButton,  BitBtn3,
                            Panel1,      f[0],         f[1],        f[2],         f[3],
                            f[4],        f[5],         f[6],        f[7],         datafilename,
                            BitBtn1,     BolusEdit,    BolusButton};
  // The panel and its figures take their places in the walk now, Tab stops only once asked for
  // (offerFiguresToKeyboard): Qt orders no control that takes no focus.
  takeFiguresIntoTabWalk(true);
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  takeFiguresIntoTabWalk(false);
  QWidget* last = BolusButton;
  if (Opioidbutton != nullptr) {
    setTabOrder(BolusButton, Opioidbutton);
    last = Opioidbutton;
  }
  setTabOrder(last, TrendButton);
  setTabOrder(TrendButton, EventsButton);
  setTabOrder(EventsButton, SaveReportButton);
}

}  // namespace velmora
