// The other program of the pair, on the user's D-Bus session bus: each program offers its own
// message under a name of its own drug ("org.velmora.Propofol") and watches for the other's.
// What comes in is only text for the caller to read; nothing here acts on it.
#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace velmora {

class PartnerLink {
 public:
  virtual ~PartnerLink() = default;
  // Our message as it stands: the partner is told each new one, and one that comes gets it.
  virtual void Offer(const QString& message) = 0;

  // The partner was on the bus before us: we are the second program to start.
  bool partnerCameFirst = false;

  // The partner's message, whenever it comes or changes; its leaving (or a partner that never
  // answers).
  std::function<void(const QString& message)> messageCame;
  std::function<void()> partnerGone;
};

// Messages beyond this are refused unread: a day's case record is well under it.
inline constexpr qsizetype kMaxPartnerMessageChars = 16 * 1024 * 1024;

// The link on the user's session bus as program `ours` ("Propofol") with partner `partner`;
// none when there is no session bus, or our name is taken (another program of ours is linked).
// `connection` names a connection of its own (tests: two programs in one process); empty: the
// process's session bus.
std::unique_ptr<PartnerLink> ConnectSessionBus(const QString& ours, const QString& partner,
                                               const QString& connection = QString());

}  // namespace velmora
