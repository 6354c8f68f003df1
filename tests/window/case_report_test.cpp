// "Save report..." in the main window: the case report of the run in progress and, after Abort,
// of the last one, the same as velmora-sim makes from the run's record; none before a run.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <sstream>

#include "apps/sim.h"
#include "platform/services.h"
#include "tests/support/form_controls.h"
#include "tests/support/pdf_pages.h"
#include "tests/support/program_window.h"
#include "tests/support/programs.h"

namespace velmora::testing {
namespace {

class CaseReportButton : public EachProgram {
 protected:
  // The rate for 1 minute and the bolus after 30 s, for 70 kg.
  QString rate() const { return propofol() ? QStringLiteral("6") : QStringLiteral("0.25"); }
  QString bolus() const { return propofol() ? QStringLiteral("70") : QStringLiteral("35"); }
  // 6 mg/kg/hr x 70 kg x 1/60 h + 70 mg; 0.25 mcg/kg/min x 70 kg x 1 min + 35 mcg.
  QString given() const {
    return propofol() ? QStringLiteral("77.00 mg (1.10 mg/kg)")
                      : QStringLiteral("52.50 mcg (0.75 mcg/kg)");
  }
  QString title() const {
    return propofol() ? QStringLiteral("Propofol case report")
                      : QStringLiteral("Remifentanil case report");
  }

  // A minute of a run and a bolus in it; with a data file, its record beside it.
  void runAMinute(ProgramWindow& w, bool dataFile) {
    if (dataFile) {
      StartLogging(w, dir_.filePath("case.csv"), rate());
    } else {
      w.confirm(Patient{});
      w.typeRate(rate());
      w.start();
    }
    w.tick(6);
    Ui(w.form).BolusEdit->setText(bolus());
    Ui(w.form).BolusButton->click();
    w.tick(6);
  }
  std::string saveReport(ProgramWindow& w, const QString& name) {
    const QString path = dir_.filePath(name);
    w.fake.saveAnswers.push_back(path);
    Ui(w.form).SaveReportButton->click();
    return path.toStdString();
  }
  std::string record() const { return dir_.filePath("case.velmora").toStdString(); }

  QTemporaryDir dir_;
};

// Without a data file the record has no line for the ticks since the bolus: the report still
// goes to the last tick.
TEST_P(CaseReportButton, WritesTheRunsReportDuringTheRun) {
  ProgramWindow w(profile());
  runAMinute(w, false);
  const std::string pdf = saveReport(w, "during.pdf");
  ASSERT_EQ(w.fake.saveDialogs.size(), 2u);  // the data file's (cancelled), then the report's
  EXPECT_EQ(w.fake.saveDialogs.back().defaultSuffix, "pdf");
  // Its record is among the user's data: the report is offered among the documents.
  EXPECT_TRUE(w.fake.saveDialogs.back().initialFileName.startsWith(DocumentsFolder() + u'/'))
      << w.fake.saveDialogs.back().initialFileName.toStdString();
  EXPECT_TRUE(w.fake.boxes.empty()) << w.fake.boxes.front().text.toStdString();
  const QString text = PdfText(pdf);
  for (const QString& expected : {title(), QStringLiteral("Male, 40 years, 1.75 m, 70 kg"), given(),
                                  QStringLiteral("1:00 after Start")}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in\n" << text.toStdString();
  }
  w.abort();
}

// After Abort the last run's report, as velmora-sim makes it from the same record.
TEST_P(CaseReportButton, AfterAbortTheSameAsVelmoraSims) {
  ProgramWindow w(profile());
  runAMinute(w, true);
  w.abort();
  const std::string fromWindow = saveReport(w, "window.pdf");
  EXPECT_EQ(w.fake.saveDialogs.back().initialFileName, dir_.filePath("case.pdf"));  // beside it
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(fromWindow)));
  const std::string fromSim = dir_.filePath("sim.pdf").toStdString();
  std::ostringstream out, err;
  ASSERT_EQ(sim::RunSim({"--replay", record(), "--report", fromSim}, out, err), 0) << err.str();
  const QString text = PdfText(fromWindow);
  EXPECT_TRUE(text.contains(given())) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("abort"))) << text.toStdString();
  EXPECT_EQ(text, PdfText(fromSim));
  EXPECT_EQ(PdfFirstPage(fromWindow, 60), PdfFirstPage(fromSim, 60));
}

TEST_P(CaseReportButton, NoRunNoReport) {
  ProgramWindow w(profile());
  w.confirm(Patient{});
  Ui(w.form).SaveReportButton->click();
  EXPECT_EQ(w.fake.saveDialogs.size(), 1u);  // the data file's alone
  ASSERT_EQ(w.fake.boxes.size(), 1u);
  EXPECT_EQ(w.fake.boxes.front().text, "There is no run to report yet.");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CaseReportButton, ::testing::ValuesIn(kBothPrograms),
                         ProgramName);

}  // namespace
}  // namespace velmora::testing
