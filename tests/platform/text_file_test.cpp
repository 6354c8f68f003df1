#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/text_file.h"
#include "tests/support/data_file.h"

namespace velmora {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  QString path(const QString& name = QStringLiteral("log.csv")) const {
    return dir_.filePath(name);
  }
  static std::string contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll().toStdString();
  }
  static void put(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
  }

 private:
  QTemporaryDir dir_;
};

TEST_F(TextFileTest, WritesLinesWithCrLf) {
  TextFile file;
  file.create(path());
  file.writeLine("");
  file.writeLine("Gender,Male");
  file.writeLine("a, b");
  EXPECT_EQ(file.ioResult(), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(contents(path()), "\r\nGender,Male\r\na, b\r\n");
}

TEST_F(TextFileTest, TruncatesAnExistingFile) {
  put(path(), "old content that must go\r\n");
  TextFile file;
  file.create(path());
  file.writeLine("new");
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(contents(path()), "new\r\n");
}

TEST_F(TextFileTest, BuffersUpTo128Bytes) {
  TextFile file;
  file.create(path());
  const std::string line(60, 'x');  // 62 bytes with CR LF
  file.writeLine(line);
  file.writeLine(line);
  EXPECT_EQ(contents(path()), "") << "124 bytes stay in the buffer";
  file.writeLine("abc");  // 129 bytes: the first 128 go out
  const std::string all = line + "\r\n" + line + "\r\nabc\r\n";
  EXPECT_EQ(contents(path()), all.substr(0, TextFile::kBufferSize));
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(contents(path()), all);
}

TEST_F(TextFileTest, DestructorFlushesAndCloses) {
  {
    TextFile file;
    file.create(path());
    file.writeLine("kept");
  }
  EXPECT_EQ(contents(path()), "kept\r\n");
  TextFile again;  // the lock went with the first object
  again.create(path());
  EXPECT_EQ(again.ioResult(), 0);
}

TEST_F(TextFileTest, CreateFailuresSetTheStatusAndWritesFailWhileNotOpen) {
  const QString missingFolder = path(QStringLiteral("no-such-folder/log.csv"));
  const QString aFolder = path(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkpath(aFolder));
  struct Case {
    QString path;
    int expected;
  };
  for (const Case& c : {Case{missingFolder, ENOENT}, Case{aFolder, EISDIR}, Case{"", ENOENT}}) {
    SCOPED_TRACE(c.path.toStdString());
    TextFile file;
    file.create(c.path);
    file.writeLine("lost");  // attempted all the same
    EXPECT_EQ(file.ioResult(), c.expected) << "the first error wins";
    EXPECT_EQ(file.ioResult(), 0) << "reading clears the status";
    file.writeLine("lost");
    EXPECT_EQ(file.ioResult(), EBADF);
    EXPECT_EQ(file.close(), EBADF);
  }
}

TEST_F(TextFileTest, ReadOnlyFileIsRefusedAndKept) {
  put(path(), "protected\r\n");
  const QByteArray name = QFile::encodeName(path());
  ASSERT_EQ(::chmod(name.constData(), 0444), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path()).path()).constData(), 0777), 0);
  // Root may write any file; checking files as an ordinary user makes the refusal real.
  const uid_t savedFsuid = ::setfsuid(geteuid() == 0 ? 65534 : geteuid());
  TextFile file;
  file.create(path());
  const int status = file.ioResult();
  ::setfsuid(savedFsuid);
  EXPECT_EQ(status, EACCES);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(contents(path()), "protected\r\n");
}

