// Faults of the data file during a run: a full disk, the file's folder removed, the file made
// read-only, and the file chosen by both programs. Each time the run goes on, the user is told
// what failed, and the next patient logs again into a file that can be written.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

#include "tests/faults/fault_support.h"

namespace velmora::testing {
namespace {

const QString kOpenError = QStringLiteral("File open/write error");
const QString kWriteError = QStringLiteral("File write error");

class DataFileFault : public EachProgram {
 protected:
  // Abort through its button: a failed close reaches the generic error report.
  static void ClickAbort(ProgramWindow& h) {
    QTest::mouseClick(h.form.AbortButton, Qt::LeftButton);
  }

  // After a fault the next patient, given a good file, is logged as usual.
  void ExpectLogsAgain(ProgramWindow& h) {
    const QString file = dir.filePath("next.csv");
    h.fake.boxes.clear();
    ASSERT_TRUE(h.form.ConfirmPatient->isEnabled());
    StartLogging(h, file);
    h.tick(12);
    ClickAbort(h);
    EXPECT_TRUE(h.fake.boxes.empty()) << h.fake.boxes[0].text.toStdString();
    EXPECT_FALSE(h.form.dataFileOpen);
    const QList<QByteArray> rows = DataRows(file);
    ASSERT_EQ(rows.size(), 2);
    for (const QByteArray& row : rows) EXPECT_TRUE(WellFormedRow(row)) << row.data();
  }

  QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, DataFileFault, ::testing::ValuesIn(kBothPrograms),
                         ProgramName);

// /dev/full takes no byte: the header already fails and so does every row as it is written;
// nothing is left for the close at Abort.
TEST_P(DataFileFault, DiskFull) {
  ProgramWindow h(profile());
  StartLogging(h, "/dev/full");
  ASSERT_EQ(h.boxTexts(), std::vector<QString>{kOpenError});
  EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);

  h.tick(35);
  ExpectTicksGoOn(h);  // tick 36
  EXPECT_EQ(CountBoxes(h, kWriteError), 6);
  EXPECT_EQ(CountBoxes(h, kWriteError) + 1, qsizetype(h.fake.boxes.size()));
  EXPECT_EQ(h.fake.boxes.back().caption, profile().applicationTitle.left(1));

  h.fake.boxes.clear();
  ClickAbort(h);
  EXPECT_TRUE(h.fake.boxes.empty());
  EXPECT_FALSE(h.form.Timer3->enabled()) << "the run stopped";
  ExpectLogsAgain(h);
}

// Rows written after the file's folder is gone reach no file: each is reported, and so is
// the close.
TEST_P(DataFileFault, FolderRemovedMidRun) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
  const QString folder = dir.filePath("run");
  ProgramWindow h(profile());
  StartLogging(h, folder + "/log.csv");
  h.tick(12);
  ASSERT_TRUE(h.fake.boxes.empty());

  ASSERT_TRUE(QDir(folder).removeRecursively());
  h.tick(11);
  ExpectTicksGoOn(h);  // tick 24
  EXPECT_EQ(h.boxTexts(), std::vector<QString>(2, kWriteError)) << "rows 3 and 4 are lost";

  h.fake.boxes.clear();
  ClickAbort(h);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  ExpectGenericError(h.fake.boxes[0], QString("I/O error %1").arg(ENOENT), profile());
  EXPECT_FALSE(QDir(folder).exists()) << "nothing is created behind the user's back";
  ExpectLogsAgain(h);
}

// Checks files as an ordinary user would be checked while it lives; root passes every check.
class OrdinaryUser {
 public:
  OrdinaryUser() : saved_(::setfsuid(geteuid() == 0 ? kNobody : geteuid())) {
    active_ = geteuid() != 0 || uid_t(::setfsuid(uid_t(-1))) == kNobody;
  }
  ~OrdinaryUser() { ::setfsuid(saved_); }
  bool active() const { return active_; }

 private:
  static constexpr uid_t kNobody = 65534;
  uid_t saved_;
  bool active_ = false;
};

