// Fakes for the services seam: record what was shown and answer as scripted.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/services.h"

namespace velmora::testing {

struct ShownBox {
  QString text;
  QString caption;
  MsgButtons buttons;
  MsgIcon icon;
};

struct PlayedTone {
  unsigned frequencyHz;
  unsigned durationMs;
};

// Installs itself for its lifetime. Unscripted answers: boxes OK, dialogs cancelled, tones
// sound, documents open (result 42), tray calls succeed, the clock as set by setNow.
class FakeServices {
 public:
  FakeServices();
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  // What happened, in order.
  std::vector<ShownBox> boxes;
  std::vector<ShownBox> simpleMessages;
  std::vector<SaveDialogRequest> saveDialogs;
  std::vector<PlayedTone> tones;
  std::vector<QString> openedDocuments;
  std::vector<TrayIconData> trayAdds;
  std::vector<TrayIconData> trayDeletes;
  std::vector<int> exitCodes;

  // Scripted answers, consumed front first; when empty the defaults above apply.
  std::deque<MsgResult> boxAnswers;
  std::deque<std::optional<QString>> saveAnswers;
  // The filter left chosen in a dialog that offers filters; none scripted: the first offered.
  std::deque<QString> saveFilterAnswers;
  std::deque<bool> toneAnswers;
  int openDocumentResult = 42;
  bool trayAvailable = true;  // the notification area is there
  // Runs inside each message box, as a modal loop would (e.g. to drive a tick); may be empty.
  std::function<void(const ShownBox&)> whileBoxOpen;

  // The partner links the next windows created get, front first; none left: no link.
  static std::deque<std::unique_ptr<PartnerLink>>& partnerLinks();
  // What each asked for: our bus name, then the partner's.
  std::vector<std::pair<QString, QString>> partnerLinksAsked;

  void setNow(const QDateTime& now) { now_ = now; }
  // Moves the wall clock and the monotonic clock together.
  void advance(qint64 ms) {
    now_ = now_.addMSecs(ms);
    monotonicMs_ += ms;
  }
  QDateTime now() const { return now_; }
  std::int64_t monotonicMs() const { return monotonicMs_; }

 private:
  Services recorders();

  QDateTime now_;
  std::int64_t monotonicMs_ = 1'000'000;
  ScopedServices installed_;  // last: the recorders need the members above
};

}  // namespace velmora::testing
