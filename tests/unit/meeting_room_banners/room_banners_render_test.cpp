#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>

#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/widgets/meeting_control_bar.h"
#include "features/meeting/widgets/meeting_ctrl_button.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace room_banners_render_test {

struct RenderCase {
    const char* name;
    int role;
    qint64 hostId;
    QSize size;
    std::function<void(MeetingRoomFixture&, MeetingRoomPage&)> setUp;
};

// Each layer over the room drawn with the shipped texts, to PNG files under the build's screens
// folder.
class RoomBannersRenderTest : public ShippedTextsRoomFixture,
                                     public ::testing::WithParamInterface<RenderCase> {};

TEST_P(RoomBannersRenderTest, DrawsTheLayer) {
    const RenderCase& c = GetParam();
    remote_->join.value = joinReply(c.role, c.hostId);
    remote_->participants.value.participants = {
        member(kMe, QStringLiteral("Me"), c.role), member(kOther, QStringLiteral("王小明")),
        member(3, QStringLiteral("Carol Johnson-Whitfield")), member(4, QString())};
    remote_->signins.value = {
        QJsonObject{{"user_id", kOther}, {"user", QJsonObject{{"name", "王小明"}}},
                    {"signed_at", "2024-05-01T09:05:00Z"}},
        QJsonObject{{"user_id", 8}, {"signed_at", "2024-05-01 09:07:30"}}};
    {
        MeetingRoomPage page(*container_, kMeetingId, QStringLiteral("产品周会"),
                             QStringLiteral("884 422 117"), std::nullopt, false);
        page.resize(c.size);
        page.show();
        settle();
        c.setUp(*this, page);
        settle();
        const QImage image = page.grab().toImage();
        const QString dir =
            qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + "/meeting_banner_" + c.name + ".png"));
    }
    settle();
}

void failSignin(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.remote_->signinReply.failure = transportFailure(QStringLiteral("connection refused"));
    t.room().submitSignin();
}
void downgrade(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.downgrade_warning"),
           {{"user_id", MeetingRoomFixture::kMe}, {"remaining_seconds", 10}});
}
void signinRequest(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.signin_request"));
}
void hand(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.hand_raised"),
           {{"user_id", 3}, {"name", "Carol Johnson-Whitfield of the regional office"}});
}
void results(MeetingRoomFixture& t, MeetingRoomPage& page) {
    t.settle();
    page.controlBar()->button(room_page::CtrlButton::signinResults)->click();
}
void kicked(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.kicked"), {{"user_id", MeetingRoomFixture::kMe}});
}
void remoteEnd(MeetingRoomFixture& t, MeetingRoomPage&) {
    t.push(QStringLiteral("meeting.ended"));
}
void everything(MeetingRoomFixture& t, MeetingRoomPage& page) {
    hand(t, page);
    signinRequest(t, page);
    downgrade(t, page);
    failSignin(t, page);
}

constexpr QSize kWide{1280, 800};
constexpr QSize kNarrow{600, 800};

INSTANTIATE_TEST_SUITE_P(
    Layers, RoomBannersRenderTest,
    ::testing::Values(
        RenderCase{"error_toast", meeting_role::kSpeaker, 9, kWide, failSignin},
        RenderCase{"downgrade", meeting_role::kSpeaker, 9, kWide, downgrade},
        RenderCase{"downgrade_narrow", meeting_role::kSpeaker, 9, kNarrow, downgrade},
        RenderCase{"signin_prompt", meeting_role::kViewer, 9, kWide, signinRequest},
        RenderCase{"hand_banner", meeting_role::kHost, MeetingRoomFixture::kMe, kWide, hand},
        RenderCase{"all_layers_narrow", meeting_role::kSpeaker, 9, kNarrow, everything},
        RenderCase{"results_sheet", meeting_role::kHost, MeetingRoomFixture::kMe, kWide, results},
        RenderCase{"results_sheet_narrow", meeting_role::kHost, MeetingRoomFixture::kMe, kNarrow,
                   results},
        RenderCase{"ended_kicked", meeting_role::kSpeaker, 9, kWide, kicked},
        RenderCase{"remote_end", meeting_role::kSpeaker, 9, kWide, remoteEnd}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace room_banners_render_test
}  // namespace app::testing
