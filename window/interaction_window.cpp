/*
 * Plots propofol against remifentanil effect-site concentration for four model pairings, over
 * lines of equal P_TOL and P_TOSS, and states the same figures in words below the chart. The
 * constructor builds chart, controls and colours once; after that showFigures replaces the data of
 * the existing series and showRefusal empties them. One index ties everything together: entry i of
 * figures.pairings, pairings_ and figureLines_ is the same pairing, and isoboles_ follows
 * kIsoboles in the same way. The axes keep their range between updates unless the data calls for
 * another, because a change of range redraws the whole chart.
 */
#include "window/interaction_window.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMargins>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "engine/pharmacodynamics.h"
#include "platform/placement.h"
#include "platform/services.h"
#include "window/chart_parts.h"
#include "window/trend_colours.h"

namespace velmora {

namespace {

// Counts intervals, not points: drawIsoboles runs from 0 to 60 inclusive, so each line has 61
// points.
constexpr int kIsobolePoints = 60;
// The two least tops keep the axes from shrinking onto the origin when concentrations are near
// zero, and are what showFigures starts from when the lists are empty.
constexpr double kLeastPropofolTop = 8;      // mcg/ml
constexpr double kLeastRemifentanilTop = 6;  // ng/ml

// propofolAt returns the propofol concentration that, with the given remifentanil effect, has the
// given probability. The pen style is what tells the lines apart, since applyColours draws them
// all in the same ink.
struct Isobole {
  const char* name;
  double (*propofolAt)(double probability, double remifentanilEffect);
  double probability;
  Qt::PenStyle style;
};
const Isobole kIsoboles[] = {
    {"P_TOL 50 %", PTolIsobole, 0.5, Qt::DashLine},
    {"P_TOL 90 %", PTolIsobole, 0.9, Qt::SolidLine},
    {"P_TOSS 50 %", PTossIsobole, 0.5, Qt::DashDotLine},
    {"P_TOSS 90 %", PTossIsobole, 0.9, Qt::DashDotDotLine},
};

// Each point drawn costs some microseconds a redraw (antialiased, dashed): a day's path of 17280
// ticks drawn whole made a tick cost 16 ms. Every k-th point and the last one draw the same
// line at this size: a path of at most 120, and the next 20 minutes every minute.
constexpr std::size_t kMostPathPoints = 120;
// 21 points are 20 intervals with both ends: a list of 241 pairs gets step 12 and yields indices
// 0, 12 and so on to 240.
constexpr std::size_t kMostAheadPoints = 21;

// Thins a list by a step of size / most, rounded up. 17280 pairs with most at 120 give step 144
// and indices 0 to 17136, which is 120 points; the last pair is then added, so the result can be
// one longer than most. An empty list gives step 0 and must return before the division and the
// loop, which would both fail on it.
QList<QPointF> Points(const std::vector<EffectPair>& pairs, std::size_t most) {
  const std::size_t step = (pairs.size() + most - 1) / most;
  if (step == 0) return {};
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(pairs.size() / step + 2));
  for (std::size_t i = 0; i < pairs.size(); i += step) {
    points.append(QPointF(pairs[i].propofol, pairs[i].remifentanil));
  }
  // The last pair is where the curve ends now, so it is added unless the loop has already landed
  // on it; without the test it would be drawn twice.
  if (!pairs.empty() && (pairs.size() - 1) % step != 0) {
    points.append(QPointF(pairs.back().propofol, pairs.back().remifentanil));
  }
  return points;
}

// Two decimals round at the ends too: 0.996 reads 1.00 and 0.004 reads 0.00.
QString Probability(double p) {
  return QString::number(p, 'f', 2);
}

// Whole seconds, rounded up, as velmora-sim --pd counts them.
QString ResponseText(const std::optional<double>& minutes) {
  // No value means that no response was found, which is different from a value of zero, an
  // immediate one.
  if (!minutes) return QStringLiteral("not within 24 h");
  if (*minutes == 0) return QStringLiteral("responds now");
  // Rounding comes before the split into units, so no part can read 60: 59.995 minutes are 3599.7
  // s, become 3600 and read "in 1 h 0 min".
  const auto total = static_cast<long long>(std::ceil(*minutes * 60));
  const long long hours = total / 3600, mins = total / 60 % 60, secs = total % 60;
  // From an hour up the seconds are dropped: 61.5 minutes are 3690 s and read "in 1 h 1 min",
  // while 1.25 minutes read "in 1 min 15 s".
  if (hours > 0) return QStringLiteral("in %1 h %2 min").arg(hours).arg(mins);
  if (mins > 0) return QStringLiteral("in %1 min %2 s").arg(mins).arg(secs);
  return QStringLiteral("in %1 s").arg(secs);
}

// The arg call applies to the last literal alone, so a percent sign in the name is not taken for a
// place marker. The five values go in by one call, which does not search text already inserted.
QString PairingLine(const PairingFigures& f) {
  return QString::fromStdString(f.name) +
         (f.approximation ? QStringLiteral(" (approximation)") : QString()) +
         QStringLiteral(
             ": propofol %1 mcg/ml, remifentanil %2 ng/ml; P_TOL %3, P_TOSS %4; "
             "response if both stopped now %5")
             .arg(QString::number(f.now.propofol, 'f', 2),
                  QString::number(f.now.remifentanil, 'f', 2), Probability(f.pTol),
                  Probability(f.pToss), ResponseText(f.minutesToResponse));
}

}  // namespace