// Permissions are checked when a file is opened: the open log keeps every row. The same file
// chosen again for the next patient is refused, and its rows stay.
TEST_P(DataFileFault, FileMadeReadOnlyMidRun) {
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
  const QString file = dir.filePath("log.csv");
  ProgramWindow h(profile());
  StartLogging(h, file);
  h.tick(6);

  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
  {
    OrdinaryUser user;
    if (!user.active()) GTEST_SKIP() << "cannot act as an ordinary user (setfsuid refused)";
    h.tick(12);
    h.form.AbortButtonClick();
  }
  EXPECT_TRUE(h.fake.boxes.empty());
  const QList<QByteArray> rows = DataRows(file);
  ASSERT_EQ(rows.size(), 3) << "every row of the open file";
  for (const QByteArray& row : rows) EXPECT_TRUE(WellFormedRow(row)) << row.data();

  {
    OrdinaryUser user;
    StartLogging(h, file);
    EXPECT_EQ(h.boxTexts(), std::vector<QString>{kOpenError});
    h.tick(5);
    ExpectTicksGoOn(h);
    EXPECT_EQ(CountBoxes(h, kWriteError), 1);
    h.fake.boxes.clear();
    ClickAbort(h);
  }
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  ExpectGenericError(h.fake.boxes[0], QString("I/O error %1").arg(EBADF), profile());
  EXPECT_EQ(DataRows(file), rows) << "the refused file is left as it was";
  ExpectLogsAgain(h);
}

// ---- The same file chosen by both programs ----

const char kSharedFileVariable[] = "VELMORA_FAULT_SHARED_FILE";
const char kSecondProgramVariable[] = "VELMORA_FAULT_SECOND_PROGRAM";

// The other program, started as a child process while the first writes the file: its open is
// refused, its rows fail, and its Abort reports the close; it runs on all the same.
TEST(SecondProgram, ChoosesTheFileTheFirstIsWriting) {
  const QString file = qEnvironmentVariable(kSharedFileVariable);
  if (file.isEmpty()) GTEST_SKIP() << "runs as the second program of SharedFile tests only";
  const DrugProfile& profile = qEnvironmentVariable(kSecondProgramVariable) == "propofol"
                                   ? PropofolProfile()
                                   : RemifentanilProfile();
  ProgramWindow h(profile);
  StartLogging(h, file, "4");
  ASSERT_EQ(h.boxTexts(), std::vector<QString>{kOpenError});
  EXPECT_TRUE(h.form.dataFileOpen);
  h.tick(5);
  ExpectTicksGoOn(h);
  EXPECT_EQ(CountBoxes(h, kWriteError), 1);
  h.fake.boxes.clear();
  QTest::mouseClick(h.form.AbortButton, Qt::LeftButton);
  ASSERT_EQ(h.fake.boxes.size(), 1u);
  ExpectGenericError(h.fake.boxes[0], QString("I/O error %1").arg(EBADF), profile);
}

TEST_P(DataFileFault, SameFileChosenByBothPrograms) {
  const QString file = dir.filePath("shared.csv");
  ProgramWindow h(profile());
  StartLogging(h, file);
  h.tick(6);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kSharedFileVariable, file);
  env.insert(kSecondProgramVariable,
             profile().drug == Drug::Propofol ? "remifentanil" : "propofol");
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=SecondProgram.ChoosesTheFileTheFirstIsWriting"});
  ASSERT_TRUE(second.waitForFinished(120000)) << "the second program hangs";
  const QByteArray output = second.readAll();
  EXPECT_EQ(second.exitCode(), 0) << output.data();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.data();

  h.tick(12);
  h.form.AbortButtonClick();
  EXPECT_TRUE(h.fake.boxes.empty());
  const QList<QByteArray> rows = DataRows(file);
  ASSERT_EQ(rows.size(), 3) << "the first program keeps every row";
  for (const QByteArray& row : rows) EXPECT_TRUE(WellFormedRow(row)) << row.data();
}

}  // namespace
}  // namespace velmora::testing
