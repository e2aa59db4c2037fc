/*
 * Draws the whole room page for several roles and window sizes and saves each as a PNG. Each case
 * scripts the join reply and a list of three people, builds the page, lets it settle and grabs it.
 * The checks cover the head count, the writing of the file and the picture's size, not its
 * content.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "features/meeting/pages/meeting_room_page.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace meeting_room_page_render_test {

struct RenderCase {
    const char* name;
    int role;
    // Either the user's own id, for the host cases, or 9, which belongs to nobody in the scripted
    // list.
    qint64 hostId;
    QSize size;
    // Sets the meeting type to audio only and also opens the participants drawer before the
    // picture is taken.
    bool recordingAudioOnly;
};

// The room drawn with the shipped texts, to PNG files under the build's screens folder.
class MeetingRoomPageRenderTest : public ShippedTextsRoomFixture,
                                         public ::testing::WithParamInterface<RenderCase> {};

TEST_P(MeetingRoomPageRenderTest, DrawsTheRoom) {
    const RenderCase& c = GetParam();
    JoinMeetingResult reply = joinReply(c.role, c.hostId,
                                        c.recordingAudioOnly ? meeting_type::kAudioOnly
                                                             : meeting_type::kVideo);
    reply.meeting.title = QStringLiteral("产品周会 Weekly product review");
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, so the meeting has been running for more
    // than an hour by the fixture's clock.
    reply.meeting.startAt = clock_->now().addSecs(-3725);
    remote_->join.value = reply;
    remote_->participants.value.participants = {
        member(kMe, QStringLiteral("Me"), c.role), member(kOther, QStringLiteral("Other")),
        member(3, QStringLiteral("Carol"))};
    remote_->hls.value = std::nullopt;
    {
        // The page lives in its own block, so it is destroyed before the last settle, while the
        // container it refers to still exists.
        MeetingRoomPage page(*container_, kMeetingId, QStringLiteral("产品周会"),
                             QStringLiteral("884 422 117"), std::nullopt, false);
        page.resize(c.size);
        page.show();
        settle();
        EXPECT_EQ(state().participantCount(), 3) << int(state().status);
        if (c.recordingAudioOnly) page.toggleDrawer(QStringLiteral("participants"));
        const QImage image = page.grab().toImage();
        const QString dir =
            qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
        QDir().mkpath(dir);
        EXPECT_TRUE(image.save(dir + "/meeting_room_" + c.name + ".png"));
        // A grab is measured in device pixels. At a ratio of 2 a 1280x800 page gives a 2560x1600
        // image, and the division brings it back to the size asked for.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), c.size);
    }
    settle();
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, MeetingRoomPageRenderTest,
    ::testing::Values(
        RenderCase{"host_wide", meeting_role::kHost, MeetingRoomFixture::kMe, {1280, 800}, false},
        RenderCase{"speaker_wide", meeting_role::kSpeaker, 9, {1280, 800}, false},
        RenderCase{"host_audio_only_900", meeting_role::kHost, MeetingRoomFixture::kMe,
                   {900, 700}, true},
        RenderCase{"host_narrow", meeting_role::kHost, MeetingRoomFixture::kMe, {600, 800}, false},
        RenderCase{"viewer_narrow", meeting_role::kViewer, 9, {600, 800}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace meeting_room_page_render_test
}  // namespace app::testing
