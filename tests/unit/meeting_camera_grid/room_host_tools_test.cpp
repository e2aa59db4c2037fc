/*
 * Runs the room page with the app's HTTP client against a test server, so renaming and the camera
 * list travel through real requests, while the join reply and the socket stay scripted. A test
 * clicks the page's own buttons and then compares what the server received or holds with the room
 * state and the widgets. Setup goes in order of dependence: server, stored address, tokens,
 * client, and last the container that hands the client out, before a page is built on it. Scripted
 * replies make the server refuse or fail a chosen route.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/storage/memory_credential_store.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/widgets/camera_sources/camera_panel_dialog.h"
#include "features/meeting/widgets/room/meeting_rename_dialog.h"
#include "features/meeting/widgets/room/meeting_tool_button.h"
#include "features/meeting/widgets/room/meeting_top_bar.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_camera_grid/camera_grid_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;

// The host's tools of the room page over the test server, whose meeting 7 is hosted by the
// signed-in user: the rename and the camera-source panel.
class RoomHostToolsTest : public CameraGridFixture {
protected:
    // The base runs first, since the client's parts are built over its prefs_ and the overrides
    // below reuse its remote_, socket_ and env_.
    void SetUp() override {
        CameraGridFixture::SetUp();
        // The address stored further down is that of the listening server. If listening fails, the
        // ASSERT ends the setup and the test body is not run.
        ASSERT_TRUE(server_.listen());
        // The id the server hands out becomes the meeting's host and the owner of the tokens, so
        // the server sees the rename as coming from the host. The page joins as kMe through the
        // scripted reply instead.
        const qint64 host = server_.addUser(QStringLiteral("alice"), QStringLiteral("Alice"),
                                            QStringLiteral("pw"));
        testserver::Meeting m;
        m.id = kMeetingId;
        m.title = QStringLiteral("Weekly");
        m.code = QStringLiteral("884422117");
        m.hostId = host;
        m.status = testserver::meeting_status::kInProgress;
        m.startAt = QDateTime::currentDateTime();
        server_.meetings().addMeeting(std::move(m));
        // Stored before ServerConfig is built over the same prefs_, so the client's requests go to
        // this server.
        await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
        config_ = std::make_unique<ServerConfig>(prefs_);
        tokens_ = std::make_unique<TokenStorage>(prefs_,
                                                 std::make_shared<engine::MemoryCredentialStore>());
        refresher_ = std::make_unique<TokenRefresher>(*tokens_, *config_);
        dio_ = createDio(*config_, *tokens_, *refresher_);
        const auto pair = server_.issueTokens(host);
        await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
        // Replaces the base's container, and its overrides go with it; that is why the three of
        // the room are listed again next to the client. This has to happen before openPage(),
        // which hands the page a reference to the container.
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            meetingRoomRemoteProvider.overrideWithValue(remote_),
            meetingRoomSocketProvider.overrideWithValue(socket_),
            meetingRoomEnvironmentProvider.overrideWithValue(env_),
            dioProvider.overrideWithValue(dio_),
        });
    }

    void TearDown() override {
        // The page was built on the container, so it goes before the base's teardown.
        page_.reset();
        CameraGridFixture::TearDown();
        // Released in the reverse order of building: the client was made from the refresher and
        // the tokens, and the refresher from the tokens.
        dio_.reset();
        refresher_.reset();
        tokens_.reset();
    }

    // Only the join reply carries |title|; the page is always constructed with "Weekly". With
    // another title, a dialog showing it proves that the name comes from the room state and not
    // from the page's arguments.
    MeetingRoomPage& openPage(const QString& title = QStringLiteral("Weekly")) {
        JoinMeetingResult reply = joinReply(meeting_role::kHost, kMe);
        reply.meeting.title = title;
        joined(reply);
        page_ = std::make_unique<MeetingRoomPage>(*container_, kMeetingId, QStringLiteral("Weekly"),
                                                  QStringLiteral("884 422 117"), std::nullopt, false);
        page_->resize(1280, 800);
        page_->show();
        settle();
        return *page_;
    }

    // Types |text| into the rename dialog the top bar opened and confirms it.
    void rename(MeetingRoomPage& page, const QString& text) {
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on
        // to its own checks.
        ASSERT_NE(page.topBar()->renameButton(), nullptr);
        static_cast<QAbstractButton*>(page.topBar()->renameButton())->click();
        QCoreApplication::processEvents();
        ModalOverlay* overlay = ModalOverlay::topmostOn(ModalOverlay::hostFor(&page));
        ASSERT_NE(overlay, nullptr);
        auto* dialog = qobject_cast<MeetingRenameDialog*>(overlay->card());
        ASSERT_NE(dialog, nullptr);
        // The dialog starts from the title in the room state at this moment, so repeated calls in
        // one test follow earlier renames.
        EXPECT_EQ(dialog->field()->text(), state().meeting->title);
        dialog->field()->setText(text);
        dialog->confirmButton()->click();
        // The condition is never true, so this is a plain wait of 300 ms. Tests expecting no
        // request need such a span, in which a wrongly sent one would still arrive and be counted.
        testing_support::waitUntil([&] { return false; }, std::chrono::milliseconds(300));
    }

    // Counts by route pattern, not by meeting id. A request answered by a script counts too: the
    // refused update below still gives 1.
    int renames() const { return server_.requestCount(QStringLiteral("PUT"), QStringLiteral("/meetings/{id}")); }

    testserver::TestServer server_;
    std::unique_ptr<ServerConfig> config_;
    std::unique_ptr<TokenStorage> tokens_;
    std::unique_ptr<TokenRefresher> refresher_;
    std::shared_ptr<HttpClient> dio_;
    std::unique_ptr<MeetingRoomPage> page_;
};

TEST_F(RoomHostToolsTest, ANewTitleIsSentTrimmedAndShownInTheTopBar) {
    MeetingRoomPage& page = openPage();
    rename(page, QStringLiteral("  季度规划会  "));
    // One request, then the same trimmed title in three places: on the server, in the room state
    // and in the top bar's model.
    EXPECT_EQ(renames(), 1);
    EXPECT_EQ(server_.meetings().meeting(kMeetingId)->title, QStringLiteral("季度规划会"));
    EXPECT_EQ(state().meeting->title, QStringLiteral("季度规划会"));
    EXPECT_EQ(page.topBar()->model().title, QStringLiteral("季度规划会"));
}

TEST_F(RoomHostToolsTest, TheSameTitleOrWhiteSpaceSendsNothing) {
    MeetingRoomPage& page = openPage();
    // One page serves all four texts. Nothing is sent, so the title stays "Weekly" and the dialog
    // opens with it again on the next round; the count must still be 0 after the last.
    for (const char* text : {"Weekly", "  Weekly ", "", "   "}) {
        rename(page, QString::fromUtf8(text));
        EXPECT_EQ(renames(), 0) << text;
    }
    EXPECT_FALSE(page.snackBar()->isVisible());
}

// Titles longer than the field's limit exist (the schedule form sets none): the field shows the
// title whole, and only what is typed is held to the limit.
TEST_F(RoomHostToolsTest, ALongTitleStaysWholeAndUnchangedSendsNothing) {
    const QString title = QStringLiteral("Quarterly planning with every department head, 2025");
    // The title has 51 characters. Were it within the limit, the steps below would prove nothing.
    ASSERT_GT(title.size(), MeetingRenameDialog::kMaxLength);
    MeetingRoomPage& page = openPage(title);
    static_cast<QAbstractButton*>(page.topBar()->renameButton())->click();
    QCoreApplication::processEvents();
    auto* dialog = qobject_cast<MeetingRenameDialog*>(
        ModalOverlay::topmostOn(ModalOverlay::hostFor(&page))->card());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), title);
    // Moves the cursor to the end without selecting, so the typed keys are added and do not
    // replace the text.
    dialog->field()->end(false);
    QTest::keyClicks(dialog->field(), QStringLiteral("xyz"));
    EXPECT_EQ(dialog->field()->text(), title) << "a long title does not grow";
    // A typo fixed keeps the length.
    QTest::keyClick(dialog->field(), Qt::Key_Backspace);
    // Backspace left 50 characters, so "6" fits and restores the length of 51, while "7" would
    // exceed it and is dropped. The title now ends in 2026.
    QTest::keyClicks(dialog->field(), QStringLiteral("67"));
    EXPECT_EQ(dialog->field()->text(), title.chopped(1) + QStringLiteral("6"));
    // Puts the final 5 back, so the text equals the current title again and confirming has nothing
    // to send.
    QTest::keyClick(dialog->field(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->field(), QStringLiteral("5"));
    dialog->confirmButton()->click();
    testing_support::waitUntil([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(renames(), 0);
    EXPECT_EQ(state().meeting->title, title);
}

TEST_F(RoomHostToolsTest, ARefusedUpdateIsShownAndKeepsTheTitle) {
    MeetingRoomPage& page = openPage();
    server_.script(QStringLiteral("PUT"), QStringLiteral("/meetings/{id}"),
                   testserver::Script::reply(40003, QStringLiteral("no")));
    rename(page, QStringLiteral("季度规划会"));
    EXPECT_EQ(renames(), 1);
    EXPECT_TRUE(page.snackBar()->isVisible());
    // The bar shows the app's own wording; the server's "no" does not appear in it.
    EXPECT_EQ(page.snackBar()->text(), QStringLiteral("修改会议名失败: Exception: 接口返回失败"));
    EXPECT_EQ(state().meeting->title, QStringLiteral("Weekly"));
    EXPECT_EQ(page.topBar()->model().title, QStringLiteral("Weekly"));
}

// The camera button closes the drawer and opens the panel, which loads the meeting's sources from
// the server; a refused list reads with its code.
TEST_F(RoomHostToolsTest, TheCameraButtonClosesTheDrawerAndOpensThePanelOverTheServer) {
    MeetingRoomPage& page = openPage();
    // The drawer is opened first so that its closing can be seen.
    page.toggleDrawer(QStringLiteral("participants"));
    ASSERT_TRUE(page.drawerTab());
    testserver::Script refused = testserver::Script::reply(1001, QStringLiteral("无权查看"));
    // The script answers a single request, so the retries further down are not refused by it as
    // well.
    refused.times = 1;
    server_.script(QStringLiteral("GET"), QStringLiteral("/meetings/{id}/camera-list"), refused);
    MeetingToolButton* camera = page.topBar()->toolButton(room_page::TopBarButton::camera);
    ASSERT_NE(camera, nullptr);
    camera->click();
    // Checked before events are processed: the drawer closes within the click itself, while the
    // dialog is looked for after them.
    EXPECT_FALSE(page.drawerTab());
    QCoreApplication::processEvents();
    ModalOverlay* overlay = ModalOverlay::topmostOn(ModalOverlay::hostFor(&page));
    ASSERT_NE(overlay, nullptr);
    auto* dialog = qobject_cast<CameraPanelDialog*>(overlay->card());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), QSize(CameraPanelDialog::kWidth, CameraPanelDialog::kHeight));
    CameraGridPanel* panel = dialog->panel();
    // The answer comes over a real connection, so the wait is for the end of loading, whatever the
    // outcome; the view is checked after it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return panel->view() != CameraGridPanel::View::loading; }));
    EXPECT_EQ(panel->view(), CameraGridPanel::View::error);
    // In the system's own words: the server's for a refusal, else the network error.
    EXPECT_EQ(panel->errorText(),
              std::optional<QString>(errMessage(1001, QStringLiteral("无权查看"))));
    testserver::Script failed = testserver::Script::status(502).withRawBody("<html>Bad Gateway</html>");
    failed.times = 1;
    server_.script(QStringLiteral("GET"), QStringLiteral("/meetings/{id}/camera-list"), failed);
    panel->messageButton()->click();  // retry, failing on its way
    ASSERT_TRUE(testing_support::waitUntil([&] { return panel->view() != CameraGridPanel::View::loading; }));
    EXPECT_EQ(panel->view(), CameraGridPanel::View::error);
    // The view was already error before the retry, so it cannot show that a second load ran. The
    // text can: the message for 1001 has given way to the network error.
    EXPECT_EQ(panel->errorText(), std::optional<QString>(app::tr(QStringLiteral("common.networkError"))));

    panel->messageButton()->click();  // retry, now answered
    ASSERT_TRUE(testing_support::waitUntil([&] { return panel->view() != CameraGridPanel::View::loading; }));
    // Both scripts are used up, so the server answers by itself, and no camera source was added to
    // this meeting.
    EXPECT_EQ(panel->view(), CameraGridPanel::View::empty);
    // Becomes null when the overlay is deleted, so the wait below sees the dialog destroyed and
    // not merely hidden. The raw dialog and panel pointers must not be used after that.
    QPointer<ModalOverlay> open(overlay);
    panel->closeButton()->click();
    EXPECT_TRUE(testing_support::waitUntil([&] { return open.isNull(); }));
    EXPECT_FALSE(page.drawerTab());
}

}  // namespace
}  // namespace app::testing
