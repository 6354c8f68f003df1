#include "bedside/link_message.h"

#include <charconv>
#include <sstream>

namespace velmora {

namespace {

const std::string kFirstWord = "velmora-link ";

}  // namespace

std::string LinkMessage(const std::vector<std::string>& lines) {
  std::string message = kFirstWord + std::to_string(kLinkVersion) + "\n";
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
  const char* first = message.data() + kFirstWord.size();
  const char* last = message.data() + end;
  const auto [ptr, ec] = std::from_chars(first, last, version);
  if (ec != std::errc() || ptr != last) {
    reading.fault = LinkFault::NotALinkMessage;
    return reading;
  }
  if (version != kLinkVersion) {
    reading.fault = LinkFault::UnknownVersion;
    return reading;
  }
  if (end + 1 == message.size()) return reading;  // no patient yet
  // Every line ends in its line end: one cut short is a message cut, not a record cut.
  if (message.back() != '\n') {
    reading.fault = LinkFault::NotALinkMessage;
    return reading;
  }
  std::istringstream in(message.substr(end + 1));
  CaseRecordReading record = ReadCaseRecord(in);
  if (!record.record) {
    reading.fault = LinkFault::RecordRefused;
    return reading;
  }
  reading.record = std::move(record.record);
  return reading;
}

}  // namespace velmora
