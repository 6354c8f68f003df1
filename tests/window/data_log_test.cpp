// The CSV data log: the save dialog, the header block, a row every sixth tick, the closes at
// Abort and at exit, and what the user is told when the file cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "platform/errors.h"
#include "platform/text_file.h"
#include "tests/support/data_file.h"
#include "tests/support/form_controls.h"
#include "tests/support/program_window.h"
#include "tests/support/scoped_locale.h"

namespace velmora::testing {
namespace {

const Patient kWorkedPatient{"40", "1.70", "70", true};

const QByteArray kColumnLine =
    "Time,Infusion rate, James plasma, James effect, Hume plasma, Hume effect, Han plasma, "
    "Han effect, Bolus, Eleveld plasma, Eleveld effect\r\n";

const QByteArray kWorkedHeader =
    "\r\n"
    "Gender,Male\r\n"
    "Age(y),40\r\n"
    "Height(m),1.7\r\n"
    "Weight(kg),70\r\n"
    "BMI (kg/m2),24.22\r\n"
    "LBM (James),55.3\r\n"
    "LBM (Hume),54.62\r\n"
    "LBM (Janmahasation/Han),54.48\r\n"
    "\r\n" +
    kColumnLine;

// A row: the time, the rate as typed, six concentrations with two decimals, the Bolus field,
// empty where none was given (none is, here), and Eleveld's two concentrations.
const QRegularExpression kRowPattern(R"(^\d\d:\d\d:\d\d, [^,]*(, \d+\.\d\d){6},(, \d+\.\d\d){2}$)");

// Splits a CSV line the way RFC 4180 readers do: quotes open a field only at its start.
QList<QByteArray> SplitCsv(const QByteArray& line) {
  QList<QByteArray> fields(1);
  bool inQuotes = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        inQuotes = false;
      }
    } else if (c == ',') {
      fields.push_back({});
    } else if (c == '"' && fields.back().isEmpty()) {
      inQuotes = true;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

QByteArray Utf8(const QStringList& texts, const char* separator) {
  return texts.join(QString::fromLatin1(separator)).toUtf8();
}

// A row of a tick with no bolus since the row before: its Bolus field, after the six
// concentrations and before Eleveld's, is empty.
QByteArray RowWithoutBolus(const QString& time, const QString& rate, const ProgramWindow& h) {
  return Utf8(QStringList{time, rate} + h.concentrations(), ", ") + ",, " + Utf8(h.eleveld(), ", ");
}

class DataLog : public EachProgram {
 protected:
  QString path(const char* name = "run.csv") const { return dir.filePath(name); }

  // Confirms the worked patient with a data file, sets the rate and starts.
  static void startLogging(ProgramWindow& h, const QString& file) {
    StartLogging(h, file, "1", kWorkedPatient);
  }

  QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(Builds, DataLog, ::testing::ValuesIn(kBothPrograms), ProgramName);

TEST_P(DataLog, SaveDialogAsksWithTheBuildsSettingsAndOffersTheLastNameAgain) {
  ProgramWindow h(profile());
  h.confirm(kWorkedPatient, path());
  ASSERT_EQ(h.fake.saveDialogs.size(), 1u);
  const SaveDialogRequest& first = h.fake.saveDialogs[0];
  EXPECT_EQ(first.title, profile().saveDialogTitle);
  EXPECT_EQ(first.defaultSuffix, "csv");
  EXPECT_TRUE(first.promptOverwrite);
  EXPECT_TRUE(first.pathMustExist);
  EXPECT_TRUE(first.initialFileName.isEmpty());
  EXPECT_EQ(first.initialFolder, DocumentsFolder()) << "never the working folder";
  EXPECT_FALSE(first.initialFolder.isEmpty());

  EXPECT_FALSE(Ui(h.form).datafileopenlabel->isHidden());
  EXPECT_FALSE(Ui(h.form).datafilename->isHidden());
  EXPECT_EQ(Ui(h.form).datafilename->text(), path());

  h.abort();
  EXPECT_TRUE(Ui(h.form).datafileopenlabel->isHidden());
  EXPECT_TRUE(Ui(h.form).datafilename->isHidden());
  EXPECT_EQ(Ui(h.form).datafilename->text(), path()) << "the path stays, hidden";

  h.confirm(kWorkedPatient, std::nullopt);
  ASSERT_EQ(h.fake.saveDialogs.size(), 2u);
  EXPECT_EQ(h.fake.saveDialogs[1].initialFileName, path());
  EXPECT_TRUE(h.fake.saveDialogs[1].initialFolder.isEmpty()) << "the last name says where";
  EXPECT_TRUE(h.fake.boxes.empty());
}

TEST_P(DataLog, HeaderOfTheWorkedExampleByteForByte) {
  struct Case {
    Patient patient;
    QByteArray header;
  };
  const Case cases[] = {
      {kWorkedPatient, kWorkedHeader},
      {Patient{"+40", "1.65", "60.0", false},
       "\r\nGender,Female\r\nAge(y),40\r\nHeight(m),1.65\r\nWeight(kg),60\r\n"
       "BMI (kg/m2),22.04\r\nLBM (James),44.63\r\nLBM (Hume),44.67\r\n"
       "LBM (Janmahasation/Han),39.29\r\n\r\n" +
           kColumnLine},
  };
  for (const Case& c : cases) {
    ProgramWindow h(profile());
    h.confirm(c.patient, path());
    h.start();
    h.tick(5);  // aborted before the sixth tick: the file ends with the column line
    h.abort();
    EXPECT_EQ(ReadAll(path()), c.header) << c.patient.age.toStdString();
    EXPECT_TRUE(h.fake.boxes.empty());
  }
}

TEST_P(DataLog, CancelledDialogLogsNothingAndTheRunGoesOn) {
  ProgramWindow h(profile());
  h.confirm(kWorkedPatient, std::nullopt);
  EXPECT_FALSE(h.form.session().dataFileOpen());
  EXPECT_TRUE(Ui(h.form).datafileopenlabel->isHidden());
  EXPECT_TRUE(Ui(h.form).datafilename->isHidden());
  h.typeRate("1");
  h.start();
  h.tick(13);
  EXPECT_NE(h.concentrations(), QStringList(6, "0.00"));
  h.abort();
  h.form.CloseDataLogAtExit();
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_TRUE(h.fake.boxes.empty());
}

// 61 ticks give 10 rows, the last at tick 60; each row holds what the window showed.
TEST_P(DataLog, RowEverySixthTickWithWhatTheWindowShows) {
  ProgramWindow h(profile());
  startLogging(h, path());
  QByteArray expectedRows;
  for (int tick = 1; tick <= 61; ++tick) {
    h.tick();
    if (tick % 6 == 0) {
      const QString time = QTime(10, 0, 0).addSecs(5 * tick).toString("HH:mm:ss");
      expectedRows += RowWithoutBolus(time, "1", h) + "\r\n";
    }
  }
  h.abort();
  const QByteArray file = ReadAll(path());
  EXPECT_EQ(file, kWorkedHeader + expectedRows);
  const QList<QByteArray> lines = CrLfLines(file);
  ASSERT_EQ(lines.size(), 11 + 10);
  for (qsizetype i = 11; i < lines.size(); ++i) {
    EXPECT_TRUE(kRowPattern.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].data();
  }
  EXPECT_TRUE(lines.back().startsWith("10:05:00, ")) << "tick 60, five minutes after Start";
  EXPECT_TRUE(h.fake.boxes.empty());
}

// The rate field is the rate the row's tick ran at, whatever the field holds: a text typed but
// not confirmed, or refused, is no rate the model used. Confirmed rates read as the field does.
TEST_P(DataLog, RowCarriesTheRateItsTickRanAt) {
  struct Case {
    const char* typed;
    bool confirm;
    const char* written;  // the row from the time to the first concentration
  };
  const Case cases[] = {
      {"12.5", false, "10:00:30, 1, "},   {"50", false, "10:00:30, 1, "},
      {"", false, "10:00:30, 1, "},       {"1,5", true, "10:00:30, 1, "},
      {"12.5", true, "10:00:30, 12.5, "}, {"2.50", true, "10:00:30, 2.5, "},
      {"0", true, "10:00:30, 0, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.confirm ? " confirmed" : " typed"));
    QTemporaryDir local;
    const QString file = local.filePath("rate.csv");
    ProgramWindow h(profile());
    startLogging(h, file);
    h.tick(5);
    h.typeRate(QString::fromUtf8(c.typed));
    if (c.confirm) h.form.ChangebuttonClick();
    h.tick();
    h.abort();

    const QList<QByteArray> lines = CrLfLines(ReadAll(file));
    ASSERT_EQ(lines.size(), 12);
    const QByteArray& row = lines[11];
    EXPECT_TRUE(row.startsWith(c.written)) << row.data();
    EXPECT_EQ(SplitCsv(row).size(), 11) << row.data();
  }
}

// Every row is on the disk as soon as it is written: a crash or a power cut loses nothing the
// user has seen.
TEST_P(DataLog, ExistingFileIsTruncatedAndEveryRowIsOnTheDiskAtOnce) {
  {
    std::ofstream old(path().toStdString(), std::ios::binary);
    old << std::string(5000, 'x');
  }
  ProgramWindow h(profile());
  startLogging(h, path());
  EXPECT_EQ(ReadAll(path()), kWorkedHeader) << "old content gone, header on the disk";

  QByteArray written = kWorkedHeader;
  for (int tick = 1; tick <= 36; ++tick) {
    h.tick();
    if (tick % 6 == 0) {
      const QString time = QTime(10, 0, 0).addSecs(5 * tick).toString("HH:mm:ss");
      written += RowWithoutBolus(time, "1", h) + "\r\n";
    }
    EXPECT_EQ(ReadAll(path()), written) << "tick " << tick;
  }
  h.abort();
  EXPECT_EQ(ReadAll(path()), written);
}

// Ticks to the next row and gives the row as the window showed it, CR LF included. No box opens
// inside a tick; one that a tick asks for opens once the tick has returned, as here.
QByteArray TickToRowShown(ProgramWindow& h) {
  h.tick(5);
  const std::size_t boxes = h.fake.boxes.size();
  h.fake.advance(5000);
  h.form.Timer3Timer();
  EXPECT_EQ(h.fake.boxes.size(), boxes) << "a box opened inside the tick";
  QCoreApplication::processEvents();
  const QString time = h.fake.now().time().toString("HH:mm:ss");
  return RowWithoutBolus(time, Ui(h.form).InfRateEdit->text(), h) + "\r\n";
}

QString FailureText(const char* box, const QString& file, int code) {
  return QString::fromLatin1(box) + "\n" + file + "\n" + QString::fromLocal8Bit(strerror(code));
}

// A file that cannot be created: one box naming it and the reason, the indicator says nothing
// is written and the rows try again in silence; Abort or closing the window asks where to keep
// them and says nothing more.
TEST_P(DataLog, UnwritableFileIsReportedOnceAndTheEndKeepsTheRowsWhereTheUserSays) {
  struct Case {
    const char* name;
    std::function<QString(const QString& dir)> prepare;
    int code;
  };
  const std::vector<Case> cases = {
      {"a folder",
       [](const QString& d) {
         QDir(d).mkdir("folder.csv");
         return d + "/folder.csv";
       },
       EISDIR},
      {"a missing folder", [](const QString& d) { return d + "/missing/run.csv"; }, ENOENT},
      {"a read-only file",
       [](const QString& d) {
         const QString p = d + "/readonly.csv";
         std::ofstream(p.toStdString()) << "keep";
         QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         return p;
       },
       EACCES},
  };
  for (const Case& c : cases) {
    if (c.code == EACCES && geteuid() == 0) continue;  // root writes
    for (const bool abort : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (abort ? ", Abort" : ", window closed"));
      QTemporaryDir local;
      const QString file = c.prepare(local.path());
      ProgramWindow h(profile());
      h.confirm(kWorkedPatient, file);
      ASSERT_EQ(h.fake.boxes.size(), 1u);
      EXPECT_EQ(h.fake.boxes[0].text, FailureText("File open/write error", file, c.code));
      EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
      EXPECT_EQ(h.fake.boxes[0].buttons, MsgButtons::Ok);
      EXPECT_TRUE(h.form.session().dataFileOpen());
      EXPECT_FALSE(Ui(h.form).datafileopenlabel->isHidden());
      EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file not written:");
      EXPECT_EQ(Ui(h.form).datafilename->text(), file);
      EXPECT_TRUE(Ui(h.form).StartButton->isEnabled()) << "the run can start all the same";

      h.typeRate("1");
      h.start();
      QByteArray shown;
      for (int row = 0; row < 3; ++row) shown += TickToRowShown(h);
      EXPECT_EQ(h.fake.boxes.size(), 1u) << "told once for the file";
      EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file not written:");

      const QString kept = local.filePath("kept.csv");
      h.fake.saveAnswers.push_back(kept);
      if (abort) {
        h.agreeingToEndRun([&] {
          Ui(h.form).AbortButton->click();
        });  // through the button: an error would reach the report
        EXPECT_FALSE(Ui(h.form).Timer3->enabled());
        EXPECT_FALSE(h.form.session().dataFileOpen());
        EXPECT_TRUE(Ui(h.form).datafileopenlabel->isHidden());
        EXPECT_TRUE(Ui(h.form).datafilename->isHidden());
      }
      h.form.CloseDataLogAtExit();
      EXPECT_EQ(h.fake.boxes.size(), 1u) << h.fake.boxes.back().text.toStdString();
      EXPECT_FALSE(h.form.session().dataFileOpen());
      EXPECT_EQ(h.fake.saveDialogs.size(), 2u) << "asked once where to keep the rows";
      EXPECT_EQ(ReadAll(kept), kWorkedHeader + shown);
    }
  }
}

// A disk that fills up: nothing of a header or a row that does not fit stays in the file, the
// user is told once, and the indicator says that rows are not written. Once there is room again
// the header and every row kept go in, in order, each whole and on its own line.
TEST_P(DataLog, FullDiskLeavesNoPartAndEveryRowFollowsWhenSpaceReturns) {
  struct Case {
    const char* name;
    int rowsBeforeFull;  // -1: full at confirmation
    std::size_t room;    // bytes the disk still takes then
    const char* box;
  };
  const Case cases[] = {
      {"full at confirmation", -1, 0, "File open/write error"},
      {"header cut short", -1, 50, "File open/write error"},
      {"second row cut short", 1, 10, "File write error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir local;
    const QString file = local.filePath("run.csv");
    FakeDisk disk(c.rowsBeforeFull < 0 ? c.room : FakeDisk::kPlenty);
    ProgramWindow h(profile());
    startLogging(h, file);
    QByteArray shown;
    for (int row = 1; row <= 4; ++row) {
      if (row - 1 == c.rowsBeforeFull) disk.room = c.room;
      if (row == 4) disk.room = FakeDisk::kPlenty;
      shown += TickToRowShown(h);
      if (row == 3) {
        const QList<QByteArray> rows = shown.split('\n');
        EXPECT_EQ(ReadAll(file),
                  c.rowsBeforeFull < 0 ? QByteArray() : kWorkedHeader + rows.front() + '\n');
        EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file not written:");
      }
    }
    EXPECT_EQ(ReadAll(file), kWorkedHeader + shown);
    EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file open:");
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].text, FailureText(c.box, file, ENOSPC));
    EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);

    h.tick(6);
    h.agreeingToEndRun([&] { Ui(h.form).AbortButton->click(); });
    EXPECT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(CrLfLines(ReadAll(file)).size(), 11 + 5);
  }
}

// A file that could not be created is created at a later row, once it can be: the header and
// the rows kept come first.
TEST_P(DataLog, FileThatCouldNotBeCreatedIsCreatedAtALaterRow) {
  const QString folder = dir.filePath("share");
  const QString file = folder + "/run.csv";
  ProgramWindow h(profile());
  startLogging(h, file);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text, FailureText("File open/write error", file, ENOENT));
  QByteArray shown = TickToRowShown(h);
  ASSERT_TRUE(QDir().mkdir(folder));
  shown += TickToRowShown(h);
  EXPECT_EQ(ReadAll(file), kWorkedHeader + shown);
  EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file open:");
  shown += TickToRowShown(h);
  h.agreeingToEndRun([&] { Ui(h.form).AbortButton->click(); });
  EXPECT_EQ(ReadAll(file), kWorkedHeader + shown);
  EXPECT_EQ(h.fake.boxes.size(), 1u);
}

