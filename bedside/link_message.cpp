/*
 * Writes and reads the text message that carries one program's case to the other. LinkMessage puts
 * down the version line, the window line if there is one, then the record's lines; ReadLinkMessage
 * takes them apart in that order, checks the version before reading further and leaves the record
 * to ReadCaseRecord. Faults are returned in the reading.
 */
#include "bedside/link_message.h"

#include <charconv>
#include <sstream>

namespace velmora {

namespace {

const std::string kFirstWord = "velmora-link ";
const std::string kWindowWord = "window ";

// "X Y W H" and nothing else; a window of no size is none.
std::optional<LinkWindow> ReadWindow(const std::string& text) {
  int values[4] = {};
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < 4; ++i) {
    // Each separator is exactly one space, as from_chars skips no blanks itself. It does take a
    // minus sign, so "-8 0 1280 720" reads.
    if (i > 0 && (p == end || *p++ != ' ')) return std::nullopt;
    const auto [ptr, ec] = std::from_chars(p, end, values[i]);
    if (ec != std::errc()) return std::nullopt;
    p = ptr;
  }
  if (p != end || values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return LinkWindow{values[0], values[1], values[2], values[3]};
}

}  // namespace

std::string LinkMessage(const std::vector<std::string>& lines,
                        const std::optional<LinkWindow>& window) {
  std::string message = kFirstWord + std::to_string(kLinkVersion) + "\n";
  if (window) {
    message += kWindowWord + std::to_string(window->x) + ' ' + std::to_string(window->y) + ' ' +
               std::to_string(window->width) + ' ' + std::to_string(window->height) + '\n';
  }
  for (const std::string& line : lines) message += line + "\n";
  return message;
}

LinkReading ReadLinkMessage(const std::string& message) {
  LinkReading reading;
  const std::size_t end = message.find('\n');
  if (end == std::string::npos || message.compare(0, kFirstWord.size(), kFirstWord) != 0) {
    reading.fault = LinkFault::NotALinkMessage;
    return reading;
  }
  int version = 0;
  // The first word holds no line end, so `end` cannot lie before this point.
  const char* first = message.data() + kFirstWord.size();
  const char* last = message.data() + end;
  const auto [ptr, ec] = std::from_chars(first, last, version);
  // The number must fill the rest of the line: "1x" or no digits at all is refused.
  if (ec != std::errc() || ptr != last) {
    reading.fault = LinkFault::NotALinkMessage;
    return reading;
  }
  if (version != kLinkVersion) {
    reading.fault = LinkFault::UnknownVersion;
    return reading;
  }
  std::size_t next = end + 1;
  if (message.compare(next, kWindowWord.size(), kWindowWord) == 0) {
    const std::size_t lineEnd = message.find('\n', next);
    if (lineEnd == std::string::npos) {
      reading.fault = LinkFault::NotALinkMessage;
      return reading;
    }
    reading.window =
        ReadWindow(message.substr(next + kWindowWord.size(), lineEnd - next - kWindowWord.size()));
    if (!reading.window) {
      reading.fault = LinkFault::NotALinkMessage;
      return reading;
    }
    next = lineEnd + 1;
  }
  if (next == message.size()) return reading;  // no patient yet
  // Every line ends in its line end: one cut short is a message cut, not a record cut.
  if (message.back() != '\n') {
    reading.fault = LinkFault::NotALinkMessage;
    return reading;
  }
  std::istringstream in(message.substr(next));
  CaseRecordReading record = ReadCaseRecord(in);
  if (!record.record) {
    // A window read above stays in the reading.
    reading.fault = LinkFault::RecordRefused;
    return reading;
  }
  reading.record = std::move(record.record);
  return reading;
}

}  // namespace velmora
