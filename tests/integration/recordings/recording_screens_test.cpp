/*
 * Drives the recording screens as a user would, with the test server behind them: the list with
 * paging, refresh and errors, the share dialog, the player, and the end page that leads to it. The
 * pages report their state by name, and the tests wait for that name before they go on. Effects
 * are checked at the far end, in the requests the server counted, the shares it stored and the
 * pixels the video view drew. A small HTTP server plays the peer that stays silent or hands out a
 * chosen playlist.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/network/api_response.h"
#include "engine/router/router.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/meeting/pages/meeting_end_page.h"
#include "features/meeting/pages/recording_list_page.h"
#include "features/meeting/pages/recording_player_page.h"
#include "features/meeting/widgets/recordings/recording_card.h"
#include "features/meeting/widgets/recordings/recording_share_dialog.h"
#include "features/meeting/widgets/recordings/recording_share_tab.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"
#include "shared/widgets/pull_to_refresh.h"
#include "shared/widgets/video_player_page.h"
#include "tests/integration/recordings/recording_server_test.h"
#include "tests/server/org_store.h"
#include "tests/support/missing_service.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

// Opening and decoding a video takes far longer than a widget update, so waits for it get their
// own limit.
constexpr auto kFrameTimeout = 20s;

// A loopback HTTP server of one answer: every request gets |body|, or, while silent, no answer
// at all.
class OneAnswerServer {
public:
    // Listening starts last, when the handler is connected, on a port that the system picks; url
    // reads that port afterwards.
    OneAnswerServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so they are taken until none
            // is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Counted on connection, before any byte is read, so the tests can see that a
                // silent server was reached.
                ++connections_;
                // The socket is the context object as well, so the handler ends with it.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // A request may arrive in pieces, so nothing is answered before the blank line
                    // that ends an HTTP header. While the server is silent the socket stays open,
                    // so the client goes on waiting instead of getting an error. The buffer is
                    // shared by the connections, which suits clients that send one request at a
                    // time.
                    if (silent_ || !request_.contains("\r\n\r\n")) return;
                    request_.clear();
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
                        "Content-Length: " +
                        QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    // The socket closes only after the written bytes have gone out, so the answer
                    // is not cut off.
                    socket->disconnectFromHost();
                });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    // Takes effect for requests that arrive afterwards. One that is already waiting gets no late
    // answer, since writing happens only when bytes come in.
    void answer(QByteArray body) {
        body_ = std::move(body);
        silent_ = false;
    }
    // The path follows the port directly, so it has to begin with a slash.
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(server_.serverPort())
            .arg(QLatin1String(path));
    }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    QByteArray request_;
    QByteArray body_;
    // A new server is silent, so a test that wants a video stuck while opening simply does not
    // call answer.
    bool silent_ = true;
    int connections_ = 0;
};

class RecordingScreensTest : public RecordingServerTest {
protected:
    void SetUp() override {
        RecordingServerTest::SetUp();
        window_ = std::make_unique<QWidget>();
        // The height bounds how many cards are in view at once, which the test on building rows
        // depends on.
        window_->resize(480, 760);
        window_->show();
    }
    void TearDown() override {
        // The window and the pages in it go first, while the container and the server they use are
        // still there. The event loop then gets 50 ms for deferred deletions and late replies.
        window_.reset();
        QTest::qWait(50);
        RecordingServerTest::TearDown();
    }

    // Returns when the list has left its loading state. The page is a child of the window, but
    // callers may own it: a deleted widget leaves its parent, and a test's locals go before
    // TearDown drops the window.
    RecordingListPage* openList(bool mine = false) {
        auto* page = new RecordingListPage(*container_, mine, window_.get());
        page->setGeometry(window_->rect());
        // A page that the list opens is kept in opened_ instead of going to a navigator; the one
        // before it is deleted.
        page->setPageOpener([this](QWidget* opened) { opened_.reset(opened); });
        page->show();
        // The cards are built as their rows come into view, from the event loop after the list.
        EXPECT_TRUE(waitUntil([&] {
            return page->bodyState() != "loading" &&
                   (page->bodyState() != "list" || !page->cards().isEmpty());
        }));
        return page;
    }
    // Unlike openList, this returns while the page is still loading, so callers wait for the state
    // they need.
    RecordingPlayerPage* openPlayer(qint64 id) {
        auto* page = new RecordingPlayerPage(*container_, id, window_.get());
        page->setGeometry(window_->rect());
        page->show();
        return page;
    }
    // The window's root navigator, with an empty first page ("/").
    std::unique_ptr<engine::Router> mountRouter() {
        // The router takes the global key, so a page that navigates by that key reaches this
        // router.
        auto router = std::make_unique<engine::Router>(engine::RouterConfig{
            .routes = {engine::RouteEntry(engine::Route{
                .path = "/", .builder = [](const engine::RouteState&) { return new QWidget; }})},
            .navigatorKey = &rootNavigatorKey});
        // A widget accepts only one layout, so this can be called once for each window.
        window_->setLayout(new QVBoxLayout);
        window_->layout()->setContentsMargins(0, 0, 0, 0);
        window_->layout()->addWidget(router->widget());
        // Lets the posted events run, so that the first page is in place before a test asks for
        // it.
        QCoreApplication::processEvents();
        return router;
    }
    void scrollToEnd(RecordingListPage* page) {
        // The events come first, because the bar's maximum is right only after new rows have been
        // laid out. A bar already at its maximum does not move and so signals nothing.
        QCoreApplication::processEvents();
        QScrollBar* bar = page->listView()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    int listRequests() const { return server_.requestCount("GET", "/recordings"); }
    // Whether the video view drew a picture with colour in it (the test pattern, not black).
    static bool drewColour(const MpvVideoView* view) {
        // Binding to the reference keeps the temporary image alive to the end of the function. No
        // view counts as no picture.
        const QImage& frame = view ? view->lastFrame() : QImage();
        if (frame.isNull()) return false;
        int coloured = 0;
        // Every eighth pixel both ways is a large enough sample: a frame of 320 by 240 gives 40 x
        // 30 = 1200. A pixel counts when its grey value, from 0 to 255, is above 40, and eleven of
        // them are needed, so a few stray bright spots do not pass.
        for (int y = 0; y < frame.height(); y += 8)
            for (int x = 0; x < frame.width(); x += 8)
                if (qGray(frame.pixel(x, y)) > 40) ++coloured;
        return coloured > 10;
    }

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QWidget> opened_;
};

TEST_F(RecordingScreensTest, ScrollingLoadsFurtherPagesUntilTheTotal) {
    // The counts are running totals: 45 recordings come as 20, 40 and 45 in three requests. A
    // total of exactly 20 fills one page, and no second request may follow just to find out that
    // nothing is left.
    struct Case {
        int total;
        std::vector<int> cardsAfterEachPage;
    };
    const Case cases[] = {{45, {20, 40, 45}}, {20, {20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // A new store drops the recordings of the case before. The fixture's meeting goes with
        // them, so another is added and meetingId_ is pointed at it before recordings are made.
        server_.meetings() = testserver::MeetingStore();
        testserver::Meeting m;
        m.title = QStringLiteral("Paging");
        m.hostId = bob_;
        meetingId_ = server_.meetings().addMeeting(std::move(m)).id;
        addRecordings(alice_, c.total);
        // The counting starts here, just before the page sends its first request.
        server_.clearRequests();
        std::unique_ptr<RecordingListPage> page(openList());
        for (size_t i = 0; i < c.cardsAfterEachPage.size(); ++i) {
            ASSERT_TRUE(waitUntil([&] {
                return !page->paging().loadingMore &&
                       page->paging().items.size() == c.cardsAfterEachPage[i];
            })) << page->paging().items.size();
            // One request for each page so far, so none was made ahead of the scroll that calls
            // for it.
            EXPECT_EQ(listRequests(), int(i) + 1);
            const bool last = i + 1 == c.cardsAfterEachPage.size();
            // The closing text belongs under the last page only. isVisibleTo asks relative to the
            // page, so it does not depend on the window being on the screen.
            EXPECT_EQ(page->footerText()->isVisibleTo(page.get()), last) << i;
            // Done after the last page too: that scroll is the one that must cause no request.
            scrollToEnd(page.get());
        }
        // That something does not happen cannot be awaited as a condition, so a stray request gets
        // a fixed 100 ms to show up.
        QTest::qWait(100);
        EXPECT_EQ(listRequests(), int(c.cardsAfterEachPage.size())) << "nothing past the total";
        EXPECT_EQ(page->footerText()->text(), tr(QStringLiteral("record.noMore")));
    }
}

// A card is built when its row comes into view: of forty listed, only the first few are built
// until the list scrolls, and the end then has its cards.
TEST_F(RecordingScreensTest, RowsAreBuiltWhenTheyComeIntoView) {
    addRecordings(alice_, 40);
    std::unique_ptr<RecordingListPage> page(openList());
    ASSERT_TRUE(
        waitUntil([&] { return page->paging().items.size() == 20 && !page->cards().isEmpty(); }));
    // Taken before any scrolling, so it covers the rows in view at the start and not the whole
    // page of 20.
    const int built = page->cards().size();
    EXPECT_LT(built, 20) << "every row was built at once";
    EXPECT_EQ(page->cards().first()->recording().id, page->paging().items.first().id);

    // This scroll reaches the end of the first 20 rows and fetches the other 20; the second one
    // goes to the new end.
    scrollToEnd(page.get());
    ASSERT_TRUE(waitUntil([&] { return page->paging().items.size() == 40; }));
    scrollToEnd(page.get());
    ASSERT_TRUE(waitUntil([&] {
        return !page->cards().isEmpty() &&
               page->cards().last()->recording().id == page->paging().items.last().id;
    }));
    EXPECT_LT(page->cards().size(), 40) << "the rows scrolled past at once are not all built";
    // Each built card sits at its row: none overlaps the next.
    const QList<RecordingCard*> cards = page->cards();
    // A rectangle's bottom is its last row of pixels, one above the top of a card that follows
    // directly, so touching cards pass.
    for (qsizetype i = 1; i < cards.size(); ++i)
        EXPECT_LE(cards[i - 1]->geometry().bottom(), cards[i]->geometry().top());
}

// Pulling the shown list down reloads it; a scroll to the end meanwhile asks for no further page,
// and paging then goes on from page 2 of the new list.
TEST_F(RecordingScreensTest, APullRefreshesAndAScrollMeanwhileAsksForNothing) {
    // With 45 there is a third page left after two, so a request that stays out during the refresh
    // cannot be explained by the total.
    addRecordings(alice_, 45);
    std::unique_ptr<RecordingListPage> page(openList());
    ASSERT_TRUE(waitUntil([&] { return page->paging().items.size() == 20; }));
    scrollToEnd(page.get());
    ASSERT_TRUE(waitUntil(
        [&] { return page->paging().items.size() == 40 && !page->paging().loadingMore; }));
    server_.clearRequests();
    // The delay of 600 ms keeps the refresh going through the scroll and the 100 ms wait below.
    server_.script("GET", "/recordings", Script::delay(600).withTimes(1));

    // A wheel turn up at the top is the pull.
    page->listView()->verticalScrollBar()->setValue(0);
    QWidget* viewport = page->listView()->viewport();
    // The angle is counted in eighths of a degree, so 120 is one notch of a common wheel, 15
    // degrees.
    QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A scroll area takes its wheel events through the viewport. sendEvent returns after the event
    // was handled, so the refresh is checked at once.
    QCoreApplication::sendEvent(viewport, &wheel);
    ASSERT_TRUE(page->listPullFrame()->isRefreshing());
    EXPECT_TRUE(page->listPullFrame()->indicator()->isVisibleTo(page.get()));
    EXPECT_EQ(page->bodyState(), "list") << "the list stays while it reloads";
    // The forty old rows are still listed, so this reaches an end at which paging would otherwise
    // go on.
    scrollToEnd(page.get());
    QTest::qWait(100);
    EXPECT_FALSE(page->paging().loadingMore) << "a page asked for during the refresh";

    ASSERT_TRUE(waitUntil([&] { return !page->listPullFrame()->isRefreshing(); }));
    EXPECT_FALSE(page->listPullFrame()->indicator()->isVisibleTo(page.get()));
    // The reload puts the first page in place of all forty rows; it does not merge into them.
    EXPECT_EQ(page->paging().items.size(), 20);
    scrollToEnd(page.get());
    ASSERT_TRUE(waitUntil(
        [&] { return page->paging().items.size() == 40 && !page->paging().loadingMore; }));
    QStringList pages;
    // Counted since the list was cleared before the pull: page 1 is the refresh, page 2 the scroll
    // after it. A 3 would mean that paging went on from the old position.
    for (const auto& request : server_.requests())
        if (request.path.endsWith(QLatin1String("/recordings")))
            pages << request.query.queryItemValue("page");
    EXPECT_EQ(pages, (QStringList{"1", "2"}));
    // The list is the server's first forty, in order, once each.
    for (qsizetype i = 1; i < page->paging().items.size(); ++i)
        EXPECT_NE(page->paging().items[i].id, page->paging().items[i - 1].id);
}

TEST_F(RecordingScreensTest, ARefusedOrFailedListShowsAnErrorWithRetry) {
    struct Case {
        const char* name;
        Script script;
    };
    // The first fails by the code in the reply, the second by the HTTP status. They come up as
    // different exceptions, but the page must treat them alike.
    const Case cases[] = {
        {"refused", Script::reply(10003, "no right")},
        {"server failure", Script::status(500)},
    };
    // Stored in advance, so that the retry has two recordings to find.
    addRecordings(alice_, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearScripts();
        // Only the first request fails; the one sent by the retry button reaches the store.
        server_.script("GET", "/recordings", Script(c.script).withTimes(1));
        std::unique_ptr<RecordingListPage> page(openList());
        EXPECT_EQ(page->bodyState(), "error") << "never the empty text";
        EXPECT_TRUE(page->errorText()->isVisibleTo(page.get()));
        EXPECT_FALSE(page->emptyText()->isVisibleTo(page.get()));
        // The expected text is built with an empty detail, so only its fixed start is compared.
        EXPECT_TRUE(page->errorText()->text().startsWith(
            tr(QStringLiteral("record.loadFailed"), {QString()})));
        // In the system's own words, never the failure's own.
        for (const char* inner : {"ApiException", "HttpRequestError"})
            EXPECT_FALSE(page->errorText()->text().contains(QLatin1String(inner)))
                << page->errorText()->text().toStdString();
        page->retryButton()->click();
        ASSERT_TRUE(waitUntil([&] { return page->cards().size() == 2; }));
        EXPECT_EQ(page->bodyState(), "list");
    }
    // Only an empty answer shows the empty text, in the page's mode.
    server_.script("GET", "/recordings",
                   Script::reply(0).withData(QJsonObject{{"list", QJsonArray{}}, {"total", 5}}));
    // Whether the list is empty is decided by its items: the scripted total is 5, and the empty
    // text is still expected.
    std::unique_ptr<RecordingListPage> mine(openList(true));
    EXPECT_EQ(mine->bodyState(), "empty");
    EXPECT_EQ(mine->emptyText()->text(), tr(QStringLiteral("record.emptyMine")));
}

TEST_F(RecordingScreensTest, ShareWithAContactAndAGroupReachesTheServer) {
    server_.store().user(bob_)->phone = QStringLiteral("13800001111");
    // Made before the dialog opens, since the dialog loads its lists then.
    const qint64 team = addGroup(QStringLiteral("Team"), {alice_, bob_, carol_});
    addRecordings(alice_, 1);
    std::unique_ptr<RecordingListPage> page(openList());
    ASSERT_EQ(page->cards().size(), 1);
    page->cards()[0]->shareButton()->click();

    // Set within the wait, because the dialog opens some time after the click. The pointer is good
    // only while this overlay is open, so the second share looks it up again.
    RecordingShareDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        ModalOverlay* overlay = ModalOverlay::topmostOn(window_.get());
        dialog = overlay ? qobject_cast<RecordingShareDialog*>(overlay->card()) : nullptr;
        return dialog && dialog->listState() == "rows";
    }));
    EXPECT_TRUE(dialog->searchField()->hasFocus()) << "the first field has the focus";
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    // Typed in capitals, although the contact's name is Bob: the search ignores case.
    QTest::keyClicks(dialog->searchField(), QStringLiteral("BOB"));
    ASSERT_EQ(dialog->shownIds(), QList<qint64>{bob_});
    dialog->toggleUser(bob_);
    // bob was chosen under a filter. Neither clearing it nor changing the tab may lose that
    // choice, as the badge on the contacts tab shows below.
    dialog->searchField()->clear();
    dialog->setActiveTab(RecordingShareDialog::Groups);
    ASSERT_EQ(dialog->shownIds(), QList<qint64>{team});
    dialog->toggleGroup(team);
    EXPECT_EQ(dialog->tabButton(RecordingShareDialog::Contacts)->badgeText(), "1");
    EXPECT_EQ(dialog->tabButton(RecordingShareDialog::Groups)->badgeText(), "1");
    EXPECT_EQ(dialog->countLabel()->text(), QStringLiteral("已选 2 项"));
    // The blanks at both ends test the trimming: the store must receive the text without them.
    dialog->messageField()->insertPlainText(QStringLiteral("  周会录像  "));
    dialog->sendButton()->click();

    // The notice is empty until the first share is done, so any text at all ends the wait.
    ASSERT_TRUE(waitUntil([&] { return !page->lastNoticeText().isEmpty(); }));
    EXPECT_EQ(page->lastNoticeText(), QStringLiteral("已向 2 个目标发送分享"));
    // Both targets go into a single share, so the notice speaks of two and the store holds one.
    ASSERT_EQ(server_.meetings().shares().size(), 1);
    const testserver::RecordingShare& s = server_.meetings().shares().first();
    EXPECT_EQ(s.userIds, QList<qint64>{bob_});
    EXPECT_EQ(s.groupIds, QList<qint64>{team});
    EXPECT_EQ(s.message, QStringLiteral("周会录像"));

    // A refused share says so.
    server_.script("POST", "/recordings/{id}/share", Script::reply(10004, "gone").withTimes(1));
    page->cards()[0]->shareButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        ModalOverlay* overlay = ModalOverlay::topmostOn(window_.get());
        dialog = overlay ? qobject_cast<RecordingShareDialog*>(overlay->card()) : nullptr;
        return dialog && dialog->listState() == "rows";
    }));
    dialog->toggleUser(carol_);
    dialog->sendButton()->click();
    // The notice of the first share is still there, so waiting for any text would end at once; the
    // start of the failure text tells the two apart.
    ASSERT_TRUE(
        waitUntil([&] { return page->lastNoticeText().startsWith(QStringLiteral("分享失败: ")); }));
    EXPECT_EQ(page->lastNoticeText(),
              QStringLiteral("分享失败: ") + errMessage(10004, QStringLiteral("gone")));
    // The script answered in place of the store, so the first share is still the only one.
    EXPECT_EQ(server_.meetings().shares().size(), 1);
}

TEST_F(RecordingScreensTest, TheDialogKeepsHiddenChoicesAndCutsTheMessage) {
    // Bob's avatar is a server path: it loads only when resolved against the server's address.
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // The address is taken from the stored file and given to bob before the dialog loads the
    // contacts.
    const auto& file = server_.store().storeFile(QStringLiteral("bob.png"), "image/png", png);
    server_.store().user(bob_)->avatarUrl = testserver::OrgStore::fileUrl(file);

    RecordingShareDialog dialog(*container_);
    dialog.resize(RecordingShareDialog::kWidth, RecordingShareDialog::kHeight);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.listState() == "rows"; }));
    // The picture comes by a request of its own, after the rows are shown, so it has a wait of its
    // own.
    EXPECT_TRUE(waitUntil([&] {
        for (const AvatarWidget* avatar : dialog.findChildren<AvatarWidget*>())
            if (avatar->name() == QStringLiteral("Bob")) return avatar->showsImage();
        return false;
    }));
    // carol is chosen before bob, and the result is expected in that same order.
    dialog.toggleUser(carol_);
    dialog.toggleUser(bob_);
    QTest::keyClicks(dialog.searchField(), QStringLiteral("alice"));
    EXPECT_EQ(dialog.shownIds(), QList<qint64>{alice_});
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选 2 项")) << "hidden choices count";
    // Neither of the two is in the filtered list at this point, so the result cannot come from the
    // shown rows.
    EXPECT_EQ(dialog.result().userIds, (QList<qint64>{carol_, bob_}));
    dialog.setActiveTab(RecordingShareDialog::Groups);
    // This test adds no group, so the tab has nothing to list whatever the search field holds.
    EXPECT_EQ(dialog.listState(), "empty");
    EXPECT_EQ(dialog.searchField()->placeholderText(), QStringLiteral("搜索群名称"));

    // The text goes in as one block, as with a paste, so the limit has to hold for more than
    // single keys. The check needs a limit below 250.
    dialog.messageField()->insertPlainText(QString(250, QLatin1Char('x')));
    EXPECT_EQ(dialog.messageField()->toPlainText().size(), RecordingShareDialog::kMessageLimit);
}

TEST_F(RecordingScreensTest, PlaysTheRecordingFromTheServersAddress) {
    // Asked first, because the recordings below are served from that directory.
    if (testserver::RecordingApi::mediaDir().isEmpty()) QUENLO_MISSING("ffmpeg (the test videos)");
    struct Case {
        const char* name;
        QString hls;
        QString file;
    };
    // With both addresses the playlist is preferred, and the file is used only when there is no
    // playlist.
    const Case cases[] = {
        {"playlist", testserver::RecordingApi::playlistUrl(), testserver::RecordingApi::fileUrl()},
        {"file only", QString(), testserver::RecordingApi::fileUrl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = addRecording(2, c.hls, c.file).id;
        std::unique_ptr<RecordingPlayerPage> page(openPlayer(id));
        ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "video"; }, kFrameTimeout))
            << page->bodyState().toStdString() << " "
            << page->error().value_or(QString()).toStdString();
        // The server's path is played from the server's address, by a player that opens web
        // addresses only, its playlist's entries included.
        EXPECT_EQ(page->playedUrl(), server_.baseUrl() + (c.hls.isEmpty() ? c.file : c.hls));
        EXPECT_EQ(page->player()->allowedSchemes(), (QStringList{"http", "https"}));
        // The state says that the video was opened; the pixels show that frames were decoded and
        // reached the view.
        EXPECT_TRUE(waitUntil([&] { return drewColour(page->videoView()); }, kFrameTimeout));
        EXPECT_EQ(page->titleText(), QStringLiteral("周会 Weekly"));
        EXPECT_TRUE(page->bottomBar()->isVisibleTo(page.get()));
        EXPECT_EQ(page->sizeText()->text(),
                  tr(QStringLiteral("record.durationSize"),
                     {QStringLiteral("12:34"), QStringLiteral("1.5 MB")}));
    }
}

// A meeting recorded on the server and ended by its host: the end page shows the server's record
// and its button plays that recording on the root navigator.
TEST_F(RecordingScreensTest, TheEndPageOfARecordedMeetingPlaysItsRecording) {
    if (testserver::RecordingApi::mediaDir().isEmpty()) QUENLO_MISSING("ffmpeg (the test videos)");
    // The meeting goes into the store already running for five seconds, which saves creating and
    // starting it through requests. alice is its host because she ends it below.
    testserver::Meeting m;
    m.title = QStringLiteral("录制 Sync");
    m.hostId = alice_;
    m.recording = true;
    m.status = testserver::meeting_status::kInProgress;
    m.actualStartAt = QDateTime::currentDateTimeUtc().addSecs(-5);
    const qint64 meetingId = server_.meetings().addMeeting(std::move(m)).id;
    const auto started = await(postRequest(*dio_, QStringLiteral("/recordings"),
                                           QJsonObject{{"meeting_id", meetingId}}));
    ASSERT_TRUE(started.isSuccess());
    // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53.
    const qint64 recordingId = qint64(started.data()->toObject().value("id").toDouble());
    ASSERT_TRUE(await(postRequest(*dio_, QStringLiteral("/meetings/%1/force-end").arg(meetingId)))
                    .isSuccess());
    // Looked up after the meeting has ended, so the file name compared below is that of the
    // finished recording.
    const testserver::Recording* stored = server_.meetings().recording(recordingId);
    ASSERT_NE(stored, nullptr);

    const std::unique_ptr<engine::Router> router = mountRouter();

    // The summary passes on the recording's id and no file name, so the name in the row has to
    // come from the server.
    MeetingEndPage::Summary summary{QStringLiteral("录制 Sync"), 1, 5, std::nullopt, recordingId};
    auto* end = new MeetingEndPage(container_.get(), summary);
    router->pushPage(end);
    // The row appears only when the server has answered, so it cannot be checked right after the
    // push.
    ASSERT_TRUE(waitUntil([&] { return end->hasRecordingRow(); }));
    EXPECT_EQ(end->recordingNameText(), stored->fileName);
    EXPECT_FALSE(stored->fileName.isEmpty());

    QTest::mouseClick(end->recordingButton(), Qt::LeftButton);
    RecordingPlayerPage* player = nullptr;
    // The cast gives null while the end page is still on top, so the wait ends when the player
    // page has been pushed.
    ASSERT_TRUE(waitUntil([&] {
        player = qobject_cast<RecordingPlayerPage*>(router->currentPage());
        return player != nullptr;
    }));
    EXPECT_EQ(player->recordingId(), recordingId);
    ASSERT_TRUE(waitUntil([&] { return player->bodyState() == "video"; }, kFrameTimeout))
        << player->bodyState().toStdString() << " "
        << player->error().value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return drewColour(player->videoView()); }, kFrameTimeout));
    // Going back must show the same end page object, so it has to stay alive under the player.
    router->pop();
    EXPECT_TRUE(waitUntil([&] { return router->currentPage() == end; }));
}

TEST_F(RecordingScreensTest, AReloadStopsTheEarlierPlayerBeforeAnythingElseShows) {
    if (testserver::RecordingApi::mediaDir().isEmpty()) QUENLO_MISSING("ffmpeg (the test videos)");
    // Without a playlist the file is played, which is enough for a test about stopping the player.
    const qint64 id = addRecording(2, QString(), testserver::RecordingApi::fileUrl()).id;
    std::unique_ptr<RecordingPlayerPage> page(openPlayer(id));
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "video"; }, kFrameTimeout));
    ASSERT_TRUE(page->player());

    // A failed reload shows its error with no player left to be heard behind it.
    server_.script("GET", "/recordings/{id}",
                   Script::reply(10004, "recording not found").withTimes(1));
    page->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "error"; }));
    // Checked without a wait: when the state says error, the player must be gone already.
    EXPECT_EQ(page->player(), nullptr);
    // The server's word for the refusal, without the failure's own text.
    EXPECT_EQ(page->error(), errMessage(10004, QStringLiteral("recording not found")));

    // A reload that is no longer playable shows that, again with no player.
    page->retryButton()->click();
    // The refusal was good for one request, so the retry finds the recording and a player comes up
    // again for the next step.
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "video"; }, kFrameTimeout));
    // Changed in the store behind the page. With status 1 the recording is not playable, although
    // its file address is still there.
    server_.meetings().recording(id)->status = 1;
    page->refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "notPlayable"; }));
    EXPECT_EQ(page->player(), nullptr);
    EXPECT_FALSE(page->bottomBar()->isVisibleTo(page.get()));
}

// The refresh button stays usable while a video opens; a reload then drops that player, and its
// open ends with it, so the reload's own player plays.
TEST_F(RecordingScreensTest, ARefreshWhileTheVideoOpensPlaysTheReloadedRecording) {
    if (testserver::RecordingApi::mediaDir().isEmpty()) QUENLO_MISSING("ffmpeg (the test videos)");
    OneAnswerServer silent;
    // This is a full address on another port, so the player goes to the silent server and not to
    // the test server.
    testserver::Recording& recording = addRecording(2, QString(), silent.url("/never.mp4"));
    const qint64 id = recording.id;
    std::unique_ptr<RecordingPlayerPage> page(openPlayer(id));
    // A connection shows that the record is loaded and the player is waiting for the file, so the
    // state can be checked at once.
    ASSERT_TRUE(waitUntil([&] { return silent.connections() > 0; }, kFrameTimeout));
    EXPECT_EQ(page->bodyState(), "opening");
    ASSERT_TRUE(page->refreshButton()->isEnabled());

    // The page learns of the new address only by loading the recording again.
    server_.meetings().recording(id)->fileUrl = testserver::RecordingApi::fileUrl();
    page->refreshButton()->click();
    // The first open cannot succeed, as its server does not answer, so this state can come only
    // from the reload.
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "video"; }, kFrameTimeout))
        << page->bodyState().toStdString();
    EXPECT_EQ(page->playedUrl(), server_.baseUrl() + testserver::RecordingApi::fileUrl());
    EXPECT_TRUE(waitUntil([&] { return drewColour(page->videoView()); }, kFrameTimeout));
}

// Back while the recording opens: the page fades out silent, and nothing opens the recording
// again behind it.
TEST_F(RecordingScreensTest, BackWhileTheVideoOpensOpensNothingMore) {
    if (testserver::RecordingApi::mediaDir().isEmpty()) QUENLO_MISSING("ffmpeg (the test videos)");
    OneAnswerServer silent;
    const qint64 id = addRecording(2, QString(), silent.url("/never.mp4")).id;
    const std::unique_ptr<engine::Router> router = mountRouter();
    // Kept for comparison: after going back, the router must show this very page again.
    QWidget* home = router->currentPage();

    // The router deletes the page when it is done with it. QPointer turns null then, so the checks
    // below can ask whether the page is still there.
    QPointer<RecordingPlayerPage> page(new RecordingPlayerPage(*container_, id));
    router->pushPage(page, engine::Transition::fade());
    // The page must be left in the middle of opening, so the key waits for the connection.
    ASSERT_TRUE(waitUntil([&] { return silent.connections() > 0; }, kFrameTimeout));
    ASSERT_EQ(page->bodyState(), "opening");

    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return router->currentPage() == home; }));
    bool played = false;
    // Counted when the page is no longer the current one, so an open during or after the fade
    // would raise the number.
    const int connections = silent.connections();
    // The result is not needed: the call runs the event loop until the page is deleted, for 3
    // seconds at most, and looks for a player in each turn. played stays true once set, since a
    // player that came and went would be missed by a single look at the end.
    waitUntil([&] {
        played = played || (page && page->player());
        return !page;
    }, 3s);
    // Leaves time for a connection begun just before the page was deleted to be counted.
    QTest::qWait(200);
    EXPECT_FALSE(played) << "a player came up again for the page that went";
    EXPECT_EQ(silent.connections(), connections) << "the recording was opened again";
    EXPECT_EQ(silent.connections(), 1);
}

// A playlist is held to web addresses too: one that names a local file as its segment is not
// played, although the file itself is a playable segment; nor by the chat's video player, whose
// addresses come from peers.
TEST_F(RecordingScreensTest, APlaylistCannotLeadThePlayerToALocalFile) {
    if (testserver::RecordingApi::mediaDir().isEmpty()) QUENLO_MISSING("ffmpeg (the test videos)");
    const QString segment =
        testserver::RecordingApi::mediaDir() + QStringLiteral("/hls/segment_0.ts");
    // Were the file missing, nothing would be drawn and the test would pass for the wrong reason.
    ASSERT_TRUE(QFile::exists(segment));
    OneAnswerServer playlist;
    // A playlist of one segment, one second long. The end mark says that it is complete, so a
    // player has no cause to wait for more.
    playlist.answer(
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-PLAYLIST-TYPE:VOD\n"
        "#EXTINF:1.0,\nfile://" +
        segment.toUtf8() + "\n#EXT-X-ENDLIST\n");
    const qint64 id = addRecording(2, playlist.url("/index.m3u8"), QString()).id;
    std::unique_ptr<RecordingPlayerPage> page(openPlayer(id));
    // Any outcome of the opening is accepted here, because what counts is whether the segment gets
    // drawn.
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() != "loading" && !page->isInitializing(); },
                          kFrameTimeout));
    // Shows that the playlist was asked for, so an empty view is not due to the player never
    // getting that far.
    EXPECT_GT(playlist.connections(), 0);
    // This wait is expected to run out: its 3 seconds are the time in which a picture would have
    // to appear.
    EXPECT_FALSE(waitUntil([&] { return drewColour(page->videoView()); }, 3s))
        << "the local segment was played";
    // The first player goes before the connections are counted again, so later ones belong to the
    // chat's player.
    page.reset();

    const int asked = playlist.connections();
    VideoPlayerPage chatVideo(playlist.url("/index.m3u8"));
    chatVideo.resize(320, 240);
    chatVideo.show();
    ASSERT_TRUE(waitUntil([&] { return !chatVideo.isLoading(); }, kFrameTimeout));
    EXPECT_GT(playlist.connections(), asked);
    EXPECT_FALSE(waitUntil([&] { return drewColour(chatVideo.findChild<MpvVideoView*>()); }, 3s))
        << "the chat's player played the local segment";
}

TEST_F(RecordingScreensTest, NotPlayableAndUnreachableRecordings) {
    // text is the message expected in the label, and bottomBar says whether the bar still shows
    // beneath it.
    struct Case {
        const char* name;
        int status;
        QString file;
        const char* state;
        QString text;
        bool bottomBar;
    };
    // The first has an address but the wrong status, the second the right status but no address.
    // The third passes both checks and fails only when the player opens it, so it ends as an
    // error. The bar is missing only for the recording still in progress.
    const Case cases[] = {
        {"still recording", 1, testserver::RecordingApi::fileUrl(), "notPlayable",
         tr(QStringLiteral("record.notPlayable"), {tr(QStringLiteral("meeting.recording"))}),
         false},
        {"completed without address", 2, QString(), "notPlayable",
         tr(QStringLiteral("record.notPlayable"), {tr(QStringLiteral("record.completed"))}), true},
        {"missing file", 2, QStringLiteral("/media/recordings/missing.mp4"), "error",
         tr(QStringLiteral("record.playerInitFailed"), {QString()}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = addRecording(c.status, QString(), c.file).id;
        std::unique_ptr<RecordingPlayerPage> page(openPlayer(id));
        ASSERT_TRUE(waitUntil([&] { return page->bodyState() == c.state; }, kFrameTimeout))
            << page->bodyState().toStdString();
        const QLabel* text = page->findChild<QLabel*>(QStringLiteral("playerError"));
        ASSERT_TRUE(text);
        // Compared as a start without its last two characters, because the third text is built
        // with an empty detail and the page may put one there.
        EXPECT_TRUE(text->text().startsWith(c.text.left(c.text.size() - 2)))
            << text->text().toStdString();
        EXPECT_EQ(page->bottomBar()->isVisibleTo(page.get()), c.bottomBar);
        // Holds for the third case too, where a player was needed to find out that the file is
        // missing.
        EXPECT_EQ(page->player(), nullptr);
    }
}

// The check is a static function of the address alone, so no server or window is set up for it.
TEST(RecordingPlayerAddress, OnlyWebAddressesArePlayed) {
    struct Case {
        const char* url;
        bool played;
    };
    // The scheme alone does not decide: the https address without a host is refused as well, and
    // so is a plain file path, which has no scheme.
    const Case cases[] = {
        {"http://127.0.0.1:8080/media/a.m3u8", true},
        {"https://files.example.com/a.mp4", true},
        // libmpv would open these; a recording never is one.
        {"file:///etc/passwd", false},
        {"/tmp/a.mp4", false},
        {"https:///a.mp4", false},
        {"rtmp://example.com/live", false},
        {"", false},
        // Blanks and "|" are taken as written, as libmpv does.
        {"https://files.example.com/week 12|a.mp4", true},
        {"http://127.0.0.1:8080/media/my recording.m3u8", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingPlayerPage::isPlayableAddress(QString::fromLatin1(c.url)), c.played)
            << c.url;
}

}  // namespace
}  // namespace app::testing
