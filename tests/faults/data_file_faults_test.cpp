// Faults of the data file during a run: a full disk, the file's folder removed, the file made
// read-only, and the file chosen by both programs. Each time the run goes on, the user is told
// what failed, and the next patient logs again into a file that can be written.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "tests/faults/fault_support.h"
#include "tests/support/form_controls.h"

namespace velmora::testing {
namespace {

// The box that tells of a file's failure, once for the file: what failed, the file and the
// system's reason.
QString Failure(const char* what, const QString& file, int code) {
  return QString::fromLatin1(what) + "\n" + file + "\n" + QString::fromLocal8Bit(strerror(code));
}

// Boxes a tick asks for open once it has returned.
void LetBoxesOpen() {
  QCoreApplication::processEvents();
}

// What is asked at the end of a run whose rows did not all reach the file, once the dialog
// that asks where to keep them has been cancelled.
QString DropQuestion(qsizetype rows, const QString& file) {
  if (rows == 1)
    return "1 row of the data file was not written:\n" + file + "\nDrop it? It will be lost.";
  return QString("%1 rows of the data file were not written:\n%2\nDrop them? They will be lost.")
      .arg(rows)
      .arg(file);
}

class DataFileFault : public EachProgram {
 protected:
  // Abort through its button: a failed close reaches the generic error report.
  static void ClickAbort(ProgramWindow& h) {
    h.agreeingToEndRun([&] { QTest::mouseClick(Ui(h.form).AbortButton, Qt::LeftButton); });
  }

  // After a fault the next patient, given a good file, is logged as usual.
  void ExpectLogsAgain(ProgramWindow& h) {
    const QString file = dir.filePath("next.csv");
    h.fake.boxes.clear();
    ASSERT_TRUE(Ui(h.form).ConfirmPatient->isEnabled());
    StartLogging(h, file);
    h.tick(12);
    ClickAbort(h);
    EXPECT_TRUE(h.fake.boxes.empty()) << h.fake.boxes[0].text.toStdString();
    EXPECT_FALSE(h.form.session().dataFileOpen());
    const QList<QByteArray> rows = DataRows(file);
    ASSERT_EQ(rows.size(), 2);
    for (const QByteArray& row : rows) EXPECT_TRUE(WellFormedRow(row)) << row.data();
  }

  QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, DataFileFault, ::testing::ValuesIn(kBothPrograms),
                         ProgramName);

// /dev/full takes no byte: the header already fails, and so does every row after it; the user
// hears of it once, and the Abort asks before it drops the rows.
TEST_P(DataFileFault, DiskFull) {
  ProgramWindow h(profile());
  StartLogging(h, "/dev/full");
  ASSERT_EQ(h.boxTexts(),
            std::vector<QString>{Failure("File open/write error", "/dev/full", ENOSPC)});
  EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
  EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file not written:");

  h.tick(35);
  ExpectTicksGoOn(h);  // tick 36
  LetBoxesOpen();
  EXPECT_EQ(h.fake.boxes.size(), 1u);

  h.fake.boxes.clear();
  ClickAbort(h);  // the dialog cancelled, the rows dropped
  EXPECT_EQ(h.boxTexts(), std::vector<QString>{DropQuestion(6, "/dev/full")});
  EXPECT_FALSE(Ui(h.form).Timer3->enabled()) << "the run stopped";
  ExpectLogsAgain(h);
}

// The file's folder removed in the middle of a run and made again 30 seconds later: the row
// that finds it gone is reported, with the program's caption, and so is nothing else; the next
// row after the folder is back writes the file again, header and every row. A second outage is
// told again, and the rows it holds at Abort go where the user says.
TEST_P(DataFileFault, FolderRemovedMidRunAndMadeAgain) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
  const QString folder = dir.filePath("run");
  const QString file = folder + "/log.csv";
  ProgramWindow h(profile());
  const QTime start = h.fake.now().time();
  StartLogging(h, file);
  h.tick(12);
  ASSERT_TRUE(h.fake.boxes.empty());

