#include <gtest/gtest.h>

#include <QLabel>
#include <functional>

#include "core/network/api_exception.h"
#include "core/storage/server_config.h"
#include "features/contact/widgets/contact_list_item.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/pages/qr_code_share_page.h"
#include "features/meeting/widgets/camera_sources/camera_grid_panel.h"
#include "features/meeting/widgets/meeting_list/meeting_card.h"
#include "features/meeting/widgets/meeting_list/meeting_row.h"
#include "features/meeting/widgets/room/hand_raise_banner.h"
#include "features/meeting/widgets/room/meeting_error_toast.h"
#include "features/meeting/widgets/room/meeting_top_bar.h"
#include "features/meeting/widgets/room/participant_tile.h"
#include "features/meeting/widgets/signin/signin_results_sheet.h"
#include "shared/widgets/elided_label.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

// Names, titles and messages as servers, peers and users have typed them: markup that a label
// reading them as rich text would act on.
const char* const kTyped[] = {
    "<font size=7 color=red>Host</font>",
    "A<B>C",
    "<b>Bob</b> & <i>Co</i>",
    "<img src=\"x\">Ann",
};

// The widget that shows one outside text, built with |text| where it comes from outside.
struct Case {
    const char* name;
    std::function<QWidget*(MeetingRoomFixture& f, const QString& text)> build;
};

MeetingModel meetingTitled(const QString& title) {
    MeetingModel m;
    m.id = MeetingRoomFixture::kMeetingId;
    m.title = title;
    m.code = QStringLiteral("884422117");
    m.startAt = QDateTime(QDate(2025, 3, 5), QTime(9, 7));
    return m;
}

const Case kCases[] = {
    {"participantRow",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         return new ParticipantTile(MeetingRoomFixture::member(2, text), false, true, false);
     }},
    {"topBarTitle",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         auto* bar = new MeetingTopBar;
         bar->setModel(MeetingTopBarModel{.title = text, .code = QStringLiteral("884422")});
         return bar;
     }},
    {"handRaiseBanner",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         auto* banner = new HandRaiseBanner;
         banner->setName(text);
         return banner;
     }},
    {"errorToast",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         auto* toast = new MeetingErrorToast;
         toast->setText(text);
         return toast;
     }},
    {"signinResults",
     [](MeetingRoomFixture& f, const QString& text) -> QWidget* {
         f.remote_->participants.value.participants = {
             MeetingRoomFixture::member(MeetingRoomFixture::kMe, QStringLiteral("Me")),
             MeetingRoomFixture::member(3, text)};
         f.remote_->signins.value = {QJsonObject{{"user_id", 2},
                                                 {"user", QJsonObject{{"name", text}}},
                                                 {"signed_at", "2024-05-01 09:05:00"}}};
         f.joined(f.joinReply(meeting_role::kHost, MeetingRoomFixture::kMe));
         testing_support::await(f.room().fetchSigninResults());
         return new SigninResultsSheet(*f.container_, f.params_);
     }},
    {"cameraPanelMessage",
     [](MeetingRoomFixture& f, const QString& text) -> QWidget* {
         f.joined();
         CameraGridPanel::ListLoader refused =
             [text](qint64) -> QCoro::Task<QList<CameraPlayItem>> {
             throw ApiException(1001, text);
             co_return {};
         };
         auto* panel =
             new CameraGridPanel(*f.container_,
                                 CameraGridPanelConfig{.meetingId = MeetingRoomFixture::kMeetingId,
                                                       .params = f.params_},
                                 nullptr, refused);
         f.settle();
         return panel;
     }},
    {"endedScreen",
     [](MeetingRoomFixture& f, const QString& text) -> QWidget* {
         // The server's reason for a refused join.
         f.remote_->join.failure = std::make_exception_ptr(ApiException(4001, text));
         auto* page = new MeetingRoomPage(*f.container_, MeetingRoomFixture::kMeetingId,
                                          QStringLiteral("Weekly"), QStringLiteral("884422"),
                                          std::nullopt, false);
         f.settle();
         return page;
     }},
    {"shareDialogTitle",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         return new QrCodeSharePage(meetingTitled(text), ServerConfig::instance());
     }},
    {"meetingCard",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         return new MeetingCard(meetingTitled(text), {});
     }},
    {"meetingRow",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         return new MeetingRow(meetingTitled(text), {});
     }},
    {"contactRow",
     [](MeetingRoomFixture&, const QString& text) -> QWidget* {
         return new ContactListItem(text, QString(), text, false);
     }},
};

class OutsideText : public ShippedTextsRoomFixture, public ::testing::WithParamInterface<Case> {};

// Each text is shown by labels that take it as typed: none of them reads it as markup.
TEST_P(OutsideText, IsShownAsTyped) {
    for (const char* typed : kTyped) {
        const QString text = QString::fromUtf8(typed);
        SCOPED_TRACE(typed);
        std::unique_ptr<QWidget> widget(GetParam().build(*this, text));
        widget->resize(720, 520);
        widget->show();
        settle(3);
        QList<QLabel*> labels = widget->findChildren<QLabel*>();
        if (auto* self = qobject_cast<QLabel*>(widget.get())) labels.append(self);
        int showing = 0;
        for (const QLabel* label : labels) {
            if (!label->text().contains(text)) continue;
            ++showing;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
        // One line painted as it is, cut with an ellipsis: plain by its nature.
        for (const ElidedLabel* line : widget->findChildren<ElidedLabel*>())
            showing += line->text().contains(text) ? 1 : 0;
        EXPECT_GT(showing, 0) << "no label shows the text";
        widget.reset();
        close();
        settle(3);
    }
}

INSTANTIATE_TEST_SUITE_P(Widgets, OutsideText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::testing
