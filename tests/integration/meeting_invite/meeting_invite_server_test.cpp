/*
 * Runs the invite flow from a meeting room page through to the test server. The fixture opens
 * Alice's meeting and builds the page on a container whose providers use the fixture's API, socket
 * and HTTP client. Tests press the invite button, pick a choice in the first dialog and then work
 * on the dialog that follows. Results are read in two places: the page's snack bar and the
 * server's own records of requests and invited users.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/network/dio_client.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/pages/qr_code_share_page.h"
#include "features/meeting/providers/meeting_api_room_remote.h"
#include "features/meeting/providers/ws_meeting_room_socket.h"
#include "features/meeting/widgets/invite/contact_picker_dialog.h"
#include "features/meeting/widgets/invite/invite_choice_dialog.h"
#include "features/meeting/widgets/room/meeting_tool_button.h"
#include "features/meeting/widgets/room/meeting_top_bar.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/integration/meeting_room/meeting_room_server_fixture.h"
#include "tests/server/meeting_store.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using room_page::TopBarButton;
using testing_support::waitUntil;

// Alice in her own meeting's room page, over the test server; the page's container also reaches
// the directory and the meeting endpoints through the shared HTTP client.
class MeetingInviteServerTest : public MeetingRoomServerFixture {
protected:
    void SetUp() override {
        MeetingRoomServerFixture::SetUp();
        if (HasFatalFailure()) return;
        // The overrides tie the page to objects the fixture owns. The API is fetched through a
        // lambda on each use and the socket is held by reference, so both must outlive the page.
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            meetingRoomRemoteProvider.overrideWithValue(
                std::make_shared<MeetingApiRoomRemote>([this]() -> MeetingApi& { return *api_; })),
            meetingRoomSocketProvider.overrideWithValue(
                std::make_shared<WsMeetingRoomSocket>(*ws_)),
            meetingRoomEnvironmentProvider.overrideWithValue(env_),
            dioProvider.overrideWithValue(dio_),
        });
        ServerConfig::init(prefs_);
        open(alices_);
        // The page has no parent to delete it, so TearDown does.
        page_ = new MeetingRoomPage(*container_, alices_, QStringLiteral("Weekly"),
                                    QStringLiteral("100200300"), std::nullopt, false);
        page_->resize(1200, 760);
        page_->show();
        // Waits for the participants as well as the meeting, since the picker is expected to bar
        // those who are already in the room.
        ASSERT_TRUE(waitUntil([&] {
            return page_->room().state().meeting.has_value() &&
                   page_->room().state().participantCount() > 0;
        }));
    }
    void TearDown() override {
        // The page goes first, while the container and connections it uses still exist. If it is
        // already gone the QPointer is null and the delete does nothing.
        delete page_;
        // Lets the event loop run briefly, so that work posted during the page's destruction is
        // handled before the fixture is taken down.
        QTest::qWait(20);
        MeetingRoomServerFixture::TearDown();
    }

    // The card of the dialog on top of the page's window, once it is of type T.
    template <typename T>
    T* dialogOnTop() {
        T* card = nullptr;
        waitUntil([&] {
            ModalOverlay* overlay = ModalOverlay::topmostOn(ModalOverlay::hostFor(page_));
            // The card is set afresh on each poll, so an overlay of another type, such as the
            // choice dialog still closing, resets it to null. A timeout therefore yields null,
            // never a wrong card.
            card = overlay ? qobject_cast<T*>(overlay->card()) : nullptr;
            return card != nullptr;
        });
        return card;
    }

    // Any choice other than the QR code is taken as contacts. The assertion inside leaves just
    // this helper, so callers still check the dialog they expect next.
    void chooseFromInvite(const char* choice) {
        QTest::mouseClick(page_->topBar()->toolButton(TopBarButton::invite), Qt::LeftButton);
        auto* dialog = dialogOnTop<InviteChoiceDialog>();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(QLatin1String(choice) == InviteChoiceDialog::kQrCode
                              ? dialog->qrCodeChoice()
                              : dialog->contactsChoice(),
                          Qt::LeftButton);
    }

    // Reads the server's stored meeting, not the page's state, so it shows what an invitation
    // really changed there.
    const QList<qint64>& invited() { return server_.meetings().meeting(alices_)->invitedUserIds; }

    QPointer<MeetingRoomPage> page_;
};

struct InviteCase {
    const char* name;
    // Without a script the endpoint does its normal work and records the invited users.
    std::optional<testserver::Script> script;  // how the invite endpoint answers
    QString snack;                             // the page's message, or its beginning
    // True when the invitation must be recorded on the server; in the other cases the scripted
    // answer takes the place of that work.
    bool reachesServer;
};

class InviteOutcomes : public MeetingInviteServerTest,
                       public ::testing::WithParamInterface<InviteCase> {};

TEST_P(InviteOutcomes, TheChosenContactsAreInvitedAndTheOutcomeShown) {
    const InviteCase& c = GetParam();
    // The script must be in place before the confirm click sends the request.
    if (c.script)
        server_.script(QStringLiteral("POST"), QStringLiteral("/meetings/{id}/invite"), *c.script);
    chooseFromInvite(InviteChoiceDialog::kContacts);
    auto* picker = dialogOnTop<ContactPickerDialog>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return picker->listState() == "rows"; }));
    EXPECT_TRUE(picker->isDisabled(alice_)) << "alice is in the room already";
    // Toggling Alice must have no effect, as she is in the room; otherwise she would lead the
    // lists compared below and the message would count 3.
    picker->toggleUser(alice_);
    // Carol before Bob, so that the request is seen to keep the ticking order.
    picker->toggleUser(carol_);
    picker->toggleUser(bob_);
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    // Matches the beginning of the text, because a failure message may go on with details that the
    // table does not fix.
    ASSERT_TRUE(waitUntil([&] {
        return page_->snackBar()->isVisible() && page_->snackBar()->text().startsWith(c.snack);
    })) << c.name
        << ": " << page_->snackBar()->text().toStdString();
    if (c.reachesServer) {
        EXPECT_EQ(invited(), (QList<qint64>{carol_, bob_})) << c.name;
        const auto request =
            lastRequest(QStringLiteral("POST"), QStringLiteral("/meetings/%1/invite").arg(alices_));
        ASSERT_TRUE(request.has_value());
        // Checks the request body as well as the store, so the order of ids is proven on the wire
        // too.
        EXPECT_EQ(jsonBody(*request).value("user_ids").toArray(), (QJsonArray{carol_, bob_}));
    } else {
        EXPECT_TRUE(invited().isEmpty()) << c.name;
    }
}

// "refused" is a reply carrying an error code and "failed" is an HTTP 500. The longer prefix with
// the colon shows that the latter's message goes on with a detail.
INSTANTIATE_TEST_SUITE_P(
    Table, InviteOutcomes,
    ::testing::Values(InviteCase{"accepted", std::nullopt, QStringLiteral("已向 2 人发送邀请"),
                                 true},
                      InviteCase{"refused", testserver::Script::reply(40001, QStringLiteral("no")),
                                 QStringLiteral("发送邀请失败"), false},
                      InviteCase{"failed", testserver::Script::status(500),
                                 QStringLiteral("发送邀请失败: "), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingInviteServerTest, APickerClosedWithoutAChoiceSendsNothing) {
    chooseFromInvite(InviteChoiceDialog::kContacts);
    auto* picker = dialogOnTop<ContactPickerDialog>();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([&] { return picker->listState() == "rows"; }));
    // Someone is ticked before cancelling, so an invitation would have a user to name if cancel
    // sent one.
    picker->toggleUser(carol_);
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    // That nothing happens cannot be waited for as a condition, so a fixed pause gives a stray
    // request time to arrive.
    QTest::qWait(200);
    EXPECT_FALSE(
        lastRequest(QStringLiteral("POST"), QStringLiteral("/meetings/%1/invite").arg(alices_))
            .has_value());
}

TEST_F(MeetingInviteServerTest, TheQrCodeChoiceOpensTheSharePageForTheRoomsMeeting) {
    chooseFromInvite(InviteChoiceDialog::kQrCode);
    auto* share = dialogOnTop<QrCodeSharePage>();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->meeting().id, alices_);
    // The code in the link is the meeting number the page was built with, and the host and port
    // are those of the running test server.
    EXPECT_EQ(share->joinLink(),
              QStringLiteral("http://%1/h5/?code=100200300").arg(server_.hostWithPort()));
}

TEST_F(MeetingInviteServerTest, RendersTheInviteChoice) {
    QTest::mouseClick(page_->topBar()->toolButton(TopBarButton::invite), Qt::LeftButton);
    ASSERT_NE(dialogOnTop<InviteChoiceDialog>(), nullptr);
    // Gives the dialog time to be laid out and painted before the picture is taken.
    QTest::qWait(50);
    QDir().mkpath(testing_support::buildPath(QUENLO_SCREENS_DIR));
    testing_support::saveScreen(*page_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "invite_choice");
}

}  // namespace
}  // namespace app::testing
