// The CSV data log: a header block describing the patient when a file is chosen at confirmation,
// then one row of what the window shows every sixth tick, until Abort or the end closes it.
#include <cerrno>
#include <string_view>

#include "platform/errors.h"
#include "platform/formats.h"
#include "platform/services.h"
#include "routines/routines.h"
#include "window/log_row.h"
#include "window/unit1.h"

namespace velmora {

namespace {

constexpr std::uint8_t kTicksPerRow = 6;

QString LabelledLine(const QString& label, const QString& value) {
  return JoinLogFields({label, value}, u",");
}

void WriteText(TextFile& file, const QString& line) {
  const QByteArray bytes = line.toLocal8Bit();
  file.writeLine(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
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

  datafileopenlabel->show();
  datafilename->setText(*chosen);
  datafilename->show();

  dataFile = std::make_unique<TextFile>();
  dataFile->create(*chosen);
  writeDataHeader();
  dataFile->flush();
  if (dataFile->ioResult() != 0) {
    ShowMessageBox(QStringLiteral("File open/write error"), currentCaption(), MsgButtons::Ok);
  }
  ticksSinceRow = 0;
}

void TForm1::writeDataHeader() {
  const PatientRecord& p = confirmedPatient;
  const bool male = isMale();
  const QString lines[] = {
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
                     "Han plasma, Han effect"),
  };
  // A failed create or write does not stop the group; the status is read once afterwards.
  for (const QString& line : lines) WriteText(*dataFile, line);
}

// The row records the tick it belongs to: the time the tick stands for, the rate it ran at
// (a confirmed rate reads as its field does) and what it computed, as the labels show it.
QString TForm1::dataRow() const {
  const QDateTime standsFor = runStartDateTime.addMSecs(loggedTick.index * 5000);
  QStringList fields{LongTimeText(ToDays(standsFor)), FormatShortest(loggedTick.rate)};
  const TickOutputs& o = loggedTick.outputs;
  for (double value : {o.jamesPlasma, o.jamesEffect, o.humePlasma, o.humeEffect,
                       o.janmahasatianPlasma, o.janmahasatianEffect}) {
    fields << FormatFixed2(value);
  }
  return JoinLogFields(fields, u", ");
}

void TForm1::LogTick() {
  if (!dataFileOpen) return;
  ++ticksSinceRow;
  if (ticksSinceRow != kTicksPerRow) return;
  // Every row reaches the disk at once: a crash or a power cut loses nothing already shown.
  WriteText(*dataFile, dataRow());
  dataFile->flush();
  if (dataFile->ioResult() != 0) {
    // This box has always carried only the first character of the caption.
    afterTick([this] {
      ShowMessageBox(QStringLiteral("File write error"), currentCaption().left(1), MsgButtons::Ok);
    });
  }
  ticksSinceRow = 0;
}

void TForm1::CloseDataLog() {
  if (!dataFileOpen) return;
  const int code = dataFile ? dataFile->close() : EBADF;
  if (code != 0) throw InOutError(code);
  dataFileOpen = false;
  datafileopenlabel->hide();
  datafilename->hide();
}

void TForm1::CloseDataLogAtExit() {
  if (!dataFileOpen) return;
  const int code = dataFile ? dataFile->close() : EBADF;
  // The file is released either way; a second close at exit must not report again.
  dataFileOpen = false;
  if (code != 0) {
    ShowMessageBox(QStringLiteral("File close error."), currentCaption(), MsgButtons::Ok);
  }
}

}  // namespace velmora
