// The CSV data log: a header block describing the patient when a file is chosen at confirmation,
// then one row of what the window shows every sixth tick, until Abort or the end closes it.
//
// A file that refuses writes loses nothing it can be spared: the header and the rows it refused
// are kept and written, in order, once it takes writes again, each whole or not at all. The user
// is told once for the file, and the indicator says that logging has stopped until it resumes.
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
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
// A day of rows; beyond it the oldest kept rows go, so that a file that never comes back cannot
// take the program's memory.
constexpr qsizetype kMaxUnwrittenRows = 24 * 60 * 2;
// Rows kept through a long outage go out in groups, each with one wait for the disk: a day of
// them is 48 waits, and a disk with a little room left still takes some.
constexpr qsizetype kRowsPerWrite = 60;

const QString kOpenCaption = QStringLiteral("Data file open:");
const QString kNotWrittenCaption = QStringLiteral("Data file not written:");

QString LabelledLine(const QString& label, const QString& value) {
  return JoinLogFields({label, value}, u",");
}

void WriteText(TextFile& file, const QString& line) {
  const QByteArray bytes = line.toLocal8Bit();
  file.writeLine(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The box's usual text, then which file and the system's reason.
QString FailureText(const QString& text, const QString& path, int code) {
  return text + u'\n' + path + u'\n' + qt_error_string(code);
}

}  // namespace

void TForm1::OpenDataLog() {
  SaveDialogRequest request;
  request.title = profile().saveDialogTitle;
  request.defaultSuffix = QStringLiteral("csv");
  request.initialFileName = saveDialogFileName;
  // The first dialog of the program's life opens among the user's documents, never in the
  // working folder (the program's own or its documentation's).
  if (saveDialogFileName.isEmpty()) request.initialFolder = DocumentsFolder();
  request.promptOverwrite = true;
  request.pathMustExist = true;
  request.owner = this;
  const std::optional<QString> chosen = services().saveFile(request);
  dataFileOpen = chosen.has_value();
  if (!chosen) return;
  saveDialogFileName = *chosen;

  SetCaption(datafileopenlabel, kOpenCaption);
  datafileopenlabel->show();
  datafilename->setText(*chosen);
  datafilename->show();

  dataFailureReported_ = false;
  dataHeaderUnwritten_ = dataHeader();
  dataRowsUnwritten_.clear();
  dataFile = std::make_unique<TextFile>();
  dataFile->create(*chosen);
  int code = dataFile->ioResult();
  if (code == 0) code = writeUnwrittenData();
  if (code != 0) {
    SetCaption(datafileopenlabel, kNotWrittenCaption);
    dataFailureReported_ = true;
    ShowMessageBox(FailureText(QStringLiteral("File open/write error"), *chosen, code),
                   currentCaption(), MsgButtons::Ok);
  }
  ticksSinceRow = 0;
  bolusSinceRow_ = 0;
}

QStringList TForm1::dataHeader() const {
  const PatientRecord& p = confirmedPatient;
  const bool male = isMale();
  return {
      QString(),
      LabelledLine(QStringLiteral("Gender"), Genderbutton->text()),
      LabelledLine(QStringLiteral("Age(y)"), AgeEdit->text()),
      LabelledLine(QStringLiteral("Height(m)"), HeightEdit->text()),
      LabelledLine(QStringLiteral("Weight(kg)"), WeightEdit->text()),
      LabelledLine(QStringLiteral("BMI (kg/m2)"),
                   FormatShortGeneral(BodyMassIndex(p.heightMetres, p.weightKg))),
      LabelledLine(QStringLiteral("LBM (James)"),
                   FormatShortGeneral(LbmJames(male, p.heightMetres, p.weightKg, p.ageYears))),
      LabelledLine(QStringLiteral("LBM (Hume)"),
                   FormatShortGeneral(LbmHume(male, p.heightMetres, p.weightKg, p.ageYears))),
      LabelledLine(
          QStringLiteral("LBM (Janmahasation/Han)"),
          FormatShortGeneral(LbmJanmahasatian(male, p.heightMetres, p.weightKg, p.ageYears))),
      QString(),
      QStringLiteral("Time,Infusion rate, James plasma, James effect, Hume plasma, Hume effect, "
                     "Han plasma, Han effect, Bolus, Eleveld plasma, Eleveld effect"),
  };
}

// The row records the tick it belongs to: the time the tick stands for, the rate it ran at
// (a confirmed rate reads as its field does) and what it computed, as the labels show it.
QString TForm1::dataRow(const BedsideTick& tick) const {
  const QDateTime standsFor = runStartDateTime.addMSecs(tick.index * kBedsideTickMs);
  QStringList fields{LongTimeText(ToDays(standsFor)), FormatShortest(tick.rate)};
  const TickConcentrations& c = tick.concentrations;
  for (std::size_t i = 0; i < c.variantCount; ++i) {
    fields << FormatFixed2(c.plasma[i]) << FormatFixed2(c.effect[i]);
  }
  // The amount given since the last row; none leaves the field empty.
  fields << (bolusSinceRow_ > 0 ? FormatShortest(bolusSinceRow_) : QString());
  if (tick.second.variantCount > 0) {
    fields << FormatFixed2(tick.second.plasma[0]) << FormatFixed2(tick.second.effect[0]);
  }
  return JoinLogFields(fields, u", ");
}

// Writes what the file still lacks, oldest first: the header, then the rows kept. Each group
// reaches the disk at once, whole or not at all; the first refusal ends the attempt. Returns 0
// or why the file refused.
int TForm1::writeUnwrittenData() {
  int code = 0;
  if (!dataFile->isOpen()) {
    // Never created: tried again, but never over what another writer has put there since.
    dataFile->createUnlessFilled(saveDialogFileName);
    code = dataFile->ioResult();
  }
  if (code == 0 && !dataHeaderUnwritten_.isEmpty()) {
    for (const QString& line : std::as_const(dataHeaderUnwritten_)) WriteText(*dataFile, line);
    dataFile->flush();
    code = dataFile->ioResult();
    if (code == 0) dataHeaderUnwritten_.clear();
  }
  while (code == 0 && !dataRowsUnwritten_.isEmpty()) {
    const qsizetype count = std::min(dataRowsUnwritten_.size(), kRowsPerWrite);
    for (qsizetype i = 0; i < count; ++i) WriteText(*dataFile, dataRowsUnwritten_[i]);
    dataFile->flush();
    code = dataFile->ioResult();
    if (code == 0) dataRowsUnwritten_.remove(0, count);
  }
  SetCaption(datafileopenlabel, code == 0 ? kOpenCaption : kNotWrittenCaption);
  return code;
}

void TForm1::LogTick(const BedsideTick& tick) {
  if (!dataFileOpen) return;
  ++ticksSinceRow;
  bolusSinceRow_ += tick.bolusDose;
  if (ticksSinceRow != kTicksPerRow) return;
  dataRowsUnwritten_.append(dataRow(tick));
  if (dataRowsUnwritten_.size() > kMaxUnwrittenRows) dataRowsUnwritten_.removeFirst();
  const int code = writeUnwrittenData();
  if (code != 0 && !dataFailureReported_) {
    dataFailureReported_ = true;
    // This box has always carried only the first character of the caption.
    afterTick(
        [this, text = FailureText(QStringLiteral("File write error"), saveDialogFileName, code)] {
          ShowMessageBox(text, currentCaption().left(1), MsgButtons::Ok);
        });
  }
  ticksSinceRow = 0;
  bolusSinceRow_ = 0;
}

// Gives what the file still lacks a last chance, then closes it. Returns 0 or why the file did
// not get everything.
int TForm1::closeDataFile() {
  if (!dataFile) return EBADF;
  int code = 0;
  if (!dataHeaderUnwritten_.isEmpty() || !dataRowsUnwritten_.isEmpty()) {
    code = writeUnwrittenData();
  }
  const int closed = dataFile->close();
  dataHeaderUnwritten_.clear();
  dataRowsUnwritten_.clear();
  return code != 0 ? code : closed;
}

void TForm1::CloseDataLog() {
  if (!dataFileOpen) return;
  const int code = closeDataFile();
  // Only a failure found now is reported; the user was told of any before.
  if (code != 0 && !dataFailureReported_) {
    dataFailureReported_ = true;
    SetCaption(datafileopenlabel, kNotWrittenCaption);
    throw InOutError(code);
  }
  dataFileOpen = false;
  datafileopenlabel->hide();
  datafilename->hide();
}

void TForm1::CloseDataLogAtExit() {
  if (!dataFileOpen) return;
  const int code = closeDataFile();
  // The file is released either way; a second close at exit must not report again.
  dataFileOpen = false;
  if (code != 0 && !dataFailureReported_) {
    dataFailureReported_ = true;
    ShowMessageBox(QStringLiteral("File close error."), currentCaption(), MsgButtons::Ok);
  }
}

}  // namespace velmora