// A file removed while it is written is made again at the next row, or at the close, with the
// header and every row: nothing of it is lost, and there is nothing to tell.
TEST_P(DataLog, RemovedFileIsWrittenAgainWhole) {
  for (const bool abort : {true, false}) {
    SCOPED_TRACE(abort ? "Abort" : "Close");
    QTemporaryDir local;
    const QString file = local.filePath("run.csv");
    ProgramWindow h(profile());
    startLogging(h, file);
    QByteArray shown = TickToRowShown(h);
    ASSERT_TRUE(QFile::remove(file));
    shown += TickToRowShown(h);
    EXPECT_EQ(ReadAll(file), kWorkedHeader + shown);
    EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file open:");
    shown += TickToRowShown(h);
    EXPECT_EQ(ReadAll(file), kWorkedHeader + shown) << "the new file takes the rows that follow";

    ASSERT_TRUE(QFile::remove(file));
    h.tick(3);
    h.agreeingToEndRun([&] { (abort ? Ui(h.form).AbortButton : Ui(h.form).BitBtn3)->click(); });
    EXPECT_EQ(ReadAll(file), kWorkedHeader + shown);
    EXPECT_TRUE(h.fake.boxes.empty()) << h.fake.boxes[0].text.toStdString();
    EXPECT_EQ(h.fake.saveDialogs.size(), 1u);
    EXPECT_FALSE(h.form.session().dataFileOpen());
  }
}

