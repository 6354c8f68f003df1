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
// More points than the plot has pixels across add nothing but time to every redraw, and Qt
// Charts keeps paths in proportion to them: 1000 keeps a day-long run within 2 MB.
constexpr std::size_t kMaxPointsPerCurve = 1000;
constexpr double kFittedHistoryMinutes = 10;  // the run's last minutes the axis holds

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

// Every stride-th point and always the last, at tick times after `startMinutes`.
template <class Curve>
QList<QPointF> CurvePoints(const Curve& curve, double Concentrations::*value, double startMinutes,
                           std::optional<double> startValue) {
  QList<QPointF> points;
  const std::size_t stride = curve.size() / kMaxPointsPerCurve + 1;
  points.reserve(static_cast<qsizetype>(curve.size() / stride + 2));
  if (startValue) points.append(QPointF(startMinutes, *startValue));
  for (std::size_t i = 0; i < curve.size(); i += stride) {
    points.append(QPointF(startMinutes + (i + 1) * kTickMinutes, curve[i].*value));
  }
  if (!curve.empty() && (curve.size() - 1) % stride != 0) {
    points.append(QPointF(startMinutes + curve.size() * kTickMinutes, curve.back().*value));
  }
  return points;
}

// About four to eight ticks across, at round numbers of minutes.
double MinutesBetweenTicks(double spanMinutes) {
  for (const double step : {5.0, 10.0, 15.0, 30.0, 60.0, 120.0}) {
    if (spanMinutes / step <= 8) return step;
  }
  return 240;
}

// The highest point at or after `fromMinutes`, or `top` if higher.
double Highest(const QList<QPointF>& points, double top, double fromMinutes = 0) {
  for (const QPointF& point : points) {
    if (point.x() >= fromMinutes) top = std::max(top, point.y());
  }
  return top;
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
  if (ok && level > 0 && level <= kHighestLevel) level_ = level;
  levelEdit_->setText(level_ == 1.0 ? QStringLiteral("1.0") : NumberText(level_));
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
  if (*level == level_) return;
  level_ = *level;
  UserSettings().setValue(QStringLiteral("trend/wakeLevel"), level_);
  refresh();
}

void TrendWindow::clearRun() {
  run_ = nullptr;
  for (ModelTrend& model : models_) {
    model.record = nullptr;
    model.history.Clear();
  }
  refresh();
}

void TrendWindow::setRun(const BedsideRun& run) {
  run_ = &run;
  models_[0].record = &run.record();
  models_[1].record = run.secondModel() ? &run.secondRecord() : nullptr;
  refresh();
}

bool TrendWindow::catchUp(ModelTrend& model) {
  const InfusionRecord* record = model.record;
  if (record == nullptr || record->ticks() == 0) return false;
  if (model.history.ticks() > record->ticks()) model.history.Clear();
  if (!ModelComputes([&] { model.history.CatchUp(*record); })) {
    return false;  // the run's own tick failed in the same place and reported it
  }
  model.patient = record->InputFor(record->ticks() - 1).patient;
  return true;
}

void TrendWindow::updateWashouts(ModelTrend& model) {
  const PatientRecord& patient = model.patient;
  const ModelChoice& choice = model.record->model();
  const bool samePatient = model.washoutPatient == patient;
  // Eleveld propofol's opioids may change between runs.
  const bool sameModel =
      model.washoutModel && model.washoutModel->model == choice.model &&
      model.washoutModel->eleveldPropofol.opioids == choice.eleveldPropofol.opioids &&
      model.washoutModel->eleveldPropofol.venous == choice.eleveldPropofol.venous;
  if (samePatient && sameModel) return;
  model.washouts = WashoutsFor(model.history.state(), choice, patient);
  model.washoutPatient = patient;
  model.washoutModel = choice;
}

