#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "engine/media/fake/fake_media_hub.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/unit/meeting_room/fake_meeting_room_remote.h"
#include "tests/unit/meeting_room/fake_meeting_room_socket.h"
#include "tests/unit/meeting_room/fake_room_clock.h"

namespace app::testing {

// Counts the reporters alive and what they were asked to do.
class FakeDeviceReporter final : public MeetingDeviceReporter {
public:
    FakeDeviceReporter() { ++alive; }
    ~FakeDeviceReporter() override { --alive; }
    void report() override {
        ++reports;
        presentAtReports.append(present);
    }
    void startHeartbeat() override { ++heartbeats; }
    void setPresentDevices(const QStringList& deviceIds) override { present = deviceIds; }

    static inline int alive = 0;
    static inline int reports = 0;
    static inline int heartbeats = 0;
    static inline QStringList present;
    // What setPresentDevices had said when each report was made.
    static inline QList<QStringList> presentAtReports;
};

// The host's default capture endpoint.
class FakeAudioEndpoints : public std::enable_shared_from_this<FakeAudioEndpoints> {
public:
    MonitorInputGuard::Endpoints endpoints();
    QString current = QStringLiteral("D");
    QStringList history;  // every default set, in order
    bool readFails = false;
    // How long setting a default takes (the host answers later), so that a press can overtake.
    std::chrono::milliseconds setDelay{0};
};

// One meeting room of meeting 7, opened by user 1 (kMe), over a scripted server, a fake socket,
// a hand-moved clock and the in-process media hub. The join reply and the members are set per
// test before open().
class MeetingRoomFixture : public ::testing::Test {
public:  // open to the tables of cases
    static constexpr qint64 kMeetingId = 7;
    static constexpr qint64 kMe = 1;
    static constexpr qint64 kOther = 2;
    static constexpr auto kMediaRoom = "meeting-7";

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A join reply: media address and token of the hub, the meeting with the given host and type.
    JoinMeetingResult joinReply(int role = meeting_role::kSpeaker, qint64 hostId = 9,
                                int meetingType = meeting_type::kVideo, int mic = 0, int cam = 0);
    static ParticipantModel member(qint64 userId, const QString& name,
                                   int role = meeting_role::kViewer);

    // Watches the room (which starts the join) and lets the join run as far as it can.
    MeetingRoomNotifier& open();
    // A room joined with |reply| and the members me and other.
    MeetingRoomNotifier& joined(JoinMeetingResult reply);
    MeetingRoomNotifier& joined() { return joined(joinReply()); }
    // Stops watching; the room is disposed on the next turn.
    void close();

    MeetingRoomNotifier& room() { return container_->read(meetingRoomProvider(params_)); }
    const MeetingRoomState& state() { return room().state(); }
    bool roomExists() { return container_->exists(meetingRoomProvider(params_)); }
    // Handlers the room holds on the socket, over every event it registers for.
    int roomHandlers() const;
    void settle(int rounds = 20);

    void push(const QString& event, QJsonObject data = {}) {
        if (!data.contains(QStringLiteral("meeting_id")))
            data.insert(QStringLiteral("meeting_id"), kMeetingId);
        socket_->dispatch(event, data);
    }

    MeetingRoomParams params_{kMeetingId, std::nullopt};
    std::shared_ptr<FakeMeetingRoomRemote> remote_ = std::make_shared<FakeMeetingRoomRemote>();
    std::shared_ptr<FakeMeetingRoomSocket> socket_ = std::make_shared<FakeMeetingRoomSocket>();
    std::shared_ptr<FakeRoomClock> clock_ = std::make_shared<FakeRoomClock>();
    std::shared_ptr<MeetingRoomEnvironment> env_ = std::make_shared<MeetingRoomEnvironment>();
    std::shared_ptr<FakeAudioEndpoints> endpoints_ = std::make_shared<FakeAudioEndpoints>();
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::unique_ptr<engine::media::FakeMediaHub> hub_;
    std::unique_ptr<engine::ProviderContainer> container_;
    engine::Subscription watch_;
};

// The room with the shipped texts, for the tests that draw it to PNG files.
class ShippedTextsRoomFixture : public MeetingRoomFixture {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        loadBuiltinTexts(prefs_, texts_.path());
    }
    void TearDown() override {
        MeetingRoomFixture::TearDown();
        unloadTexts();
    }
    QTemporaryDir texts_;
};

}  // namespace app::testing