// A file another program has put where ours was removed is theirs: it is left as it is, and our
// rows are kept where the user says at the end.
TEST_P(DataLog, FileReplacedByAnotherIsLeftAlone) {
  ProgramWindow h(profile());
  startLogging(h, path());
  QByteArray shown = TickToRowShown(h);
  ASSERT_TRUE(QFile::remove(path()));
  std::ofstream(path().toStdString(), std::ios::binary) << "theirs\r\n";
  shown += TickToRowShown(h);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text, FailureText("File write error", path(), EEXIST));
  EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file not written:");
  shown += TickToRowShown(h);
  EXPECT_EQ(h.fake.boxes.size(), 1u);

  h.fake.saveAnswers.push_back(path("kept.csv"));
  h.agreeingToEndRun([&] { Ui(h.form).AbortButton->click(); });
  EXPECT_EQ(ReadAll(path()), "theirs\r\n");
  EXPECT_EQ(ReadAll(path("kept.csv")), kWorkedHeader + shown);
  EXPECT_EQ(h.fake.boxes.size(), 1u);
}

// Rows the file could not take when the run ends are written, with the header and every row
// before them, to a file the user chooses; they are dropped only when the user says so.
TEST_P(DataLog, RowsHeldAtTheEndAreKeptWhereTheUserSays) {
  struct Case {
    const char* name;
    std::vector<const char*> chosen;  // the dialog's answers; nullptr: cancelled
    std::vector<MsgResult> asked;     // the answers to the question whether to drop them
    const char* keptIn;               // nullptr: dropped
    std::vector<QString> boxes;       // after the box of the outage; %1: the folder
  };
  const QString drop =
      "3 rows of the data file were not written:\n%1/share/run.csv\n"
      "Drop them? They will be lost.";
  const QString refused = FailureText("File open/write error", "%1/taken", EISDIR);
  const std::vector<Case> cases = {
      {"kept", {"kept.csv"}, {}, "kept.csv", {}},
      {"dropped", {nullptr}, {MsgResult::Ok}, nullptr, {drop}},
      {"not dropped, then kept", {nullptr, "kept.csv"}, {MsgResult::Cancel}, "kept.csv", {drop}},
      {"refused, then kept", {"taken", "kept.csv"}, {}, "kept.csv", {refused}},
  };
  for (const Case& c : cases) {
    for (const bool abort : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (abort ? ", Abort" : ", Close"));
      QTemporaryDir local;
      ASSERT_TRUE(QDir(local.path()).mkdir("share"));
      ASSERT_TRUE(QDir(local.path()).mkdir("taken"));
      ProgramWindow h(profile());
      startLogging(h, local.filePath("share/run.csv"));
      QByteArray shown = TickToRowShown(h);
      ASSERT_TRUE(QDir(local.filePath("share")).removeRecursively());
      shown += TickToRowShown(h);
      shown += TickToRowShown(h);
      ASSERT_EQ(h.fake.boxes.size(), 1u);
      h.fake.boxes.clear();
      h.tick(2);

      for (const char* name : c.chosen) {
        h.fake.saveAnswers.push_back(name ? std::optional(local.filePath(name)) : std::nullopt);
      }
      h.fake.boxAnswers.assign(c.asked.begin(), c.asked.end());
      h.agreeingToEndRun([&] { (abort ? Ui(h.form).AbortButton : Ui(h.form).BitBtn3)->click(); });

      ASSERT_EQ(h.fake.saveDialogs.size(), 1 + c.chosen.size());
      for (std::size_t i = 1; i < h.fake.saveDialogs.size(); ++i) {
        EXPECT_EQ(h.fake.saveDialogs[i].title, "3 rows not written - " + profile().saveDialogTitle)
            << "says why it opens: the file and its rows are gone";
        EXPECT_EQ(h.fake.saveDialogs[i].defaultSuffix, "csv");
        EXPECT_TRUE(h.fake.saveDialogs[i].promptOverwrite);
      }
      EXPECT_EQ(h.fake.saveDialogs[1].initialFileName, local.filePath("share/run.csv"));
      ASSERT_EQ(h.fake.boxes.size(), c.boxes.size());
      for (std::size_t i = 0; i < c.boxes.size(); ++i) {
        EXPECT_EQ(h.fake.boxes[i].text, c.boxes[i].arg(local.path()));
        EXPECT_EQ(h.fake.boxes[i].caption, profile().applicationTitle);
        EXPECT_EQ(h.fake.boxes[i].buttons,
                  c.boxes[i] == drop ? MsgButtons::OkCancel : MsgButtons::Ok);
      }
      if (c.keptIn) {
        EXPECT_EQ(ReadAll(local.filePath(c.keptIn)), kWorkedHeader + shown);
      } else {
        EXPECT_EQ(QDir(local.path()).entryList(QDir::Files), QStringList());
      }
      EXPECT_FALSE(h.form.session().dataFileOpen());
      EXPECT_FALSE(QDir(local.filePath("share")).exists()) << "no folder made for the user";
    }
  }
}

