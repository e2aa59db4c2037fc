#pragma once

#include <QTemporaryDir>
#include <memory>

#include "core/network/dio_client.h"
#include "core/storage/server_config.h"
#include "engine/state/provider_container.h"
#include "features/contact/providers/contact_notifier.h"
#include "tests/server/recording_api.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {

// The signed-in test server with a meeting of bob's that alice and bob recorded, and a provider
// container whose shared HTTP client talks to it. Texts are the built-in Chinese pack.
class RecordingServerTest : public SignedInServerTest {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir screens;
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), screens.path());
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        SignedInServerTest::SetUp();
        if (HasFatalFailure()) return;
        // Avatars and recording addresses are resolved against the run's server address.
        ServerConfig::init(prefs_);
        testserver::Meeting m;
        m.title = QStringLiteral("周会 Weekly");
        m.code = QStringLiteral("100200300");
        m.hostId = bob_;
        m.status = testserver::meeting_status::kEnded;
        meetingId_ = server_.meetings().addMeeting(std::move(m)).id;
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{dioProvider.overrideWithValue(dio_)});
    }

    void TearDown() override {
        container_.reset();
        SignedInServerTest::TearDown();
    }

    // |count| playable recordings by |userId|; the list shows the newest first.
    void addRecordings(qint64 userId, int count) {
        testserver::RecordingApi::addPlayable(server_.meetings(), meetingId_, userId, count);
    }
    testserver::Recording& addRecording(int status, const QString& hls, const QString& file) {
        testserver::Recording& r = server_.meetings().addRecording(meetingId_, alice_);
        r.status = status;
        r.hlsPlaylistUrl = hls;
        r.fileUrl = file;
        r.fileName = QStringLiteral("rec-%1.mp4").arg(r.id);
        r.durationSeconds = 754;
        r.fileSizeBytes = 1536 * 1024;
        return r;
    }

    // A group chat named |name| of |members|, alice's, known to the directory as one of hers; its
    // conversation id.
    qint64 addGroup(const QString& name, const QList<qint64>& members) {
        const qint64 id = server_.store().addConversation(2, name, alice_, members).id;
        ConversationModel group;
        group.id = id;
        group.type = 2;
        group.name = name;
        container_->read(contactProvider).syncMyGroups({group});
        return id;
    }

    qint64 meetingId_ = 0;
    std::unique_ptr<engine::ProviderContainer> container_;
};

}  // namespace app::testing
