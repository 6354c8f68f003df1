// velmora-sim --replay FILE --report OUT.pdf: the case report of a record --save-record wrote,
// made by the real program with no display, read back as a reader sees it (poppler's text and
// its first page); and the calls it refuses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tests/apps/run_sim.h"
#include "tests/support/pdf_pages.h"
#include "window/case_report.h"
#include "window/trend_colours.h"

namespace velmora::sim::testing {
namespace {

using velmora::testing::CommandOutput;
using velmora::testing::PdfFirstPage;
using velmora::testing::PdfText;
using velmora::testing::PixelsOf;

// Of this process, so that a run beside it under valgrind keeps its own files.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + std::to_string(getpid()) + "-" + name;
}

// The real program, with no display and no platform named: it must find its own.
int RunProgram(const Args& args) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" VELMORA_SIM "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return std::system((command + " >/dev/null 2>&1").c_str());
}

struct ReportCase {
  const char* drug;
  Args run;  // after the patient: rates, boluses, duration and syringe
  const char* title;
  const char* given;  // exact sums: the rates' pieces and the boluses, and the volume
};

const ReportCase kCases[] = {
    // 10 mg/kg/hr for 10 min, 6 for 30 min and 2 mg/kg at Start, for 70 kg: 466.67 mg.
    {"propofol",
     {"--model", "all", "--bolus", "0=2", "--rate", "0=10", "--rate", "600=6", "--duration", "2400",
      "--syringe", "10"},
     "Propofol case report",
     "466.67 mg (6.67 mg/kg), 46.67 ml at 10 mg/ml"},
    // 0.25 mcg/kg/min for 30 min and 1 mcg/kg at Start, for 70 kg: 595 mcg; Minto alone.
    {"remifentanil",
     {"--bolus", "0=1", "--rate", "0=0.25", "--duration", "1800", "--syringe", "50"},
     "Remifentanil case report",
     "595.00 mcg (8.50 mcg/kg), 11.90 ml at 50 mcg/ml"},
};

class SimReport : public ::testing::TestWithParam<ReportCase> {
 protected:
  ~SimReport() override {
    std::remove(record_.c_str());
    std::remove(pdf_.c_str());
  }
  const std::string record_ = TempPath("sim_report_test.velmora");
  const std::string pdf_ = TempPath("sim_report_test.pdf");
};

TEST_P(SimReport, SavedRecordReportsDrugPatientDoseAndChart) {
  const ReportCase& c = GetParam();
  Args run = PatientArgs(c.drug, c.run);
  run.insert(run.end(), {"--save-record", record_});
  ASSERT_EQ(RunProgram(run), 0);
  ASSERT_EQ(RunProgram({"--replay", record_, "--report", pdf_}), 0);

  const QString text = PdfText(pdf_);
  for (const QString& expected :
       {QString(c.title), QStringLiteral("Male, 40 years, 1.75 m, 70 kg"), QString(c.given),
        QStringLiteral("IMPORTANT - READ CAREFULLY!")}) {
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in\n" << text.toStdString();
  }
  // Every row's last figures, the programs' four whatever models the run had.
  for (const char* row : {"James", "Hume", "Janmahasatian", "Eleveld"}) {
    EXPECT_TRUE(text.contains(QStringLiteral("\n%1\n").arg(row))) << row;
  }

  // The curves: far more of each model's last row's colour than its legend entry holds.
  const QImage page = PdfFirstPage(pdf_);
  ASSERT_FALSE(page.isNull());
  for (const std::size_t row : {std::size_t{2}, std::size_t{3}}) {
    EXPECT_GT(PixelsOf(page, VariantCurveColour(row, Qt::white)), 200) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(BothDrugs, SimReport, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.drug); });

