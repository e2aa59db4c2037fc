/*
 * Brings the recording list, the player and the share dialog into their various states and saves a
 * picture of each. A state is forced by a scripted reply or by stored recordings, then awaited by
 * its name, and only then drawn, so that no picture shows the wrong state. The list and the player
 * are drawn at two widths, which also give the pictures their names.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "features/contact/providers/contact_notifier.h"
#include "features/meeting/pages/recording_list_page.h"
#include "features/meeting/pages/recording_player_page.h"
#include "features/meeting/widgets/recordings/recording_share_dialog.h"
#include "tests/integration/recordings/recording_server_test.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;
using testserver::Script;

constexpr int kNarrow = 420;
constexpr int kWide = 1000;
constexpr int kHeight = 720;

class RecordingScreensPng : public RecordingServerTest {
protected:
    // Runs once before the first test. The output directory given here is the one that save writes
    // to later.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    // The event loop gets 100 ms first, so that pending layout and paint work is done before the
    // picture. The name is converted to Latin-1, so it may hold only such characters.
    void save(QWidget& widget, const QString& name) {
        QTest::qWait(100);
        testing_support::saveScreen(widget, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                    name.toLatin1().constData());
    }
    // The page starts loading on its own, so a script for its first request must be set before
    // this is called.
    std::unique_ptr<RecordingListPage> list(int width) {
        auto page = std::make_unique<RecordingListPage>(*container_, false);
        page->resize(width, kHeight);
        page->show();
        return page;
    }
};

TEST_F(RecordingScreensPng, ListInEveryState) {
    for (int width : {kNarrow, kWide}) {
        const QString w = width == kNarrow ? QStringLiteral("narrow") : QStringLiteral("wide");
        server_.clearScripts();
        // The reply is held back for 2000 ms, well past the 200 ms and 100 ms that go by before
        // the picture is taken.
        server_.script("GET", "/recordings", Script::delay(2000).withTimes(1));
        auto loading = list(width);
        QTest::qWait(200);
        EXPECT_EQ(loading->bodyState(), "loading");
        save(*loading, QStringLiteral("list_loading_") + w);
        // Closed by hand while its reply is still outstanding, so that it does not go on loading
        // behind the next states.
        loading.reset();

        server_.clearScripts();
        server_.script("GET", "/recordings", Script::reply(10003, "no right").withTimes(1));
        auto error = list(width);
        ASSERT_TRUE(waitUntil([&] { return error->bodyState() == "error"; }));
        save(*error, QStringLiteral("list_error_") + w);

        // Nothing needs clearing here: the refusal was good for one request and has been used.
        server_.script("GET", "/recordings",
                       Script::reply(0)
                           .withData(QJsonObject{{"list", QJsonArray{}}, {"total", 0}})
                           .withTimes(1));
        auto empty = list(width);
        ASSERT_TRUE(waitUntil([&] { return empty->bodyState() == "empty"; }));
        save(*empty, QStringLiteral("list_empty_") + w);
    }
    // From here the store answers. Three ordinary recordings, one of status 1, one of status 3
    // without a file name and one of status 2 with only a file address make the six awaited below.
    server_.clearScripts();
    addRecordings(alice_, 3);
    addRecording(1, QString(), QString());
    // addRecording returns a reference into the store, so clearing the name changes what the
    // server sends.
    addRecording(3, QString(), QString()).fileName.clear();
    addRecording(2, QString(), testserver::RecordingApi::fileUrl());
    for (int width : {kNarrow, kWide}) {
        auto page = list(width);
        // The rows are known before their cards are built, so the wait asks for both.
        ASSERT_TRUE(waitUntil(
            [&] { return page->paging().items.size() == 6 && !page->cards().isEmpty(); }));
        save(*page, QStringLiteral("list_page_") +
                        (width == kNarrow ? QStringLiteral("narrow") : QStringLiteral("wide")));
    }
}

TEST_F(RecordingScreensPng, PlayerAndShareDialog) {
    // Status 2 with both addresses leads to the video, status 1 without any to the text for a
    // recording that cannot be played.
    const qint64 playing = addRecording(2, testserver::RecordingApi::playlistUrl(),
                                        testserver::RecordingApi::fileUrl())
                               .id;
    const qint64 live = addRecording(1, QString(), QString()).id;
    for (int width : {kNarrow, kWide}) {
        const QString w = width == kNarrow ? QStringLiteral("narrow") : QStringLiteral("wide");
        for (const auto& [id, name] :
             {std::pair{playing, "player_video_"}, std::pair{live, "player_not_playable_"}}) {
            RecordingPlayerPage page(*container_, id);
            page.resize(width, kHeight);
            page.show();
            // Either final state ends the wait, so one loop serves both recordings.
            ASSERT_TRUE(waitUntil(
                [&] { return page.bodyState() == "video" || page.bodyState() == "notPlayable"; },
                20s));
            // The state changes when the video is open; the further 800 ms give it time to draw
            // frames.
            QTest::qWait(800);
            save(page, QLatin1String(name) + w);
        }
    }
    // The group has to exist before the dialog loads its lists.
    const qint64 team = addGroup(QStringLiteral("项目组 Team"), {alice_, bob_});
    RecordingShareDialog dialog(*container_);
    dialog.resize(RecordingShareDialog::kWidth, RecordingShareDialog::kHeight);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.listState() == "rows"; }));
    dialog.toggleUser(bob_);
    dialog.toggleGroup(team);
    save(dialog, QStringLiteral("share_contacts"));
    // bob and the team were both chosen before the tab changes, so this picture shows a choice
    // made while its tab was hidden.
    dialog.setActiveTab(RecordingShareDialog::Groups);
    save(dialog, QStringLiteral("share_groups"));
}

}  // namespace
}  // namespace app::testing