// A file lost after its last row, its folder with it, is found only at the end: the user hears
// why, then is asked where to keep the rows.
TEST_P(DataLog, FileLostAfterItsLastRowIsToldAtTheEndThenKept) {
  for (const bool abort : {true, false}) {
    SCOPED_TRACE(abort ? "Abort" : "Close");
    QTemporaryDir local;
    ASSERT_TRUE(QDir(local.path()).mkdir("share"));
    const QString file = local.filePath("share/run.csv");
    ProgramWindow h(profile());
    startLogging(h, file);
    QByteArray shown = TickToRowShown(h);
    shown += TickToRowShown(h);
    ASSERT_TRUE(QDir(local.filePath("share")).removeRecursively());
    h.fake.saveAnswers.push_back(local.filePath("kept.csv"));
    h.agreeingToEndRun([&] { (abort ? Ui(h.form).AbortButton : Ui(h.form).BitBtn3)->click(); });
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].text, FailureText("File write error", file, ENOENT));
    EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
    EXPECT_EQ(h.fake.saveDialogs.size(), 2u);
    EXPECT_EQ(ReadAll(local.filePath("kept.csv")), kWorkedHeader + shown);
    EXPECT_FALSE(h.form.session().dataFileOpen());
  }
}

// Another program already writing the chosen file keeps it: ours is refused, and when the other
// is done, its file is not taken over either.
TEST_P(DataLog, FileLockedByAnotherWriterIsRefused) {
  auto other = std::make_unique<TextFile>();
  other->create(path());
  other->writeLine("theirs");
  ASSERT_EQ(other->ioResult(), 0);

  ProgramWindow h(profile());
  h.confirm(kWorkedPatient, path());
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text,
            "File open/write error\n" + path() + "\nanother program is writing this file");
  EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
  h.start();
  QByteArray shown = TickToRowShown(h);
  EXPECT_EQ(other->close(), 0);
  shown += TickToRowShown(h);
  EXPECT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(ReadAll(path()), "theirs\r\n");

  // Our rows are kept elsewhere, as the user says.
  h.fake.saveAnswers.push_back(path("ours.csv"));
  EXPECT_NO_THROW(h.abort());
  EXPECT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(ReadAll(path()), "theirs\r\n");
  EXPECT_EQ(ReadAll(path("ours.csv")), kWorkedHeader + shown);
}

