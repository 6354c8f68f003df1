// The main window's side of the link with the other drug's program: our case as a message for
// the partner, the partner's read back into a case record, the status line at the foot of the
// window, the partner's patient offered, and the interaction window fed. What the partner sends
// is only read: it never reaches our record, our run or our files.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <utility>

#include "bedside/interaction.h"
#include "bedside/link_message.h"
#include "engine/drug_kinetics.h"
#include "platform/accessible.h"
#include "platform/formats.h"
#include "platform/placement.h"
#include "platform/services.h"
#include "window/interaction_window.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

// Where the link's controls stand; see buildLinkRow.
const QRect kLinkLine(272, 38, 329, 18);
const QRect kTrendBesideInteraction(448, 428, 65, 25);
const QRect kInteractionBesideTrend(518, 428, 83, 25);
const QRect kEventsWhileLinked(462, 57, 139, 21);
// Where nothing frames windows, the frame is the window: given up on after a second.
constexpr int kFramingLookMs = 100;

Drug PartnerDrug(Drug ours) {
  return ours == Drug::Propofol ? Drug::Remifentanil : Drug::Propofol;
}

QString BusName(Drug drug) {
  return drug == Drug::Propofol ? QStringLiteral("Propofol") : QStringLiteral("Remifentanil");
}

QString ProgramName(Drug drug) {
  return drug == Drug::Propofol ? QStringLiteral("propvelmora") : QStringLiteral("remivelmora");
}

// The shortest text that reads back as the same double, so that a patient taken is the same.
QString ExactText(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return QString::fromLatin1(text, end - text);
}

QString PatientText(const PatientRecord& p) {
  return (p.isMale ? QStringLiteral("male, ") : QStringLiteral("female, ")) +
         FormatShortest(p.ageYears) + QStringLiteral(" y, ") + FormatShortest(p.heightMetres) +
         QStringLiteral(" m, ") + FormatShortest(p.weightKg) + QStringLiteral(" kg");
}

}  // namespace

void TForm1::connectPartner() {
  if (!services().connectPartner) return;
  link_ = services().connectPartner(BusName(profile().drug), BusName(PartnerDrug(profile().drug)));
  if (!link_) return;
  link_->messageCame = [this](const QString& message) { partnerMessage(message); };
  link_->partnerGone = [this] { partnerLeft(); };
  tellPartner();
}

// The header as the record has it (or would at Start) and every event but the data file's rows,
// which say nothing of what was given.
void TForm1::tellPartner() {
  if (!link_) return;
  std::vector<std::string> lines;
  if (session_.hasPatient()) {
    CaseHeader header = session_.setup().record;
    if (session_.secondModel()) header.eleveldPropofol = session_.secondModel()->eleveldPropofol;
    header.patient = session_.patient();
    header.wallStartMs = session_.wallStartMs();
    lines.push_back(HeaderLine(header));
    for (const CaseEvent& event : session_.events()) {
      if (event.kind != CaseEventKind::Row) lines.push_back(EventLine(event));
    }
  }
  std::optional<LinkWindow> window;
  if (isVisible()) {
    const QRect f = frameGeometry();
    window = LinkWindow{f.x(), f.y(), f.width(), f.height()};
  }
  link_->Offer(QString::fromStdString(LinkMessage(lines, window)));
  // Our patient decides whether the two agree.
  std::optional<PatientRecord> patient;
  if (session_.hasPatient()) patient = session_.patient();
  if (patient != toldPatient_) {
    toldPatient_ = patient;
    if (Linkline != nullptr) showLink();
  }
}

void TForm1::partnerMessage(const QString& message) {
  LinkReading reading = ReadLinkMessage(message.toStdString());
  // A record of any drug but the partner's is no message of the partner's.
  const DrugKinetics& partner = KineticsOf(PartnerDrug(profile().drug));
  if (reading.record && reading.record->header.drug != partner.name) {
    reading.fault = LinkFault::RecordRefused;
    reading.record.reset();
  }
  partnerPresent_ = true;
  linkFault_ = reading.fault;
  partnerRecord_ = reading.record;
  if (reading.window) {
    const LinkWindow& w = *reading.window;
    partnerFrame_ = QRect(w.x, w.y, w.width, w.height);
  }
  showLink();
  openBesidePartner();
}

