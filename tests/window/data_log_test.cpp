// The CSV data log: the save dialog, the header block, a row every sixth tick, the closes at
// Abort and at exit, and what the user is told when the file cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>

#include "platform/errors.h"
#include "platform/text_file.h"
#include "tests/support/data_file.h"
#include "tests/support/program_window.h"
#include "tests/support/scoped_locale.h"

namespace velmora::testing {
namespace {

const Patient kWorkedPatient{"40", "1.70", "70", true};

const QByteArray kColumnLine =
    "Time,Infusion rate, James plasma, James effect, Hume plasma, Hume effect, Han plasma, "
    "Han effect\r\n";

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

// A row: the time, the rate as typed and six concentrations with two decimals.
const QRegularExpression kRowPattern(R"(^\d\d:\d\d:\d\d, [^,]*(, \d+\.\d\d){6}$)");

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

class DataLog : public EachProgram {
 protected:
  QString path(const char* name = "run.csv") const { return dir.filePath(name); }

  // Confirms the worked patient with a data file, sets the rate and starts.
  static void startLogging(ProgramWindow& h, const QString& file) {
    StartLogging(h, file, "10", kWorkedPatient);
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

  EXPECT_FALSE(h.form.datafileopenlabel->isHidden());
  EXPECT_FALSE(h.form.datafilename->isHidden());
  EXPECT_EQ(h.form.datafilename->text(), path());

  h.form.AbortButtonClick();
  EXPECT_TRUE(h.form.datafileopenlabel->isHidden());
  EXPECT_TRUE(h.form.datafilename->isHidden());
  EXPECT_EQ(h.form.datafilename->text(), path()) << "the path stays, hidden";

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
    h.form.AbortButtonClick();
    EXPECT_EQ(ReadAll(path()), c.header) << c.patient.age.toStdString();
    EXPECT_TRUE(h.fake.boxes.empty());
  }
}

TEST_P(DataLog, CancelledDialogLogsNothingAndTheRunGoesOn) {
  ProgramWindow h(profile());
  h.confirm(kWorkedPatient, std::nullopt);
  EXPECT_FALSE(h.form.dataFileOpen);
  EXPECT_TRUE(h.form.datafileopenlabel->isHidden());
  EXPECT_TRUE(h.form.datafilename->isHidden());
  h.typeRate("10");
  h.start();
  h.tick(13);
  EXPECT_NE(h.concentrations(), QStringList(6, "0.00"));
  h.form.AbortButtonClick();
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
      expectedRows += Utf8(QStringList{time, "10"} + h.concentrations(), ", ") + "\r\n";
    }
  }
  h.form.AbortButtonClick();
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

// The rate field is the edit's text at the moment of writing, confirmed or not. A text that
// would add columns is quoted so that the row keeps its eight fields.
TEST_P(DataLog, RowCarriesTheTypedRateTextKeepingEightFields) {
  struct Case {
    const char* typed;
    const char* written;  // the row from the time to the first concentration
  };
  const Case cases[] = {
      {"12.5", "10:00:30, 12.5, "},
      {"", "10:00:30, , "},
      {"fast", "10:00:30, fast, "},
      {"1,5", "10:00:30,\"1,5\", "},
      {"say \"5\"", "10:00:30,\"say \"\"5\"\"\", "},
  };
  for (const Case& c : cases) {
    QTemporaryDir local;
    const QString file = local.filePath("rate.csv");
    ProgramWindow h(profile());
    startLogging(h, file);
    h.tick(5);
    h.typeRate(QString::fromUtf8(c.typed));
    h.tick();
    EXPECT_DOUBLE_EQ(h.form.confirmedRate, 10) << "not confirmed";
    h.form.AbortButtonClick();

    const QList<QByteArray> lines = CrLfLines(ReadAll(file));
    ASSERT_EQ(lines.size(), 12) << c.typed;
    const QByteArray& row = lines[11];
    EXPECT_TRUE(row.startsWith(c.written)) << row.data();
    const QList<QByteArray> fields = SplitCsv(row);
    ASSERT_EQ(fields.size(), 8) << row.data();
    EXPECT_EQ(fields[1].trimmed(), QByteArray(c.typed).trimmed()) << row.data();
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
      written += Utf8(QStringList{time, "10"} + h.concentrations(), ", ") + "\r\n";
    }
    EXPECT_EQ(ReadAll(path()), written) << "tick " << tick;
  }
  h.form.AbortButtonClick();
  EXPECT_EQ(ReadAll(path()), written);
}

