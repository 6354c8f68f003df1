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
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/application.h"
#include "platform/formats.h"
#include "platform/placement.h"
#include "platform/services.h"
#include "window/chart_parts.h"
#include "window/trend_colours.h"
#include "window/typed_input.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

constexpr double kHighestLevel = 100;  // the wake-up level, in either unit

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

}  // namespace

TrendWindow::TrendWindow(const DrugProfile& profile, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), profile_(profile), mainWindow_(mainWindow), chart_(profile) {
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
  view_ = new QChartView(chart_.chart(), this);
  buildMarks();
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
  chart_.Colour(colours);
  QPalette errorPalette = levelError_->palette();
  errorPalette.setColor(QPalette::WindowText, colours.errorText);
  levelError_->setPalette(errorPalette);
}

void TrendWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && view_ != nullptr) applyColours();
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
  layout->addWidget(marksList_);
  buildPlanControls(layout);
  layout->addLayout(controls);
  for (std::size_t i = 0; i < chart_.rows().size(); ++i) {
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
    placedByUs_ = true;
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
  // Linked, beside both programs' main windows, or beside one of them clear of the other, where
  // the screen has room; else beside ours.
  std::vector<QRect> besides{frame};
  if (partnerFrame_) besides = {frame.united(*partnerFrame_), frame, *partnerFrame_};
  const std::vector<QRect> clearOf = {frame, partnerFrame_.value_or(frame)};
  for (QSize size : {QSize(860, 600), QSize(720, 520), QSize(600, 440)}) {
    size = size.expandedTo(minimumSizeHint());
    for (const QRect& beside : besides) {
      const std::optional<QPoint> place =
          BesideFrame(beside, size.grownBy(border), screen->availableGeometry());
      const auto covers = [&](const QRect& other) {
        return place && QRect(*place, size.grownBy(border)).intersects(other);
      };
      if (place && std::none_of(clearOf.begin(), clearOf.end(), covers)) {
        resize(size);
        PlaceAtDesignedPosition(this, *place);
        return;
      }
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

// Told before its first show, the window takes its first place again, clear of the partner too.
void TrendWindow::setPartnerFrame(std::optional<QRect> frame) {
  const bool moved = frame != partnerFrame_;
  partnerFrame_ = frame;
  if (moved && placedByUs_ && !isVisible()) openBesideMainWindow();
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
  placedByUs_ = false;  // from now on where the user leaves it
  refresh();            // nothing was computed while hidden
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
  chart_.Draw(picture, model_.wakeLevel());
  drawMarks(picture);
  showReadouts(picture);
  describeChart(picture);
}

// The latest figures of each row, as the main window shows them, for those who cannot see the
// curves.
void TrendWindow::describeChart(const TrendPicture& picture) {
  QStringList rows;
  for (const TrendChartRow& s : chart_.rows()) {
    const std::vector<TrendVariant>& variants = picture.models[s.model];
    if (s.variant >= variants.size() || variants[s.variant].plasma.empty()) continue;
    const Concentrations& latest = variants[s.variant].latest;
    rows << s.name + QStringLiteral(" plasma ") + FormatFixed2(latest.plasma) +
                QStringLiteral(", effect site ") + FormatFixed2(latest.effect);
  }
  if (!rows.isEmpty() && !picture.bis.empty()) {
    rows << TrendBisCurveName() + u' ' + QString::number(std::lround(picture.bis.back().value));
  }
  const QString what = QStringLiteral("Plasma and effect-site concentrations in ") +
                       profile_.concentrationUnit +
                       QStringLiteral(" since Start, and the next 20 minutes.");
  view_->setAccessibleDescription(rows.isEmpty() ? what + QStringLiteral(" No run yet.")
                                                 : what + QStringLiteral(" Now: ") +
                                                       rows.join(QStringLiteral("; ")) + u'.');
}

void TrendWindow::showReadouts(const TrendPicture& picture) {
  const QString level =
      NumberText(model_.wakeLevel()) + QLatin1Char(' ') + profile_.concentrationUnit;
  for (std::size_t i = 0; i < readouts_.size(); ++i) {
    const std::vector<TrendVariant>& variants = picture.models[chart_.rows()[i].model];
    if (chart_.rows()[i].variant >= variants.size()) {
      readouts_[i]->clear();
      continue;
    }
    const TrendVariant& drawn = variants[chart_.rows()[i].variant];
    QString text = chart_.rows()[i].name + QStringLiteral(": ");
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
  return SaveChartImage(*view_, windowTitle(), fileName, svg);
}

void TrendWindow::saveImageClicked() {
  AskAndSaveChartImage(this, *view_, lastImageName_);
}

void TrendWindow::copyImage() const {
  QGuiApplication::clipboard()->setPixmap(view_->grab());
}

}  // namespace velmora
