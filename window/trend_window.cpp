// The trend window's chart, readouts, settings and image export.
#include "window/trend_window.h"

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QSettings>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/application.h"
#include "platform/formats.h"
#include "platform/placement.h"
#include "platform/services.h"
#include "window/trend_colours.h"
#include "window/trend_legend.h"
#include "window/typed_input.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

constexpr double kHighestLevel = 100;  // the wake-up level, in either unit
const QString kBisCurveName =
    QStringLiteral("Eleveld BIS at the effect site, before the monitor's delay");

// The colour comes with the desktop's theme, later.
QLineSeries* AddSeries(QChart* chart, const QString& name, Qt::PenStyle style, qreal width) {
  auto* series = new QLineSeries(chart);
  series->setName(name);
  QPen pen(Qt::black, width, style);
  pen.setCapStyle(Qt::FlatCap);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

void SetPenColour(QXYSeries* series, const QColor& colour) {
  QPen pen = series->pen();
  pen.setColor(colour);
  series->setPen(pen);
}

void ColourAxis(QValueAxis* axis, const ChartColours& colours) {
  axis->setLabelsColor(colours.ink);
  axis->setTitleBrush(colours.ink);
  axis->setGridLineColor(colours.grid);
  axis->setLinePenColor(colours.axisLine);
}

QString DrugName(Drug drug) {
  return drug == Drug::Propofol ? QStringLiteral("Propofol") : QStringLiteral("Remifentanil");
}

QString NumberText(double value) {
  return QString::number(value, 'g', 6);  // C locale: the point as everywhere
}

// Whole seconds, rounded up: the level is surely reached by then.
QString DurationText(double minutes) {
  const auto total = static_cast<long long>(std::ceil(minutes * 60));
  const long long hours = total / 3600, mins = total / 60 % 60, secs = total % 60;
  if (hours > 0) return QStringLiteral("%1 h %2 min").arg(hours).arg(mins);
  if (mins > 0) return QStringLiteral("%1 min %2 s").arg(mins).arg(secs);
  return QStringLiteral("%1 s").arg(secs);
}

// The model's points as the chart takes them.
QList<QPointF> Points(const TrendLine& line) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(line.size()));
  for (const TrendPoint& point : line) points.append(QPointF(point.minutes, point.value));
  return points;
}

}  // namespace

TrendWindow::TrendWindow(const DrugProfile& profile, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), profile_(profile), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("TrendWindow"));
  setWindowTitle(DrugName(profile.drug) + QStringLiteral(" trend"));
  setWindowIcon(profile.applicationIcon());
  buildChart();
  buildReadouts();
  applyColours();
  restoreSettings();
  restorePlanSettings();
  mainWindow_->installEventFilter(this);
}

TrendWindow::~TrendWindow() {
  if (isVisible()) saveGeometrySetting();
  // The level field, losing the focus as the children go, would report its edit to a window
  // that is no longer one.
  levelEdit_->disconnect(this);
}

