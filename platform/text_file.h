// Buffered text-file output: create-or-truncate for writing only, lines ended by CR LF, a
// 128-byte write buffer that flush() hands to the disk, and a sticky status read once after a
// group of writes. While open the file holds an advisory exclusive lock so that a second writer
// is refused.
//
// The lines written between two flushes reach the file together or not at all: when one of
// their writes fails (a full disk, a write cut short), the file is cut back to where it ended
// at the last flush and the rest of the group is dropped, so that a reader never finds half a
// line and the next group starts on a line of its own.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// The system's write(2), as every TextFile calls it.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Replaces the write call of every TextFile while it lives, so that a test can fill the disk or
// cut a write short; the previous call comes back when it goes.
class ScopedWriteCall {
 public:
  explicit ScopedWriteCall(WriteCall call);
  ~ScopedWriteCall();
  ScopedWriteCall(const ScopedWriteCall&) = delete;
  ScopedWriteCall& operator=(const ScopedWriteCall&) = delete;

 private:
  WriteCall saved_;
};

class TextFile {
 public:
  static constexpr std::size_t kBufferSize = 128;

  TextFile() = default;
  ~TextFile();  // closes without reporting
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void create(const QString& path);  // failure sets the status
  // As create, but a file that already holds something is left alone and refused (EEXIST): a
  // file that could not be created at first is tried again this way, so that what another
  // writer has put there since is never lost.
  void createUnlessFilled(const QString& path);
  // Goes on writing a file a writer left, locked as by create: a half line that writer was
  // killed in is cut off first. A file that is not there, or is held by another writer, fails.
  void appendTo(const QString& path);
  // Whether a TextFile of another program (or another open of this one) now writes the file.
  static bool HeldByAnother(const QString& path);
  void writeLine(std::string_view line);  // appends CR LF; fails while not open
  // Writes out the buffer and waits until the disk has the data; this ends the group. A failure
  // of any write of the group, now or before, is a write failure (status). Fails while not open.
  void flush();
  // The first error code since the last call (errno value), 0 if none; reading clears it.
  int ioResult();
  // Flushes the buffer and closes; returns 0 or the first error code not yet read with
  // ioResult() (a write error that surfaced only now included). Closing a file that is not
  // open returns the code of "not open" (EBADF).
  int close();
  bool isOpen() const { return fd_ >= 0; }
  // While open: whether the path it was created at still names the file it writes; false once
  // the file has been removed or replaced, or its folder with it, though writes would still
  // reach the file held open. A path that cannot be looked up for another reason (a folder
  // made unreadable) is taken to name it still.
  bool atItsPath() const;

 private:
  void open(const QString& path, bool keepFilled);
  void writeBuffer();
  void writeOut(std::string_view bytes);
  void failGroup(int code);
  void endGroup();
  void fail(int code);

  int fd_ = -1;
  QByteArray path_;
  int status_ = 0;
  std::string buffer_;
  off_t committed_ = 0;         // where the file ended after the last whole group
  std::size_t groupBytes_ = 0;  // of the group now being written, already in the file
  int groupError_ = 0;          // why the group now being written failed, 0 while it has not
  bool lineBroken_ = false;     // a failed group could not be cut back: half a line is left
};

}  // namespace velmora