// A file that cannot be opened: one open/write error, then a write error at every sixth tick,
// and the close at Abort fails with an I/O error; closing the window reports once more.
TEST_P(DataLog, UnwritableFileIsReportedAtOpenEveryRowAndAbort) {
  struct Case {
    const char* name;
    std::function<QString(const QString& dir)> prepare;
  };
  const std::vector<Case> cases = {
      {"a folder",
       [](const QString& d) {
         QDir(d).mkdir("folder.csv");
         return d + "/folder.csv";
       }},
      {"a read-only file",
       [](const QString& d) {
         const QString p = d + "/readonly.csv";
         std::ofstream(p.toStdString()) << "keep";
         QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         return p;
       }},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "a read-only file" && geteuid() == 0) continue;  // root writes
    QTemporaryDir local;
    const QString file = c.prepare(local.path());
    ProgramWindow h(profile());
    const QString caption = h.form.windowTitle();
    ASSERT_EQ(caption, profile().applicationTitle);
    h.confirm(kWorkedPatient, file);
    ASSERT_EQ(h.fake.boxes.size(), 1u) << c.name;
    EXPECT_EQ(h.fake.boxes[0].text, "File open/write error");
    EXPECT_EQ(h.fake.boxes[0].caption, caption);
    EXPECT_EQ(h.fake.boxes[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(h.form.dataFileOpen);
    EXPECT_FALSE(h.form.datafileopenlabel->isHidden());
    EXPECT_TRUE(h.form.StartButton->isEnabled()) << "the run can start all the same";

    std::vector<bool> abortEnabledInBox;
    h.fake.whileBoxOpen = [&](const ShownBox&) {
      abortEnabledInBox.push_back(h.form.AbortButton->isEnabled());
    };
    h.typeRate("10");
    h.start();
    h.tick(18);
    ASSERT_EQ(h.fake.boxes.size(), 4u) << c.name;
    for (std::size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(h.fake.boxes[i].text, "File write error");
      EXPECT_EQ(h.fake.boxes[i].caption, caption.left(1)) << "a one-character caption";
    }
    // The programs re-enable Abort at different points of the tick.
    EXPECT_EQ(abortEnabledInBox, std::vector<bool>(3, propofol())) << c.name;
    h.fake.whileBoxOpen = nullptr;

    EXPECT_THROW(h.form.AbortButtonClick(), InOutError) << c.name;
    EXPECT_TRUE(h.form.dataFileOpen) << "the failed close skips the rest";
    EXPECT_FALSE(h.form.datafileopenlabel->isHidden());
    EXPECT_FALSE(h.form.Timer3->enabled()) << "everything before the close was done";
    EXPECT_EQ(h.concentrations(), QStringList(6, "0.00"));

    h.fake.boxes.clear();
    h.form.AbortButton->click();  // through the button: the generic error report
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_TRUE(QRegularExpression(R"(^I/O error \d+\.$)").match(h.fake.boxes[0].text).hasMatch())
        << h.fake.boxes[0].text.toStdString();
    EXPECT_EQ(h.fake.boxes[0].icon, MsgIcon::Stop);

    h.fake.boxes.clear();
    h.form.CloseDataLogAtExit();
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].text, "File close error.");
    EXPECT_EQ(h.fake.boxes[0].caption, caption);
  }
}

