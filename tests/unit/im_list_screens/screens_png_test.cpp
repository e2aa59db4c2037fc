/*
 * Puts the conversation list, the chat pages and the media viewers into chosen states and writes
 * each state as a PNG under QUENLO_SCREENS_DIR. The screens are set up once for the suite. Each
 * test builds its widgets, shows them and passes them to save(), which grabs the pixels. The pages
 * get their rows by way of the fixture's remote and an awaited refresh, while the bare lists take
 * sample() directly. No picture is compared with an earlier one, so the checks here cover only
 * reaching a state and writing the file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/storage/preference_store.h"
#include "features/im/pages/chat_triple_layout.h"
#include "features/im/pages/im_page.h"
#include "features/im/widgets/conversation_list_panel.h"
#include "features/im/widgets/conversation_list_view.h"
#include "shared/widgets/image_viewer_page.h"
#include "shared/widgets/video_player_page.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// Drawn in the light theme with the built-in Chinese texts, at a fixed time.
class ListScreensPng : public ImStateFixture {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    // A failed ASSERT_TRUE leaves only this function, so the calling test records the failure and
    // goes on to its next picture. The name becomes the file name, so two calls with the same name
    // would overwrite each other.
    static void save(QWidget& widget, const char* name) {
        // Events already posted run first, then 50 ms of event loop let follow-up layout and paint
        // work finish. Without this the grab could show the widget as it was before the last
        // change.
        QCoreApplication::processEvents();
        QTest::qWait(50);
        const QPixmap shot = widget.grab();
        const QString path =
            testing_support::buildPath(QUENLO_SCREENS_DIR "/%1.png").arg(QLatin1String(name));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
    }

    // Static and without arguments, so that its address can serve as the clock of a list view.
    static QDateTime now() { return QDateTime(QDate(2024, 3, 10), QTime(15, 30)); }

    static ConversationModel row(qint64 id, int type, const char* name, int unread, bool hasAt,
                                 const char* sender, const char* content, QDateTime at) {
        ConversationModel c;
        c.id = id;
        c.type = type;
        c.name = QString::fromUtf8(name);
        c.memberCount = type == conversation_type::kGroup ? 5 : 2;
        c.unreadCount = unread;
        c.hasAt = hasAt;
        // Sender and content are used only with a valid time. An invalid one leaves lastMsg unset,
        // which is how row 5 becomes a conversation without any message.
        if (at.isValid()) {
            c.lastMsg = LastMessage{.content = QString::fromUtf8(content),
                                    .senderName = QString::fromUtf8(sender),
                                    .createdAt = at.toUTC()};
        }
        return c;
    }

    // Counted back from 10 March 15:30, the messages fall at 15:20 the same day, then on 9, 7 and
    // 2 March. The unread counts 3, 0, 128 and 99 cover one, two and three digits as well as none.
    static QList<ConversationModel> sample() {
        return {
            row(1, 2, "产品设计组", 3, true, "李雷", "@王芳 下午三点评审新版首页，记得带上原型",
                now().addSecs(-600)),
            row(2, 1, "王芳", 0, false, "王芳", "好的，收到", now().addDays(-1)),
            row(3, 2, "Weekly sync with the platform team and partners", 128, false, "",
                "Minutes are in the shared folder", now().addDays(-3)),
            row(4, 1, "Alice", 99, false, "Alice", "See you tomorrow!", now().addDays(-8)),
            row(5, 2, "空群", 0, false, "", "", QDateTime()),
        };
    }
};

TEST_F(ListScreensPng, ConversationRows) {
    ConversationListView narrow(ConversationListView::RowStyle::narrow);
    narrow.setClock(&ListScreensPng::now);
    narrow.resize(380, 5 * 72);
    narrow.setConversations(sample());
    narrow.show();
    save(narrow, "conversation_items");

    ConversationListView wide(ConversationListView::RowStyle::wide);
    wide.setClock(&ListScreensPng::now);
    wide.resize(280, 5 * 68);
    wide.setConversations(sample());
    // Takes a conversation id, not a row index: id 2 is the second sample row.
    wide.setSelectedId(2);
    wide.show();
    save(wide, "conversation_rows_wide");
}

// The keyboard's current row carries the focus frame while the list has focus.
TEST_F(ListScreensPng, ConversationRowsWithTheKeyboardOnOne) {
    ConversationListView narrow(ConversationListView::RowStyle::narrow);
    narrow.setClock(&ListScreensPng::now);
    narrow.resize(380, 5 * 72);
    narrow.setConversations(sample());
    narrow.show();
    // A widget gets keyboard focus only in an active window, so activation is awaited before
    // setFocus().
    QApplication::setActiveWindow(&narrow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&narrow));
    narrow.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&narrow, Qt::Key_Down);
    ASSERT_EQ(narrow.currentIndex().row(), 1);
    save(narrow, "conversation_items_keyboard");
}

TEST_F(ListScreensPng, MessagesScreen) {
    // The rows must be in the remote before the refresh, and the refresh must end before the page
    // is built, so that the first picture shows a loaded list.
    remote_->conversations = sample();
    await(list().refresh());
    ImPage page(*container_);
    page.listView()->setClock(&ListScreensPng::now);
    page.resize(400, 640);
    page.show();
    save(page, "im_page");
    // No sample name or message contains this text, so the filter leaves nothing to list.
    page.searchField()->setText(QStringLiteral("没有这个"));
    save(page, "im_page_no_match");
}

TEST_F(ListScreensPng, MessagesScreenError) {
    remote_->failConversations = true;
    await(list().refresh());
    ImPage page(*container_);
    page.resize(400, 640);
    page.show();
    save(page, "im_page_error");
}

TEST_F(ListScreensPng, WideChatLayout) {
    remote_->conversations = sample();
    await(list().refresh());
    ChatTripleLayout layout(*container_);
    layout.panel()->listView()->setClock(&ListScreensPng::now);
    // Stands in for a real chat page with a centred label. The label has no parent when it is
    // returned, so its lifetime depends on the receiver.
    layout.setChatHost({.create = [](const ConversationModel& c) -> QWidget* {
        auto* chat = new QLabel(QStringLiteral("chat: ") + c.name);
        chat->setAlignment(Qt::AlignCenter);
        return chat;
    }});
    layout.resize(900, 600);
    layout.show();
    save(layout, "chat_triple_layout_empty");
    layout.select(sample().at(1));
    save(layout, "chat_triple_layout_selected");
}

TEST_F(ListScreensPng, MediaPages) {
    // Port 1 on the loopback address keeps the request on this machine, where normally no server
    // answers it.
    ImageViewerPage viewer(QStringLiteral("http://127.0.0.1:1/none.png"));
    viewer.resize(480, 360);
    viewer.show();
    save(viewer, "image_viewer_loading");
    ASSERT_TRUE(waitUntil([&] { return viewer.loadState() != ImageViewerPage::LoadState::Loading; }));
    save(viewer, "image_viewer_broken");
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(0x2F6BFF));
    // Hands over a picture made in memory, so the loaded state needs no network.
    viewer.setImage(picture);
    save(viewer, "image_viewer_loaded");
    // The point (240, 180) is the middle of the 480 by 360 page.
    viewer.zoomBy(2.0, QPointF(240, 180));
    save(viewer, "image_viewer_zoomed");

    VideoPlayerPage video(QStringLiteral("https://127.0.0.1:1/clip.mp4"));
    video.resize(480, 360);
    video.show();
    save(video, "video_player_loading");
    VideoPlayerPage refused(QStringLiteral("ftp://example.com/clip.mp4"));
    refused.resize(480, 360);
    refused.show();
    // The loading flag must drop before the grab, or the picture would show the loading state
    // again.
    ASSERT_TRUE(waitUntil([&] { return !refused.isLoading(); }));
    save(refused, "video_player_failed");
}

}  // namespace
}  // namespace app::testing
