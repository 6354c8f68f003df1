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

// Where the sender's main window stands on the screen, frame included, in pixels.
struct LinkWindow {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const LinkWindow&, const LinkWindow&) = default;
};

// `lines` without line ends; none before a patient is confirmed. The window, when on show, is a
// line of its own after the first: "window X Y W H".
std::string LinkMessage(const std::vector<std::string>& lines,
                        const std::optional<LinkWindow>& window = std::nullopt);

enum class LinkFault { None, NotALinkMessage, UnknownVersion, RecordRefused };

struct LinkReading {
  LinkFault fault = LinkFault::None;
  std::optional<CaseRecord> record;  // none without a patient, or on a fault
  std::optional<LinkWindow> window;
};

LinkReading ReadLinkMessage(const std::string& message);

}  // namespace velmora
