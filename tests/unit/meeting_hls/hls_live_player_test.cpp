/*
 * Checks how the live stream view opens an address, retries after failures and gives up. A fake
 * clock is moved by hand and a scripted opener records the addresses and decides how an open ends,
 * so long waits take no real time. A failed open starts a timer, and when it fires the address is
 * opened again, until five retries are used. A new address, the reconnect button or destroying the
 * view must cancel a timer that is still running.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "features/meeting/widgets/live_stream/hls_live_player.h"
#include "scripted_opener.h"
#include "shared/widgets/mpv_player.h"
#include "tests/unit/meeting_room/fake_room_clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::FakeRoomClock;
using testing::ScriptedOpener;
using View = HlsLivePlayer::View;

const QString kUrl = QStringLiteral("http://127.0.0.1:9/live/a.m3u8");
const QString kOtherUrl = QStringLiteral("http://127.0.0.1:9/live/b.m3u8");

// The wait is two seconds times one more than the count, so a count of 3 gives 8 s. From 5 on, and
// for a negative count, there is no wait and so no retry.
TEST(HlsRetrySchedule, WaitsTwoSecondsMoreAfterEachFailureUntilFiveRetries) {
    const struct {
        int retryCount;
        std::optional<std::chrono::milliseconds> delay;
    } cases[] = {
        {0, 2s}, {1, 4s}, {2, 6s}, {3, 8s}, {4, 10s}, {5, std::nullopt}, {6, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hls_retry::delayAfterFailure(c.retryCount), c.delay) << c.retryCount;
}

// The immediate value sets how an open ends: true succeeds at once, false fails at once, and no
// value leaves it waiting for settle. It is set before the player is built, since building it
// already opens the address. The player is declared last so that it is destroyed first, while the
// opener still exists.
struct Fixture {
    std::shared_ptr<FakeRoomClock> clock = std::make_shared<FakeRoomClock>();
    ScriptedOpener opener;
    std::unique_ptr<HlsLivePlayer> player;

    explicit Fixture(std::optional<bool> immediate = false) {
        opener.immediate = immediate;
        player = std::make_unique<HlsLivePlayer>(kUrl, clock, opener.opener());
    }
    // The player is not shown in these tests, so isVisible would be false throughout; isHidden
    // tells whether the widget itself was hidden.
    bool buttonShown() const {
        return !player->findChild<QPushButton*>(QStringLiteral("hlsReconnectButton"))->isHidden();
    }
    bool retryingShown() const {
        return !player->findChild<QWidget*>(QStringLiteral("hlsRetryingText"))->isHidden();
    }
};

TEST(HlsLivePlayer, AnAddressThatNeverOpensIsTriedSixTimesThenWaitsForTheButton) {
    Fixture f;
    ASSERT_EQ(f.opener.urls.size(), 1);
    // After each failure: the wait before the next open, whether the button replaces the text.
    const struct {
        std::chrono::milliseconds wait;
        bool button;
    } steps[] = {{2s, false}, {4s, false}, {6s, false}, {8s, false}, {10s, true}};
    // Stopping 1 ms short and then adding it pins the wait exactly. During the last one, 10 s, the
    // button is already there although a retry is still to come.
    for (const auto& step : steps) {
        const qsizetype opens = f.opener.urls.size();
        EXPECT_EQ(f.player->view(), View::Failed);
        EXPECT_EQ(f.buttonShown(), step.button) << step.wait.count();
        EXPECT_EQ(f.retryingShown(), !step.button) << step.wait.count();
        f.clock->advance(step.wait - 1ms);
        EXPECT_EQ(f.opener.urls.size(), opens) << "too early at " << step.wait.count();
        f.clock->advance(1ms);
        EXPECT_EQ(f.opener.urls.size(), opens + 1) << step.wait.count();
    }
    EXPECT_EQ(f.opener.urls.size(), 6);
    EXPECT_EQ(f.player->retryCount(), 5);
    EXPECT_FALSE(f.player->isRetryPending());
    EXPECT_TRUE(f.buttonShown());
    f.clock->advance(1h);
    EXPECT_EQ(f.opener.urls.size(), 6);

    // The button gives five more automatic retries.
    f.player->findChild<QPushButton*>(QStringLiteral("hlsReconnectButton"))->click();
    EXPECT_EQ(f.opener.urls.size(), 7);
    // The count already includes the retry being waited for: the click starts again from 0, its
    // open fails at once, and scheduling the 2 s wait makes it 1. The five waits then bring the
    // opens from 7 to 12.
    EXPECT_EQ(f.player->retryCount(), 1);
    f.clock->advance(2s + 4s + 6s + 8s + 10s);
    EXPECT_EQ(f.opener.urls.size(), 12);
    f.clock->advance(1h);
    EXPECT_EQ(f.opener.urls.size(), 12);
}

TEST(HlsLivePlayer, APendingRetryIsDroppedByWhateverStartsANewAttempt) {
    // Each case fails first, so a retry is pending, then does something that must drop it.
    const struct {
        const char* name;
        int failuresFirst;
        std::function<void(Fixture&)> act;
        qsizetype opensAfterAct;
        View view;
    } cases[] = {
        {"new address that plays", 1,
         [](Fixture& f) {
             f.opener.immediate = true;
             f.player->setUrl(kOtherUrl);
         },
         2, View::Playing},
        {"new address that fails", 1, [](Fixture& f) { f.player->setUrl(kOtherUrl); }, 2,
         View::Failed},
        {"reconnect pressed during the last wait", 5,
         [](Fixture& f) {
             f.opener.immediate = true;
             f.player->reconnect();
         },
         6, View::Playing},
    };
    for (const auto& c : cases) {
        Fixture f;
        // The constructor has made the first failure, so this adds the rest. For 5 failures it
        // moves on by 2, 4, 6 and 8 s and stops at the start of the 10 s wait.
        for (int i = 1; i < c.failuresFirst; ++i) f.clock->advance(hls_retry::kStep * i);
        ASSERT_EQ(f.opener.urls.size(), c.failuresFirst) << c.name;
        ASSERT_TRUE(f.player->isRetryPending()) << c.name;
        c.act(f);
        EXPECT_EQ(f.opener.urls.size(), c.opensAfterAct) << c.name;
        EXPECT_EQ(f.player->view(), c.view) << c.name;
        // Only the new attempt's own schedule may run: at most one timer, restarted at 2 s.
        EXPECT_LE(f.clock->activeTimers(), 1) << c.name;
        const qsizetype before = f.opener.urls.size();
        // When the new address fails too, an old retry and the new one would be due at the same
        // moment, so the timer count is what tells them apart. A leftover 10 s wait would show in
        // the hour below.
        f.clock->advance(hls_retry::kStep - 1ms);
        EXPECT_EQ(f.opener.urls.size(), before) << c.name;
        if (c.view == View::Playing) {
            f.clock->advance(1h);
            EXPECT_EQ(f.opener.urls.size(), before) << c.name;
            EXPECT_EQ(f.player->view(), View::Playing) << c.name;
        }
    }
}

TEST(HlsLivePlayer, ClosingTheViewDropsItsPendingRetry) {
    Fixture f;
    ASSERT_TRUE(f.player->isRetryPending());
    // The clock is shared, so it outlives the player and can show that no timer is left behind.
    f.player.reset();
    EXPECT_EQ(f.clock->activeTimers(), 0);
    f.clock->advance(1h);
    EXPECT_EQ(f.opener.urls.size(), 1);
}

TEST(HlsLivePlayer, ANewAddressWhileOpeningIgnoresTheOldAnswer) {
    Fixture f(std::nullopt);
    EXPECT_EQ(f.player->view(), View::Loading);
    f.player->setUrl(kOtherUrl);
    ASSERT_EQ(f.opener.urls, (QStringList{kUrl, kOtherUrl}));
    // Opens are settled by their index in the order they were made, so here the second is answered
    // before the first.
    f.opener.settle(1, true);
    EXPECT_EQ(f.player->view(), View::Playing);
    // The first address fails late: nothing changes and nothing is scheduled.
    f.opener.settle(0, false);
    EXPECT_EQ(f.player->view(), View::Playing);
    EXPECT_EQ(f.player->retryCount(), 0);
    EXPECT_FALSE(f.player->isRetryPending());
}

TEST(HlsLivePlayer, ANewAddressWhilePlayingLoadsItWithTheSamePlayer) {
    Fixture f(true);
    ASSERT_EQ(f.player->view(), View::Playing);
    MpvPlayer* player = f.player->player();
    // Cleared so that the next open stays unanswered, which lets the test see Loading by itself.
    f.opener.immediate.reset();
    std::vector<View> seen;
    QObject::connect(f.player.get(), &HlsLivePlayer::viewChanged,
                     [&](View view) { seen.push_back(view); });
    f.player->setUrl(kOtherUrl);
    EXPECT_EQ(seen, std::vector<View>{View::Loading});
    f.player->setUrl(kOtherUrl);  // the same address again changes nothing
    EXPECT_EQ(f.opener.urls.size(), 2);
    f.opener.settle(1, true);
    EXPECT_EQ(f.player->view(), View::Playing);
    EXPECT_EQ(f.player->player(), player);
}

TEST(HlsLivePlayer, ThePlayerReachesOnlyWebSchemes) {
    Fixture f(true);
    const QStringList schemes = f.player->player()->allowedSchemes();
    EXPECT_EQ(schemes, (QStringList{QStringLiteral("http"), QStringLiteral("https")}));
    // The player's own list is put to the check, so list and rule are tested together. A bare path
    // has no scheme and is refused like file and rtsp.
    for (const char* url : {"file:///tmp/live.m3u8", "/tmp/live.m3u8", "rtsp://127.0.0.1/live"})
        EXPECT_FALSE(MpvPlayer::isAllowedSource(QString::fromLatin1(url), schemes)) << url;
    EXPECT_TRUE(MpvPlayer::isAllowedSource(kUrl, schemes));
}

}  // namespace
}  // namespace app
