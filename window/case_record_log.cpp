// The case record of each run: a header describing it at Start, then a line for each rate, bolus
// and data-file row at the millisecond it acts, and Abort. Each line is flushed to the disk
// before the next, so that a kill or a power cut loses at most the line being written. A record
// the disk refuses costs the run nothing: the data file and the window go on as before, and the
// user is told once for the run.
#include <langinfo.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtGlobal>
#include <clocale>
#include <string>

#include "platform/services.h"
#include "platform/text_file.h"
#include "routines/routines.h"
#include "window/unit1.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "unknown"
#endif

namespace velmora {

namespace {

// Runs started within one millisecond, or a clock set back, give a name already taken.
constexpr int kMaxRecordNames = 100;

std::string Utf8(const QString& text) {
  return text.toStdString();
}

}  // namespace

// case.csv has case.velmora beside it; without a data file each run has a file of its own among
// the user's data.
QString TForm1::caseRecordPath() const {
  const QString suffix = QString::fromLatin1(kCaseRecordSuffix);
  if (dataFileOpen_) {
    const QFileInfo data(saveDialogFileName_);
    return data.dir().filePath(data.completeBaseName() + suffix);
  }
  return caseRecordInDataFolder();
}

QString TForm1::caseRecordInDataFolder() const {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Velmora");
  QDir().mkpath(folder);
  return folder + u'/' + profile().iconName + QStringLiteral("velmora-") +
         runStartDateTime_.toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
         QString::fromLatin1(kCaseRecordSuffix);
}

// Among the user's data a file already there is another run's: it is never written over, and
// the next free name is taken instead.
void TForm1::createCaseRecordInDataFolder() {
  caseRecordPath_ = caseRecordInDataFolder();
  const QString suffix = QString::fromLatin1(kCaseRecordSuffix);
  const QString base = caseRecordPath_.chopped(suffix.size());
  for (int n = 2;; ++n) {
    caseRecord_->createUnlessFilled(caseRecordPath_);
    if (caseRecord_->isOpen() || n > kMaxRecordNames) break;
    (void)caseRecord_->ioResult();  // that name's refusal; the next is tried afresh
    caseRecordPath_ = base + u'-' + QString::number(n) + suffix;
  }
}

// What the record's first line says that only the window knows: the wall clock, the place and
// the data file's own text.
RecordStart TForm1::recordStart() const {
  RecordStart start;
  start.timeZone = QTimeZone::systemTimeZoneId().toStdString();
  start.date = Utf8(runStartDateTime_.toLocalTime().date().toString(Qt::ISODate));
  start.wallStartMs = runStartDateTime_.toMSecsSinceEpoch();
  if (dataFileOpen_) {
    start.dataFile = Utf8(saveDialogFileName_);
    for (qsizetype i = 0; i < dataLines_.size(); ++i) {
      start.dataHeader.push_back(Utf8(QString::fromLocal8Bit(dataLines_[i])));
    }
    start.timeFormat = nl_langinfo(T_FMT);
    start.timeLocale = std::setlocale(LC_TIME, nullptr);
  }
  return start;
}

void TForm1::openCaseRecord() {
  caseRecord_ = std::make_unique<TextFile>();
  caseRecordPath_ = caseRecordPath();
  caseRecordFailureReported_ = false;
  // Beside a data file whose folder refuses it (the data file's own box says so), the record
  // goes among the user's data rather than be lost too.
  if (dataFileOpen_) {
    caseRecord_->create(caseRecordPath_);
    if (!caseRecord_->isOpen()) {
      (void)caseRecord_->ioResult();
      createCaseRecordInDataFolder();
    }
  } else {
    createCaseRecordInDataFolder();
  }
  checkCaseRecord();
}

// Each line on the disk before the next.
void TForm1::writeRecordLines(const std::vector<std::string>& lines) {
  if (!lines.empty()) tellPartner();
  if (!caseRecord_ || !caseRecord_->isOpen()) return;
  for (const std::string& line : lines) {
    caseRecord_->writeLine(line);
    caseRecord_->flush();
    checkCaseRecord();
  }
  if (!lines.empty()) eventsChanged();
}

// Said once a run, after the handler that wrote: a box must not hold the tick. With a data file
// the data file's own boxes speak for the disk, which refuses both alike.
void TForm1::checkCaseRecord() {
  const int code = caseRecord_->ioResult();
  if (code == 0 || caseRecordFailureReported_ || dataFileOpen_) return;
  caseRecordFailureReported_ = true;
  afterTick([this, text = QStringLiteral("Case record not written\n") + caseRecordPath_ + u'\n' +
                          qt_error_string(code)] {
    ShowMessageBox(text, currentCaption(), MsgButtons::Ok);
  });
}

// Abort ends the record with its line; a program closed during a run leaves it as a kill does.
void TForm1::closeCaseRecord() {
  if (!caseRecord_) return;
  caseRecord_->close();
  caseRecord_.reset();
}

}  // namespace velmora