// `bolusDose` (mg or mcg) is given and not yet reached by a tick: the projection gives it at the
// next tick's start (the run gives it when it was given), as
// the run divides it by the patient's weight.
void TrendWindow::project(ModelTrend& model, double bolusDose) {
  model.atRate.clear();
  model.stopped.clear();
  if (!model.hasRun) return;
  const InfusionRecord& record = *model.record;
  const double bolusPerKg = bolusDose != 0 ? bolusDose / model.patient.weightKg : 0;
  const bool computed = ModelComputes([&] {
    model.atRate =
        ProjectModelRun(model.history.state(), record.model(), model.patient, run_->projectedRate(),
                        record.ratePerMinuteFactor(), kProjectionTicks, bolusPerKg);
    model.stopped = ProjectModelRun(model.history.state(), record.model(), model.patient, 0,
                                    record.ratePerMinuteFactor(), kProjectionTicks, bolusPerKg);
  });
  if (!computed) {
    model.atRate.clear();  // a rate beyond the model's range: the run's own tick reports it
    model.stopped.clear();
  }
  projectPlan(model);  // while a target is set, what the plan would give instead
}

TrendWindow::RefreshHold::RefreshHold(TrendWindow* window) : window_(window) {
  if (window_ != nullptr) ++window_->refreshHolds_;
}

TrendWindow::RefreshHold::~RefreshHold() {
  if (window_ == nullptr || --window_->refreshHolds_ > 0 || !window_->refreshHeld_) return;
  window_->refreshHeld_ = false;
  window_->refresh();
}

void TrendWindow::refresh() {
  if (!isVisible()) return;
  if (refreshHolds_ > 0) {
    refreshHeld_ = true;
    return;
  }
  // Before Start a bolus belongs to the next run, not to the one shown.
  const double pending = run_ != nullptr && run_->running() ? run_->pendingBolusDose() : 0;
  for (ModelTrend& model : models_) {
    model.hasRun = catchUp(model);
    if (model.hasRun) updateWashouts(model);
    project(model, pending);
  }
  const bool planned = plan_ != nullptr && plan_->active();
  const QString projected = planned ? QStringLiteral("Next 20 min on the plan")
                                    : QStringLiteral("Next 20 min at the rate");
  if (series_.front().ratePlasma->name() != projected) {
    series_.front().ratePlasma->setName(projected);
    LayOutLegendInColumns(chart_, chartMargins_);
  }
  double top = level_;
  drawHistory(top);
  drawProjections(top);
  drawLevelAndAxes(top);
  drawBoluses();
  showReadouts();
  describeChart();
}

// The latest figures of each row, as the main window shows them, for those who cannot see the
// curves.
void TrendWindow::describeChart() {
  QStringList rows;
  for (const VariantSeries& s : series_) {
    const ModelTrend& model = models_[s.model];
    if (!model.hasRun || s.variant >= model.history.curves().size()) continue;
    const std::deque<Concentrations>& curve = model.history.curves()[s.variant];
    if (curve.empty()) continue;
    rows << s.name + QStringLiteral(" plasma ") + FormatFixed2(curve.back().plasma) +
                QStringLiteral(", effect site ") + FormatFixed2(curve.back().effect);
  }
  const QString what = QStringLiteral("Plasma and effect-site concentrations in ") +
                       profile_.concentrationUnit +
                       QStringLiteral(" since Start, and the next 20 minutes.");
  view_->setAccessibleDescription(rows.isEmpty() ? what + QStringLiteral(" No run yet.")
                                                 : what + QStringLiteral(" Now: ") +
                                                       rows.join(QStringLiteral("; ")) + u'.');
}

// The concentration axis fits the run's last minutes, the projections and the level: a bolus's
// peak is in view while it is recent, and leaves the top of the plot once older, so that the
// levels the next minutes are about do not lie in a thin strip under it.
void TrendWindow::drawHistory(double& top) {
  for (VariantSeries& s : series_) {
    const ModelTrend& model = models_[s.model];
    QList<QPointF> plasma, effect;
    if (model.hasRun && s.variant < model.history.curves().size()) {
      const std::deque<Concentrations>& curve = model.history.curves()[s.variant];
      plasma = CurvePoints(curve, &Concentrations::plasma, 0, 0.0);
      effect = CurvePoints(curve, &Concentrations::effect, 0, 0.0);
    }
    const double from =
        static_cast<double>(model.history.ticks()) * kTickMinutes - kFittedHistoryMinutes;
    top = Highest(effect, Highest(plasma, top, from), from);
    s.plasma->replace(plasma);  // one redraw per series, not one per point
    s.effect->replace(effect);
  }
}

