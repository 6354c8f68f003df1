// The CSV data log: a header block describing the patient when a file is chosen at confirmation,
// then one row of what the window shows every sixth tick, until Abort or the end closes it.
//
// A file that refuses writes loses nothing: every line written for it is kept, and what it lacks
// is written, in order, once it takes writes again, each group whole or not at all. A file
// removed, or its folder with it, is written again whole at its path as soon as the path takes
// writes. The user is told once for each outage, and the indicator says that logging has stopped
// until it resumes. Rows still not written when the log ends go where the user says, or are
// dropped when the user says so.
#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/errors.h"
#include "platform/formats.h"
#include "platform/services.h"
#include "routines/routines.h"
#include "window/log_row.h"
#include "window/unit1.h"
#include "window/widget_props.h"

namespace velmora {

namespace {

constexpr std::uint8_t kTicksPerRow = 6;
constexpr qsizetype kHeaderLines = 11;  // up to the column line
// Rows kept through a long outage go out in groups, each with one wait for the disk: a day of
// them is 48 waits, and a disk with a little room left still takes some.
constexpr qsizetype kRowsPerWrite = 60;

const QString kOpenCaption = QStringLiteral("Data file open:");
const QString kNotWrittenCaption = QStringLiteral("Data file not written:");

QString LabelledLine(const QString& label, const QString& value) {
  return JoinLogFields({label, value}, u",");
}

// Writes lines[onDisk...] in groups that each reach the disk whole or not at all: the header,
// then rows kRowsPerWrite at a time; the first refusal ends it. `onDisk` moves past each group
// the file took. Returns 0 or why the file refused.
int WriteLinesFrom(TextFile& file, const QList<QByteArray>& lines, qsizetype& onDisk) {
  int code = 0;
  while (code == 0 && onDisk < lines.size()) {
    const qsizetype end =
        std::min(lines.size(), onDisk < kHeaderLines ? kHeaderLines : onDisk + kRowsPerWrite);
    for (qsizetype i = onDisk; i < end; ++i) {
      file.writeLine(std::string_view(lines[i].constData(), std::size_t(lines[i].size())));
    }
    file.flush();
    code = file.ioResult();
    if (code == 0) onDisk = end;
  }
  return code;
}

// Creates the file, or empties it, and writes every line to it. Returns 0 or why it failed.
int WriteWholeFile(const QString& path, const QList<QByteArray>& lines) {
  TextFile file;
  file.create(path);
  int code = file.ioResult();
  qsizetype written = 0;
  if (code == 0) code = WriteLinesFrom(file, lines, written);
  const int closed = file.close();
  return code != 0 ? code : closed;
}

// The box's usual text, then which file and the reason: a lock held by another writer is named
// as such, the system's "Resource temporarily unavailable" would say nothing.
QString FailureText(const QString& text, const QString& path, int code) {
  const QString reason = code == EWOULDBLOCK
                             ? QStringLiteral("another program is writing this file")
                             : qt_error_string(code);
  return text + u'\n' + path + u'\n' + reason;
}

QString DropQuestion(qsizetype rows, const QString& path) {
  const QString text = rows == 1 ? QStringLiteral(
                                       "1 row of the data file was not written:\n%2\n"
                                       "Drop it? It will be lost.")
                                 : QStringLiteral(
                                       "%1 rows of the data file were not written:\n%2\n"
                                       "Drop them? They will be lost.");
  return rows == 1 ? text.arg(path) : text.arg(rows).arg(path);
}

}  // namespace

SaveDialogRequest TForm1::dataFileRequest() {
  SaveDialogRequest request;
  request.title = profile().saveDialogTitle;
  request.defaultSuffix = QStringLiteral("csv");
  request.initialFileName = saveDialogFileName_;
  // The first dialog of the program's life opens among the user's documents, never in the
  // working folder (the program's own or its documentation's).
  if (saveDialogFileName_.isEmpty()) request.initialFolder = DocumentsFolder();
  request.promptOverwrite = true;
  request.pathMustExist = true;
  request.owner = this;
  return request;
}

void TForm1::OpenDataLog() {
  const std::optional<QString> chosen = services().saveFile(dataFileRequest());
  dataFileOpen_ = chosen.has_value();
  session_.SetDataFileOpen(dataFileOpen_);
  if (!chosen) return;
  saveDialogFileName_ = *chosen;

  SetCaption(datafileopenlabel, kOpenCaption);
  datafileopenlabel->show();
  datafilename->setText(*chosen);
  datafilename->show();

  dataFailureReported_ = false;
  dataLines_.clear();
  for (const QString& line : dataHeader()) keepDataLine(line);
  Q_ASSERT(dataLines_.size() == kHeaderLines);
  dataLinesOnDisk_ = 0;
  dataFile_ = std::make_unique<TextFile>();
  dataFile_->create(*chosen);
  int code = dataFile_->ioResult();
  if (code == 0) code = writeUnwrittenData();
  if (code != 0) {
    SetCaption(datafileopenlabel, kNotWrittenCaption);
    dataFailureReported_ = true;
    ShowMessageBox(FailureText(QStringLiteral("File open/write error"), *chosen, code),
                   currentCaption(), MsgButtons::Ok);
  }
}

QStringList TForm1::dataHeader() const {
  const BodySize size = BodySizeOf(session_.patient());
  return {
      QString(),
      LabelledLine(QStringLiteral("Gender"), Genderbutton->text()),
      LabelledLine(QStringLiteral("Age(y)"), AgeEdit->text()),
      LabelledLine(QStringLiteral("Height(m)"), HeightEdit->text()),
      LabelledLine(QStringLiteral("Weight(kg)"), WeightEdit->text()),
      LabelledLine(QStringLiteral("BMI (kg/m2)"), FormatShortGeneral(size.bmi)),
      LabelledLine(QStringLiteral("LBM (James)"), FormatShortGeneral(size.lbmKg[0])),
      LabelledLine(QStringLiteral("LBM (Hume)"), FormatShortGeneral(size.lbmKg[1])),
      LabelledLine(QStringLiteral("LBM (Janmahasation/Han)"), FormatShortGeneral(size.lbmKg[2])),
      QString(),
      QStringLiteral("Time,Infusion rate, James plasma, James effect, Hume plasma, Hume effect, "
                     "Han plasma, Han effect, Bolus, Eleveld plasma, Eleveld effect"),
  };
}

// The row records the tick it belongs to: the time the tick stands for, the rate it ran at
// (a confirmed rate reads as its field does) and what it computed, as the labels show it.
QString TForm1::dataRow(const SessionRow& row) const {
  const BedsideTick& tick = row.tick;
  return DataRowText({.standsFor = runStartDateTime_.addMSecs(tick.index * kBedsideTickMs),
                      .rate = tick.rate,
                      .concentrations = tick.concentrations,
                      .bolusSinceRow = row.bolusSinceRow,  // the amount given since the last row
                      .second = tick.second});
}

// Writes what the file still lacks, oldest first. A file never created, or no longer at its
// path, is created there and given every line; never over what another writer has put there.
// Returns 0 or why the file refused; 0 ends an outage.
int TForm1::writeUnwrittenData() {
  if (dataFile_->isOpen() && !dataFile_->atItsPath()) {
    dataFile_->close();  // what it held is gone with it
    dataLinesOnDisk_ = 0;
  }
  int code = 0;
  if (!dataFile_->isOpen()) {
    dataFile_->createUnlessFilled(saveDialogFileName_);
    code = dataFile_->ioResult();
  }
  if (code == 0) code = WriteLinesFrom(*dataFile_, dataLines_, dataLinesOnDisk_);
  if (code == 0) dataFailureReported_ = false;
  SetCaption(datafileopenlabel, code == 0 ? kOpenCaption : kNotWrittenCaption);
  return code;
}

// Kept for the life of the file: a day of rows is some 3000 lines, each in as many bytes as it
// has (the conversion leaves room for the widest characters).
void TForm1::keepDataLine(const QString& line) {
  QByteArray bytes = line.toLocal8Bit();
  bytes.squeeze();
  dataLines_.append(std::move(bytes));
}

qsizetype TForm1::dataRowsNotOnDisk() const {
  const qsizetype rows = dataLines_.size() - kHeaderLines;
  return rows - std::max<qsizetype>(0, dataLinesOnDisk_ - kHeaderLines);
}

// Each group of rows reaches the disk together: a catch-up of many rows waits for it once.
void TForm1::LogRows(const std::vector<SessionRow>& rows) {
  if (!dataFileOpen_ || rows.empty()) return;
  for (const SessionRow& row : rows) keepDataLine(dataRow(row));
  const int code = writeUnwrittenData();
  if (code != 0 && !dataFailureReported_) {
    dataFailureReported_ = true;
    afterTick(
        [this, text = FailureText(QStringLiteral("File write error"), saveDialogFileName_, code)] {
          ShowMessageBox(text, currentCaption(), MsgButtons::Ok);
        });
  }
}

// Gives what the file still lacks a last chance, then closes it. Rows it still lacks are kept
// where the user says, with the header and every row before them, or dropped at the user's word.
// Returns 0 or why the file did not get what the user has not decided on.
int TForm1::closeDataFile() {
  if (!dataFile_) return EBADF;
  int code = writeUnwrittenData();
  const int closed = dataFile_->close();
  if (code == 0) code = closed;
  if (dataRowsNotOnDisk() > 0) {
    if (!dataFailureReported_) {  // found only now: the user hears why before being asked
      dataFailureReported_ = true;
      ShowMessageBox(FailureText(QStringLiteral("File write error"), saveDialogFileName_, code),
                     currentCaption(), MsgButtons::Ok);
    }
    keepRowsNotOnDisk();
    code = 0;
  }
  dataLines_.clear();
  dataLinesOnDisk_ = 0;
  return code;
}

// Asks where to keep the whole log until it is written there, or the user says to drop it.
void TForm1::keepRowsNotOnDisk() {
  const qsizetype rows = dataRowsNotOnDisk();
  const QString lost = saveDialogFileName_;
  // The title says why a save dialog opens at Abort or Close.
  SaveDialogRequest request = dataFileRequest();
  request.title = (rows == 1 ? QStringLiteral("1 row not written - ")
                             : QStringLiteral("%1 rows not written - ").arg(rows)) +
                  request.title;
  for (;;) {
    const std::optional<QString> chosen = services().saveFile(request);
    if (!chosen) {
      const QString question = DropQuestion(rows, lost);
      if (ShowMessageBox(question, currentCaption(), MsgButtons::OkCancel) == MsgResult::Ok) return;
      continue;
    }
    saveDialogFileName_ = *chosen;
    const int code = WriteWholeFile(*chosen, dataLines_);
    if (code == 0) return;
    ShowMessageBox(FailureText(QStringLiteral("File open/write error"), *chosen, code),
                   currentCaption(), MsgButtons::Ok);
  }
}

// Rows computed again from Start (a late correction) replace the file's: the whole file is
// written beside it and renamed over it, so that a reader finds the old rows or the new ones,
// never a mix, and the rows go on after the new ones. A file that refuses keeps its old rows
// and the indicator says so: nothing is appended after rows the record no longer gives.
void TForm1::replaceDataRows(const std::vector<SessionRow>& rows) {
  if (!dataFileOpen_ || !dataFile_) return;
  dataLines_.resize(std::min(dataLines_.size(), kHeaderLines));
  for (const SessionRow& row : rows) keepDataLine(dataRow(row));
  const QString replacement = saveDialogFileName_ + QStringLiteral(".new");
  int code = WriteWholeFile(replacement, dataLines_);
  if (code == 0 && std::rename(QFile::encodeName(replacement).constData(),
                               QFile::encodeName(saveDialogFileName_).constData()) != 0) {
    code = errno;
  }
  dataFile_->close();  // the file replaced, or one that no longer matches the rows
  if (code == 0) {
    dataFile_->appendTo(saveDialogFileName_);
    code = dataFile_->ioResult();
  }
  if (code != 0) {
    QFile::remove(replacement);
    SetCaption(datafileopenlabel, kNotWrittenCaption);
    dataLinesOnDisk_ = 0;
    if (!dataFailureReported_) {
      dataFailureReported_ = true;
      afterTick([this, text = FailureText(QStringLiteral("File write error"), saveDialogFileName_,
                                          code)] {
        ShowMessageBox(text, currentCaption(), MsgButtons::Ok);
      });
    }
    return;
  }
  dataLinesOnDisk_ = dataLines_.size();
}

void TForm1::CloseDataLog() {
  if (!dataFileOpen_) return;
  const int code = closeDataFile();
  // Only a failure found now is reported; the user was told of any before.
  if (code != 0 && !dataFailureReported_) {
    dataFailureReported_ = true;
    SetCaption(datafileopenlabel, kNotWrittenCaption);
    throw InOutError(code);
  }
  dataFileOpen_ = false;
  session_.SetDataFileOpen(false);
  datafileopenlabel->hide();
  datafilename->hide();
}

void TForm1::CloseDataLogAtExit() {
  if (!dataFileOpen_) return;
  // The file is released either way; a second close at exit must not report again, and the
  // ticks that go on while the user is asked where to keep rows add none.
  dataFileOpen_ = false;
  session_.SetDataFileOpen(false);
  const int code = closeDataFile();
  if (code != 0 && !dataFailureReported_) {
    dataFailureReported_ = true;
    ShowMessageBox(QStringLiteral("File close error."), currentCaption(), MsgButtons::Ok);
  }
}

}  // namespace velmora