// The order matters: buildControls needs the view and the pairings made by buildChart,
// applyColours needs the series, and the placement comes last because minimumSizeHint depends on
// the finished layout. The isoboles are drawn to the least top for now; showFigures draws them
// again to the real top of the axis.
InteractionWindow::InteractionWindow(QWidget* mainWindow, const std::optional<QRect>& partnerFrame)
    : QWidget(mainWindow, Qt::Window), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("InteractionWindow"));
  setWindowTitle(QStringLiteral("Propofol and remifentanil"));
  setWindowIcon(mainWindow->windowIcon());
  buildChart();
  buildControls();
  applyColours();
  drawIsoboles(kLeastRemifentanilTop);
  openBesideMainWindows(partnerFrame);
}

// Nothing is deleted by hand: the widgets are children of this window, and the view owns the chart
// with its series and axes.
InteractionWindow::~InteractionWindow() = default;

void InteractionWindow::buildChart() {
  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignRight);
  chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  propofolAxis_ = new QValueAxis(chart_);
  propofolAxis_->setTitleText(QStringLiteral("Propofol effect site (mcg/ml)"));
  remifentanilAxis_ = new QValueAxis(chart_);
  remifentanilAxis_->setTitleText(QStringLiteral("Remifentanil effect site (ng/ml)"));
  chart_->addAxis(propofolAxis_, Qt::AlignBottom);
  chart_->addAxis(remifentanilAxis_, Qt::AlignLeft);
  for (const Isobole& i : kIsoboles) {
    isoboles_.push_back(AddLineSeries(chart_, QString::fromLatin1(i.name), i.style, 1.5));
  }
  // The order is a contract with showFigures, which matches these by index with figures.pairings;
  // a name added or moved here needs the same change there.
  const char* const names[] = {"James", "Hume", "Janmahasatian", "Eleveld (approximation)"};
  for (const char* name : names) {
    PairingSeries s;
    s.path = AddLineSeries(chart_, QString::fromLatin1(name) + QStringLiteral(" since Start"),
                           Qt::SolidLine, 2);
    s.ahead = AddLineSeries(chart_, QStringLiteral("Next 20 min at the rates"), Qt::DashLine, 1.5);
    s.stopped =
        AddLineSeries(chart_, QStringLiteral("Next 20 min if both stopped"), Qt::DotLine, 1.5);
    s.now = new QScatterSeries(chart_);
    s.now->setName(QString::fromLatin1(name) + QStringLiteral(" now"));
    s.now->setMarkerSize(10);
    chart_->addSeries(s.now);
    pairings_.push_back(s);
  }
  // Runs after all series have been added, so that it reaches isoboles and pairings alike. A
  // series without both axes would not be scaled with the others.
  for (QAbstractSeries* series : chart_->series()) {
    series->attachAxis(propofolAxis_);
    series->attachAxis(remifentanilAxis_);
  }
  // One legend entry per kind of projection: the colours are the pairings'.
  for (std::size_t i = 1; i < pairings_.size(); ++i) {
    // The first pairing keeps its two projection entries and the other three lose theirs, so six
    // of the eight are hidden. Only the legend entry goes; the curves stay visible.
    for (QLineSeries* s : {pairings_[i].ahead, pairings_[i].stopped}) {
      for (QLegendMarker* marker : chart_->legend()->markers(s)) marker->setVisible(false);
    }
  }
  view_ = new QChartView(chart_, this);
  view_->setObjectName(QStringLiteral("interactionChart"));
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setMinimumSize(360, 260);
  view_->setFocusPolicy(Qt::NoFocus);
  view_->setAccessibleName(windowTitle() + QStringLiteral(" isobologram"));
}