// The second program to start opens beside the first, each at its own size, where the screen
// has room; once only, and never after the user could have moved it.
void TForm1::openBesidePartner() {
  if (placedBesidePartner_ || !partnerFrame_ || !link_ || !link_->partnerCameFirst) return;
  if (!isVisible()) return;  // at the first show
  // Our frame's size is known once the window manager has framed us: until then, look again.
  if (frameGeometry() == geometry() && framingLooks_ < kFramingLooks) {
    if (framingLooks_++ == 0 || !framingLookQueued_) {
      framingLookQueued_ = true;
      QTimer::singleShot(kFramingLookMs, this, [this] {
        framingLookQueued_ = false;
        openBesidePartner();
      });
    }
    return;
  }
  placedBesidePartner_ = true;
  const QScreen* screen = this->screen();
  if (screen == nullptr) return;
  const std::optional<QPoint> place =
      BesideFrame(*partnerFrame_, frameGeometry().size(), screen->availableGeometry());
  if (!place) return;
  // Its designed place no longer holds: the look that keeps it there while it is framed ends.
  for (QObject* look : findChildren<QObject*>(QString::fromLatin1(kPlacementObjectName),
                                              Qt::FindDirectChildrenOnly)) {
    delete look;
  }
  move(*place);
}

// Shown: the partner learns where we are, and we go beside it if we came second.
void TForm1::partnerShown() {
  if (!link_) return;
  tellPartner();
  openBesidePartner();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (link_) tellPartner();
}

void TForm1::partnerLeft() {
  partnerPresent_ = false;
  partnerRecord_.reset();
  showLink();
}

bool TForm1::linked() const {
  return partnerPresent_ && linkFault_ == LinkFault::None;
}

// One line: whether there is a partner, what came from it, and whether the patients agree.
QString TForm1::linkText() const {
  const QString partner = ProgramName(PartnerDrug(profile().drug));
  const QString ownRun = QStringLiteral("; this run goes on");
  if (!partnerPresent_)
    return QStringLiteral("Link: ") + partner + QStringLiteral(" has gone") + ownRun;
  switch (linkFault_) {
    case LinkFault::NotALinkMessage:
    case LinkFault::RecordRefused:
      return QStringLiteral("Link: a message from ") + partner + QStringLiteral(" does not read") +
             ownRun;
    case LinkFault::UnknownVersion:
      return QStringLiteral("Link: ") + partner +
             QStringLiteral(" speaks another version of the link") + ownRun;
    case LinkFault::None:
      break;
  }
  if (!partnerRecord_) {
    return QStringLiteral("Linked with ") + partner +
           QStringLiteral(": no patient confirmed there");
  }
  const PatientRecord& theirs = partnerRecord_->header.patient;
  if (!session_.hasPatient()) {
    return QStringLiteral("Linked with ") + partner + QStringLiteral(": its patient is ") +
           PatientText(theirs);
  }
  if (!(theirs == session_.patient())) return QStringLiteral("Different patients");
  return QStringLiteral("Linked with ") + partner + QStringLiteral(": the same patient");
}

// Within the window's designed size, which must stay on a small screen at 200 %: the line on
// the contact line's row, Interaction beside Trend (Events then goes to the top right, beside
// the model's line), and Take patient, while it is offered, in Save report's place: it is
// offered only before a patient is confirmed.
void TForm1::buildLinkRow() {
  Linkline = new QLabel(this);
  Linkline->setObjectName(QStringLiteral("Linkline"));
  Linkline->setTextFormat(Qt::PlainText);
  QFont small = font();
  if (small.pointSizeF() > 0) {
    small.setPointSizeF(small.pointSizeF() * 0.9);
  } else {
    small.setPixelSize(std::max(1, qRound(small.pixelSize() * 0.9)));
  }
  Linkline->setFont(small);
  Linkline->setGeometry(kLinkLine);
  // The keys are shortcuts of the window, not mnemonics, so that they answer on every desktop
  // and offer nothing while their buttons are hidden.
  TakePatientButton = new QPushButton(QStringLiteral("Take patient"), this);
  TakePatientButton->setToolTip(QStringLiteral("Alt+K"));
  TakePatientButton->setObjectName(QStringLiteral("TakePatientButton"));
  TakePatientButton->setFont(TrendButton->font());
  TakePatientButton->setGeometry(SaveReportButton->geometry());
  connect(TakePatientButton, &QPushButton::clicked, this, [this] { TakePartnerPatientClick(); });
  InteractionButton = new QPushButton(QStringLiteral("Interaction"), this);
  InteractionButton->setToolTip(QStringLiteral("Propofol and remifentanil (Alt+I)"));
  for (const auto& [key, button] : {std::pair{Qt::ALT | Qt::Key_I, InteractionButton},
                                    std::pair{Qt::ALT | Qt::Key_K, TakePatientButton}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [button] {
      if (!button->isHidden()) button->click();
    });
  }
  InteractionButton->setObjectName(QStringLiteral("InteractionButton"));
  InteractionButton->setFont(TrendButton->font());
  InteractionButton->setFocusPolicy(Qt::TabFocus);
  trendGeometry_ = TrendButton->geometry();
  eventsGeometry_ = EventsButton->geometry();
  InteractionButton->setGeometry(kInteractionBesideTrend);
  connect(InteractionButton, &QPushButton::clicked, this, [this] { InteractionButtonClick(); });
  setTabOrder(TrendButton, InteractionButton);
  Linkline->show();
}

