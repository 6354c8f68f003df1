// The link with the other drug's program, offscreen, through a fake of the session bus: our case
// as the message the partner gets; the partner's record read and its figures computed here, equal
// to velmora-sim --pd for the two records; a message that does not read, another version, a
// partner that goes and a different patient, each said in the status line and none changing our
// run; the partner's patient offered, never taken without the key; the interaction window only
// while linked.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <charconv>
#include <cmath>
#include <sstream>

#include "apps/sim.h"
#include "bedside/interaction.h"
#include "bedside/link_message.h"
#include "engine/drug_kinetics.h"
#include "platform/application.h"
#include "tests/support/form_controls.h"
#include "tests/support/placed.h"
#include "tests/support/program_window.h"
#include "window/interaction_window.h"
#include "window/trend_window.h"

namespace velmora::testing {
namespace {

constexpr int kTicks = 24;  // two minutes
const PatientRecord kWorkedPatient{40, 1.75, 70, true};

class FakeLink : public PartnerLink {
 public:
  void Offer(const QString& message) override { offered.push_back(message); }
  std::vector<QString> offered;
};

// A window of `profile` whose link is `link`, kept by the window.
struct LinkedWindow {
  explicit LinkedWindow(const DrugProfile& profile, bool partnerCameFirst = false)
      : link(Install(partnerCameFirst)), h(profile) {}
  static FakeLink* Install(bool partnerCameFirst) {
    auto fake = std::make_unique<FakeLink>();
    fake->partnerCameFirst = partnerCameFirst;
    FakeLink* kept = fake.get();
    FakeServices::partnerLinks().push_back(std::move(fake));
    return kept;
  }
  void send(const std::string& message) { link->messageCame(QString::fromStdString(message)); }
  QString status() const { return Ui(h.form).Linkline ? Ui(h.form).Linkline->text() : QString(); }
  QPushButton* interactionButton() const {
    return h.form.findChild<QPushButton*>(QStringLiteral("InteractionButton"));
  }
  QPushButton* takePatientButton() const {
    return h.form.findChild<QPushButton*>(QStringLiteral("TakePatientButton"));
  }

  FakeLink* link;
  ProgramWindow h;
};

// Alt and a key, as the user presses them in the window on show: a mnemonic needs a window that
// is shown and active.
void PressAlt(ProgramWindow& h, Qt::Key key) {
  if (!h.form.isVisible()) {
    h.form.show();
    h.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.form));
  }
  QTest::keyClick(h.form.windowHandle(), key, Qt::AltModifier);
}

Drug Other(Drug drug) {
  return drug == Drug::Propofol ? Drug::Remifentanil : Drug::Propofol;
}

// The partner's record as its program writes it: its drug, the patient, Start at `wallStartMs`
// with a rate (and a bolus per kg of `bolusPerKg`, none when 0) from Start.
std::string PartnerMessage(Drug drug, const PatientRecord& patient, std::int64_t wallStartMs,
                           double rate, double bolus = 0) {
  const DrugKinetics& k = KineticsOf(drug);
  CaseHeader h;
  h.program = drug == Drug::Propofol ? "propvelmora" : "remivelmora";
  h.programVersion = "test";
  h.drug = std::string(k.name);
  h.model = drug == Drug::Propofol ? "schnider" : "minto";
  h.rateUnit = std::string(k.rateUnit);
  h.doseUnit = std::string(k.doseUnit);
  h.patient = patient;
  h.wallStartMs = wallStartMs;
  std::vector<std::string> lines = {HeaderLine(h), EventLine({0, CaseEventKind::Start, 0, ""}),
                                    EventLine({0, CaseEventKind::Rate, rate, h.rateUnit})};
  if (bolus > 0) lines.push_back(EventLine({0, CaseEventKind::Bolus, bolus, h.doseUnit}));
  return LinkMessage(lines);
}

std::string PatientOnly(Drug drug, const PatientRecord& patient) {
  std::string message = PartnerMessage(drug, patient, 0, 0);
  return message.substr(0, message.find('\n', message.find('\n') + 1) + 1);  // version, header
}

double UsualRate(Drug drug) {
  return drug == Drug::Propofol ? 10 : 0.25;
}

