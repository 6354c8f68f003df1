// The syringe in the main window: rates in ml/h and boluses in ml at its concentration, what
// has been given since Start, a change of syringe, and the warning before it runs empty.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "apps/sim.h"
#include "bedside/case_record.h"
#include "engine/drug_kinetics.h"
#include "platform/application.h"
#include "platform/formats.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "window/trend_window.h"

namespace velmora::testing {
namespace {

constexpr unsigned kWarningToneHz = 880;

class SyringeEntry : public EachProgram {
 protected:
  SyringeEntry() { UserSettings(profile().applicationTitle).clear(); }

  static void confirmRate(ProgramWindow& h, const QString& text) {
    h.typeRate(text);
    h.form.ChangebuttonClick();
  }
  static void giveBolus(ProgramWindow& h, const QString& text) {
    Ui(h.form).BolusEdit->setText(text);
    Ui(h.form).BolusButton->click();
  }
  static void setVolume(ProgramWindow& h, const QString& ml) {
    Ui(h.form).SyringeVolumeEdit->setText(ml);
    emit Ui(h.form).SyringeVolumeEdit->editingFinished();
  }
  // Propofol's box offers 10 and 20 mg/ml; remifentanil's field takes what was made up.
  void setConcentration(ProgramWindow& h, double perMl) const {
    if (propofol()) {
      QComboBox* box = Ui(h.form).SyringeBox;
      box->setCurrentIndex(box->findData(perMl));
      emit box->activated(box->currentIndex());
    } else {
      Ui(h.form).SyringeConcEdit->setText(FormatShortest(perMl));
      emit Ui(h.form).SyringeConcEdit->editingFinished();
    }
  }
  // The line's text with " (N ml/h)" before its full stop.
  QString rateLine(const QString& rate, const QString& mlPerHour) const {
    QString suffix = profile().rateTextSuffix;
    suffix.insert(suffix.size() - 1, QStringLiteral(" (") + mlPerHour + QStringLiteral(" ml/h)"));
    return profile().rateTextPrefix + rate + suffix;
  }
  // The drug per kg a rate gives in `ms`.
  double perKgIn(double rate, double ms) const {
    return rate * ms / (MinutesPerRateUnit(profile().ratePerMinuteFactor) * 60000);
  }
  int warningTones(const ProgramWindow& h) const {
    int count = 0;
    for (const PlayedTone& tone : h.fake.tones) count += tone.frequencyHz == kWarningToneHz;
    return count;
  }
  QTemporaryDir dir;
};

CaseRecord ReadRecord(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  std::istringstream in(file.readAll().toStdString());
  CaseRecordReading reading = ReadCaseRecord(in);
  EXPECT_TRUE(reading.record) << reading.errorLine << ": " << reading.error;
  return reading.record.value_or(CaseRecord{});
}

std::vector<QStringList> DataRows(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  std::vector<QStringList> rows;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
    QStringList fields = line.split(u',');
    for (QString& field : fields) field = field.trimmed();
    // Rows begin with their time; the header's lines with words.
    if (fields.size() > 7 && fields[0].front().isDigit()) rows.push_back(fields);
  }
  return rows;
}

std::vector<std::vector<std::string>> SimRows(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  EXPECT_EQ(sim::RunSim(args, out, err), 0) << err.str();
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// "42 ml/h" of propofol 10 mg/ml for 70 kg is 6 mg/kg/hr, "21 ml/h" of remifentanil 50 mcg/ml
// 0.25 mcg/kg/min: the model, the data file and the record's value take the drug's unit, the
// line shows both, the field keeps the pump's unit, and the rows are velmora-sim's at that rate.
TEST_P(SyringeEntry, RatesInMlPerHourRunAtTheDrugsRate) {
  struct Case {
    double perMl;
    const char* typed;
    double rate;
    const char* rateText;
    const char* field;
  };
  const std::vector<Case> cases =
      propofol() ? std::vector<Case>{{10, "42 ml/h", 6, "6", "42 ml/h"},
                                     {10, "42ml/h", 6, "6", "42 ml/h"},
                                     {20, "21 ml/h", 6, "6", "21 ml/h"},
                                     {10, "10.5 ml/h", 1.5, "1.5", "10.5 ml/h"}}
                 : std::vector<Case>{{50, "21 ml/h", 0.25, "0.25", "21 ml/h"},
                                     {50, "21ml/h", 0.25, "0.25", "21 ml/h"},
                                     {20, "52.5 ml/h", 0.25, "0.25", "52.5 ml/h"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " at " + std::to_string(c.perMl));
    ProgramWindow h(profile());
    setConcentration(h, c.perMl);
    const QString data = dir.filePath(QStringLiteral("case.csv"));
    h.confirm(Patient{}, data);
    h.typeRate(QString::fromLatin1(c.typed));
    h.start();
    EXPECT_EQ(h.form.session().run().confirmedRate(), c.rate);
    EXPECT_EQ(Ui(h.form).Infratelabel->text(),
              rateLine(QString::fromLatin1(c.rateText), QString::fromLatin1(c.field).chopped(5)));
    EXPECT_EQ(Ui(h.form).InfRateEdit->text(), c.field);
    EXPECT_FALSE(Ui(h.form).Changebutton->isEnabled()) << "nothing pending";
    h.tick(12);

    const std::vector<QStringList> rows = DataRows(data);
    const std::vector<std::vector<std::string>> sim =
        SimRows({"--drug", std::string(profile().kinetics().name), "--sex=male", "--age=40",
                 "--height=1.75", "--weight=70", "--model=all",
                 "--rate=0=" + FormatShortest(c.rate).toStdString(), "--duration=60"});
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(sim.size(), 2u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r][1], QString::fromLatin1(c.rateText)) << "the row's rate";
      for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(rows[r][2 + k], FormatFixed2(std::stod(sim[r][std::size_t(2 + k)])))
            << "row " << r << " column " << k;
      }
    }
    const CaseRecord record = ReadRecord(dir.filePath(QStringLiteral("case.velmora")));
    ASSERT_EQ(record.header.syringeConcentration, c.perMl);
    const CaseEvent& rate = record.events.at(1);
    EXPECT_EQ(rate.kind, CaseEventKind::Rate);
    EXPECT_EQ(rate.value, c.rate);
    EXPECT_EQ(rate.unit, profile().rateUnit.toStdString());
    EXPECT_EQ(rate.typedValue, QString::fromLatin1(c.field).chopped(5).toDouble());
    EXPECT_EQ(rate.typedUnit, "ml/h");
    h.abort();
  }
}

