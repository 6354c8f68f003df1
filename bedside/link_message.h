// What one program tells the other of its case: a first line naming the link's version, then,
// once a patient is confirmed, its case record's lines as it would write them (header, then
// every event). The reader takes nothing from it but a case record; the figures are ours to
// compute. Standard library only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bedside/case_record.h"

namespace velmora {

inline constexpr int kLinkVersion = 1;

// `lines` without line ends; none before a patient is confirmed.
std::string LinkMessage(const std::vector<std::string>& lines);

enum class LinkFault { None, NotALinkMessage, UnknownVersion, RecordRefused };

struct LinkReading {
  LinkFault fault = LinkFault::None;
  std::optional<CaseRecord> record;  // none without a patient, or on a fault
};

LinkReading ReadLinkMessage(const std::string& message);

}  // namespace velmora