// velmora-sim --pd for the two drugs from one Start: each at its usual rate, propofol with
// 2 mg/kg and remifentanil with 1 mcg/kg at Start. The last row's fields.
std::vector<double> SimPd(int ticks) {
  const std::vector<std::string> args = {"--drug",       "propofol",
                                         "--sex",        "male",
                                         "--age",        "40",
                                         "--height",     "1.75",
                                         "--weight",     "70",
                                         "--rate",       "0=10",
                                         "--bolus",      "0=2",
                                         "--with",       "remifentanil",
                                         "--with-rate",  "0=0.25",
                                         "--with-bolus", "0=1",
                                         "--duration",   std::to_string(ticks * 5),
                                         "--pd"};
  std::ostringstream out, err;
  EXPECT_EQ(sim::RunSim(args, out, err), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  std::vector<double> fields;
  const char* p = last.data();
  const char* end = p + last.size();
  while (p < end) {
    double value = std::nan("");
    const auto read = std::from_chars(p, end, value);
    fields.push_back(read.ptr == p ? std::nan("") : value);  // an empty field: beyond 24 h
    p = read.ptr < end ? read.ptr + 1 : end;
  }
  return fields;
}

// Our run: the worked patient, the usual rate and the Start bolus, `kTicks` ticks; the
// partner's record starts with ours.
void RunWithPartner(LinkedWindow& w) {
  const Drug drug = w.h.form.profile().drug;
  w.h.confirm(Patient{});
  Ui(w.h.form).BolusEdit->setText(drug == Drug::Propofol ? QStringLiteral("140")
                                                         : QStringLiteral("70"));
  w.h.form.GiveBolusClick();
  w.h.typeRate(QString::number(UsualRate(drug)));
  const std::int64_t wallStart = w.h.fake.now().toMSecsSinceEpoch();
  w.h.start();
  w.send(PartnerMessage(Other(drug), kWorkedPatient, wallStart, UsualRate(Other(drug)),
                        Other(drug) == Drug::Propofol ? 140 : 70));
  w.h.tick(kTicks);
}

QString ResponseText(double seconds) {
  if (std::isnan(seconds)) return QStringLiteral("not within 24 h");
  if (seconds == 0) return QStringLiteral("responds now");
  const auto s = static_cast<long long>(seconds);
  if (s >= 3600) return QStringLiteral("in %1 h %2 min").arg(s / 3600).arg(s / 60 % 60);
  if (s >= 60) return QStringLiteral("in %1 min %2 s").arg(s / 60).arg(s % 60);
  return QStringLiteral("in %1 s").arg(s);
}

using ProfileFn = const DrugProfile& (*)();
class PairLinkTest : public ::testing::TestWithParam<ProfileFn> {
 protected:
  const DrugProfile& profile() const { return GetParam()(); }
};

std::string BuildName(const ::testing::TestParamInfo<ProfileFn>& info) {
  return info.param().drug == Drug::Propofol ? "Propofol" : "Remifentanil";
}

TEST_P(PairLinkTest, AsksForTheLinkUnderItsDrugsNameAndTellsItsCase) {
  LinkedWindow w(profile());
  const bool propofol = profile().drug == Drug::Propofol;
  ASSERT_EQ(w.h.fake.partnerLinksAsked.size(), 1u);
  EXPECT_EQ(w.h.fake.partnerLinksAsked[0].first, propofol ? "Propofol" : "Remifentanil");
  EXPECT_EQ(w.h.fake.partnerLinksAsked[0].second, propofol ? "Remifentanil" : "Propofol");
  ASSERT_FALSE(w.link->offered.empty());
  EXPECT_EQ(w.link->offered.back(), "velmora-link 1\n");  // no patient yet
  w.h.confirm(Patient{});
  LinkReading told = ReadLinkMessage(w.link->offered.back().toStdString());
  ASSERT_TRUE(told.record);
  EXPECT_EQ(told.record->header.patient, kWorkedPatient);
  EXPECT_TRUE(told.record->events.empty());
  w.h.typeRate(QString::number(UsualRate(profile().drug)));
  w.h.start();
  w.h.tick(30);  // the data file's rows are ours: none goes to the partner
  told = ReadLinkMessage(w.link->offered.back().toStdString());
  ASSERT_TRUE(told.record);
  EXPECT_EQ(told.record->header.drug, std::string(profile().kinetics().name));
  EXPECT_EQ(told.record->header.wallStartMs, w.h.form.session().wallStartMs());
  std::vector<CaseEvent> given;
  for (const CaseEvent& e : w.h.form.session().events()) {
    if (e.kind != CaseEventKind::Row) given.push_back(e);
  }
  ASSERT_EQ(told.record->events.size(), given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    EXPECT_EQ(told.record->events[i].kind, given[i].kind);
    EXPECT_EQ(told.record->events[i].ms, given[i].ms);
    EXPECT_EQ(told.record->events[i].value, given[i].value);
  }
}

// The four pairings' figures, computed here from the partner's record, are velmora-sim's.
TEST_P(PairLinkTest, PartnersFiguresAreComputedHereAndEqualVelmoraSim) {
  LinkedWindow w(profile());
  RunWithPartner(w);
  EXPECT_EQ(w.status(), QStringLiteral("Linked with ") +
                            (profile().drug == Drug::Propofol ? "remivelmora" : "propvelmora") +
                            ": the same patient");
  ASSERT_FALSE(w.interactionButton()->isHidden());
  PressAlt(w.h, Qt::Key_I);
  InteractionWindow* window = w.h.form.interactionWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Propofol and remifentanil");
  const std::vector<double> sim = SimPd(kTicks);
  ASSERT_EQ(sim.size(), 14u);
  EXPECT_EQ(sim[0], kTicks * 5);
  const char* const names[] = {"James", "Hume", "Janmahasatian", "Eleveld (approximation)"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const QString shown =
        window->findChild<QLabel*>(QStringLiteral("pairingFigures%1").arg(i))->text();
    EXPECT_TRUE(shown.startsWith(QString::fromLatin1(names[i]) + ':')) << shown.toStdString();
    const QString expected =
        QStringLiteral("P_TOL %1, P_TOSS %2; response if both stopped now %3")
            .arg(QString::number(sim[1 + 2 * i], 'f', 2), QString::number(sim[2 + 2 * i], 'f', 2),
                 ResponseText(sim[10 + i]));
    EXPECT_TRUE(shown.endsWith(expected)) << shown.toStdString() << "\n" << expected.toStdString();
  }
  const QString status = window->findChild<QLabel*>(QStringLiteral("interactionStatus"))->text();
  EXPECT_TRUE(status.startsWith(QStringLiteral("Eleveld BIS %1,").arg(std::lround(sim[9]))))
      << status.toStdString();
}

// The same computation, to the bit, against velmora-sim's shortest figures.
TEST(Interaction, FiguresOfTwoRecordsAreVelmoraSimsPd) {
  const std::int64_t start = 1'800'000'000'000;
  const auto record = [&](Drug drug) {
    return *ReadLinkMessage(PartnerMessage(drug, kWorkedPatient, start, UsualRate(drug),
                                           drug == Drug::Propofol ? 140 : 70))
                .record;
  };
  const InteractionReading reading = ComputeInteraction(
      record(Drug::Remifentanil), record(Drug::Propofol), start + kTicks * 5000 + 1234);
  ASSERT_TRUE(reading.figures);
  const std::vector<double> sim = SimPd(kTicks);
  for (std::size_t i = 0; i < 4; ++i) {
    const PairingFigures& f = reading.figures->pairings[i];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.pTol, sim[1 + 2 * i]);
    EXPECT_EQ(f.pToss, sim[2 + 2 * i]);
    ASSERT_TRUE(f.minutesToResponse);
    EXPECT_EQ(std::ceil(*f.minutesToResponse * 60), sim[10 + i]);
    EXPECT_EQ(f.path.size(), std::size_t{kTicks + 1});
    EXPECT_EQ(f.ahead.size(), std::size_t{kInteractionAheadTicks + 1});
    EXPECT_EQ(f.stopped.front().propofol, f.now.propofol);
    EXPECT_LT(f.stopped.back().propofol, f.now.propofol);
  }
  EXPECT_EQ(reading.figures->eleveldBis, sim[9]);
  EXPECT_TRUE(reading.figures->pairings[3].approximation);
}