void TForm1::showLink() {
  if (Linkline == nullptr) buildLinkRow();
  SetReadingText(Linkline, linkText());
  const bool offer = partnerRecord_ && linked() && !session_.hasPatient() && !session_.running();
  TakePatientButton->setVisible(offer);
  SaveReportButton->setVisible(!offer);
  InteractionButton->setVisible(linked());
  TrendButton->setGeometry(linked() ? kTrendBesideInteraction : trendGeometry_);
  EventsButton->setGeometry(linked() ? kEventsWhileLinked : eventsGeometry_);
  if (!linked() && interactionWindow_ != nullptr) interactionWindow_->hide();
  followPartner();
}

// The partner's patient, typed in for the user and confirmed as if typed: the data file is
// asked for as it always is.
void TForm1::TakePartnerPatientClick() {
  if (!partnerRecord_ || session_.hasPatient() || session_.running()) return;
  const PatientRecord& p = partnerRecord_->header.patient;
  AgeEdit->setText(ExactText(p.ageYears));
  HeightEdit->setText(ExactText(p.heightMetres));
  WeightEdit->setText(ExactText(p.weightKg));
  if (isMale() != p.isMale) GenderbuttonClick();
  ConfirmPatientClick();
}

void TForm1::InteractionButtonClick() {
  if (!linked()) return;  // not offered without a link
  if (interactionWindow_ == nullptr)
    interactionWindow_ = new InteractionWindow(this, partnerFrame_);
  interactionWindow_->show();
  interactionWindow_->raise();
  interactionWindow_->activateWindow();
  followPartner();
}

// Our case as it stands now on the wall clock, as the partner would tell it.
CaseRecord TForm1::ownRecord() const {
  CaseRecord record;
  record.header = session_.setup().record;
  if (session_.secondModel())
    record.header.eleveldPropofol = session_.secondModel()->eleveldPropofol;
  record.header.patient = session_.patient();
  record.header.wallStartMs = session_.wallStartMs();
  for (const CaseEvent& event : session_.events()) {
    if (event.kind != CaseEventKind::Row) record.events.push_back(event);
  }
  return record;
}

// The clock's time as the run counts it: Start on the wall clock, then the monotonic clock.
std::int64_t TForm1::wallNowMs() const {
  if (session_.running()) {
    return session_.wallStartMs() + (services().monotonicMs() - session_.startMs());
  }
  return services().now().toMSecsSinceEpoch();
}

// Computed only while the window is on show: our ticks and every message of the partner.
void TForm1::followPartner() {
  if (interactionWindow_ == nullptr || !interactionWindow_->isVisible()) return;
  if (!partnerRecord_ || !session_.hasPatient()) {
    interactionWindow_->showRefusal(linkText());
    return;
  }
  const InteractionReading reading = interaction_.Update(ownRecord(), *partnerRecord_, wallNowMs());
  if (reading.figures) {
    interactionWindow_->showFigures(*reading.figures);
  } else if (reading.refusal == InteractionRefusal::DifferentPatients) {
    interactionWindow_->showRefusal(QStringLiteral("Different patients"));
  } else {
    interactionWindow_->showRefusal(linkText());
  }
}

}  // namespace velmora
