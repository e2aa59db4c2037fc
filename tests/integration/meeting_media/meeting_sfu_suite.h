#pragma once

#include <initializer_list>
#include <memory>

#include <QDateTime>
#include <QList>
#include <QString>

#include "sfu_room_suite.h"
#include "tests/integration/meeting_media/meeting_member.h"
#include "tests/server/test_server.h"

namespace app::testing {

// An ongoing meeting of the test server whose join replies point at the suite's media test
// server. Its members are signed-in clients of their own; the first one hosts, all may speak.
class MeetingSfuSuite : public SfuRoomSuite {
protected:
    // Starts the test server and adds the meeting, with a user for each of |names|.
    void openMeeting(std::initializer_list<const char*> names, const QString& title,
                     const QString& code) {
        ASSERT_TRUE(server_.listen());
        server_.setMediaRoom({sfu_->url(), QString::fromLatin1(sfu_->apiKey()),
                              QString::fromLatin1(sfu_->apiSecret())});
        for (const char* name : names) users_.append(server_.addUser(name, name, QStringLiteral("pw")));
        testserver::Meeting m;
        // A meeting id of its own, so that its media room is new on the shared media server.
        m.id = ++lastMeetingId_;
        m.title = title;
        m.code = code;
        m.hostId = users_[0];
        m.status = testserver::meeting_status::kInProgress;
        m.startAt = QDateTime::currentDateTime().addSecs(-60);
        m.actualStartAt = QDateTime::currentDateTimeUtc().addSecs(-60);
        for (qint64 user : users_) {
            testserver::MeetingMember member;
            member.userId = user;
            member.role = user == users_[0] ? testserver::meeting_role::kHost
                                            : testserver::meeting_role::kSpeaker;
            m.members.append(member);
        }
        meeting_ = server_.meetings().addMeeting(std::move(m)).id;
    }

    // The |index|th user, signed in and joined.
    std::unique_ptr<MeetingMember> joinMember(
        int index, engine::media::LiveKitEngineOptions::AudioInput audio) {
        auto m = std::make_unique<MeetingMember>(server_, users_[index],
                                                 MeetingMember::syntheticOptions(audio));
        EXPECT_TRUE(m->online());
        EXPECT_TRUE(m->open(meeting_)) << "member " << index << " did not join";
        return m;
    }

    static inline qint64 lastMeetingId_ = 7000;
    testserver::TestServer server_;
    QList<qint64> users_;
    qint64 meeting_ = 0;
};

}  // namespace app::testing
