// The trend window's dosing advice: the target and how the plan is given, kept in the settings;
// the plan as a short list with its due step standing out; and the curves it would give.
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QSettings>
#include <QVBoxLayout>

#include "platform/application.h"
#include "window/trend_window.h"
#include "window/typed_input.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

constexpr double kHighestTarget = 100;   // mcg/ml or ng/ml: far above any a patient is given
constexpr std::size_t kListedSteps = 6;  // a glance, not a table
const int kChangeEveryMinutes[] = {5, 10, 15};
const double kPropofolSyringes[] = {10, 20};

QLabel* Buddied(const QString& caption, QWidget* buddy) {
  auto* label = new QLabel(caption);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

void TrendWindow::buildPlanControls(QVBoxLayout* layout) {
  targetEdit_ = new QLineEdit;
  targetEdit_->setObjectName(QStringLiteral("targetEdit"));
  targetEdit_->setMaximumWidth(70);
  rowBox_ = new QComboBox;
  rowBox_->setObjectName(QStringLiteral("planRowBox"));
  for (const TrendChartRow& s : chart_.rows()) rowBox_->addItem(s.name);
  changeEveryBox_ = new QComboBox;
  changeEveryBox_->setObjectName(QStringLiteral("changeEveryBox"));
  for (const int minutes : kChangeEveryMinutes) {
    changeEveryBox_->addItem(QStringLiteral("%1 min").arg(minutes), minutes * 60);
  }
  auto* row = new QHBoxLayout;
  row->addWidget(
      Buddied(QStringLiteral("Tar&get (%1):").arg(profile_.concentrationUnit), targetEdit_));
  row->addWidget(targetEdit_);
  row->addWidget(Buddied(QStringLiteral("&for"), rowBox_));
  row->addWidget(rowBox_);
  row->addWidget(Buddied(QStringLiteral("change e&very"), changeEveryBox_));
  row->addWidget(changeEveryBox_);
  QWidget* syringe = nullptr;
  if (profile_.drug == Drug::Propofol) {
    syringeBox_ = new QComboBox;
    for (const double perMl : kPropofolSyringes) {
      syringeBox_->addItem(QStringLiteral("%1 mg/ml").arg(perMl), perMl);
    }
    syringe = syringeBox_;
  } else {
    syringeEdit_ = new QLineEdit;
    syringeEdit_->setMaximumWidth(60);
    syringe = syringeEdit_;
  }
  syringe->setObjectName(QStringLiteral("syringeConcentration"));
  row->addWidget(Buddied(QStringLiteral("s&yringe") +
                             (syringeEdit_ != nullptr ? QStringLiteral(" (mcg/ml)") : QString()),
                         syringe));
  row->addWidget(syringe);
  planError_ = new QLabel;
  planError_->setObjectName(QStringLiteral("planError"));
  row->addWidget(planError_, 1);
  layout->addLayout(row);
  planList_ = new QLabel;
  planList_->setObjectName(QStringLiteral("planList"));
  planList_->setTextFormat(Qt::RichText);
  planList_->setTextInteractionFlags(Qt::NoTextInteraction);
  layout->addWidget(planList_);

  connect(targetEdit_, &QLineEdit::returnPressed, this, [this] { planEdited(); });
  for (QComboBox* box : {rowBox_, changeEveryBox_, syringeBox_}) {
    if (box == nullptr) continue;
    connect(box, &QComboBox::activated, this, [this] { planEdited(); });
  }
  if (syringeEdit_ != nullptr) {
    connect(syringeEdit_, &QLineEdit::returnPressed, this, [this] { planEdited(); });
  }
}

// The target is kept but not acted on: a plan starts only when the user asks for one.
void TrendWindow::restorePlanSettings() {
  const QSettings settings = UserSettings();
  targetEdit_->setText(settings.value(QStringLiteral("plan/target")).toString());
  const int row = settings.value(QStringLiteral("plan/row"), 0).toInt();
  if (row >= 0 && row < rowBox_->count()) rowBox_->setCurrentIndex(row);
  const int every =
      changeEveryBox_->findData(settings.value(QStringLiteral("plan/changeEvery"), 300));
  changeEveryBox_->setCurrentIndex(std::max(every, 0));
  const double perMl =
      settings.value(QStringLiteral("plan/syringe"), DefaultSyringePerMl(profile_)).toDouble();
  if (syringeBox_ != nullptr) {
    syringeBox_->setCurrentIndex(std::max(syringeBox_->findData(perMl), 0));
  } else {
    syringeEdit_->setText(QString::number(perMl > 0 ? perMl : DefaultSyringePerMl(profile_)));
  }
}

void TrendWindow::showSyringe(double perMl, bool changeable) {
  QWidget* syringe = syringeEdit_ != nullptr ? static_cast<QWidget*>(syringeEdit_) : syringeBox_;
  if (syringeBox_ != nullptr) {
    syringeBox_->setCurrentIndex(std::max(syringeBox_->findData(perMl), 0));
  } else {
    syringeEdit_->setText(QString::number(perMl));
  }
  syringe->setEnabled(changeable);
}

double TrendWindow::syringePerMl() const {
  if (syringeBox_ != nullptr) return syringeBox_->currentData().toDouble();
  const std::optional<double> perMl = ReadTypedNumber(syringeEdit_->text().trimmed()).number();
  return perMl && *perMl > 0 && std::isfinite(*perMl) ? *perMl : 0;
}

// An empty target ends the plan; a bad one or a bad syringe changes nothing and says why.
void TrendWindow::planEdited() {
  const QString text = targetEdit_->text().trimmed();
  std::optional<double> target = 0.0;
  if (!text.isEmpty()) {
    target = ReadTypedNumber(text).number();
  }
  if (!target || (!text.isEmpty() && !(*target > 0 && *target <= kHighestTarget))) {
    ShowFieldError(targetEdit_, planError_,
                   QStringLiteral("The target must be a number greater than 0."));
    return;
  }
  const double perMl = syringePerMl();
  if (!(perMl > 0)) {
    QWidget* syringe = syringeEdit_ != nullptr ? static_cast<QWidget*>(syringeEdit_) : syringeBox_;
    ShowFieldError(syringe, planError_,
                   QStringLiteral("The syringe's concentration must be a number greater than 0."));
    return;
  }
  ShowFieldError(targetEdit_, planError_, QString());
  if (syringeEdit_ != nullptr) ShowFieldError(syringeEdit_, planError_, QString());
  const int every = changeEveryBox_->currentData().toInt();
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("plan/target"), text);
  settings.setValue(QStringLiteral("plan/row"), rowBox_->currentIndex());
  settings.setValue(QStringLiteral("plan/changeEvery"), every);
  settings.setValue(QStringLiteral("plan/syringe"), perMl);
  if (planRequested_) {
    planRequested_(*target, static_cast<std::size_t>(rowBox_->currentIndex()), every, perMl);
  }
  if (undrawn_) refresh();  // the plan the request made, drawn now that it is whole
}

void TrendWindow::showPlan(const BedsidePlan& plan, const PlanTextContext& context,
                           std::optional<std::size_t> dueStep, const QString& note) {
  model_.SetPlan(plan);
  planContext_ = context;
  dueStep_ = dueStep;
  planNote_ = note;
  showPlanList();
  told();
}

// From the step in force on, a few lines; the due one on a bright ground.
void TrendWindow::showPlanList() {
  QStringList lines;
  if (model_.plan().active()) {
    const std::vector<BedsideStep>& steps = model_.plan().steps();
    const std::size_t first = model_.PlanStepNow();
    for (std::size_t i = first; i < steps.size() && i < first + kListedSteps; ++i) {
      QString line = PlanStepText(steps[i], i == first, planContext_).toHtmlEscaped();
      if (dueStep_ == i) {
        line = QStringLiteral("<span style=\"background-color:#ffe45c; color:#000000\"><b>") +
               line + QStringLiteral("</b></span>");
      }
      lines << line;
    }
  }
  if (!planNote_.isEmpty()) lines << QStringLiteral("<i>") + planNote_.toHtmlEscaped() + "</i>";
  planList_->setText(lines.join(QStringLiteral("<br>")));
}

}  // namespace velmora
