/*
 * Builds the common ground for the screen tests: departments and users on the test server, a
 * provider container wired to that server, and a window that hosts one page at a time. SetUp()
 * loads the conversation list before a test starts, because openSettings() takes its conversation
 * from there. The open functions store the page in page_ and wait until its data has arrived;
 * whatever the page closes with lands in closed_ and closedWith_. A test that opens a second page
 * deletes the first one itself.
 */
#include "tests/integration/im_group_screens/group_screens_fixture.h"

#include <QTest>

#include "core/network/dio_client.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/im/pages/create_conversation_page.h"
#include "features/im/pages/create_conversation_user_tile.h"
#include "features/im/pages/group_settings_name_dialog.h"
#include "features/im/pages/group_settings_page.h"
#include "features/im/providers/im_api_remote.h"
#include "features/im/providers/ws_im_socket.h"
#include "shared/widgets/confirm_dialog.h"
#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"

namespace app::testing {

using testing_support::waitUntil;

void GroupScreensFixture::SetUpTestSuite() {
    // The angle brackets mark where a text starts and ends, so a test can match a fixed start such
    // as "<members failed: " and leave the reason open.
    testing_support::installPlaceholderTexts(QJsonObject{
        {"im.createGroupFailedReason", "<create failed: {0}>"},
        {"im.groupActionFailedReason", "<{0}: {1}>"},
        {"im.loadMembersFailed", "<members failed: {0}>"},
        {"im.deptMemberCount", "<{0} ({1})>"},
        {"im.leaveConfirm", "<leave {0}?>"},
        {"im.dissolveConfirm", "<dissolve {0}?>"},
    });
}

void GroupScreensFixture::SetUp() {
    ImStateServerFixture::SetUp();
    // A fatal assertion in the base SetUp() returns from that function alone, so without this
    // check the code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    sales_ = server_.store().addDepartment(QStringLiteral("Sales"), 0, 1).id;
    research_ = server_.store().addDepartment(QStringLiteral("Research"), 0, 2).id;
    server_.store().user(alice_)->deptId = research_;
    server_.store().user(bob_)->deptId = sales_;
    server_.store().user(carol_)->deptId = research_;

    // The screens reach the server through the providers over the shared HTTP client.
    container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
        dioProvider.overrideWithValue(dio_),
        imRemoteProvider.overrideWithValue(
            std::make_shared<ImApiRemote>([this]() -> ImApi& { return *api_; })),
        imSocketProvider.overrideWithValue(std::make_shared<WsImSocket>(*ws_)),
        imEnvironmentProvider.overrideWithValue(env_),
    });
    testing_support::await(list().refresh());
    ASSERT_TRUE(listed(team_));
    window_.resize(kWidth, kHeight);
    window_.show();
}

void GroupScreensFixture::TearDown() {
    // The page was built on *container_ and is a child of window_, so it goes first, while both
    // still exist. Deleting a null page_ does nothing.
    delete page_;
    page_ = nullptr;
    settle(3);
    ImStateServerFixture::TearDown();
}

CreateConversationPage* GroupScreensFixture::openCreate() {
    auto* page = new CreateConversationPage(*container_, &window_);
    // Only records the result: the page stays alive until the test or TearDown() deletes it.
    page->setCloseHandler([this](const QVariant& result) {
        closed_ = true;
        closedWith_ = result;
    });
    page->setGeometry(0, 0, kWidth, kHeight);
    page->show();
    page_ = page;
    // Non-fatal, since a fatal assertion cannot be used in a function that returns a value. After
    // a timeout the page is still returned.
    EXPECT_TRUE(waitUntil([&] {
        return !container_->readState(contactProvider).isLoading && page->tileFor(bob_);
    }));
    return page;
}

GroupSettingsPage* GroupScreensFixture::openSettings(qint64 conversationId) {
    const ConversationModel* conv = listed(conversationId);
    EXPECT_TRUE(conv);
    // A conversation missing from the list gives null and leaves page_ as it was.
    if (!conv) return nullptr;
    auto* page = new GroupSettingsPage(*container_, *conv, &window_);
    page->setCloseHandler([this](const QVariant& result) {
        closed_ = true;
        closedWith_ = result;
    });
    page->setGeometry(0, 0, kWidth, kHeight);
    page->show();
    page_ = page;
    EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    QCoreApplication::processEvents();
    return page;
}

qint64 GroupScreensFixture::addGroup(const QString& name, qint64 owner, int aliceRole) {
    // The owner comes first and is not repeated: for bob_ the members are bob, alice, carol.
    QList<qint64> members{owner};
    for (const qint64 id : {alice_, bob_, carol_})
        if (!members.contains(id)) members.append(id);
    testserver::Conversation& conv = server_.store().addConversation(2, name, owner, members);
    // An owner's role is left as the store set it, so aliceRole has no effect when alice_ is the
    // owner.
    if (owner != alice_) conv.member(alice_)->role = aliceRole;
    const qint64 id = conv.id;
    // The group was added straight to the server's store, so the list has to be fetched again
    // before openSettings() can find it.
    testing_support::await(list().refresh());
    EXPECT_TRUE(waitUntil([&] { return listed(id) != nullptr; }));
    return id;
}

ConfirmDialog* GroupScreensFixture::confirmDialog() const {
    // Null when no such dialog exists, which tests also use to see that one has closed.
    return window_.findChild<ConfirmDialog*>();
}

GroupSettingsNameDialog* GroupScreensFixture::nameDialog() const {
    return window_.findChild<GroupSettingsNameDialog*>();
}

void GroupScreensFixture::click(QWidget* widget) {
    // A null widget fails the test but returns only from click(); the calling test goes on.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

}  // namespace app::testing