  ASSERT_TRUE(QDir(folder).removeRecursively());
  h.tick(5);
  ExpectTicksGoOn(h);  // tick 18
  LetBoxesOpen();
  EXPECT_EQ(h.boxTexts(), std::vector<QString>{Failure("File write error", file, ENOENT)});
  EXPECT_EQ(h.fake.boxes[0].caption, profile().applicationTitle);
  EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file not written:");

  ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
  h.tick(6 * 23);  // 11 and a half minutes
  LetBoxesOpen();
  EXPECT_EQ(h.fake.boxes.size(), 1u);
  EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file open:");
  const QList<QByteArray> rows = DataRows(file);
  ASSERT_EQ(rows.size(), 26) << "every row, once";
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QByteArray time = start.addSecs(30 * (i + 1)).toString("HH:mm:ss").toUtf8();
    EXPECT_TRUE(WellFormedRow(rows[i]) && rows[i].startsWith(time + ", ")) << rows[i].data();
  }

  ASSERT_TRUE(QDir(folder).removeRecursively());
  h.tick(6);
  LetBoxesOpen();
  EXPECT_EQ(CountBoxes(h, Failure("File write error", file, ENOENT)), 2) << "a second outage";
  EXPECT_FALSE(QDir(folder).exists()) << "nothing is created behind the user's back";

  h.fake.boxes.clear();
  h.fake.saveAnswers.push_back(dir.filePath("kept.csv"));
  ClickAbort(h);
  EXPECT_TRUE(h.fake.boxes.empty());
  EXPECT_FALSE(Ui(h.form).datafileopenlabel->isVisible());
  const QList<QByteArray> kept = DataRows(dir.filePath("kept.csv"));
  ASSERT_EQ(kept.size(), 27);
  EXPECT_EQ(kept.mid(0, 26), rows);
  EXPECT_TRUE(WellFormedRow(kept.back())) << kept.back().data();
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
// chosen again for the next patient is refused, once, and its rows stay.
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
    h.abort();
  }
  EXPECT_TRUE(h.fake.boxes.empty());
  const QList<QByteArray> rows = DataRows(file);
  ASSERT_EQ(rows.size(), 3) << "every row of the open file";
  for (const QByteArray& row : rows) EXPECT_TRUE(WellFormedRow(row)) << row.data();

  {
    OrdinaryUser user;
    StartLogging(h, file);
    EXPECT_EQ(h.boxTexts(), std::vector<QString>{Failure("File open/write error", file, EACCES)});
    h.tick(5);
    ExpectTicksGoOn(h);
    LetBoxesOpen();
    EXPECT_EQ(h.fake.boxes.size(), 1u);
    h.fake.boxes.clear();
    ClickAbort(h);
  }
  EXPECT_EQ(h.boxTexts(), std::vector<QString>{DropQuestion(1, file)});
  EXPECT_EQ(DataRows(file), rows) << "the refused file is left as it was";
  ExpectLogsAgain(h);
}

// ---- A real file system that fills up ----

// A tmpfs of 16 pages of its own, mounted in a mount namespace of the calling thread, so that
// nothing outside the test sees it. Mounting needs root: without it, active() is false.
class SmallDisk {
 public:
  static constexpr qint64 kPage = 4096;
  static constexpr qint64 kPages = 16;

