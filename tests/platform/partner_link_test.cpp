// The link on a real session bus (the test runs under dbus-run-session): two programs' links on
// two connections find each other whichever comes first, hear every new message, and hear when
// the other goes; a second program of one drug gets no link.
#include "platform/partner_link.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>
#include <optional>

namespace velmora {
namespace {

struct Heard {
  std::vector<QString> messages;
  int gone = 0;
};

std::unique_ptr<PartnerLink> Link(const QString& ours, const QString& partner, Heard& heard,
                                  const QString& connection) {
  std::unique_ptr<PartnerLink> link = ConnectSessionBus(ours, partner, connection);
  if (link) {
    link->messageCame = [&heard](const QString& m) { heard.messages.push_back(m); };
    link->partnerGone = [&heard] { ++heard.gone; };
  }
  return link;
}

class PartnerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  }
};

TEST_F(PartnerLinkTest, TwoProgramsFindEachOtherAndHearEachNewMessage) {
  Heard propofolHeard, remiHeard;
  auto propofol = Link("Propofol", "Remifentanil", propofolHeard, "p1");
  ASSERT_TRUE(propofol);
  propofol->Offer("velmora-link 1\nfirst\n");
  auto remi = Link("Remifentanil", "Propofol", remiHeard, "r1");
  ASSERT_TRUE(remi);
  remi->Offer("velmora-link 1\n");
  // The later one asks the earlier at once; the earlier hears the later's registration.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !remiHeard.messages.empty(); }, 3000));
  EXPECT_EQ(remiHeard.messages.back(), "velmora-link 1\nfirst\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !propofolHeard.messages.empty(); }, 3000));
  EXPECT_EQ(propofolHeard.messages.back(), "velmora-link 1\n");
  propofol->Offer("velmora-link 1\nsecond\n");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return remiHeard.messages.back() == "velmora-link 1\nsecond\n"; }, 3000));

  // A second propofol program gets no link: the name is the first one's.
  Heard secondHeard;
  EXPECT_FALSE(Link("Propofol", "Remifentanil", secondHeard, "p2"));

  propofol.reset();
  QDBusConnection::disconnectFromBus("p1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return remiHeard.gone == 1; }, 3000));
  remi.reset();
  QDBusConnection::disconnectFromBus("r1");
}

}  // namespace
}  // namespace velmora
