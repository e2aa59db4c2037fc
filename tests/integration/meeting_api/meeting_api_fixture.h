#pragma once

#include "tests/server/meeting_store.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"

namespace app::testing {

// The signed-in server with two meetings in progress, both hosted by bob: one open, one behind a
// password, and a media server's settings for the join replies.
class MeetingServerTest : public SignedInServerTest {
protected:
    static constexpr auto kPassword = "s3cret";
    static constexpr auto kSfuSecret = "a-secret-of-enough-length";

    void SetUp() override {
        SignedInServerTest::SetUp();
        server_.setMediaRoom({QStringLiteral("ws://127.0.0.1:7880"), QStringLiteral("devkey"),
                              QString::fromLatin1(kSfuSecret)});
        open_ = addMeeting(QStringLiteral("Open"), QString());
        locked_ = addMeeting(QStringLiteral("Locked"), QString::fromLatin1(kPassword));
    }

    qint64 addMeeting(const QString& title, const QString& password,
                      int status = testserver::meeting_status::kInProgress) {
        testserver::Meeting m;
        m.title = title;
        m.code = QStringLiteral("100200300");
        m.hostId = bob_;
        m.status = status;
        m.startAt = QDateTime::currentDateTime().addSecs(-600);
        if (status != testserver::meeting_status::kScheduled)
            m.actualStartAt = QDateTime::currentDateTimeUtc().addSecs(-300);
        testserver::MeetingMember host;
        host.userId = bob_;
        host.role = testserver::meeting_role::kHost;
        host.present = status == testserver::meeting_status::kInProgress;
        m.members.append(host);
        return server_.meetings().addMeeting(std::move(m), password).id;
    }

    // Signs the client in as |userId| instead of alice.
    void signInAs(qint64 userId) {
        const auto pair = server_.issueTokens(userId);
        testing_support::await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    }

    qint64 open_ = 0;
    qint64 locked_ = 0;
};

}  // namespace app::testing