// While we log, a second writer of the same file is refused and our rows stay whole.
TEST_P(DataLog, SecondWriterCannotJoinAnOpenLog) {
  ProgramWindow h(profile());
  startLogging(h, path());
  h.tick(6);

  TextFile second;
  second.create(path());
  EXPECT_NE(second.ioResult(), 0);
  second.writeLine("intruder");

  h.tick(6);
  h.abort();
  const QList<QByteArray> lines = CrLfLines(ReadAll(path()));
  ASSERT_EQ(lines.size(), 13);
  for (int i = 11; i < 13; ++i) {
    EXPECT_TRUE(kRowPattern.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].data();
  }
  // Released at Abort: the file can be chosen again.
  TextFile after;
  after.create(path());
  EXPECT_EQ(after.ioResult(), 0);
}

// The file system refuses to grow the file beyond a limit, as a disk filling up during the run
// would: the real system calls cut the row short.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_P(DataLog, RowCutShortByTheFileSystemIsTakenOutAndWrittenLater) {
  // The same run without a limit tells where each row ends in the file.
  QByteArray whole;
  {
    ProgramWindow h(profile());
    startLogging(h, path("whole.csv"));
    h.tick(24);
    h.abort();
    whole = ReadAll(path("whole.csv"));
  }
  std::vector<qsizetype> rowEnds;  // file size after each row
  for (qsizetype at = kWorkedHeader.size(); at < whole.size(); at = whole.indexOf('\n', at) + 1) {
    rowEnds.push_back(whole.indexOf('\n', at) + 1);
  }
  ASSERT_EQ(rowEnds.size(), 4u);

  // Room for the header, one row and all but the last byte of the second.
  std::optional<FileSizeLimit> limit;
  limit.emplace(rlim_t(rowEnds[1] - 1));
  ProgramWindow h(profile());
  startLogging(h, path("full.csv"));
  TickToRowShown(h);
  EXPECT_TRUE(h.fake.boxes.empty()) << "the header and the first row fit";
  EXPECT_EQ(ReadAll(path("full.csv")), whole.left(rowEnds[0]));
  TickToRowShown(h);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text, FailureText("File write error", path("full.csv"), EFBIG));
  EXPECT_EQ(ReadAll(path("full.csv")), whole.left(rowEnds[0])) << "no half row";
  TickToRowShown(h);
  EXPECT_EQ(h.fake.boxes.size(), 1u) << "told once";

  limit.reset();
  TickToRowShown(h);
  EXPECT_EQ(ReadAll(path("full.csv")), whole);
  EXPECT_NO_THROW(h.abort());
  EXPECT_EQ(h.fake.boxes.size(), 1u);
}