// Another program already writing the chosen file keeps it: ours is refused.
TEST_P(DataLog, FileLockedByAnotherWriterIsRefused) {
  TextFile other;
  other.create(path());
  other.writeLine("theirs");
  ASSERT_EQ(other.ioResult(), 0);

  ProgramWindow h(profile());
  h.confirm(kWorkedPatient, path());
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text, "File open/write error");
  h.start();
  h.tick(6);
  EXPECT_EQ(h.fake.boxes.size(), 2u);
  EXPECT_THROW(h.form.AbortButtonClick(), InOutError);
  EXPECT_EQ(other.close(), 0);
  EXPECT_EQ(ReadAll(path()), "theirs\r\n");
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
  h.form.AbortButtonClick();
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
// would. The first row that does not fit is reported at its own tick.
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

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_P(DataLog, DiskFillingUpIsReportedAtTheRowThatDoesNotFit) {
  // The same run without a limit tells where each row ends in the file.
  QByteArray whole;
  {
    ProgramWindow h(profile());
    startLogging(h, path("whole.csv"));
    h.tick(24);
    h.form.AbortButtonClick();
    whole = ReadAll(path("whole.csv"));
  }
  std::vector<qsizetype> rowEnds;  // file size after each row
  for (qsizetype at = kWorkedHeader.size(); at < whole.size(); at = whole.indexOf('\n', at) + 1) {
    rowEnds.push_back(whole.indexOf('\n', at) + 1);
  }
  ASSERT_EQ(rowEnds.size(), 4u);

  // Room for the header, one row and all but the last byte of the second.
  const qsizetype room = rowEnds[1] - 1;
  ProgramWindow h(profile());
  FileSizeLimit limit{rlim_t(room)};
  startLogging(h, path("full.csv"));
  EXPECT_TRUE(h.fake.boxes.empty()) << "the header fits";
  h.tick(6);
  EXPECT_TRUE(h.fake.boxes.empty()) << "the first row fits";
  EXPECT_EQ(ReadAll(path("full.csv")), whole.left(rowEnds[0]));
  h.tick(6);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(h.fake.boxes[0].text, "File write error");
  EXPECT_EQ(ReadAll(path("full.csv")), whole.left(rowEnds[0])) << "no half row";
  h.tick(6);
  EXPECT_EQ(h.fake.boxes.size(), 2u) << "and again at the next row";
  EXPECT_NO_THROW(h.form.AbortButtonClick()) << "every failure was reported at its row";
}

TEST_P(DataLog, ClosingTheWindowWhileLoggingKeepsEveryRow) {
  ProgramWindow h(profile());
  startLogging(h, path());
  h.tick(15);
  h.form.close();
  const QList<QByteArray> lines = CrLfLines(ReadAll(path()));
  EXPECT_EQ(lines.size(), 11 + 2);
  EXPECT_TRUE(h.fake.boxes.empty());
  EXPECT_FALSE(h.form.dataFileOpen);
}

TEST_P(DataLog, ClosesAtExitReportOnlyARealFailure) {
  {  // after Abort nothing is open any more
    ProgramWindow h(profile());
    startLogging(h, path("a.csv"));
    h.tick(6);
    h.form.AbortButtonClick();
    h.form.CloseDataLogAtExit();
    EXPECT_TRUE(h.fake.boxes.empty());
  }
  {  // a file that went from its folder while open cannot be closed with its rows
    ProgramWindow h(profile());
    startLogging(h, path("gone.csv"));
    ASSERT_TRUE(QFile::remove(path("gone.csv")));
    h.form.CloseDataLogAtExit();
    ASSERT_EQ(h.fake.boxes.size(), 1u);
    EXPECT_EQ(h.fake.boxes[0].text, "File close error.");
    EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
    h.form.CloseDataLogAtExit();
    EXPECT_EQ(h.fake.boxes.size(), 1u) << "reported once";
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
  h.typeRate("10");
  h.start();
  h.tick(6);
  h.form.AbortButtonClick();
  const QByteArray file = ReadAll(dir.filePath("de.csv"));
  EXPECT_TRUE(file.startsWith(kWorkedHeader)) << file.data();
  const QList<QByteArray> lines = CrLfLines(file);
  ASSERT_EQ(lines.size(), 12);
  EXPECT_TRUE(kRowPattern.match(QString::fromUtf8(lines[11])).hasMatch()) << lines[11].data();
  EXPECT_EQ(SplitCsv(lines[11]).size(), 8);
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
  h.form.AbortButtonClick();
  const QList<QByteArray> lines = CrLfLines(ReadAll(dir.filePath("us.csv")));
  ASSERT_EQ(lines.size(), 12);
  EXPECT_TRUE(lines[11].startsWith("02:05:30 PM, 0, ")) << lines[11].data();
  EXPECT_EQ(SplitCsv(lines[11]).size(), 8);
}

}  // namespace
}  // namespace velmora::testing