void TrendWindow::buildChart() {
  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignRight);
  // Each entry drawn in its series' own line, so that solid plasma, dashed effect site and the
  // projections' styles read apart, not only the colours.
  chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  timeAxis_ = new QValueAxis(chart_);
  timeAxis_->setTitleText(QStringLiteral("Minutes since Start"));
  timeAxis_->setLabelFormat(QStringLiteral("%.0f"));
  // Ticks at whole, round minutes from Start: evenly spread ticks fall between minutes
  // (15.75 labelled "16") once the run is under way.
  timeAxis_->setTickType(QValueAxis::TicksDynamic);
  timeAxis_->setTickAnchor(0);
  concentrationAxis_ = new QValueAxis(chart_);
  concentrationAxis_->setTitleText(profile_.concentrationUnit);
  chart_->addAxis(timeAxis_, Qt::AlignBottom);
  chart_->addAxis(concentrationAxis_, Qt::AlignLeft);
  // The three lean-body-mass variants the programs show, then the Eleveld model beside them.
  const auto title = [](DrugModel model, std::size_t variant) {
    const std::string_view name = VariantTitle(model, variant);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  };
  const DrugKinetics& kinetics = profile_.kinetics();
  for (std::size_t i = 0; i < VariantCount(kinetics.defaultModel); ++i) {
    series_.push_back(
        VariantSeries{.model = 0, .variant = i, .name = title(kinetics.defaultModel, i)});
  }
  series_.push_back(
      VariantSeries{.model = 1, .variant = 0, .name = title(kinetics.otherModels.front(), 0)});
  for (VariantSeries& s : series_) {
    s.plasma = AddSeries(chart_, s.name + " plasma", Qt::SolidLine, 2);
    s.effect = AddSeries(chart_, s.name + " effect site", Qt::DashLine, 2);
  }
  for (VariantSeries& s : series_) {
    s.ratePlasma = AddSeries(chart_, "Next 20 min at the rate", Qt::SolidLine, 1.5);
    s.rateEffect = AddSeries(chart_, QString(), Qt::DashLine, 1.5);
    s.stoppedEffect = AddSeries(chart_, "Next 20 min if stopped", Qt::DotLine, 1.5);
  }
  levelLine_ = AddSeries(chart_, "Wake-up level", Qt::DashDotLine, 1.5);
  bolusMarks_ = new QScatterSeries(chart_);
  bolusMarks_->setName(QStringLiteral("Bolus"));
  bolusMarks_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  bolusMarks_->setMarkerSize(9);
  chart_->addSeries(bolusMarks_);
  for (QAbstractSeries* series : chart_->series()) {
    series->attachAxis(timeAxis_);
    series->attachAxis(concentrationAxis_);
  }
  buildBisCurve();
  // One legend entry per kind of projection is enough: the colours are the variants'.
  for (std::size_t i = 0; i < series_.size(); ++i) {
    for (QLineSeries* projection :
         {series_[i].ratePlasma, series_[i].rateEffect, series_[i].stoppedEffect}) {
      const bool shown = i == 0 && projection != series_[i].rateEffect;
      for (QLegendMarker* marker : chart_->legend()->markers(projection)) marker->setVisible(shown);
    }
  }
  // Laid out again whenever the chart's size changes: the view's, the window's, a saved picture's.
  chartMargins_ = chart_->margins();
  connect(chart_, &QGraphicsWidget::geometryChanged, this,
          [this] { LayOutLegendInColumns(chart_, chartMargins_); });
  view_ = new QChartView(chart_, this);
  view_->setObjectName(QStringLiteral("trendChart"));
  view_->setRenderHint(QPainter::Antialiasing);
  // Small enough that the window fits a 1280 x 1024 screen at twice the scale.
  view_->setMinimumSize(360, 200);
  view_->setFocusPolicy(Qt::NoFocus);  // nothing to do with the keyboard there
  // What a screen reader says of it: the picture in words, its latest figures in the description.
  view_->setAccessibleName(windowTitle() + QStringLiteral(" chart"));
}

// The Eleveld effect site's BIS is its prediction now: a monitor shows it some tens of seconds
// later, and the name says so.
void TrendWindow::buildBisCurve() {
  if (profile_.drug != Drug::Propofol) return;
  bisAxis_ = new QValueAxis(chart_);
  bisAxis_->setTitleText(QStringLiteral("BIS"));
  bisAxis_->setRange(0, 100);
  bisAxis_->setLabelFormat(QStringLiteral("%.0f"));
  bisAxis_->setGridLineVisible(false);
  chart_->addAxis(bisAxis_, Qt::AlignRight);
  bisCurve_ = AddSeries(chart_, kBisCurveName, Qt::SolidLine, 1.5);
  bisCurve_->setObjectName(QStringLiteral("bisCurve"));
  bisCurve_->attachAxis(timeAxis_);
  bisCurve_->attachAxis(bisAxis_);
}

void TrendWindow::applyColours() {
  const ChartColours colours = ChartColoursFor(palette());
  chart_->setBackgroundBrush(colours.background);
  chart_->legend()->setLabelColor(colours.ink);
  ColourAxis(timeAxis_, colours);
  ColourAxis(concentrationAxis_, colours);
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const QColor curve = VariantCurveColour(i, colours.background);
    const QColor projection = ProjectionColour(i, colours.background);
    SetPenColour(series_[i].plasma, curve);
    SetPenColour(series_[i].effect, curve);
    for (QLineSeries* s :
         {series_[i].ratePlasma, series_[i].rateEffect, series_[i].stoppedEffect}) {
      SetPenColour(s, projection);
    }
  }
  SetPenColour(levelLine_, colours.levelLine);
  if (bisCurve_ != nullptr) {
    ColourAxis(bisAxis_, colours);
    SetPenColour(bisCurve_, colours.ink);
  }
  SetPenColour(bolusMarks_, colours.ink);
  bolusMarks_->setBrush(colours.ink);
  QPalette errorPalette = levelError_->palette();
  errorPalette.setColor(QPalette::WindowText, colours.errorText);
  levelError_->setPalette(errorPalette);
}

void TrendWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && chart_ != nullptr) applyColours();
}

void TrendWindow::buildReadouts() {
  auto* levelCaption =
      new QLabel(QStringLiteral("Wake-up &level (%1):").arg(profile_.concentrationUnit));
  levelEdit_ = new QLineEdit;
  levelEdit_->setObjectName(QStringLiteral("wakeLevelEdit"));
  levelEdit_->setMaximumWidth(90);
  levelCaption->setBuddy(levelEdit_);
  levelError_ = new QLabel;
  levelError_->setObjectName(QStringLiteral("wakeLevelError"));
  saveButton_ = new QPushButton(QStringLiteral("&Save image..."));
  saveButton_->setObjectName(QStringLiteral("saveImageButton"));
  copyButton_ = new QPushButton(QStringLiteral("C&opy"));
  copyButton_->setObjectName(QStringLiteral("copyImageButton"));
  connect(levelEdit_, &QLineEdit::editingFinished, this, [this] { levelEdited(); });
  connect(saveButton_, &QPushButton::clicked, this, [this] { saveImageClicked(); });
  connect(copyButton_, &QPushButton::clicked, this, [this] { copyImage(); });

  auto* controls = new QHBoxLayout;
  controls->addWidget(levelCaption);
  controls->addWidget(levelEdit_);
  controls->addWidget(levelError_, 1);
  controls->addWidget(saveButton_);
  controls->addWidget(copyButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_, 1);
  buildPlanControls(layout);
  layout->addLayout(controls);
  for (std::size_t i = 0; i < series_.size(); ++i) {
    auto* readout = new QLabel;
    readout->setObjectName(QStringLiteral("wakeReadout%1").arg(i));
    readout->setTextFormat(Qt::PlainText);
    layout->addWidget(readout);
    readouts_.push_back(readout);
  }
}

void TrendWindow::restoreSettings() {
  const QSettings settings = UserSettings();
  if (!restoreGeometry(settings.value(QStringLiteral("trend/geometry")).toByteArray())) {
    openBesideMainWindow();
  }
  bool ok = false;
  const double level = settings.value(QStringLiteral("trend/wakeLevel")).toDouble(&ok);
  if (ok && level > 0 && level <= kHighestLevel) model_.SetWakeLevel(level);
  const double shown = model_.wakeLevel();
  levelEdit_->setText(shown == 1.0 ? QStringLiteral("1.0") : NumberText(shown));
}

// The first time, beside the main window where the screen has room, so that the figures stay in
// view: at the usual size, else a smaller one. Where no side has room (a small screen, a large
// scale factor), as large as the screen takes, beside the concentrations where it can be, else
// in the screen's corner: wholly on the screen, its close button in reach.
void TrendWindow::openBesideMainWindow() {
  resize(860, 600);
  const QScreen* screen = mainWindow_->screen();
  if (screen == nullptr) return;
  const QRect inside = mainWindow_->geometry(), frame = mainWindow_->frameGeometry();
  const QMargins border(inside.left() - frame.left(), inside.top() - frame.top(),
                        frame.right() - inside.right(), frame.bottom() - inside.bottom());
  for (QSize size : {QSize(860, 600), QSize(720, 520), QSize(600, 440)}) {
    size = size.expandedTo(minimumSizeHint());
    const std::optional<QPoint> place =
        BesideFrame(frame, size.grownBy(border), screen->availableGeometry());
    if (place) {
      resize(size);
      PlaceAtDesignedPosition(this, *place);
      return;
    }
  }
  const QRect area = screen->availableGeometry();
  const QSize room(area.width() - border.left() - border.right(),
                   area.height() - border.top() - border.bottom());
  const QSize size = QSize(860, 600).boundedTo(room);
  resize(size);
  const QRect framed(area.topLeft(), size.grownBy(border));
  std::optional<QPoint> place;
  if (const QWidget* panel = mainWindow_->findChild<QWidget*>(QStringLiteral("Panel1"))) {
    place =
        BesideFrame(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()), framed.size(), area);
  }
  PlaceAtDesignedPosition(this, place.value_or(FitOnArea(framed, area)));
}