TEST_P(DataLog, ClosingTheWindowWhileLoggingKeepsEveryRow) {
  ProgramWindow h(profile());
  startLogging(h, path());
  h.tick(15);
  h.agreeingToEndRun([&] { h.form.close(); });
  const QList<QByteArray> lines = CrLfLines(ReadAll(path()));
  EXPECT_EQ(lines.size(), 11 + 2);
  EXPECT_TRUE(h.fake.boxes.empty());
  EXPECT_FALSE(h.form.session().dataFileOpen());
}

// A failure found only when the file is closed is reported there, once.
TEST_P(DataLog, ClosesReportOnlyARealFailureAndOnlyOnce) {
  {  // after Abort nothing is open any more
    ProgramWindow h(profile());
    startLogging(h, path("a.csv"));
    h.tick(6);
    h.abort();
    h.form.CloseDataLogAtExit();
    EXPECT_TRUE(h.fake.boxes.empty());
  }
  // A file whose folder went while open cannot be closed with its header; no row is lost.
  const auto logInFolderThatGoes = [this](ProgramWindow& h, const char* name) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(name));
    startLogging(h, path(name) + "/run.csv");
    ASSERT_TRUE(QDir(path(name)).removeRecursively());
  };
  {
    ProgramWindow h(profile());
    logInFolderThatGoes(h, "gone");
    h.form.CloseDataLogAtExit();
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].text, "File close error.");
    EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
    h.form.CloseDataLogAtExit();
    EXPECT_EQ(h.fake.boxes.size(), 1u) << "reported once";
  }
  {  // the same at Abort: the generic report, then nothing at the window's close
    ProgramWindow h(profile());
    logInFolderThatGoes(h, "gone2");
    h.agreeingToEndRun([&] { Ui(h.form).AbortButton->click(); });
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].text, QString("I/O error %1.").arg(ENOENT));
    EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file not written:");
    EXPECT_NO_THROW(h.abort()) << "Abort again ends the file quietly";
    h.form.CloseDataLogAtExit();
    EXPECT_EQ(h.fake.boxes.size(), 1u) << "reported once";
    EXPECT_TRUE(Ui(h.form).datafileopenlabel->isHidden());
    EXPECT_EQ(h.fake.saveDialogs.size(), 1u) << "no row to keep, nothing to ask";
  }
}

