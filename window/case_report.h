// The case report: a PDF of one run from its case record, made by replaying the record as the
// programs run it. The patient, the drug, the models and their options, the Start, every event
// with its time, what was given and its volume, the trend's chart with the events marked on
// its time axis, the last concentrations of every row and the disclaimer's first line.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bedside/case_record.h"

class QApplication;

namespace velmora {

// What the report says, before it is laid out on pages; tests read it without a PDF.
struct CaseReport {
  QString title;                                   // "Propofol case report"
  std::vector<std::pair<QString, QString>> facts;  // "Patient", "Male, 40 y, ..."
  std::vector<QStringList> concentrations;         // row, plasma, effect site
  std::vector<QStringList> events;                 // clock time, since Start, event, value
  QString disclaimer;
};

// The report of `record` up to `untilMs` after Start (none: its last entry), or why the record
// cannot be replayed (a drug or model this program does not have).
struct CaseReportMaking {
  std::optional<CaseReport> report;
  QString error;
};
CaseReportMaking MakeCaseReport(const CaseRecord& record,
                                std::optional<std::int64_t> untilMs = std::nullopt);

// Writes the report as PDF to `fileName`; an empty text, or what went wrong.
QString WriteCaseReport(const CaseRecord& record, const QString& fileName,
                        std::optional<std::int64_t> untilMs = std::nullopt);

// A program with no application of its own (velmora-sim) gets one for the report: on the
// offscreen platform unless one is named, so that no display is needed. None when one exists.
std::unique_ptr<QApplication> ReportApplicationIfNone();

}  // namespace velmora