void TrendWindow::saveGeometrySetting() const {
  UserSettings().setValue(QStringLiteral("trend/geometry"), saveGeometry());
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mainWindow_) {
    if (event->type() == QEvent::Hide && isVisible()) {
      hiddenWithMain_ = true;
      hide();
    } else if (event->type() == QEvent::Show && hiddenWithMain_) {
      hiddenWithMain_ = false;
      show();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TrendWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TrendWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();  // nothing was computed while hidden
}

void TrendWindow::hideEvent(QHideEvent* event) {
  saveGeometrySetting();
  QWidget::hideEvent(event);
}

void TrendWindow::levelEdited() {
  const std::optional<double> level = ReadTypedNumber(levelEdit_->text().trimmed()).number();
  // Above 100 no drug of these programs is a level to wake from, and the axis would follow it.
  if (!level || !(*level > 0) || *level > kHighestLevel) {
    ShowFieldError(levelEdit_, levelError_,
                   QStringLiteral("The level must be a number greater than 0."));
    return;
  }
  ShowFieldError(levelEdit_, levelError_, QString());
  if (*level == model_.wakeLevel()) return;
  model_.SetWakeLevel(*level);
  UserSettings().setValue(QStringLiteral("trend/wakeLevel"), *level);
  refresh();
}

void TrendWindow::clearRun() {
  model_.Start();
  told();
}

void TrendWindow::addTick(const BedsideTick& tick) {
  model_.AddTick(tick);
  told();
}

void TrendWindow::setRun(const BedsideRun& run) {
  model_.SetRun(run);
  showPlanList();  // its step in force moves with the run
  refresh();
}

void TrendWindow::told() {
  undrawn_ = true;
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshQueued_ = false;
        if (undrawn_) refresh();
      },
      Qt::QueuedConnection);
}

void TrendWindow::refresh() {
  if (!isVisible()) return;  // drawn when shown
  undrawn_ = false;
  const TrendPicture& picture = model_.Picture();
  const QString projected = picture.planned ? QStringLiteral("Next 20 min on the plan")
                                            : QStringLiteral("Next 20 min at the rate");
  if (series_.front().ratePlasma->name() != projected) {
    series_.front().ratePlasma->setName(projected);
    LayOutLegendInColumns(chart_, chartMargins_);
  }
  drawCurves(picture);
  drawLevelAndAxes(picture);
  drawBoluses(picture);
  showReadouts(picture);
  describeChart(picture);
}

// The latest figures of each row, as the main window shows them, for those who cannot see the
// curves.
void TrendWindow::describeChart(const TrendPicture& picture) {
  QStringList rows;
  for (const VariantSeries& s : series_) {
    const std::vector<TrendVariant>& variants = picture.models[s.model];
    if (s.variant >= variants.size() || variants[s.variant].plasma.empty()) continue;
    const Concentrations& latest = variants[s.variant].latest;
    rows << s.name + QStringLiteral(" plasma ") + FormatFixed2(latest.plasma) +
                QStringLiteral(", effect site ") + FormatFixed2(latest.effect);
  }
  if (!rows.isEmpty() && !picture.bis.empty()) {
    rows << kBisCurveName + u' ' + QString::number(std::lround(picture.bis.back().value));
  }
  const QString what = QStringLiteral("Plasma and effect-site concentrations in ") +
                       profile_.concentrationUnit +
                       QStringLiteral(" since Start, and the next 20 minutes.");
  view_->setAccessibleDescription(rows.isEmpty() ? what + QStringLiteral(" No run yet.")
                                                 : what + QStringLiteral(" Now: ") +
                                                       rows.join(QStringLiteral("; ")) + u'.');
}

// One redraw per series, not one per point.
void TrendWindow::drawCurves(const TrendPicture& picture) {
  static const TrendVariant kNone;
  for (VariantSeries& s : series_) {
    const std::vector<TrendVariant>& variants = picture.models[s.model];
    const TrendVariant& drawn = s.variant < variants.size() ? variants[s.variant] : kNone;
    s.plasma->replace(Points(drawn.plasma));
    s.effect->replace(Points(drawn.effect));
    s.ratePlasma->replace(Points(drawn.projectedPlasma));
    s.rateEffect->replace(Points(drawn.projectedEffect));
    s.stoppedEffect->replace(Points(drawn.stoppedEffect));
  }
  if (bisCurve_ != nullptr) bisCurve_->replace(Points(picture.bis));
}