// Under a user's locale the file keeps the point in every number, so a comma separator never
// splits a number into two columns; the time follows the user's clock.
TEST(DataLogLocale, CommaDecimalLocaleKeepsThePoint) {
  ScopedLocale german("de_DE.UTF-8", {LC_NUMERIC, LC_TIME});
  if (!german.active()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
  QTemporaryDir dir;
  ProgramWindow h(PropofolProfile());
  h.confirm(kWorkedPatient, dir.filePath("de.csv"));
  h.typeRate("1");
  h.start();
  h.tick(6);
  h.abort();
  const QByteArray file = ReadAll(dir.filePath("de.csv"));
  EXPECT_TRUE(file.startsWith(kWorkedHeader)) << file.data();
  const QList<QByteArray> lines = CrLfLines(file);
  ASSERT_EQ(lines.size(), 12);
  EXPECT_TRUE(kRowPattern.match(QString::fromUtf8(lines[11])).hasMatch()) << lines[11].data();
  EXPECT_EQ(SplitCsv(lines[11]).size(), 11);
}

TEST(DataLogLocale, TwelveHourClockInTheTimeField) {
  ScopedLocale american("en_US.UTF-8", {LC_NUMERIC, LC_TIME});
  if (!american.active()) GTEST_SKIP() << "en_US.UTF-8 not installed";
  QTemporaryDir dir;
  ProgramWindow h(RemifentanilProfile());
  h.fake.setNow(QDateTime(QDate(2026, 12, 16), QTime(14, 5, 0)));
  h.confirm(kWorkedPatient, dir.filePath("us.csv"));
  h.start();
  h.tick(6);
  h.abort();
  const QList<QByteArray> lines = CrLfLines(ReadAll(dir.filePath("us.csv")));
  ASSERT_EQ(lines.size(), 12);
  EXPECT_TRUE(lines[11].startsWith("02:05:30 PM, 0, ")) << lines[11].data();
  EXPECT_EQ(SplitCsv(lines[11]).size(), 11);
}

}  // namespace
}  // namespace velmora::testing