TEST_F(TextFileTest, SecondWriterIsRefusedAndLeavesTheFileAlone) {
  TextFile first;
  first.create(path());
  first.writeLine("first writer");
  EXPECT_EQ(first.close(), 0);
  first.create(path());  // a fresh file of the first writer, held open
  first.writeLine("row 1");
  EXPECT_EQ(first.ioResult(), 0);

  TextFile second;
  second.create(path());
  const int refused = second.ioResult();
  EXPECT_TRUE(refused == EWOULDBLOCK || refused == EACCES) << "status " << refused;
  EXPECT_FALSE(second.isOpen());
  second.writeLine("intruder");
  EXPECT_EQ(second.ioResult(), EBADF);

  first.writeLine("row 2");
  EXPECT_EQ(first.close(), 0);
  EXPECT_EQ(contents(path()), "row 1\r\nrow 2\r\n");

  second.create(path());  // free again once the first has closed
  EXPECT_EQ(second.ioResult(), 0);
  EXPECT_EQ(contents(path()), "");
}

TEST_F(TextFileTest, FullDeviceFailsWhenTheBufferIsWrittenOut) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  TextFile file;
  file.create(QStringLiteral("/dev/full"));
  ASSERT_EQ(file.ioResult(), 0);
  file.writeLine(std::string(100, 'x'));
  EXPECT_EQ(file.ioResult(), 0) << "still in the buffer";
  file.writeLine(std::string(30, 'y'));  // 134 bytes: the buffer is written
  EXPECT_EQ(file.ioResult(), ENOSPC);
  file.writeLine("more");
  EXPECT_EQ(file.ioResult(), ENOSPC) << "the rest of a failed group is dropped";
  file.flush();
  EXPECT_EQ(file.ioResult(), ENOSPC) << "the flush ends the failed group";
  file.writeLine("next");
  EXPECT_EQ(file.ioResult(), 0) << "a new group: 6 bytes wait in the buffer";
  EXPECT_EQ(file.close(), ENOSPC) << "the close writes the rest";
}

