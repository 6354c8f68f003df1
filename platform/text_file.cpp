#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <utility>

namespace velmora {

namespace {

WriteCall& CurrentWrite() {
  static WriteCall call = [](int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
  };
  return call;
}

// Opens for writing without truncating: the file is emptied only once our lock is held, so a
// refused second writer leaves the first one's file as it was. With `keepFilled`, a file that
// holds anything is refused instead of emptied.
int OpenLocked(const QString& path, bool keepFilled, int& error) {
  // Non-blocking open: a FIFO without a reader fails instead of hanging the caller.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  // Only regular files are locked and emptied: a device such as /dev/null is shared by
  // every writer and cannot be truncated.
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && S_ISREG(info.st_mode)) {
    ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0;
    if (ok && keepFilled && info.st_size > 0) {
      ok = false;
      errno = EEXIST;
    }
    ok = ok && ::ftruncate(fd, 0) == 0;
  }
  ok = ok && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!ok) {
    error = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// The end of the last whole line: what a writer that was killed left after it is half a line.
off_t EndOfLastLine(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  char chunk[512];
  for (off_t end = info.st_size; end > 0;) {
    const off_t from = end > off_t(sizeof chunk) ? end - off_t(sizeof chunk) : 0;
    const ssize_t got = ::pread(fd, chunk, std::size_t(end - from), from);
    if (got != end - from) return -1;
    for (ssize_t i = got; i > 0; --i) {
      if (chunk[i - 1] == '\n') return from + i;
    }
    end = from;
  }
  return 0;
}

// An existing regular file, locked as a new one is, and cut back to its last whole line.
int OpenToAppend(const QString& path, int& error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  errno = 0;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && !S_ISREG(info.st_mode)) {
    ok = false;
    errno = EINVAL;
  }
  ok = ok && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const off_t end = ok ? EndOfLastLine(fd) : -1;
  ok = ok && end >= 0 && ::ftruncate(fd, end) == 0 && ::lseek(fd, end, SEEK_SET) == end;
  ok = ok && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!ok) {
    error = errno != 0 ? errno : EIO;
    ::close(fd);
    return -1;
  }
  return fd;
}

// A file removed from its folder while open still takes writes, but they reach no file that
// anyone can read: such writes fail as if the file were gone.
bool Removed(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_nlink == 0;
}

}  // namespace

ScopedWriteCall::ScopedWriteCall(WriteCall call)
    : saved_(std::exchange(CurrentWrite(), std::move(call))) {}

ScopedWriteCall::~ScopedWriteCall() {
  CurrentWrite() = std::move(saved_);
}

TextFile::~TextFile() {
  if (isOpen()) close();
}

void TextFile::create(const QString& path) {
  open(path, false);
}

void TextFile::createUnlessFilled(const QString& path) {
  open(path, true);
}

bool TextFile::HeldByAnother(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // and with it the lock, when it was ours to take
  return held;
}

void TextFile::appendTo(const QString& path) {
  if (isOpen()) fail(close());
  buffer_.clear();
  groupBytes_ = 0;
  groupError_ = 0;
  lineBroken_ = false;
  int error = 0;
  path_ = QFile::encodeName(path);
  fd_ = OpenToAppend(path, error);
  if (fd_ < 0) {
    fail(error);
    committed_ = 0;
    return;
  }
  committed_ = ::lseek(fd_, 0, SEEK_CUR);
}

void TextFile::open(const QString& path, bool keepFilled) {
  if (isOpen()) fail(close());
  buffer_.clear();
  committed_ = 0;
  groupBytes_ = 0;
  groupError_ = 0;
  lineBroken_ = false;
  int error = 0;
  path_ = QFile::encodeName(path);
  fd_ = OpenLocked(path, keepFilled, error);
  if (fd_ < 0) fail(error);
}

bool TextFile::atItsPath() const {
  struct stat held {};
  if (!isOpen() || ::fstat(fd_, &held) != 0) return true;
  if (held.st_nlink == 0) return false;
  struct stat named {};
  if (::stat(path_.constData(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void TextFile::writeLine(std::string_view line) {
  if (!isOpen()) {
    fail(EBADF);
    return;
  }
  if (Removed(fd_)) failGroup(ENOENT);
  if (groupError_ != 0) {
    fail(groupError_);  // the rest of a failed group is dropped
    return;
  }
  buffer_.append(line);
  buffer_.append("\r\n");
  while (buffer_.size() >= kBufferSize) {
    const std::string full = buffer_.substr(0, kBufferSize);
    buffer_.erase(0, kBufferSize);
    writeOut(full);
  }
}

int TextFile::ioResult() {
  const int result = status_;
  status_ = 0;
  return result;
}

int TextFile::close() {
  if (!isOpen()) return EBADF;
  if (Removed(fd_)) failGroup(ENOENT);
  writeBuffer();
  if (groupError_ != 0) fail(groupError_);
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  groupBytes_ = 0;
  groupError_ = 0;
  return ioResult();
}

void TextFile::flush() {
  if (!isOpen()) {
    fail(EBADF);
    return;
  }
  if (Removed(fd_)) failGroup(ENOENT);
  writeBuffer();
  // Devices and pipes have nothing to synchronise; they say so with EINVAL or EROFS.
  if (groupError_ == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    failGroup(errno);
  }
  endGroup();
}

void TextFile::endGroup() {
  if (groupError_ != 0) {
    fail(groupError_);
  } else if (groupBytes_ > 0) {
    lineBroken_ = false;  // the group began with a line end of its own
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end >= 0) committed_ = end;
  }
  groupBytes_ = 0;
  groupError_ = 0;
}

void TextFile::writeBuffer() {
  if (!buffer_.empty()) writeOut(buffer_);
  buffer_.clear();
}

// Writes all of `bytes` or fails the group.
void TextFile::writeOut(std::string_view bytes) {
  if (groupError_ != 0) return;
  std::string afterBrokenLine;
  if (lineBroken_ && groupBytes_ == 0) {
    afterBrokenLine.append("\r\n").append(bytes);
    bytes = afterBrokenLine;
  }
  while (!bytes.empty()) {
    const ssize_t written = CurrentWrite()(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failGroup(written < 0 ? errno : EIO);
      return;
    }
    groupBytes_ += std::size_t(written);
    bytes.remove_prefix(std::size_t(written));
  }
}

// Takes what the group has put in the file out again; a file that cannot be cut back (a pipe, a
// device) keeps it, and the next group starts on a new line.
void TextFile::failGroup(int code) {
  fail(code);
  if (groupError_ != 0) return;
  groupError_ = code;
  buffer_.clear();
  if (groupBytes_ == 0) return;
  lineBroken_ =
      ::ftruncate(fd_, committed_) != 0 || ::lseek(fd_, committed_, SEEK_SET) != committed_;
  groupBytes_ = 0;
}

void TextFile::fail(int code) {
  if (status_ == 0) status_ = code;
}

}  // namespace velmora