// A rate typed in the drug's unit shows its ml/h too; before a patient there is no ml/h to show.
TEST_P(SyringeEntry, TheRateLineShowsBothUnits) {
  ProgramWindow h(profile());
  confirmRate(h, propofol() ? "6" : "0.25");
  EXPECT_EQ(Ui(h.form).Infratelabel->text(),
            profile().rateTextPrefix + (propofol() ? "6" : "0.25") + profile().rateTextSuffix)
      << "no weight yet";
  h.confirm(Patient{});
  confirmRate(h, propofol() ? "6" : "0.25");
  EXPECT_EQ(Ui(h.form).Infratelabel->text(),
            rateLine(propofol() ? "6" : "0.25", propofol() ? "42" : "21"));
  EXPECT_EQ(Ui(h.form).InfRateEdit->text(), propofol() ? "6" : "0.25");
  EXPECT_EQ(h.form.session().events().size(), 0u) << "before Start";
}

// What the field refused before it still refuses, in ml/h too, and a refused text changes
// nothing the model uses; ml/h before a patient says why.
TEST_P(SyringeEntry, BadTextsAreRefusedAsBefore) {
  const char* const bad[] = {"ml/h",     " ml/h",   "4,2 ml/h", "42 ml/h ",  "42 ml/hr",
                             "-42 ml/h", "e5 ml/h", "42 ml",    "1e999 ml/h"};
  const QString refused =
      QStringLiteral("Infusion rate - data not valid. All infusion rates must be >=0 and numeric.");
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    ProgramWindow h(profile());
    h.confirm(Patient{});
    confirmRate(h, "1");
    confirmRate(h, QString::fromLatin1(text));
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_TRUE(h.fake.boxes[0].text.startsWith(refused)) << h.fake.boxes[0].text.toStdString();
    EXPECT_EQ(h.form.session().run().confirmedRate(), 1);
    EXPECT_EQ(Ui(h.form).InfRateEdit->text(), text) << "the text waits in the field";
  }
  ProgramWindow h(profile());
  confirmRate(h, "42 ml/h");
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text,
            refused + " A rate in ml/h needs the patient's weight: confirm the patient first.");

  for (const char* text : {"ml", "-5 ml", "5 ml/h", "5,0 ml"}) {
    SCOPED_TRACE(text);
    ProgramWindow b(profile());
    b.confirm(Patient{});
    giveBolus(b, QString::fromLatin1(text));
    ASSERT_EQ(b.fake.boxes.size(), 1u);
    EXPECT_TRUE(b.fake.boxes[0].text.startsWith("Bolus - data not valid."));
    EXPECT_EQ(b.form.session().bolusLine().dose, 0);
  }
}

