/*
 * Builds a table of service callbacks that log calls in the fake's own lists and reply from queues
 * a test fills beforehand. The constructor installs the table, and the lambdas reach that one
 * instance through `this`, so the object must stay where it was built. Partner links differ: their
 * queue is static and shared by every instance.
 */
#include "tests/support/fake_services.h"

namespace velmora::testing {

// recorders() runs while installed_ is still being initialised, so the services() it copies are
// those in force before this fake.
FakeServices::FakeServices()
    : now_(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0))), installed_(recorders()) {}

Services FakeServices::recorders() {
  Services s = services();  // anything not faked below stays as it was
  s.messageBox = [this](const QString& text, const QString& caption, MsgButtons buttons,
                        MsgIcon icon) {
    boxes.push_back({text, caption, buttons, icon});
    // The hook runs before an answer is taken, so it can still queue one for this very box; a box
    // opened inside it takes the front answer first.
    if (whileBoxOpen) whileBoxOpen(boxes.back());
    if (boxAnswers.empty()) return MsgResult::Ok;
    MsgResult answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
  };
  s.simpleMessage = [this](const QString& text, const QString& caption) {
    simpleMessages.push_back({text, caption, MsgButtons::Ok, MsgIcon::None});
  };
  s.saveFile = [this](const SaveDialogRequest& request) -> std::optional<QString> {
    saveDialogs.push_back(request);
    if (request.chosenFilter != nullptr) {
      *request.chosenFilter = request.nameFilters.value(0);
      if (!saveFilterAnswers.empty()) {
        *request.chosenFilter = saveFilterAnswers.front();
        saveFilterAnswers.pop_front();
      }
    }
    // A queued nullopt cancels just as an empty queue does, but uses up one entry; the filter
    // above is written even then.
    if (saveAnswers.empty()) return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  };
  s.tone = [this](unsigned frequencyHz, unsigned durationMs) {
    tones.push_back({frequencyHz, durationMs});
    if (toneAnswers.empty()) return true;
    bool answer = toneAnswers.front();
    toneAnswers.pop_front();
    return answer;
  };
  s.openDocument = [this](const QString& document, QWidget*) {
    openedDocuments.push_back(document);
    return openDocumentResult;
  };
  s.trayAdd = [this](const TrayIconData& data) {
    trayAdds.push_back(data);
    return true;
  };
  s.trayDelete = [this](const TrayIconData& data) {
    trayDeletes.push_back(data);
    return true;
  };
  s.trayAvailable = [this] { return trayAvailable; };
  s.exitProcess = [this](int code) { exitCodes.push_back(code); };
  s.now = [this] { return now_; };
  s.monotonicMs = [this] { return monotonicMs_; };
  s.connectPartner = [this](const QString& ours, const QString& partner) {
    partnerLinksAsked.emplace_back(ours, partner);
    std::unique_ptr<PartnerLink> link;
    if (!partnerLinks().empty()) {
      link = std::move(partnerLinks().front());
      partnerLinks().pop_front();
    }
    return link;
  };
  return s;
}

// Links not taken stay queued for the next fake in the same process.
std::deque<std::unique_ptr<PartnerLink>>& FakeServices::partnerLinks() {
  static std::deque<std::unique_ptr<PartnerLink>> links;
  return links;
}

}  // namespace velmora::testing
