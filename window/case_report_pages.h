// The case report laid out on pages; window/case_report.cpp says what goes on them.
#pragma once

#include <QString>
#include <vector>

#include "bedside/trend_model.h"
#include "profiles/drug_profile.h"
#include "window/case_report.h"

namespace velmora {

// An event marked across the chart's plot, with its name.
struct ChartMark {
  double minutes = 0;  // since Start
  QString name;
};

// What the report's chart draws: the trend's picture of the run and the events to mark.
struct ReportChart {
  TrendPicture picture;
  double wakeLevel = 1.0;
  std::vector<ChartMark> marks;
};

// Writes the PDF; false when the file could not be written.
bool PrintCaseReport(const CaseReport& report, const ReportChart& chart, const DrugProfile& profile,
                     const QString& fileName, const QString& creator);

}  // namespace velmora