// The dose since Start is the exact sum of the record's pieces and boluses, whatever unit they
// were typed in and across a change of syringe, and the record keeps each as typed.
TEST_P(SyringeEntry, TotalsAreTheExactSumOfTheRecord) {
  ProgramWindow h(profile());
  const QString data = dir.filePath(QStringLiteral("totals.csv"));
  h.confirm(Patient{}, data);
  const double first = propofol() ? 6 : 0.25;
  const double second = propofol() ? 12 : 0.5;  // "84 ml/h" and "42 ml/h" for 70 kg
  const QString secondTyped = propofol() ? "84 ml/h" : "42 ml/h";
  const double bolus = propofol() ? 50 : 50;  // "5 ml" and "1 ml"
  const QString bolusTyped = propofol() ? "5 ml" : "1 ml";
  const double perMl = propofol() ? 10 : 50;
  h.typeRate(FormatShortest(first));
  h.start();
  EXPECT_EQ(Ui(h.form).Doseline->text(),
            "Since Start 0 " + profile().doseUnit + " (0 " + profile().doseUnit + "/kg), 0 ml");
  h.tick(12);
  giveBolus(h, bolusTyped);  // 60 s
  const double perKgAtBolus = perKgIn(first, 60000) + bolus / 70;
  EXPECT_DOUBLE_EQ(h.form.session().GivenSince(h.fake.monotonicMs()).perKg, perKgAtBolus)
      << "at once, not at the next tick";
  h.tick(12);
  h.fake.advance(2500);  // 122.5 s
  confirmRate(h, secondTyped);
  EXPECT_EQ(h.form.session().run().confirmedRate(), second);
  h.tick(6);  // 152.5 s
  const std::optional<double> firstEmpty = h.form.session().SyringeEmptyAtMs();
  setVolume(h, "20");
  EXPECT_EQ(h.form.session().SyringeEmptyAtMs(), firstEmpty) << "typed, not put in";
  Ui(h.form).NewSyringeButton->click();
  h.tick(6);  // 182.5 s

  const double perKg = perKgIn(first, 122500) + bolus / 70 + perKgIn(second, 60000);
  const DoseGiven given = h.form.session().GivenSince(h.fake.monotonicMs());
  EXPECT_DOUBLE_EQ(given.perKg, perKg);
  EXPECT_DOUBLE_EQ(given.dose, perKg * 70);
  const QString unit = profile().doseUnit;
  EXPECT_EQ(Ui(h.form).Doseline->text(), "Since Start " + QString::number(perKg * 70, 'f', 1) +
                                             ' ' + unit + " (" + QString::number(perKg, 'f', 2) +
                                             ' ' + unit + "/kg), " +
                                             QString::number(perKg * 70 / perMl, 'f', 1) + " ml");
  // The syringe of 20 ml put in at 152.5 s empties at the second rate.
  const double emptyMs = 152500 + 20 * perMl / (perKgIn(second, 1) * 70);
  ASSERT_TRUE(h.form.session().SyringeEmptyAtMs());
  EXPECT_DOUBLE_EQ(*h.form.session().SyringeEmptyAtMs(), emptyMs);

  const CaseRecord record = ReadRecord(dir.filePath(QStringLiteral("totals.velmora")));
  std::vector<std::string> kept;
  for (const CaseEvent& e : record.events) {
    if (e.kind == CaseEventKind::Row) continue;
    kept.push_back(std::to_string(e.ms) + ' ' + EventName(e.kind) + ' ' +
                   FormatShortest(e.value).toStdString() + ' ' + e.unit +
                   (e.typedUnit.empty() ? std::string()
                                        : " typed " + FormatShortest(e.typedValue).toStdString() +
                                              ' ' + e.typedUnit));
  }
  const std::string rateUnit = profile().rateUnit.toStdString();
  const std::string doseUnit = unit.toStdString();
  const std::vector<std::string> expected = {
      "0 start 0 ",
      "0 rate " + FormatShortest(first).toStdString() + ' ' + rateUnit,
      "0 syringe 50 ml",
      "60000 bolus 50 " + doseUnit + " typed " + bolusTyped.toStdString(),
      "122500 rate " + FormatShortest(second).toStdString() + ' ' + rateUnit + " typed " +
          secondTyped.toStdString(),
      "152500 syringe 20 ml",
  };
  EXPECT_EQ(kept, expected);

  // After Abort the line keeps the run's figures, to the Abort.
  h.abort();
  EXPECT_EQ(Ui(h.form).Doseline->text().left(12), "Since Start ");
  EXPECT_TRUE(Ui(h.form).Syringeline->text().isEmpty());
}