void TrendWindow::drawProjections(double& top) {
  for (VariantSeries& s : series_) {
    const ModelTrend& model = models_[s.model];
    QList<QPointF> plasma, effect, stoppedEffect;
    if (s.variant < model.atRate.size() && s.variant < model.stopped.size()) {
      const double now = static_cast<double>(model.history.ticks()) * kTickMinutes;
      const StateVector& state = model.history.state().variants[s.variant].startState;
      plasma = CurvePoints(model.atRate[s.variant], &Concentrations::plasma, now, state[kC1]);
      effect = CurvePoints(model.atRate[s.variant], &Concentrations::effect, now, state[kCe]);
      stoppedEffect =
          CurvePoints(model.stopped[s.variant], &Concentrations::effect, now, state[kCe]);
    }
    top = Highest(stoppedEffect, Highest(effect, Highest(plasma, top)));
    s.ratePlasma->replace(plasma);
    s.rateEffect->replace(effect);
    s.stoppedEffect->replace(stoppedEffect);
  }
}

void TrendWindow::drawLevelAndAxes(double top) {
  const ModelTrend& model = models_[0];
  const double now = model.hasRun ? static_cast<double>(model.history.ticks()) * kTickMinutes : 0;
  const double end = now + kProjectionTicks * kTickMinutes;
  levelLine_->replace(QList<QPointF>{{0, level_}, {end, level_}});
  timeAxis_->setRange(0, end);
  timeAxis_->setTickInterval(MinutesBetweenTicks(end));
  concentrationAxis_->setRange(0, top * 1.1);
  concentrationAxis_->applyNiceNumbers();
}

// At the start of the tick each acted in, on the time axis.
void TrendWindow::drawBoluses() {
  QList<QPointF> marks;
  const ModelTrend& model = models_[0];
  if (model.hasRun) {
    for (const std::size_t tick : model.history.bolusTicks()) {
      marks.append(QPointF(static_cast<double>(tick) * kTickMinutes, 0));
    }
  }
  bolusMarks_->replace(marks);
}

void TrendWindow::showReadouts() {
  const QString level = NumberText(level_) + QLatin1Char(' ') + profile_.concentrationUnit;
  std::array<std::vector<std::optional<double>>, 2> wake, halving;
  for (std::size_t m = 0; m < models_.size(); ++m) {
    if (!models_[m].hasRun) continue;
    wake[m] = WakeUpMinutes(models_[m].history.state(), models_[m].washouts, level_);
    halving[m] = HalvingMinutes(models_[m].history.state(), models_[m].washouts);
  }
  for (std::size_t i = 0; i < readouts_.size(); ++i) {
    const std::size_t m = series_[i].model, v = series_[i].variant;
    if (v >= wake[m].size()) {
      readouts_[i]->clear();
      continue;
    }
    QString text = series_[i].name + QStringLiteral(": ");
    if (wake[m][v] && *wake[m][v] == 0) {
      text += QStringLiteral("at or below ") + level + QStringLiteral(" now");
    } else {
      text += QStringLiteral("falls to ") + level + QStringLiteral(" in ") +
              (wake[m][v] ? DurationText(*wake[m][v]) : QStringLiteral("more than 24 h")) +
              QStringLiteral(" if stopped now");
    }
    if (models_[m].history.state().variants[v].startState[kCe] > 0) {
      text += QStringLiteral("; effect site halves in ") +
              (halving[m][v] ? DurationText(*halving[m][v]) : QStringLiteral("more than 24 h"));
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
