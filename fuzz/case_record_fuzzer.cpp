// Any bytes read as a case record either are refused with a line number that exists, or give a
// record that, written again, reads back as the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bedside/case_record.h"

namespace {

std::string Written(const velmora::CaseRecord& record) {
  std::string text = velmora::HeaderLine(record.header) + "\r\n";
  for (const velmora::CaseEvent& event : record.events) {
    text += velmora::EventLine(event) + "\r\n";
  }
  return text;
}

std::size_t Lines(const std::string& text) {
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  const velmora::CaseRecordReading reading = velmora::ReadCaseRecord(in);
  if (!reading.record) {
    if (reading.errorLine < 1 || reading.errorLine > Lines(text)) std::abort();
    return 0;
  }
  const std::string once = Written(*reading.record);
  std::istringstream again(once);
  const velmora::CaseRecordReading reread = velmora::ReadCaseRecord(again);
  if (!reread.record || Written(*reread.record) != once) std::abort();
  return 0;
}
