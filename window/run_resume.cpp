// A run outlives its program: while it goes on, a mark among the user's data names its case
// record. A program that ends in the middle of a run (a kill, a crash, a power cut) leaves the
// mark behind, and the next start offers to pick the run up: the session replays the record to
// the clock's time and goes on, appending to the same record and data file. The record's lock
// tells a run left behind from one another program is still writing, so that two programs never
// resume one run.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtGlobal>
#include <fstream>

#include "platform/formats.h"
#include "platform/services.h"
#include "routines/routines.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

const QString kMarkSuffix = QStringLiteral(".run");

QString MarkFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Velmora/runs");
}

std::optional<CaseRecord> ReadRecordAt(const QString& path) {
  std::ifstream in(QFile::encodeName(path).constData(), std::ios::binary);
  if (!in) return std::nullopt;
  CaseRecordReading reading = ReadCaseRecord(in);
  return std::move(reading.record);
}

bool Ended(const CaseRecord& record) {
  return !record.events.empty() && record.events.back().kind == CaseEventKind::Abort;
}

// Lines a file holds whole: what a writer killed in the middle of one left after them is cut
// off when the file is taken up again.
qsizetype WholeLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readAll().count('\n');
}

}  // namespace

bool TForm1::AgreeToEndRun() {
  if (!session_.running()) return true;
  return ShowMessageBox(QStringLiteral("A run is in progress. Close it?"), currentCaption(),
                        MsgButtons::YesNo) == MsgResult::Ok;
}

// Written whole or not at all: a mark cut short would name no record.
void TForm1::markRunInProgress() {
  if (!caseRecord_ || !caseRecord_->isOpen()) return;
  QDir().mkpath(MarkFolder());
  runMarker_ = MarkFolder() + u'/' + QFileInfo(caseRecordPath_).completeBaseName() + u'-' +
               QString::number(QCoreApplication::applicationPid()) + kMarkSuffix;
  QSaveFile mark(runMarker_);
  if (mark.open(QIODevice::WriteOnly)) {
    mark.write(QFile::encodeName(caseRecordPath_));
    if (mark.commit()) return;
  }
  runMarker_.clear();  // the run goes on; only its picking up after a kill is lost
}

void TForm1::forgetRunMarker() {
  if (runMarker_.isEmpty()) return;
  QFile::remove(runMarker_);
  runMarker_.clear();
}

// Each run left behind is offered in turn, the oldest first; one taken up ends the offers.
void TForm1::OfferToResume() {
  if (session_.running()) return;
  const QDir folder(MarkFolder());
  const QStringList marks =
      folder.entryList({QStringLiteral("*") + kMarkSuffix}, QDir::Files, QDir::Name);
  for (const QString& name : marks) {
    if (offerRun(folder.filePath(name))) return;
  }
}

// True when the run was taken up. A mark whose record is gone, ended or unreadable is dropped;
// one whose record another program holds is that program's.
bool TForm1::offerRun(const QString& marker) {
  QFile mark(marker);
  if (!mark.open(QIODevice::ReadOnly)) return false;
  const QString recordPath = QFile::decodeName(mark.readAll());
  mark.close();
  if (TextFile::HeldByAnother(recordPath)) return false;
  const std::optional<CaseRecord> record = ReadRecordAt(recordPath);
  if (!record || Ended(*record) || record->header.program != session_.setup().record.program) {
    if (!record || Ended(*record)) QFile::remove(marker);
    return false;
  }
  const QDateTime started = QDateTime::fromMSecsSinceEpoch(record->header.wallStartMs);
  const QString question =
      QStringLiteral(
          "The run started at %1 on %2 was still in progress when the program "
          "ended.\n%3\nResume it?")
          .arg(LongTimeText(ToDays(started)), ShortDateText(ToDays(started)), recordPath);
  if (ShowMessageBox(question, currentCaption(), MsgButtons::OkCancel) != MsgResult::Ok) {
    // Declined: the record ends at its last event, and is not offered again.
    TextFile file;
    file.appendTo(recordPath);
    if (file.isOpen()) {
      const std::int64_t last = record->events.empty() ? 0 : record->events.back().ms;
      file.writeLine(EventLine({.ms = last, .kind = CaseEventKind::Abort, .value = 0, .unit = {}}));
      file.flush();
      if (file.close() == 0) QFile::remove(marker);
    }
    return false;
  }
  runMarker_ = marker;
  return resumeRun(*record, recordPath);
}

bool TForm1::resumeRun(const CaseRecord& record, const QString& recordPath) {
  caseRecord_ = std::make_unique<TextFile>();
  caseRecord_->appendTo(recordPath);
  if (!caseRecord_->isOpen()) {
    const int code = caseRecord_->ioResult();
    caseRecord_.reset();
    runMarker_.clear();
    ShowMessageBox(QStringLiteral("The run could not be resumed.\n") + recordPath + u'\n' +
                       (code == EWOULDBLOCK ? QStringLiteral("another program is writing this file")
                                            : qt_error_string(code)),
                   currentCaption(), MsgButtons::Ok);
    return false;
  }
  caseRecordPath_ = recordPath;
  caseRecordFailureReported_ = false;
  const CaseHeader& header = record.header;
  runStartDateTime_ = QDateTime::fromMSecsSinceEpoch(header.wallStartMs);
  const SessionChange change =
      session_.Resume(record, services().monotonicMs(), services().now().toMSecsSinceEpoch());
  showConfirmedPatient();
  showOpioids();
  reopenDataFile(header);
  showRunGoing();
  resumePlan();
  showConfirmedRate(session_.run().confirmedRate());
  showTicks(change);
  startTickOnTheRunsGrid();
  return true;
}

// The rows the file holds stay; those it lacks, the gap's included, follow them.
void TForm1::reopenDataFile(const CaseHeader& header) {
  if (header.dataFile.empty()) return;
  saveDialogFileName_ = QString::fromStdString(header.dataFile);
  dataFileOpen_ = true;
  dataFailureReported_ = false;
  dataLines_.clear();
  for (const std::string& line : header.dataHeader) keepDataLine(QString::fromStdString(line));
  dataFile_ = std::make_unique<TextFile>();
  dataFile_->appendTo(saveDialogFileName_);
  dataLinesOnDisk_ = dataFile_->isOpen() ? WholeLines(saveDialogFileName_) : 0;
  (void)dataFile_->ioResult();  // a file gone is written again whole at its path
  SetCaption(datafileopenlabel, QStringLiteral("Data file open:"));
  datafileopenlabel->show();
  datafilename->setText(saveDialogFileName_);
  datafilename->show();
}

// The tick falls due at Start + 5 n s, as it did before the program ended.
void TForm1::startTickOnTheRunsGrid() {
  const std::int64_t elapsed = services().monotonicMs() - session_.startMs();
  const int untilTick = int(kBedsideTickMs - elapsed % kBedsideTickMs);
  QTimer::singleShot(untilTick, Qt::PreciseTimer, this, [this] {
    if (!session_.running()) return;
    Timer3->setEnabled(true);
    Timer3Timer();
  });
}

}  // namespace velmora