void InteractionWindow::buildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("interactionStatus"));
  // Plain text keeps a refusal's reason or a pairing's name from being read as markup.
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);  // long lines wrap, not widen the window
  layout->addWidget(status_);
  for (std::size_t i = 0; i < pairings_.size(); ++i) {
    auto* line = new QLabel;
    line->setObjectName(QStringLiteral("pairingFigures%1").arg(i));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFocusPolicy(Qt::TabFocus);  // a screen reader's user reaches each pairing by Tab
    layout->addWidget(line);
    figureLines_.push_back(line);
  }
  auto* save = new QPushButton(QStringLiteral("&Save image..."));
  save->setObjectName(QStringLiteral("saveImageButton"));
  auto* copy = new QPushButton(QStringLiteral("C&opy"));
  copy->setObjectName(QStringLiteral("copyImageButton"));
  connect(save, &QPushButton::clicked, this, [this] { saveImageClicked(); });
  connect(copy, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setPixmap(view_->grab()); });
  // The buttons get their parent when this layout is added to the window's own, so they need none
  // when created.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(copy);
  layout->addLayout(buttons);
}

// Safe to repeat, as it sets colours only. Path and current point share one colour; the two
// projections share another and differ by their dashed and dotted pens.
void InteractionWindow::applyColours() {
  const ChartColours colours = ChartColoursFor(palette());
  chart_->setBackgroundBrush(colours.background);
  chart_->legend()->setLabelColor(colours.ink);
  ColourAxis(propofolAxis_, colours);
  ColourAxis(remifentanilAxis_, colours);
  for (QLineSeries* line : isoboles_) SetPenColour(line, colours.ink);
  for (std::size_t i = 0; i < pairings_.size(); ++i) {
    const QColor curve = VariantCurveColour(i, colours.background);
    SetPenColour(pairings_[i].path, curve);
    SetPenColour(pairings_[i].ahead, ProjectionColour(i, colours.background));
    SetPenColour(pairings_[i].stopped, ProjectionColour(i, colours.background));
    pairings_[i].now->setColor(curve);
    pairings_[i].now->setBorderColor(colours.ink);
  }
}

void InteractionWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change can reach the window before buildChart has run, when there is nothing to
  // colour.
  if (event->type() == QEvent::PaletteChange && chart_ != nullptr) applyColours();
}

void InteractionWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Each line from no remifentanil to the top of the axis.
void InteractionWindow::drawIsoboles(double remifentanilTop) {
  // With a top of 6 the points lie 0.1 ng/ml apart. Remifentanil is the independent value here
  // although it is drawn on the vertical axis, hence the result of propofolAt as x.
  for (std::size_t i = 0; i < isoboles_.size(); ++i) {
    QList<QPointF> points;
    for (int k = 0; k <= kIsobolePoints; ++k) {
      const double cr = remifentanilTop * k / kIsobolePoints;
      points.append(QPointF(kIsoboles[i].propofolAt(kIsoboles[i].probability, cr), cr));
    }
    isoboles_[i]->replace(points);
  }
}

