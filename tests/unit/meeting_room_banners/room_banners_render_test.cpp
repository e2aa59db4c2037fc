/*
 * Brings a room page into one state per table row, saves a picture of it and checks by geometry
 * and text that the right things are drawn. A row names the role, the host, the page's size, a
 * function that causes the state, the mask of layers expected and a function that checks their
 * content. The test fills the fakes, opens the page and lets it settle before the first function
 * runs, then settles again before it grabs the picture and checks. The row functions are free
 * functions, so they reach the room through the fixture and page handed to them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "core/i18n/i18n.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/widgets/room/downgrade_warning_bar.h"
#include "features/meeting/widgets/room/hand_raise_banner.h"
#include "features/meeting/widgets/room/meeting_bottom_sheet.h"
#include "features/meeting/widgets/room/meeting_control_bar.h"
#include "features/meeting/widgets/room/meeting_ctrl_button.h"
#include "features/meeting/widgets/room/meeting_error_toast.h"
#include "features/meeting/widgets/signin/signin_prompt_card.h"
#include "features/meeting/widgets/signin/signin_results_sheet.h"
#include "shared/widgets/confirm_dialog.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace room_banners_render_test {

// The layers that can lie over the room at once.
enum Layer { kErrorToast = 1, kDowngrade = 2, kSigninPrompt = 4, kHandBanner = 8 };

// |name| ends both the test's name and the picture's file name, so two rows with the same name
// would write to one file.
struct RenderCase {
    const char* name;
    int role;
    qint64 hostId;
    QSize size;
    // Runs on a page that is open and settled; the test settles once more after it, so it need not
    // wait itself.
    std::function<void(MeetingRoomFixture&, MeetingRoomPage&)> setUp;
    // An or of Layer bits. With 0 all four layers must be absent, as on the results sheet and the
    // ended screens.
    int layers;  // the layers drawn; the others are not
    // What the layers drawn, or the screen, show.
    std::function<void(MeetingRoomFixture&, MeetingRoomPage&)> shows;
};

// Where |widget| lies on |page|.
QRect areaOn(QWidget* widget, MeetingRoomPage& page) {
    // mapTo() requires |page| to be an ancestor of |widget|, so this works only for widgets below
    // the page.
    return QRect(widget->mapTo(&page, QPoint(0, 0)), widget->size());
}

// |widget| is drawn: shown, and wholly inside the page, whatever its width.
void expectDrawn(QWidget* widget, MeetingRoomPage& page) {
    // Ends only this helper when the widget is missing; the caller goes on with the failure
    // recorded.
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible()) << widget->metaObject()->className();
    const QRect area = areaOn(widget, page);
    // Touching the edges is allowed: on a page 600 wide a widget at x 0 with width 600 passes, and
    // one of 601 fails.
    EXPECT_TRUE(page.rect().contains(area))
        << widget->metaObject()->className() << " at " << area.x() << "," << area.y() << " "
        << area.width() << "x" << area.height();
}

// Each layer over the room drawn with the shipped texts, to PNG files under the build's screens
// folder.
class RoomBannersRenderTest : public ShippedTextsRoomFixture,
                                     public ::testing::WithParamInterface<RenderCase> {};

// The picture itself is compared with nothing; the test fails on it only if it cannot be saved.
// The checks rest on the widgets' visibility, places and texts.
TEST_P(RoomBannersRenderTest, DrawsTheLayer) {
    const RenderCase& c = GetParam();
    remote_->join.value = joinReply(c.role, c.hostId);
    // Four members of different kinds: a short name, a Chinese one, a long one and an empty one.
    // They are the 4 in the results sheet's header.
    remote_->participants.value.participants = {
        member(kMe, QStringLiteral("Me"), c.role), member(kOther, QStringLiteral("王小明")),
        member(3, QStringLiteral("Carol Johnson-Whitfield")), member(4, QString())};
    // Two sign-ins in two time formats. The second is from id 8, who is not among the four members
    // and has no name in the entry, yet counts, so the header reads 2/4.
    remote_->signins.value = {
        QJsonObject{{"user_id", kOther}, {"user", QJsonObject{{"name", "王小明"}}},
                    {"signed_at", "2024-05-01T09:05:00Z"}},
        QJsonObject{{"user_id", 8}, {"signed_at", "2024-05-01 09:07:30"}}};
    {
        // The page lives in a block of its own, so it is destroyed before the last settle(), which
        // can still finish what its end leaves pending while the fixture stands.
        MeetingRoomPage page(*container_, kMeetingId, QStringLiteral("产品周会"),
                             QStringLiteral("884 422 117"), std::nullopt, false);
        page.resize(c.size);
        page.show();
        settle();
        c.setUp(*this, page);
        // Lets the pushed events reach the widgets and their layout before the picture is taken.
        settle();
        const QImage image = page.grab().toImage();
        const QString dir =
            qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + "/meeting_banner_" + c.name + ".png"));

        const std::pair<Layer, QWidget*> layers[] = {
            {kErrorToast, page.errorToast()},
            {kDowngrade, page.downgradeWarning()},
            {kSigninPrompt, page.signinPrompt()},
            {kHandBanner, page.handRaiseBanner()}};
        // Checks both ways: a layer in the mask must be drawn, and one outside it must be missing
        // or hidden, so a layer that appears unasked fails the row too.
        for (const auto& [layer, widget] : layers) {
            SCOPED_TRACE(layer);
            if (c.layers & layer)
                expectDrawn(widget, page);
            else
                EXPECT_TRUE(!widget || !widget->isVisible());
        }
        // Layers shown at once lie apart: none covers the title or the buttons of another.
        for (const auto& [layer, widget] : layers) {
            for (const auto& [other, otherWidget] : layers) {
                // Skips a layer against itself, the same pair the other way round, and layers this
                // row does not expect. With all four layers six pairs remain: 1-2, 1-4, 1-8, 2-4,
                // 2-8 and 4-8.
                if (layer >= other || !(c.layers & layer) || !(c.layers & other)) continue;
                EXPECT_FALSE(areaOn(widget, page).intersects(areaOn(otherWidget, page)))
                    << "layers " << layer << " and " << other << " overlap";
            }
        }
        c.shows(*this, page);
    }
    settle();
}

// The failure is set before the sign-in is sent, so that this very request meets it. Its detail
// text is there for showsTheError to prove that it does not reach the screen.
void failSignin(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.remote_->signinReply.failure = transportFailure(QStringLiteral("connection refused"));
    t.room().submitSignin();
}
// Addressed to the own user. No row moves the clock afterwards, so the countdown still reads 10
// when it is checked.
void downgrade(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.downgrade_warning"),
           {{"user_id", MeetingRoomFixture::kMe}, {"remaining_seconds", 10}});
}
void signinRequest(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.signin_request"));
}
// Comes from member 3, since the own hand makes no banner. The name is longer than the one in the
// member list, which shows that the banner takes it from the event and has room for it.
void hand(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.hand_raised"),
           {{"user_id", 3}, {"name", "Carol Johnson-Whitfield of the regional office"}});
}
void results(MeetingRoomFixture& t, MeetingRoomPage& page) {
    t.settle();
    // Used unchecked, so the results button has to be on the bar by now; both rows that come here
    // join as the host.
    page.controlBar()->button(room_page::CtrlButton::signinResults)->click();
}
void kicked(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.kicked"), {{"user_id", MeetingRoomFixture::kMe}});
}
void remoteEnd(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.ended"));
}
// Sends all four causes without settling in between, so the layers arrive together. The failed
// sign-in leaves the prompt up, which is why the error toast and the prompt can be expected side
// by side.
void everything(MeetingRoomFixture& t, MeetingRoomPage& page) {
    hand(t, page);
    signinRequest(t, page);
    downgrade(t, page);
    failSignin(t, page);
}

void showsTheError(MeetingRoomFixture& t, MeetingRoomPage& page) {
    // The state must hold an error before the next line reads it.
    ASSERT_TRUE(t.state().error);
    EXPECT_EQ(page.errorToast()->text(), *t.state().error);
    // A request that failed on its way is told in the system's own words; its detail stays in
    // the log.
    EXPECT_EQ(page.errorToast()->text(), app::tr(QStringLiteral("common.networkError")));
    EXPECT_FALSE(page.errorToast()->text().contains(QStringLiteral("connection refused")))
        << page.errorToast()->text().toStdString();
}
void showsTheCountdown(MeetingRoomFixture&, MeetingRoomPage& page) {
    EXPECT_EQ(page.downgradeWarning()->countdownText(), QStringLiteral("10秒后自动转为观看模式"));
    // The button is checked apart from its bar, because on the narrow page a bar could fit while
    // its button does not.
    expectDrawn(page.downgradeWarning()->keepButton(), page);
}
void showsThePrompt(MeetingRoomFixture&, MeetingRoomPage& page) {
    expectDrawn(page.signinPrompt()->signinButton(), page);
    EXPECT_EQ(page.signinPrompt()->signinButton()->text(), QStringLiteral("签到"));
}
void showsTheHand(MeetingRoomFixture&, MeetingRoomPage& page) {
    EXPECT_EQ(page.handRaiseBanner()->text(),
              QStringLiteral("Carol Johnson-Whitfield of the regional office 举手了"));
}
// Uses the checks of the single layers again, so each must show the same content in company as
// alone.
void showsEveryLayer(MeetingRoomFixture& t, MeetingRoomPage& page) {
    showsTheError(t, page);
    showsTheCountdown(t, page);
    showsThePrompt(t, page);
    showsTheHand(t, page);
}
// The sheet over the room: who signed in (named, or the unknown user), and who did not.
void showsTheResults(MeetingRoomFixture&, MeetingRoomPage& page) {
    MeetingBottomSheet* sheet = page.signinResultsSheet();
    ASSERT_NE(sheet, nullptr);
    expectDrawn(sheet, page);
    EXPECT_TRUE(page.rect().contains(sheet->sheetRect()));
    // The cast gives null if the sheet holds some other content, and the check below then stops
    // here.
    auto* results = qobject_cast<SigninResultsSheet*>(sheet->content());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->headerText(), QStringLiteral("签到结果（2/4）"));
    QStringList names;
    // Only labels on view count; the text of a hidden one would prove nothing about what the user
    // sees.
    for (auto* label : results->list()->widget()->findChildren<QLabel*>())
        if (label->isVisible()) names.append(label->text());
    for (const char* name : {"王小明", "未知用户", "Me", "Carol Johnson-Whitfield"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name << " in "
                                                             << names.join(u'|').toStdString();
}
// Shared by both kinds of end: |text| is the reason on the screen and |error| whether the icon is
// marked as a failure. The back button must be there in both.
void showsTheEnd(MeetingRoomPage& page, const QString& text, bool error) {
    EXPECT_EQ(page.screen(), room_page::RoomScreen::ended);
    expectDrawn(page.endedView(), page);
    auto* label = page.endedView()->findChild<QLabel*>(QStringLiteral("meetingEndedText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(page.endedView()->findChild<QWidget*>(QStringLiteral("meetingEndedIcon"))
                  ->property("error")
                  .toBool(),
              error);
    expectDrawn(page.endedView()->findChild<QPushButton*>(QStringLiteral("meetingEndedBack")),
                page);
}
void showsTheRemoval(MeetingRoomFixture&, MeetingRoomPage& page) {
    showsTheEnd(page, QStringLiteral("您已被移出会议"), true);
}
// The end, and over it the host's word that asks only for a confirmation.
void showsTheHostsEnd(MeetingRoomFixture&, MeetingRoomPage& page) {
    showsTheEnd(page, QStringLiteral("会议已结束"), false);
    // This page has no parent and is its own window, so a dialog that lies on the window is found
    // below the page.
    const QList<ConfirmDialog*> dialogs = page.findChildren<ConfirmDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    expectDrawn(dialogs.front(), page);
    EXPECT_EQ(dialogs.front()->cancelButton(), nullptr);
    // A missing label gives an empty text, so the comparison fails with a message instead of a
    // crash.
    const auto text = [&](const char* name) {
        auto* label = dialogs.front()->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(text("dialogTitle"), QStringLiteral("会议已结束"));
    EXPECT_TRUE(text("dialogContent").contains(QStringLiteral("主持人已结束会议")))
        << text("dialogContent").toStdString();
}

// The narrow size runs some of the same states with less than half the width, where layers are
// likeliest to collide or be cut off.
constexpr QSize kWide{1280, 800};
constexpr QSize kNarrow{600, 800};

// Fields go by position: name, role, host, size, cause, mask, check. The rows in which the user is
// the host give kMe as the host's id; the others give 9.
INSTANTIATE_TEST_SUITE_P(
    Layers, RoomBannersRenderTest,
    ::testing::Values(
        RenderCase{"error_toast", meeting_role::kSpeaker, 9, kWide, failSignin, kErrorToast,
                   showsTheError},
        RenderCase{"downgrade", meeting_role::kSpeaker, 9, kWide, downgrade, kDowngrade,
                   showsTheCountdown},
        RenderCase{"downgrade_narrow", meeting_role::kSpeaker, 9, kNarrow, downgrade, kDowngrade,
                   showsTheCountdown},
        RenderCase{"signin_prompt", meeting_role::kViewer, 9, kWide, signinRequest, kSigninPrompt,
                   showsThePrompt},
        RenderCase{"hand_banner", meeting_role::kHost, MeetingRoomFixture::kMe, kWide, hand,
                   kHandBanner, showsTheHand},
        RenderCase{"all_layers_narrow", meeting_role::kSpeaker, 9, kNarrow, everything,
                   kErrorToast | kDowngrade | kSigninPrompt | kHandBanner, showsEveryLayer},
        RenderCase{"all_layers_wide", meeting_role::kSpeaker, 9, kWide, everything,
                   kErrorToast | kDowngrade | kSigninPrompt | kHandBanner, showsEveryLayer},
        RenderCase{"results_sheet", meeting_role::kHost, MeetingRoomFixture::kMe, kWide, results,
                   0, showsTheResults},
        RenderCase{"results_sheet_narrow", meeting_role::kHost, MeetingRoomFixture::kMe, kNarrow,
                   results, 0, showsTheResults},
        RenderCase{"ended_kicked", meeting_role::kSpeaker, 9, kWide, kicked, 0, showsTheRemoval},
        RenderCase{"remote_end", meeting_role::kSpeaker, 9, kWide, remoteEnd, 0,
                   showsTheHostsEnd}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace room_banners_render_test
}  // namespace app::testing