// Kept between calls, the computation goes on from its last tick and gives what a fresh one
// gives, to the bit: as the ticks pass, after a rate appended, and after an event put before the
// time computed, which starts it again.
TEST(Interaction, GoingOnGivesWhatAFreshComputationGives) {
  const std::int64_t start = 1'800'000'000'000;
  CaseRecord propofol =
      *ReadLinkMessage(PartnerMessage(Drug::Propofol, kWorkedPatient, start, 10, 140)).record;
  CaseRecord remifentanil =
      *ReadLinkMessage(PartnerMessage(Drug::Remifentanil, kWorkedPatient, start + 7000, 0.25))
           .record;
  Interaction kept;
  const auto expectSame = [&](std::int64_t nowMs) {
    const InteractionReading a = kept.Update(propofol, remifentanil, nowMs);
    const InteractionReading b = ComputeInteraction(propofol, remifentanil, nowMs);
    ASSERT_TRUE(a.figures && b.figures);
    EXPECT_EQ(a.figures->eleveldBis, b.figures->eleveldBis);
    for (std::size_t i = 0; i < 4; ++i) {
      const PairingFigures &x = a.figures->pairings[i], &y = b.figures->pairings[i];
      EXPECT_EQ(x.pTol, y.pTol) << x.name;
      EXPECT_EQ(x.pToss, y.pToss) << x.name;
      EXPECT_EQ(x.minutesToResponse, y.minutesToResponse) << x.name;
      ASSERT_EQ(x.path.size(), y.path.size()) << x.name;
      EXPECT_EQ(x.path.back().remifentanil, y.path.back().remifentanil) << x.name;
      EXPECT_EQ(x.stopped.back().propofol, y.stopped.back().propofol) << x.name;
    }
  };
  for (int t = 1; t <= 30; ++t) expectSame(start + t * 5000 + 300);
  remifentanil.events.push_back({153'000, CaseEventKind::Rate, 0.5, "mcg/kg/min"});
  for (int t = 31; t <= 40; ++t) expectSame(start + t * 5000 + 300);
  propofol.events.push_back({20'000, CaseEventKind::Bolus, 30, "mg"});  // before the time done
  expectSame(start + 41 * 5000);
}

// Whatever comes, our run goes on as it would without a partner: the same figures tick by tick
// and the same record; the status line says what came.
TEST_P(PairLinkTest, WhatThePartnerSendsNeverChangesOurRun) {
  const std::string partner = profile().drug == Drug::Propofol ? "remivelmora" : "propvelmora";
  const std::string ours(profile().kinetics().name);
  const struct {
    const char* what;
    std::string message;
    std::string status;
  } cases[] = {
      {"garbage", "\x01\xff{not json", "Link: a message from " + partner + " does not read"},
      {"a record that does not read", "velmora-link 1\n{\"version\":2,\"drug\":\n",
       "Link: a message from " + partner + " does not read"},
      {"a line cut short", "velmora-link 1\n{\"version\"",
       "Link: a message from " + partner + " does not read"},
      {"a window that is none", "velmora-link 1\nwindow 10 20 0 30\n",
       "Link: a message from " + partner + " does not read"},
      {"another version", "velmora-link 2\n",
       "Link: " + partner + " speaks another version of the link"},
      {"our own drug's record", PartnerMessage(profile().drug, kWorkedPatient, 0, 1),
       "Link: a message from " + partner + " does not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList alone;
    std::vector<CaseEvent> aloneEvents;
    {
      ProgramWindow unlinked(profile());  // the run as it goes alone
      unlinked.confirm(Patient{});
      unlinked.typeRate(QString::number(UsualRate(profile().drug)));
      unlinked.start();
      unlinked.tick(3);
      alone = unlinked.concentrations();
      aloneEvents = unlinked.form.session().events();
      unlinked.abort();
    }

    LinkedWindow w(profile());
    w.h.confirm(Patient{});
    w.h.typeRate(QString::number(UsualRate(profile().drug)));
    w.h.start();
    w.h.tick(1);
    w.send(c.message);
    w.h.tick(2);
    EXPECT_EQ(w.status().toStdString(), c.status + "; this run goes on");
    EXPECT_TRUE(w.interactionButton()->isHidden());
    EXPECT_EQ(w.h.concentrations(), alone);
    ASSERT_EQ(w.h.form.session().events().size(), aloneEvents.size());
    for (std::size_t i = 0; i < aloneEvents.size(); ++i) {
      EXPECT_EQ(EventLine(w.h.form.session().events()[i]), EventLine(aloneEvents[i]));
    }
    EXPECT_TRUE(w.h.form.session().running());
    w.h.abort();
  }
}

TEST_P(PairLinkTest, APartnerGoneLeavesOurRunAndTheLinkSaysSo) {
  LinkedWindow w(profile());
  RunWithPartner(w);
  Ui(w.h.form).InteractionButton->click();
  ASSERT_TRUE(w.h.form.interactionWindow()->isVisible());
  const QStringList before = w.h.concentrations();
  w.link->partnerGone();
  EXPECT_EQ(w.status(), QStringLiteral("Link: ") +
                            (profile().drug == Drug::Propofol ? "remivelmora" : "propvelmora") +
                            " has gone; this run goes on");
  EXPECT_TRUE(w.interactionButton()->isHidden());
  EXPECT_FALSE(w.h.form.interactionWindow()->isVisible());
  EXPECT_TRUE(w.h.form.session().running());
  EXPECT_EQ(w.h.concentrations(), before);
  w.h.tick();
  EXPECT_NE(w.h.concentrations(), before);  // the run goes on
  // Alt+I offers nothing without a link.
  PressAlt(w.h, Qt::Key_I);
  EXPECT_FALSE(w.h.form.interactionWindow()->isVisible());
}

TEST_P(PairLinkTest, DifferentPatientsComputeNoInteraction) {
  for (const PatientRecord& other :
       {PatientRecord{40, 1.75, 70.5, true}, PatientRecord{40, 1.75, 70, false},
        PatientRecord{41, 1.75, 70, true}, PatientRecord{40, 1.76, 70, true}}) {
    LinkedWindow w(profile());
    w.h.confirm(Patient{});
    w.h.typeRate(QString::number(UsualRate(profile().drug)));
    const std::int64_t wallStart = w.h.fake.now().toMSecsSinceEpoch();
    w.h.start();
    w.send(PartnerMessage(Other(profile().drug), other, wallStart, 1));
    w.h.tick(2);
    EXPECT_EQ(w.status(), "Different patients");
    Ui(w.h.form).InteractionButton->click();
    InteractionWindow* window = w.h.form.interactionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("interactionStatus"))->text(),
              "Different patients");
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("pairingFigures0"))->text().isEmpty());
    for (QAbstractSeries* s : window->findChild<QChartView*>()->chart()->series()) {
      if (auto* now = qobject_cast<QScatterSeries*>(s)) {
        EXPECT_EQ(now->count(), 0);
      }
    }
    w.h.abort();
  }
}

// Offered with one key, never taken without it; taken, it is the partner's to the bit.
TEST_P(PairLinkTest, ThePartnersPatientIsOfferedAndTakenWithOneKey) {
  LinkedWindow w(profile());
  const PatientRecord theirs{67.5, 1.625, 81.3, false};
  w.send(PatientOnly(Other(profile().drug), theirs));
  EXPECT_FALSE(w.h.form.session().hasPatient());
  EXPECT_TRUE(w.status().endsWith("its patient is female, 67.5 y, 1.625 m, 81.3 kg"))
      << w.status().toStdString();
  QPushButton* take = w.takePatientButton();
  ASSERT_FALSE(take->isHidden());
  w.h.fake.saveAnswers.push_back(std::nullopt);  // no data file
  PressAlt(w.h, Qt::Key_K);
  ASSERT_TRUE(w.h.form.session().hasPatient());
  EXPECT_EQ(w.h.form.session().patient(), theirs);
  EXPECT_EQ(w.status().toStdString(),
            std::string("Linked with ") +
                (profile().drug == Drug::Propofol ? "remivelmora" : "propvelmora") +
                ": the same patient");
  EXPECT_TRUE(take->isHidden());
}

// Without a partner nothing of the link is there, and the window keeps its size.
TEST_P(PairLinkTest, NothingOfTheLinkWithoutAPartner) {
  LinkedWindow w(profile());
  EXPECT_EQ(w.h.form.findChild<QLabel*>(QStringLiteral("Linkline")), nullptr);
  EXPECT_EQ(w.interactionButton(), nullptr);
  EXPECT_EQ(w.h.form.height(), 484);
  PressAlt(w.h, Qt::Key_I);
  EXPECT_EQ(w.h.form.interactionWindow(), nullptr);
}

// Beside Trend in its row, the link's line on the contact line's row, and the window keeps its
// size: it must stay on a small screen at 200 %. Nothing overlaps another control shown.
TEST_P(PairLinkTest, LinkControlsFitTheDesignedWindow) {
  LinkedWindow w(profile());
  w.send(PatientOnly(Other(profile().drug), kWorkedPatient));
  QPushButton* trend = Ui(w.h.form).TrendButton;
  QPushButton* interaction = w.interactionButton();
  EXPECT_EQ(interaction->y(), trend->y());
  EXPECT_GT(interaction->x(), trend->geometry().right());
  EXPECT_LE(interaction->geometry().right(), 601);
  QPushButton* take = Ui(w.h.form).TakePatientButton;
  ASSERT_NE(take, nullptr);
  EXPECT_FALSE(take->isHidden()) << "offered before a patient is confirmed";
  EXPECT_TRUE(Ui(w.h.form).SaveReportButton->isHidden()) << "Take patient stands in its place";
  for (QPushButton* button : {trend, interaction, Ui(w.h.form).EventsButton, take}) {
    const QString text = button->text().remove(u'&');
    EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + 8, button->width())
        << text.toStdString();
  }
  EXPECT_EQ(w.h.form.size(), QSize(621, 484));
  QList<QWidget*> shown;
  for (QWidget* child : w.h.form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isHidden() && child->parentWidget() == &w.h.form && !child->isWindow()) {
      shown << child;
    }
  }
  for (QWidget* mine : {static_cast<QWidget*>(interaction), static_cast<QWidget*>(take),
                        static_cast<QWidget*>(Ui(w.h.form).EventsButton),
                        static_cast<QWidget*>(Ui(w.h.form).Linkline)}) {
    for (QWidget* other : shown) {
      if (other == mine || qobject_cast<QLabel*>(other) != nullptr) continue;  // labels' rects
      EXPECT_FALSE(mine->geometry().intersects(other->geometry()))
          << mine->objectName().toStdString() << " over " << other->objectName().toStdString();
    }
  }
}

