#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>

namespace velmora {

namespace {

// Opens for writing without truncating: the file is emptied only once our lock is held, so a
// refused second writer leaves the first one's file as it was.
int OpenLocked(const QString& path, int& error) {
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
  if (ok && S_ISREG(info.st_mode))
    ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, 0) == 0;
  ok = ok && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!ok) {
    error = errno;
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

TextFile::~TextFile() {
  if (isOpen()) close();
}

void TextFile::create(const QString& path) {
  if (isOpen()) fail(close());
  buffer_.clear();
  int error = 0;
  fd_ = OpenLocked(path, error);
  if (fd_ < 0) fail(error);
}

void TextFile::writeLine(std::string_view line) {
  if (!isOpen()) {
    fail(EBADF);
    return;
  }
  if (Removed(fd_)) fail(ENOENT);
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
  if (Removed(fd_)) fail(ENOENT);
  writeBuffer();
  if (::close(fd_) != 0) fail(errno);
  fd_ = -1;
  return ioResult();
}

void TextFile::flush() {
  if (!isOpen()) {
    fail(EBADF);
    return;
  }
  if (Removed(fd_)) fail(ENOENT);
  writeBuffer();
  // Devices and pipes have nothing to synchronise; they say so with EINVAL or EROFS.
  if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
}

void TextFile::writeBuffer() {
  if (!buffer_.empty()) writeOut(buffer_);
  buffer_.clear();
}

// Writes all of `bytes` or records why not; what could not be written is dropped.
void TextFile::writeOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      fail(written < 0 ? errno : EIO);
      return;
    }
    bytes.remove_prefix(std::size_t(written));
  }
}

void TextFile::fail(int code) {
  if (status_ == 0) status_ = code;
}

}  // namespace velmora
