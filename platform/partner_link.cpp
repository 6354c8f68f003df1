/*
 * Pairs two programs over the user's session bus. ConnectSessionBus() exports the link object,
 * claims our bus name and then looks for the partner, in that order. The partner's text arrives as
 * a reply to a Message call or as a MessageChanged signal, and both paths end in take(), which
 * hands it to messageCame. Replies and signals are delivered through the event loop, so the caller
 * can set its callbacks after it gets the link.
 */
#include "platform/partner_link.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QObject>

namespace velmora {

namespace {

const QString kServicePrefix = QStringLiteral("org.velmora.");
const QString kPath = QStringLiteral("/org/velmora/Session");
const QString kInterface = QStringLiteral("org.velmora.Session");

// The object each program offers: its message, asked for or sent on each change.
class SessionBusLink : public QObject, public PartnerLink {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.velmora.Session")

 public:
  SessionBusLink(QDBusConnection bus, QString partner)
      : bus_(std::move(bus)),
        partner_(kServicePrefix + partner),
        watcher_(partner_, bus_,
                 QDBusServiceWatcher::WatchForRegistration |
                     QDBusServiceWatcher::WatchForUnregistration) {
    // Watching starts before lookForPartner() runs, so a partner that appears between the two
    // steps is still noticed.
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { partnerCame(); });
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { partnerLeft(); });
  }

  void Offer(const QString& message) override {
    // An unchanged message sends no signal; since message_ starts empty, offering an empty text
    // first is silent too.
    if (message == message_) return;
    message_ = message;
    emit MessageChanged(message_);
  }

  // Called once registered: a partner already there is asked at once.
  void lookForPartner() {
    // The watcher reports only changes of ownership, so a partner that was there before it needs
    // this explicit check.
    partnerCameFirst = bus_.interface()->isServiceRegistered(partner_);
    if (partnerCameFirst) partnerCame();
  }

 public slots:
  // Registration exports only scriptable members, which keeps partnerMessage() from being callable
  // over the bus.
  Q_SCRIPTABLE QString Message() const { return message_; }

 signals:
  Q_SCRIPTABLE void MessageChanged(const QString& message);

 private slots:
  void partnerMessage(const QString& message) { take(message); }

 private:
  // Only a partner of the same user: the session bus is the user's, and its owner says so too.
  bool partnerIsOurUser() const {
    const QDBusReply<uint> uid = bus_.interface()->serviceUid(partner_);
    // A failed lookup, as when the name has just lost its owner, counts as a foreign user: no
    // subscription and no question.
    return uid.isValid() && uid.value() == static_cast<uint>(getuid());
  }

  void partnerCame() {
    if (!partnerIsOurUser()) return;
    bus_.disconnect(QString(), kPath, kInterface, QStringLiteral("MessageChanged"), this,
                    SLOT(partnerMessage(QString)));
    // Subscribed before asking, so a change made while the question is under way is not missed.
    bus_.connect(partner_, kPath, kInterface, QStringLiteral("MessageChanged"), this,
                 SLOT(partnerMessage(QString)));
    QDBusMessage ask =
        QDBusMessage::createMethodCall(partner_, kPath, kInterface, QStringLiteral("Message"));
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      const QDBusPendingReply<QString> reply = *w;
      if (reply.isValid()) take(reply.value());
      w->deleteLater();
    });
  }

  void partnerLeft() {
    bus_.disconnect(partner_, kPath, kInterface, QStringLiteral("MessageChanged"), this,
                    SLOT(partnerMessage(QString)));
    if (partnerGone) partnerGone();
  }

  void take(const QString& message) {
    // The limit is inclusive: 16777216 characters pass, one more reaches the callback as an empty
    // text.
    if (messageCame) messageCame(message.size() > kMaxPartnerMessageChars ? QString() : message);
  }

  QDBusConnection bus_;
  QString partner_;
  QDBusServiceWatcher watcher_;
  QString message_;
};

}  // namespace

std::unique_ptr<PartnerLink> ConnectSessionBus(const QString& ours, const QString& partner,
                                               const QString& connection) {
  QDBusConnection bus =
      connection.isEmpty() ? QDBusConnection::sessionBus()
                           : QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
  if (!bus.isConnected()) return nullptr;
  auto link = std::make_unique<SessionBusLink>(bus, partner);
  // The object must be in place before the name appears, because a waiting partner calls Message
  // as soon as it sees the name.
  if (!bus.registerObject(
          kPath, link.get(),
          QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)) {
    return nullptr;
  }
  const auto registered = bus.interface()->registerService(
      kServicePrefix + ours, QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (!registered.isValid() || registered.value() != QDBusConnectionInterface::ServiceRegistered) {
    // Frees the path on this connection, which may be the shared one, for a later attempt.
    bus.unregisterObject(kPath);
    return nullptr;
  }
  link->lookForPartner();
  return link;
}

}  // namespace velmora

#include "partner_link.moc"
