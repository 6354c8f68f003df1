// Buffered text-file output: create-or-truncate for writing only, lines ended by CR LF, a
// 128-byte write buffer that flush() hands to the disk, and a sticky status read once after a
// group of writes. While open the
// file holds an advisory exclusive lock so that a second writer is refused.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace velmora {

class TextFile {
 public:
  static constexpr std::size_t kBufferSize = 128;

  TextFile() = default;
  ~TextFile();  // closes without reporting
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void create(const QString& path);       // failure sets the status
  void writeLine(std::string_view line);  // appends CR LF; fails while not open
  // Writes out the buffer and waits until the disk has the data; a failure is a write failure
  // (status). Fails while not open.
  void flush();
  // The first error code since the last call (errno value), 0 if none; reading clears it.
  int ioResult();
  // Flushes the buffer and closes; returns 0 or the first error code not yet read with
  // ioResult() (a write error that surfaced only now included). Closing a file that is not
  // open returns the code of "not open" (EBADF).
  int close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  void writeBuffer();
  void writeOut(std::string_view bytes);
  void fail(int code);

  int fd_ = -1;
  int status_ = 0;
  std::string buffer_;
};

}  // namespace velmora