// The second program to start opens beside the first, at its own size, covering none of it; the
// first stays where it is. The partner is told where we stand.
TEST_P(PairLinkTest, TheSecondToStartOpensBesideTheFirst) {
  const QRect first(80, 60, 640, 540);  // the partner's frame
  const std::string there = "velmora-link 1\nwindow 80 60 640 540\n";
  for (const bool second : {true, false}) {
    SCOPED_TRACE(second ? "second to start" : "first to start");
    LinkedWindow w(profile(), second);
    w.h.form.show();
    ASSERT_TRUE(WaitUntilPlaced(w.h.form));
    const QRect before = w.h.form.frameGeometry();
    const LinkReading told = ReadLinkMessage(w.link->offered.back().toStdString());
    ASSERT_TRUE(told.window);
    EXPECT_EQ(QRect(told.window->x, told.window->y, told.window->width, told.window->height),
              before);
    w.send(there);
    const QRect after = w.h.form.frameGeometry();
    EXPECT_EQ(after.size(), before.size()) << "the link takes no room of its own";
    if (second) {
      EXPECT_FALSE(after.intersects(first)) << after.x() << "," << after.y();
      EXPECT_TRUE(w.h.form.screen()->availableGeometry().contains(after));
      // Once only: later messages leave it where the user may have put it.
      w.h.form.move(after.topLeft() + QPoint(5, 5));
      const QPoint moved = w.h.form.frameGeometry().topLeft();
      w.send(there);
      EXPECT_EQ(w.h.form.frameGeometry().topLeft(), moved);
    } else {
      EXPECT_EQ(after.topLeft(), before.topLeft());
    }
  }
}

