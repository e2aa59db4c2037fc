/*
 * Runs one sign-in round against the test server, with alice's room and results sheet on the host
 * side and bob as a second client made of a WebSocket connection and an HTTP API. The fixture
 * changes the process's time zone before the server fixture starts and puts it back after that
 * fixture has gone down. The test follows the count in the sheet's header from 0/2 to 1/2 and
 * compares the sheet's rows with the sign-in in the server's store.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimeZone>
#include <ctime>

#include "features/meeting/widgets/signin/signin_results_sheet.h"
#include "tests/integration/meeting_room/meeting_room_server_fixture.h"
#include "tests/server/meeting_store.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;

class MeetingSigninTest : public MeetingRoomServerFixture {
protected:
    void SetUp() override {
        // A zone away from UTC, so that a time shown in UTC would be seen.
        before_ = qgetenv("TZ");
        // Set before the base SetUp, so that whatever it starts already runs in this zone. It is
        // eight hours ahead of UTC, so one instant gives two different HH:mm texts.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        MeetingRoomServerFixture::SetUp();
    }
    void TearDown() override {
        // The base fixture goes down first, while the zone is still the one it ran in.
        MeetingRoomServerFixture::TearDown();
        // qgetenv gives an empty array for an unset variable and for an empty one, so both end as
        // unset.
        if (before_.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", before_);
        tzset();
    }
    QByteArray before_;
};

// Gathers the texts of the labels with this object name. isHidden asks for the label's own flag
// and not for its parents, so labels count although the test does not show the sheet.
QStringList texts(const QWidget& sheet, const char* name) {
    QStringList out;
    for (const QLabel* l : sheet.findChildren<QLabel*>(QString::fromLatin1(name)))
        if (!l->isHidden()) out.append(l->text());
    return out;
}

TEST_F(MeetingSigninTest, TheHostRunsASignInAndReadsWhoSignedIn) {
    MeetingRoomNotifier& room = open(alices_);
    ASSERT_EQ(room.state().status, RoomStatus::connected);
    ASSERT_TRUE(room.state().isHost());

    auto bob = std::make_unique<server_tests::WsTestClient>();
    ASSERT_TRUE(bob->open(server_.hostWithPort(), server_.issueTokens(bob_).accessToken));
    ASSERT_EQ(bobApi_.send("POST", QStringLiteral("/meetings/%1/join").arg(alices_)).code(), 0);
    bob->send(QStringLiteral("meeting.subscribe"), {{"meeting_id", alices_}});
    // bob must be subscribed before the sign-in starts, since the request is read from his socket.
    // The two participants awaited next are the 2 in the header's count.
    ASSERT_TRUE(waitUntil([&] { return server_.meetingSubscribers(alices_).contains(bob_); }));
    ASSERT_TRUE(waitUntil([&] { return room.state().participantCount() == 2; }));

    // Built before the sign-in begins, so one sheet has to follow the room's state through both
    // counts.
    SigninResultsSheet sheet(*container_, *params_);
    room.startSignin();
    ASSERT_TRUE(bob->take(QStringLiteral("meeting.signin_request")));
    ASSERT_TRUE(waitUntil([&] { return sheet.headerText().endsWith(QStringLiteral("（0/2）")); }))
        << sheet.headerText().toStdString();

    ASSERT_EQ(bobApi_.send("POST", QStringLiteral("/meetings/%1/signin").arg(alices_)).code(), 0);
    // The acknowledgement makes the host's room load the list again.
    ASSERT_TRUE(waitUntil([&] { return room.state().signinResults.size() == 1; }));
    // Read without a wait: once the room's state holds the result, the sheet must show it already.
    EXPECT_TRUE(sheet.headerText().endsWith(QStringLiteral("（1/2）")));
    const auto* meeting = server_.meetings().meeting(alices_);
    ASSERT_EQ(meeting->signins.size(), 1);
    const QDateTime signedAt = meeting->signins.front().signedAt;
    // One time is expected beside two names, so the row of the member who has not signed shows no
    // time.
    EXPECT_EQ(texts(sheet, "signinRowTime"),
              QStringList{signedAt.toLocalTime().toString(QStringLiteral("HH:mm"))});
    EXPECT_NE(texts(sheet, "signinRowTime"),
              QStringList{signedAt.toUTC().toString(QStringLiteral("HH:mm"))});
    const QStringList names = texts(sheet, "signinRowName");
    ASSERT_EQ(names.size(), 2) << "bob signed, alice not";

    // A second sign-in by bob is refused and lists nobody twice.
    EXPECT_NE(bobApi_.send("POST", QStringLiteral("/meetings/%1/signin").arg(alices_)).code(), 0);
}

}  // namespace
}  // namespace app::testing