// What is written between two flushes reaches the file whole or not at all: a disk that fills
// up in the middle leaves the file as the last flush left it, and once there is room the next
// group follows on a line of its own.
TEST_F(TextFileTest, GroupsBetweenFlushesReachTheFileWholeOrNotAtAll) {
  const std::string line(60, 'r');  // 62 bytes with CR LF
  struct Case {
    const char* name;
    std::size_t room;  // what the disk takes of the second group
    int lines;         // of the second group
    bool roomBackBeforeFlush;
  };
  const Case cases[] = {
      {"a line cut short", 5, 1, false},
      {"cut short in its second buffer", 150, 3, false},  // 128 bytes out, then 22 of 58
      // The lines after the failure would reach the disk on their own: they go with the group.
      {"cut short in its first buffer, room back before its flush", 100, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeDisk disk(testing::FakeDisk::kPlenty);
    TextFile file;
    file.create(path());
    file.writeLine("header");
    file.flush();
    ASSERT_EQ(file.ioResult(), 0);

    disk.room = c.room;
    for (int i = 0; i < c.lines; ++i) file.writeLine(line);
    if (c.roomBackBeforeFlush) disk.room = testing::FakeDisk::kPlenty;
    file.flush();
    EXPECT_EQ(file.ioResult(), ENOSPC);
    EXPECT_EQ(contents(path()), "header\r\n");

    disk.room = testing::FakeDisk::kPlenty;
    file.writeLine("next");
    file.flush();
    EXPECT_EQ(file.ioResult(), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(contents(path()), "header\r\nnext\r\n");
  }
}

// A pipe cannot be cut back: the half line stays, and the next group starts on a new line.
TEST_F(TextFileTest, HalfLineThatCannotBeTakenOutEndsBeforeTheNextGroup) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
  const int reader = ::open(QFile::encodeName(path()).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  testing::FakeDisk disk(5);
  TextFile file;
  file.create(path());
  ASSERT_EQ(file.ioResult(), 0);
  file.writeLine("10:00:30, 6");
  file.flush();
  EXPECT_EQ(file.ioResult(), ENOSPC);
  disk.room = testing::FakeDisk::kPlenty;
  file.writeLine("10:01:00, 6");
  file.flush();
  EXPECT_EQ(file.ioResult(), 0);
  EXPECT_EQ(file.close(), 0);
  char bytes[64] = {};
  const ssize_t size = ::read(reader, bytes, sizeof bytes);
  ::close(reader);
  EXPECT_EQ(std::string(bytes, std::size_t(std::max<ssize_t>(size, 0))),
            "10:00\r\n10:01:00, 6\r\n");
}

// A file tried again after a failed create is made only where nobody has written since.
TEST_F(TextFileTest, CreateUnlessFilledLeavesAFileWithContentAlone) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    int expected;
    std::string after;
  };
  const Case cases[] = {
      {"no file", nullptr, 0, "ours\r\n"},
      {"an empty file", "", 0, "ours\r\n"},
      {"a file with rows", "theirs\r\n", EEXIST, "theirs\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    if (c.before) put(path(), c.before);
    TextFile file;
    file.createUnlessFilled(path());
    EXPECT_EQ(file.ioResult(), c.expected);
    EXPECT_EQ(file.isOpen(), c.expected == 0);
    file.writeLine("ours");
    file.close();
    EXPECT_EQ(contents(path()), c.after);
  }
}

// The path names the file written until the file goes from it, whichever way it goes.
TEST_F(TextFileTest, AtItsPathUntilTheFileGoesFromIt) {
  struct Case {
    const char* name;
    void (*change)(const QString& folder);  // in the folder that holds log.csv
    bool atItsPath;
  };
  const Case cases[] = {
      {"left alone", [](const QString&) {}, true},
      {"written to by another", [](const QString& d) { put(d + "/log.csv", "x"); }, true},
      {"removed", [](const QString& d) { QFile::remove(d + "/log.csv"); }, false},
      {"renamed away", [](const QString& d) { QFile::rename(d + "/log.csv", d + "/old.csv"); },
       false},
      {"replaced",
       [](const QString& d) {
         put(d + "/new.csv", "theirs");
         ::rename(QFile::encodeName(d + "/new.csv").constData(),
                  QFile::encodeName(d + "/log.csv").constData());
       },
       false},
      {"its folder removed", [](const QString& d) { QDir(d).removeRecursively(); }, false},
      {"its folder replaced by a file",
       [](const QString& d) {
         QDir(d).removeRecursively();
         put(d, "a file");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = path("run");
    QFile::remove(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    TextFile file;
    file.create(folder + "/log.csv");
    ASSERT_EQ(file.ioResult(), 0);
    c.change(folder);
    EXPECT_EQ(file.atItsPath(), c.atItsPath);
    file.close();
    QDir(folder).removeRecursively();
  }
  TextFile device;
  device.create("/dev/null");
  EXPECT_TRUE(device.atItsPath());
}

// A flush hands everything written so far to the disk, byte for byte, and its failure is a
// write failure, kept until read; a file that is not open cannot be flushed.
TEST_F(TextFileTest, FlushPutsEveryLineOnTheDisk) {
  TextFile file;
  file.create(path());
  file.writeLine("Time,Infusion rate");
  file.flush();
  EXPECT_EQ(file.ioResult(), 0);
  EXPECT_EQ(contents(path()), "Time,Infusion rate\r\n");
  file.writeLine("10:00:30, 6, 1.00");
  file.flush();
  EXPECT_EQ(contents(path()), "Time,Infusion rate\r\n10:00:30, 6, 1.00\r\n");
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(contents(path()), "Time,Infusion rate\r\n10:00:30, 6, 1.00\r\n");

  file.flush();
  EXPECT_EQ(file.ioResult(), EBADF);
}

TEST_F(TextFileTest, FlushFailureIsAWriteFailure) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  TextFile file;
  file.create(QStringLiteral("/dev/full"));
  file.writeLine("a short row");
  EXPECT_EQ(file.ioResult(), 0) << "still in the buffer";
  file.flush();
  file.flush();
  EXPECT_EQ(file.ioResult(), ENOSPC);
  EXPECT_EQ(file.ioResult(), 0) << "read once";
  // Devices take no synchronising: /dev/null flushes without complaint.
  TextFile null;
  null.create(QStringLiteral("/dev/null"));
  null.writeLine("row");
  null.flush();
  EXPECT_EQ(null.ioResult(), 0);
}

TEST_F(TextFileTest, CloseReportsAWriteErrorNotYetRead) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
  TextFile file;
  file.create(QStringLiteral("/dev/full"));
  file.writeLine(std::string(200, 'x'));  // fails, status not read
  EXPECT_EQ(file.close(), ENOSPC);
  EXPECT_EQ(file.ioResult(), 0);
}

TEST_F(TextFileTest, FifoWithoutReaderFailsInsteadOfBlocking) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
  TextFile file;
  file.create(path());
  EXPECT_EQ(file.ioResult(), ENXIO);
  EXPECT_FALSE(file.isOpen());
}

TEST_F(TextFileTest, CreateAgainClosesThePreviousFile) {
  TextFile file;
  file.create(path(QStringLiteral("a.csv")));
  file.writeLine("in a");
  file.create(path(QStringLiteral("b.csv")));
  file.writeLine("in b");
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(contents(path(QStringLiteral("a.csv"))), "in a\r\n");
  EXPECT_EQ(contents(path(QStringLiteral("b.csv"))), "in b\r\n");
}

// A file a killed writer left is taken up where its last whole line ends.
TEST_F(TextFileTest, AppendToGoesOnAfterTheLastWholeLine) {
  const struct {
    const char* name;
    std::string left;  // what the killed writer left
    std::string after;
  } cases[] = {
      {"whole lines", "a\r\nb\r\n", "a\r\nb\r\nc\r\n"},
      {"half a line cut off", "a\r\nb\r\nhal", "a\r\nb\r\nc\r\n"},
      {"a line end cut in two", "a\r\nb\r", "a\r\nc\r\n"},
      {"nothing whole", "half", "c\r\n"},
      {"empty", "", "c\r\n"},
      {"a long last line", "a\r\n" + std::string(1500, 'x'), "a\r\nc\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(path(), c.left);
    TextFile file;
    file.appendTo(path());
    ASSERT_TRUE(file.isOpen());
    file.writeLine("c");
    file.flush();
    EXPECT_EQ(file.ioResult(), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(contents(path()), c.after);
  }
}

// Taken up, a file is locked as a new one is; a file that is not there is not made.
TEST_F(TextFileTest, AppendToIsRefusedWhereAnotherWritesOrNothingIs) {
  TextFile missing;
  missing.appendTo(path("missing.csv"));
  EXPECT_FALSE(missing.isOpen());
  EXPECT_EQ(missing.ioResult(), ENOENT);
  EXPECT_FALSE(QFile::exists(path("missing.csv")));

  TextFile first;
  first.create(path());
  first.writeLine("first");
  first.flush();
  EXPECT_TRUE(TextFile::HeldByAnother(path()));
  TextFile second;
  second.appendTo(path());
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(second.ioResult(), EWOULDBLOCK);
  EXPECT_EQ(first.close(), 0);
  EXPECT_FALSE(TextFile::HeldByAnother(path()));
  EXPECT_FALSE(TextFile::HeldByAnother(path("missing.csv")));
  EXPECT_EQ(contents(path()), "first\r\n");
}

// A group that fails after a file was taken up is cut back to where it was taken up, never
// into what was there before.
TEST_F(TextFileTest, AppendToFailedGroupKeepsWhatWasThere) {
  put(path(), "kept\r\n");
  TextFile file;
  file.appendTo(path());
  {
    const ScopedWriteCall full([](int, const void*, std::size_t) -> ssize_t {
      errno = ENOSPC;
      return -1;
    });
    file.writeLine("lost");
    file.flush();
  }
  EXPECT_EQ(file.ioResult(), ENOSPC);
  file.writeLine("next");
  file.flush();
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(contents(path()), "kept\r\nnext\r\n");
}

}  // namespace
}  // namespace velmora