// The interaction window: beside both main windows, its pictures saved and copied as the
// trend's, a dark desktop recolouring it, and its figures in words for a screen reader.
// Linked, the trend's first opening covers neither program's main window where the screen has
// room: a partner standing where the trend would go without it moves the trend elsewhere.
TEST_P(PairLinkTest, TrendFirstOpensClearOfBothMainWindows) {
  QRect alone;
  {
    UserSettings().remove(QStringLiteral("trend/geometry"));
    LinkedWindow w(profile(), false);
    w.h.form.show();
    ASSERT_TRUE(WaitUntilPlaced(w.h.form));
    Ui(w.h.form).TrendButton->click();
    ASSERT_TRUE(WaitUntilPlaced(*w.h.form.trendWindow()));
    alone = w.h.form.trendWindow()->frameGeometry();
  }
  UserSettings().remove(QStringLiteral("trend/geometry"));
  LinkedWindow w(profile(), false);
  w.h.form.show();
  ASSERT_TRUE(WaitUntilPlaced(w.h.form));
  RunWithPartner(w);
  // Standing where the trend went alone, narrower, so that the screen keeps room beside it.
  const QRect partner(alone.topLeft(), QSize(200, alone.height()));
  w.send("velmora-link 1\nwindow " + std::to_string(partner.x()) + ' ' +
         std::to_string(partner.y()) + ' ' + std::to_string(partner.width()) + ' ' +
         std::to_string(partner.height()) + '\n' +
         PartnerMessage(Other(profile().drug), kWorkedPatient, w.h.form.session().wallStartMs(),
                        UsualRate(Other(profile().drug)))
             .substr(std::string("velmora-link 1\n").size()));
  Ui(w.h.form).TrendButton->click();
  TrendWindow* trend = w.h.form.trendWindow();
  ASSERT_TRUE(WaitUntilPlaced(*trend));
  const QRect placed = trend->frameGeometry();
  EXPECT_FALSE(placed.intersects(w.h.form.frameGeometry()));
  EXPECT_FALSE(placed.intersects(partner))
      << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
  EXPECT_TRUE(trend->screen()->availableGeometry().contains(placed));
  UserSettings().remove(QStringLiteral("trend/geometry"));
}