// 5 minutes before the syringe runs empty the line turns to a warning and one tone sounds;
// no box opens, the tone does not come again, and a new syringe ends the warning.
TEST_P(SyringeEntry, WarningComesOnceFiveMinutesBeforeEmpty) {
  ProgramWindow h(profile());
  h.confirm(Patient{});
  setVolume(h, "10");
  // 7 mg/min of 10 mg/ml, 0.35 mcg/min... : 10 ml last 100/7 min, 500/17.5 min.
  const double rate = propofol() ? 6 : 0.25;
  const double perMl = propofol() ? 10 : 50;
  h.typeRate(FormatShortest(rate));
  h.start();
  const double emptyMs = 10 * perMl / (perKgIn(rate, 1) * 70);
  const int lastQuietTick = static_cast<int>(std::floor((emptyMs - 300000) / 5000));
  h.tick(lastQuietTick);
  const QLabel* line = Ui(h.form).Syringeline;
  const QDateTime start = h.fake.now().addMSecs(-std::int64_t(lastQuietTick) * 5000);
  const QString at = start.addMSecs(std::llround(emptyMs)).toString(QStringLiteral("HH:mm"));
  const int minutes = int(std::ceil((emptyMs - lastQuietTick * 5000.0) / 60000));
  EXPECT_EQ(line->text(), "Syringe empty at " + at + " (in " + QString::number(minutes) + " min)");
  EXPECT_FALSE(line->property("warning").toBool());
  EXPECT_EQ(warningTones(h), 0);

  h.tick();
  EXPECT_TRUE(line->property("warning").toBool()) << "5 minutes before";
  EXPECT_TRUE(line->autoFillBackground()) << "a coloured line";
  EXPECT_EQ(warningTones(h), 1);
  h.tick(int(300000 / 5000) + 10);  // past empty
  EXPECT_EQ(line->text(), "Syringe empty since " + at);
  EXPECT_EQ(warningTones(h), 1) << "heard once";
  EXPECT_TRUE(h.fake.boxes.empty()) << "never a box";

  Ui(h.form).NewSyringeButton->click();
  EXPECT_FALSE(line->property("warning").toBool()) << "a full syringe";
  EXPECT_FALSE(line->autoFillBackground());
}