// Expects figures.pairings to hold an entry for each of pairings_. Tops are measured on the full
// lists, not the thinned ones, so a peak between two drawn points still counts.
void InteractionWindow::showFigures(const InteractionFigures& figures) {
  double propofolTop = kLeastPropofolTop, remifentanilTop = kLeastRemifentanilTop;
  QStringList described;
  for (std::size_t i = 0; i < pairings_.size(); ++i) {
    const PairingFigures& f = figures.pairings[i];
    pairings_[i].now->replace(QList<QPointF>{QPointF(f.now.propofol, f.now.remifentanil)});
    pairings_[i].path->replace(Points(f.path, kMostPathPoints));
    pairings_[i].ahead->replace(Points(f.ahead, kMostAheadPoints));
    pairings_[i].stopped->replace(Points(f.stopped, kMostAheadPoints));
    for (const auto* line : {&f.path, &f.ahead, &f.stopped}) {
      for (const EffectPair& p : *line) {
        // A tenth of headroom: a peak of 10 asks for a top of 11.
        propofolTop = std::max(propofolTop, p.propofol * 1.1);
        remifentanilTop = std::max(remifentanilTop, p.remifentanil * 1.1);
      }
    }
    figureLines_[i]->setText(PairingLine(f));
    figureLines_[i]->setAccessibleName(figureLines_[i]->text());
    described << figureLines_[i]->text();
  }
  // Each change of range draws every series again: only a top the curves have outgrown moves.
  if (propofolTop > propofolAxis_->max() || propofolTop < propofolAxis_->max() / 2) {
    // The range also shrinks, but only once the needed top is under half the present one. With the
    // axis at 20, a top between 10 and 20 changes nothing, while 9 or 21 sets it anew; this keeps
    // the scale from jumping at each update.
    propofolAxis_->setRange(0, propofolTop);
    propofolAxis_->applyNiceNumbers();
  }
  if (remifentanilTop > remifentanilAxis_->max() ||
      remifentanilTop < remifentanilAxis_->max() / 2 || !isobolesDrawn_) {
    // applyNiceNumbers may move the top, so the isoboles are drawn to max() read afterwards and
    // reach the edge of the chart. The flag forces this once, even if the first figures fit the
    // range already there.
    remifentanilAxis_->setRange(0, remifentanilTop);
    remifentanilAxis_->applyNiceNumbers();
    drawIsoboles(remifentanilAxis_->max());
    isobolesDrawn_ = true;
  }
  status_->setText(QStringLiteral("Eleveld BIS %1, the effect site's prediction before the "
                                  "monitor's delay. The Eleveld pairing is an approximation: the "
                                  "surfaces were fitted with Schnider and Minto effect sites.")
                       .arg(std::lround(figures.eleveldBis)));
  view_->setAccessibleDescription(
      QStringLiteral("Propofol effect site across, remifentanil effect site up, with the 50 and "
                     "90 % lines of P_TOL and P_TOSS. Now: ") +
      described.join(QStringLiteral("; ")) + u'.');
}

// Clears everything that depends on the figures, so that no old value stands beside the reason.
// Isoboles and axis ranges stay, and the next showFigures fills the rest again.
void InteractionWindow::showRefusal(const QString& reason) {
  for (PairingSeries& s : pairings_) {
    for (QXYSeries* series : std::initializer_list<QXYSeries*>{s.now, s.path, s.ahead, s.stopped}) {
      series->clear();
    }
  }
  for (QLabel* line : figureLines_) {
    line->clear();
    line->setAccessibleName(QString());
  }
  status_->setText(reason);
  view_->setAccessibleDescription(QStringLiteral("No interaction: ") + reason);
}

// Beside both main windows where the screen has room, else beside ours, else where a designed
// window would go.
void InteractionWindow::openBesideMainWindows(const std::optional<QRect>& partnerFrame) {
  // This size stands if there is no screen to ask or no candidate fits.
  resize(760, 620);
  const QScreen* screen = mainWindow_->screen();
  if (screen == nullptr) return;
  const QRect ours = mainWindow_->frameGeometry();
  const QRect area = screen->availableGeometry();
  // The window manager's frame, as it frames the main window.
  const QRect inside = mainWindow_->geometry();
  // This window's own frame is not known before it is shown. BesideFrame gets the outer size,
  // grown by these margins, while resize takes the inner one.
  const QMargins border(inside.left() - ours.left(), inside.top() - ours.top(),
                        ours.right() - inside.right(), ours.bottom() - inside.bottom());
  // All three sizes are tried beside both windows before ours alone is considered, so a small
  // place clear of both wins over a large one that may cover the partner.
  std::vector<QRect> occupied;
  if (partnerFrame) occupied.push_back(ours.united(*partnerFrame));
  occupied.push_back(ours);
  for (const QRect& taken : occupied) {
    for (QSize inside : {QSize(760, 620), QSize(640, 520), QSize(560, 440)}) {
      // The layout's minimum can exceed a listed size; growing the candidate first makes the fit
      // test use the size the window will really have.
      inside = inside.expandedTo(minimumSizeHint());
      if (const std::optional<QPoint> place = BesideFrame(taken, inside.grownBy(border), area)) {
        resize(inside);
        PlaceAtDesignedPosition(this, *place);
        return;
      }
    }
  }
  PlaceAtDesignedPosition(this, FitOnArea(QRect(ours.topLeft(), frameGeometry().size()), area));
}

bool InteractionWindow::saveImage(const QString& fileName, bool svg) const {
  return SaveChartImage(*view_, windowTitle(), fileName, svg);
}

void InteractionWindow::saveImageClicked() {
  AskAndSaveChartImage(this, *view_, lastImageName_);
}

}  // namespace velmora