TEST_P(PairLinkTest, InteractionWindowCoversNeitherMainWindowSavesAndSpeaks) {
  LinkedWindow w(profile(), true);
  w.h.form.show();
  ASSERT_TRUE(WaitUntilPlaced(w.h.form));
  RunWithPartner(w);
  const QRect partner(60, 25, 640, 540);
  w.send("velmora-link 1\nwindow 60 25 640 540\n" +
         PartnerMessage(Other(profile().drug), kWorkedPatient, w.h.form.session().wallStartMs(),
                        UsualRate(Other(profile().drug)))
             .substr(std::string("velmora-link 1\n").size()));
  Ui(w.h.form).InteractionButton->click();
  InteractionWindow* window = w.h.form.interactionWindow();
  ASSERT_TRUE(WaitUntilPlaced(*window));
  const QRect placed = window->frameGeometry();
  EXPECT_FALSE(placed.intersects(w.h.form.frameGeometry()))
      << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height()
      << " main " << w.h.form.frameGeometry().x() << "," << w.h.form.frameGeometry().y() << " "
      << w.h.form.frameGeometry().width() << "x" << w.h.form.frameGeometry().height();
  EXPECT_FALSE(placed.intersects(partner));
  EXPECT_TRUE(window->screen()->availableGeometry().contains(placed));

  auto* chart = window->findChild<QChartView*>(QStringLiteral("interactionChart"));
  const QString said = chart->accessibleDescription();
  for (int i = 0; i < 4; ++i) {
    const QString line =
        window->findChild<QLabel*>(QStringLiteral("pairingFigures%1").arg(i))->text();
    EXPECT_TRUE(said.contains(line)) << line.toStdString();
  }
  EXPECT_TRUE(said.contains("50 and 90 % lines of P_TOL and P_TOSS"));

  QTemporaryDir dir;
  for (const bool svg : {false, true}) {
    const QString file = dir.filePath(svg ? "i.svg" : "i.png");
    w.h.fake.saveAnswers.push_back(file);
    w.h.fake.saveFilterAnswers.push_back(svg ? "SVG drawing (*.svg)" : "PNG image (*.png)");
    window->findChild<QPushButton*>(QStringLiteral("saveImageButton"))->click();
    if (svg) {
      EXPECT_TRUE(QSvgRenderer(file).isValid());
    } else {
      EXPECT_FALSE(QImage(file).isNull());
    }
  }
  window->findChild<QPushButton*>(QStringLiteral("copyImageButton"))->click();
  EXPECT_FALSE(QGuiApplication::clipboard()->pixmap().isNull());

  const QColor light = chart->chart()->backgroundBrush().color();
  QPalette dark = window->palette();
  dark.setColor(QPalette::Window, QColor(30, 30, 30));
  dark.setColor(QPalette::Base, QColor(20, 20, 20));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  window->setPalette(dark);
  EXPECT_NE(chart->chart()->backgroundBrush().color(), light);
  EXPECT_LT(chart->chart()->backgroundBrush().color().lightness(), 100);
  w.h.abort();
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, PairLinkTest,
                         ::testing::Values(&PropofolProfile, &RemifentanilProfile), BuildName);

}  // namespace
}  // namespace velmora::testing
