// The main window's side of the case report: "Save report..." writes the report of the run in
// progress, or of the last one after Abort, from the record on the disk, so that it says what
// velmora-sim --replay --report says of the same file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>

#include "platform/services.h"
#include "window/case_report.h"
#include "window/unit1.h"

namespace velmora {

void TForm1::SaveReportButtonClick() {
  const QString caption = currentCaption();
  if (caseRecordPath_.isEmpty()) {
    services().messageBox(QStringLiteral("There is no run to report yet."), caption, MsgButtons::Ok,
                          MsgIcon::None);
    return;
  }
  std::ifstream in(QFile::encodeName(caseRecordPath_).toStdString(), std::ios::binary);
  const CaseRecordReading reading = ReadCaseRecord(in);
  if (!reading.record) {
    services().messageBox(
        QStringLiteral("The run's case record cannot be read:\n%1").arg(caseRecordPath_), caption,
        MsgButtons::Ok, MsgIcon::Stop);
    return;
  }
  SaveDialogRequest request;
  request.title = QStringLiteral("Save report");
  request.nameFilters = {QStringLiteral("PDF document (*.pdf)")};
  request.defaultSuffix = QStringLiteral("pdf");
  // Beside the data file and its record; a record among the user's data is no place for it.
  const QFileInfo record(caseRecordPath_);
  const QString name = record.completeBaseName() + QStringLiteral(".pdf");
  const bool amongUsersData =
      record.absolutePath() == QFileInfo(caseRecordInDataFolder()).absolutePath();
  request.initialFileName = !lastReportName_.isEmpty() ? lastReportName_
                            : amongUsersData           ? QDir(DocumentsFolder()).filePath(name)
                                                       : record.dir().filePath(name);
  request.owner = this;
  const std::optional<QString> chosen = services().saveFile(request);
  if (!chosen) return;
  lastReportName_ = *chosen;
  // The ticks computed so far: a record without a data file has no line for them.
  const std::int64_t untilMs = session_.run().ticksDone() * kBedsideTickMs;
  const QString error = WriteCaseReport(*reading.record, *chosen, untilMs);
  if (!error.isEmpty()) {
    services().messageBox(
        QStringLiteral("The report could not be saved to\n%1\n%2").arg(*chosen, error), caption,
        MsgButtons::Ok, MsgIcon::Stop);
  }
}

}  // namespace velmora