// What --report refuses, and a file it cannot write.
TEST(SimReportCalls, RefusedAndUnwritable) {
  const std::string record = TempPath("sim_report_calls.velmora");
  ASSERT_EQ(RunCommand(PatientArgs("propofol",
                                   {"--rate", "0=6", "--duration", "60", "--save-record", record}))
                .code,
            0);
  const struct {
    Args args;
    int code;
    const char* message;
  } cases[] = {
      {{"--replay", record, "--report", "x.pdf", "--events"}, 2, "excludes"},
      {{"--replay", record, "--report", "x.pdf", "--data-file"}, 2, "excludes"},
      {PatientArgs("propofol", {"--rate", "0=6", "--duration", "60", "--report", "x.pdf"}), 2,
       "--report requires --replay"},
      {{"--replay", record, "--report", ::testing::TempDir() + "no such folder/r.pdf"},
       1,
       "cannot be written"},
  };
  for (const auto& c : cases) {
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::remove(record.c_str());
}

// The volume is at --syringe where given, else at the record's syringe; with neither, none.
TEST(SimReportCalls, VolumeAtTheGivenOrTheRecordsSyringe) {
  const std::string pdf = TempPath("sim_report_syringe.pdf");
  const struct {
    Args recordSyringe, reportSyringe;
    const char* given;  // 6 mg/kg/hr for 10 min, for 70 kg: 70 mg
  } cases[] = {
      {{}, {}, "70.00 mg (1.00 mg/kg)\n"},
      {{"--syringe", "10"}, {}, "70.00 mg (1.00 mg/kg), 7.00 ml at 10 mg/ml\n"},
      {{"--syringe", "10"}, {"--syringe", "20"}, "70.00 mg (1.00 mg/kg), 3.50 ml at 20 mg/ml\n"},
      {{}, {"--syringe", "20"}, "70.00 mg (1.00 mg/kg), 3.50 ml at 20 mg/ml\n"},
  };
  for (const auto& c : cases) {
    const std::string record = TempPath("sim_report_syringe.velmora");
    Args run = {"--rate", "0=6", "--duration", "600", "--save-record", record};
    run.insert(run.end(), c.recordSyringe.begin(), c.recordSyringe.end());
    ASSERT_EQ(RunCommand(PatientArgs("propofol", run)).code, 0);
    Args report = {"--replay", record, "--report", pdf};
    report.insert(report.end(), c.reportSyringe.begin(), c.reportSyringe.end());
    ASSERT_EQ(RunCommand(report).code, 0) << c.given;
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QString(c.given))) << c.given << " in\n" << text.toStdString();
    std::remove(record.c_str());
  }
  std::remove(pdf.c_str());
}

// A long case's events go on over the pages, each with the table's heads and the disclaimer's
// line.
TEST(SimReportCalls, EventsRunOnToTheNextPages) {
  const std::string record = TempPath("sim_report_long.velmora");
  const std::string pdf = TempPath("sim_report_long.pdf");
  Args run = {"--duration", "4800", "--save-record", record};
  for (int minute = 0; minute < 80; ++minute) {
    run.insert(run.end(),
               {"--rate", std::to_string(minute * 60) + "=" + std::to_string(2 + minute % 7)});
  }
  ASSERT_EQ(RunCommand(PatientArgs("propofol", run)).code, 0);
  ASSERT_EQ(RunCommand({"--replay", record, "--report", pdf}).code, 0);
  const std::string pages = CommandOutput("pdfinfo '" + pdf + "' | grep '^Pages:'");
  EXPECT_NE(pages.find("3"), std::string::npos) << pages;
  for (const char* page : {"2", "3"}) {
    const QString text = QString::fromStdString(
        CommandOutput(std::string("pdftotext -f ") + page + " -l " + page + " '" + pdf + "' -"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Time\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("IMPORTANT - READ CAREFULLY!"))) << page;
    EXPECT_TRUE(text.contains(QStringLiteral("Page ") + page)) << page;
  }
  EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("1:19:00\n\nrate\n\n4 mg/kg/hr")));
  std::remove(record.c_str());
  std::remove(pdf.c_str());
}

// An event this program does not know (a later one's) is listed by its number and marked.
TEST(SimReportCalls, UnknownEventListed) {
  const std::unique_ptr<QApplication> app = ReportApplicationIfNone();
  CaseRecord record;
  record.header.drug = "propofol";
  record.header.model = "schnider";
  record.header.doseUnit = "mg";
  record.header.rateUnit = "mg/kg/hr";
  record.header.patient = {.ageYears = 40, .heightMetres = 1.75, .weightKg = 70, .isMale = true};
  record.events = {{0, CaseEventKind::Start, 0, ""},
                   {0, CaseEventKind::Rate, 6, "mg/kg/hr"},
                   {60000, static_cast<CaseEventKind>(42), 0, ""}};
  const CaseReportMaking made = MakeCaseReport(record);
  ASSERT_TRUE(made.report) << made.error.toStdString();
  ASSERT_EQ(made.report->events.size(), 3u);
  EXPECT_EQ(made.report->events[2], (QStringList{"", "1:00", "(event 42)", ""}));
}

}  // namespace
}  // namespace velmora::sim::testing