  SmallDisk() {
    active_ =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", QFile::encodeName(root_.path()).constData(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (active_) ::umount2(QFile::encodeName(root_.path()).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool active() const { return active_; }
  QString filePath(const QString& name) const { return root_.filePath(name); }

  // Takes all but `pages` pages with a file of its own.
  bool fillLeaving(qint64 pages) {
    QFile filler(filePath("filler"));
    const QByteArray bytes((kPages - pages) * kPage, 'f');
    return filler.open(QIODevice::WriteOnly) && filler.write(bytes) == bytes.size();
  }
  void free() { QFile::remove(filePath("filler")); }

 private:
  QTemporaryDir root_;
  bool active_ = false;
};

// The disk full at confirmation, or full in the middle of a row: what is in the file is always a
// header and whole rows, the user is told once, and once space returns every row follows, in
// order, each on its own line.
TEST_P(DataFileFault, RealDiskFillsUpThenSpaceReturns) {
  struct Case {
    const char* name;
    qint64 pagesLeft;  // for the data file
    const char* box;
  };
  const Case cases[] = {
      {"full at confirmation", 0, "File open/write error"},
      {"full in the middle of a row", 1, "File write error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallDisk disk;
    if (!disk.active()) GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    ASSERT_TRUE(disk.fillLeaving(c.pagesLeft));
    const QString file = disk.filePath("run.csv");
    ProgramWindow h(profile());
    StartLogging(h, file);
    QStringList times;  // of every row due
    // A page holds the header and some 70 rows: the 100th is well past it.
    for (int row = 1; row <= 101; ++row) {
      if (row == 101) disk.free();
      h.tick(6);
      LetBoxesOpen();
      times << h.fake.now().time().toString("HH:mm:ss");
      const QByteArray bytes = ReadAll(file);
      ASSERT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n")) << "row " << row << ": half a line";
      const QList<QByteArray> rows = DataRows(file);
      for (const QByteArray& line : rows) ASSERT_TRUE(WellFormedRow(line)) << line.data();
    }
    EXPECT_EQ(h.boxTexts(), std::vector<QString>{Failure(c.box, file, ENOSPC)});
    EXPECT_EQ(Ui(h.form).datafileopenlabel->text(), "Data file open:");

    const QList<QByteArray> rows = DataRows(file);
    ASSERT_EQ(rows.size(), times.size()) << "every row, once";
    for (qsizetype i = 0; i < rows.size(); ++i) {
      EXPECT_TRUE(rows[i].startsWith(times[i].toUtf8() + ", ")) << rows[i].data();
    }
    ClickAbort(h);
    EXPECT_EQ(h.fake.boxes.size(), 1u);
  }
}

// ---- The same file chosen by both programs ----

const char kSharedFileVariable[] = "VELMORA_FAULT_SHARED_FILE";
const char kSecondProgramVariable[] = "VELMORA_FAULT_SECOND_PROGRAM";

// The other program, started as a child process while the first writes the file: its open is
// refused and reported once, naming the other program as the cause; its rows fail without a
// word, and its Abort asks where to keep them; it runs on all the same.
TEST(SecondProgram, ChoosesTheFileTheFirstIsWriting) {
  const QString file = qEnvironmentVariable(kSharedFileVariable);
  if (file.isEmpty()) GTEST_SKIP() << "runs as the second program of SharedFile tests only";
  const DrugProfile& profile = qEnvironmentVariable(kSecondProgramVariable) == "propofol"
                                   ? PropofolProfile()
                                   : RemifentanilProfile();
  ProgramWindow h(profile);
  StartLogging(h, file, "1");
  ASSERT_EQ(h.boxTexts(), std::vector<QString>{"File open/write error\n" + file +
                                               "\nanother program is writing this file"});
  EXPECT_TRUE(h.form.session().dataFileOpen());
  h.tick(5);
  ExpectTicksGoOn(h);
  LetBoxesOpen();
  EXPECT_EQ(h.fake.boxes.size(), 1u);
  h.fake.boxes.clear();
  const QString kept = file + ".second.csv";
  h.fake.saveAnswers.push_back(kept);
  h.agreeingToEndRun([&] { QTest::mouseClick(Ui(h.form).AbortButton, Qt::LeftButton); });
  EXPECT_TRUE(h.fake.boxes.empty());
  const QList<QByteArray> rows = DataRows(kept);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(WellFormedRow(rows[0])) << rows[0].data();
  QFile::remove(kept);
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
  h.abort();
  EXPECT_TRUE(h.fake.boxes.empty());
  const QList<QByteArray> rows = DataRows(file);
  ASSERT_EQ(rows.size(), 3) << "the first program keeps every row";
  for (const QByteArray& row : rows) EXPECT_TRUE(WellFormedRow(row)) << row.data();
}

}  // namespace
}  // namespace velmora::testing