void TrendWindow::drawLevelAndAxes(const TrendPicture& picture) {
  const double level = model_.wakeLevel();
  levelLine_->replace(QList<QPointF>{{0, level}, {picture.endMinutes, level}});
  timeAxis_->setRange(0, picture.endMinutes);
  timeAxis_->setTickInterval(picture.minutesBetweenTicks);
  concentrationAxis_->setRange(0, picture.concentrationTop);
  concentrationAxis_->applyNiceNumbers();
}

// At the start of the tick each acted in, on the time axis.
void TrendWindow::drawBoluses(const TrendPicture& picture) {
  QList<QPointF> marks;
  for (const double minutes : picture.bolusMinutes) marks.append(QPointF(minutes, 0));
  bolusMarks_->replace(marks);
}

void TrendWindow::showReadouts(const TrendPicture& picture) {
  const QString level =
      NumberText(model_.wakeLevel()) + QLatin1Char(' ') + profile_.concentrationUnit;
  for (std::size_t i = 0; i < readouts_.size(); ++i) {
    const std::vector<TrendVariant>& variants = picture.models[series_[i].model];
    if (series_[i].variant >= variants.size()) {
      readouts_[i]->clear();
      continue;
    }
    const TrendVariant& drawn = variants[series_[i].variant];
    QString text = series_[i].name + QStringLiteral(": ");
    if (drawn.wakeUpMinutes && *drawn.wakeUpMinutes == 0) {
      text += QStringLiteral("at or below ") + level + QStringLiteral(" now");
    } else {
      text += QStringLiteral("falls to ") + level + QStringLiteral(" in ") +
              (drawn.wakeUpMinutes ? DurationText(*drawn.wakeUpMinutes)
                                   : QStringLiteral("more than 24 h")) +
              QStringLiteral(" if stopped now");
    }
    if (drawn.effectSiteAboveZero) {
      text += QStringLiteral("; effect site halves in ") +
              (drawn.halvingMinutes ? DurationText(*drawn.halvingMinutes)
                                    : QStringLiteral("more than 24 h"));
    }
    readouts_[i]->setText(text);
  }
}

bool TrendWindow::saveImage(const QString& fileName, bool svg) const {
  if (svg) {
    QSvgGenerator svg;
    svg.setFileName(fileName);
    svg.setSize(view_->size());
    svg.setViewBox(QRect(QPoint(0, 0), view_->size()));
    svg.setTitle(windowTitle());
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    view_->render(&painter);
    return painter.end();
  }
  return view_->grab().save(fileName, "PNG");
}

// The format is the chosen filter's, and the name carries its suffix: "x.jpg" saved as PNG
// becomes "x.jpg.png" rather than a PNG under a name that says otherwise.
void TrendWindow::saveImageClicked() {
  static const QString kPng = QStringLiteral("PNG image (*.png)");
  static const QString kSvg = QStringLiteral("SVG drawing (*.svg)");
  SaveDialogRequest request;
  request.title = QStringLiteral("Save image");
  request.nameFilters = {kPng, kSvg};
  request.defaultSuffix = QStringLiteral("png");
  request.initialFileName = lastImageName_;
  if (lastImageName_.isEmpty()) request.initialFolder = PicturesFolder();
  QString filter;
  request.chosenFilter = &filter;
  request.owner = this;
  const std::optional<QString> chosen = services().saveFile(request);
  if (!chosen) return;
  const bool svg = filter == kSvg;
  const QString suffix = svg ? QStringLiteral("svg") : QStringLiteral("png");
  QString name = *chosen;
  if (QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) != 0) name += u'.' + suffix;
  lastImageName_ = name;
  if (!saveImage(name, svg)) {
    services().messageBox(QStringLiteral("The image could not be saved to\n%1").arg(name),
                          windowTitle(), MsgButtons::Ok, MsgIcon::Stop);
  }
}

void TrendWindow::copyImage() const {
  QGuiApplication::clipboard()->setPixmap(view_->grab());
}

}  // namespace velmora