// One concentration: the main window's setting is the dosing advice's, either may set it before
// Start, and a run keeps the one it started with.
TEST_P(SyringeEntry, OneConcentrationSharedWithTheAdviceAndKeptForTheRun) {
  ProgramWindow h(profile());
  const double other = propofol() ? 20 : 40;
  setConcentration(h, other);
  Ui(h.form).TrendButton->click();
  TrendWindow* trend = h.form.trendWindow();
  ASSERT_NE(trend, nullptr);
  QWidget* advice = trend->findChild<QWidget*>(QStringLiteral("syringeConcentration"));
  ASSERT_NE(advice, nullptr);
  const auto adviceValue = [&] {
    if (auto* box = qobject_cast<QComboBox*>(advice)) return box->currentData().toDouble();
    return qobject_cast<QLineEdit*>(advice)->text().toDouble();
  };
  EXPECT_EQ(adviceValue(), other) << "the main window's, shown in the advice";

  // The advice's syringe set there is the main window's.
  const double back = propofol() ? 10 : 50;
  if (auto* box = qobject_cast<QComboBox*>(advice)) {
    box->setCurrentIndex(box->findData(back));
    emit box->activated(box->currentIndex());
  } else {
    auto* edit = qobject_cast<QLineEdit*>(advice);
    edit->setText(FormatShortest(back));
    emit edit->returnPressed();
  }
  EXPECT_EQ(h.form.session().syringe().concentrationPerMl, back);
  if (propofol()) {
    EXPECT_EQ(Ui(h.form).SyringeBox->currentData().toDouble(), back);
  } else {
    EXPECT_EQ(Ui(h.form).SyringeConcEdit->text(), FormatShortest(back));
  }

  h.confirm(Patient{});
  h.typeRate(QStringLiteral("0"));
  h.start();
  QWidget* own =
      propofol() ? static_cast<QWidget*>(Ui(h.form).SyringeBox) : Ui(h.form).SyringeConcEdit;
  EXPECT_FALSE(own->isEnabled()) << "set once a run";
  EXPECT_FALSE(advice->isEnabled());
  h.form.SetPlanRequest(0, 0, 300, other);
  EXPECT_EQ(h.form.session().syringe().concentrationPerMl, back) << "the run keeps its own";
  EXPECT_EQ(adviceValue(), back);
  h.abort();
  EXPECT_TRUE(own->isEnabled());
  EXPECT_TRUE(advice->isEnabled());
}

// A bad concentration or volume changes nothing and says why in the input-error box.
TEST_P(SyringeEntry, BadSyringeTextsChangeNothing) {
  ProgramWindow h(profile());
  for (const char* text : {"0", "-5", "ten", "5,5", ""}) {
    SCOPED_TRACE(text);
    h.fake.boxes.clear();
    setVolume(h, QString::fromLatin1(text));
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].text,
              "Syringe - data not valid. A syringe's volume must be >0 and numeric.");
    EXPECT_EQ(h.form.session().syringe().nextVolumeMl, 50);
    EXPECT_EQ(Ui(h.form).SyringeVolumeEdit->text(), "50");
    if (propofol()) continue;
    h.fake.boxes.clear();
    Ui(h.form).SyringeConcEdit->setText(QString::fromLatin1(text));
    emit Ui(h.form).SyringeConcEdit->editingFinished();
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.form.session().syringe().concentrationPerMl, 50);
    EXPECT_EQ(Ui(h.form).SyringeConcEdit->text(), "50");
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, SyringeEntry, ::testing::ValuesIn(kBothPrograms), ProgramName);

}  // namespace
}  // namespace velmora::testing
