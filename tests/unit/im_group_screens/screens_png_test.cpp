/*
 * Puts the create-conversation and group settings pages into their various states against a test
 * server and saves a picture of each. The fixture adds two users to the server's directory before
 * a test opens its page. A test then scripts replies, clicks or calls the page, waits until the
 * wanted state is reached, and saves the window under a fixed name. The assertions guard the
 * waiting; the look itself is left to the pictures.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "core/i18n/i18n.h"
#include "features/im/pages/create_conversation_page.h"
#include "features/im/pages/create_conversation_user_tile.h"
#include "features/im/pages/group_settings_header_card.h"
#include "features/im/pages/group_settings_name_dialog.h"
#include "features/im/pages/group_settings_page.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "tests/integration/im_group_screens/group_screens_fixture.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;

// The test server's fixed directory, drawn in the light theme with the built-in Chinese texts.
class GroupScreensPng : public GroupScreensFixture {
protected:
    // Runs once for the whole suite, so the screen setup is shared by the tests and undone after
    // the last one.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        GroupScreensFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        testserver::User dora;
        dora.username = QStringLiteral("dora");
        dora.name = QStringLiteral("朵拉");
        dora.phone = QStringLiteral("13800002222");
        dora.deptId = sales_;
        dora.status = 2;
        server_.store().addUser(dora, QStringLiteral("pw"));
        // Erin gets no name, phone or department, so the directory also holds an entry with almost
        // nothing to show.
        testserver::User erin;
        erin.username = QStringLiteral("erin");
        erin.deptId = 0;
        server_.store().addUser(erin, QStringLiteral("pw"));
    }

    // Runs the event loop for 50 ms first, so that pending layout and painting are done. It saves
    // the whole window rather than the page.
    void save(const char* name) {
        QTest::qWait(50);
        testing_support::saveScreen(window_, testing_support::buildPath(QUENLO_SCREENS_DIR), name);
    }
};

TEST_F(GroupScreensPng, CreateConversationScreens) {
    CreateConversationPage* page = openCreate();
    save("im_group_create_empty");
    for (const qint64 id : {bob_, alice_}) click(page->tileFor(id));
    page->nameField()->setText(QStringLiteral("项目组"));
    save("im_group_create_picked");
    // Two picked: the request goes out and the button turns busy until the slow reply.
    server_.script("POST", "/conversations", testserver::Script::delay(1000));
    page->createGroup();
    // The scripted reply takes 1000 ms and saving waits just 50 ms, so the picture is taken while
    // the request is still under way.
    save("im_group_create_busy");
    // Lets the delayed reply arrive before the fixture is torn down; five seconds leave ample room
    // over the one-second delay.
    ASSERT_TRUE(waitUntil([&] { return !page->isCreating(); }, std::chrono::seconds(5)));
}

TEST_F(GroupScreensPng, CreateConversationNoticeAndEmptySearch) {
    CreateConversationPage* page = openCreate();
    // Nobody has been picked yet, so this call brings up the notice about needing two.
    page->createGroup();
    save("im_group_create_need_two");
    page->searchField()->setText(QStringLiteral("无此人"));
    save("im_group_create_no_match");
}

TEST_F(GroupScreensPng, CreateConversationDirectoryError) {
    server_.script("GET", "/contacts/users", testserver::Script::status(500));
    // The failing reply is scripted before the page exists, so that its first directory request
    // already meets it. The page is built by hand and awaited in its error state.
    auto* page = new CreateConversationPage(*container_, &window_);
    page_ = page;
    page->setGeometry(0, 0, kWidth, kHeight);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->body() == CreateConversationPage::Body::error; }));
    save("im_group_create_error");
}

TEST_F(GroupScreensPng, GroupSettingsScreensAndDialogs) {
    // Changed in the server's store before the page opens, so the role is already there when the
    // members are loaded.
    server_.store().conversation(team_)->member(bob_)->role = 2;
    openSettings(team_);
    save("im_group_settings_owner");
    auto* page = static_cast<GroupSettingsPage*>(page_);
    click(page->headerCard());
    save("im_group_settings_rename_dialog");
    nameDialog()->cancelButton()->click();
    // The dialog does not have to be gone as soon as its button is clicked; waiting keeps it out
    // of the next picture.
    ASSERT_TRUE(waitUntil([&] { return nameDialog() == nullptr; }));
    page->dissolveGroup();
    ASSERT_TRUE(waitUntil([&] { return confirmDialog() != nullptr; }));
    save("im_group_settings_dissolve_dialog");
    // Cancelling keeps the group alive, since the mute step below still needs it.
    confirmDialog()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return confirmDialog() == nullptr; }));
    page->toggleMuteAll(true);
    ASSERT_TRUE(waitUntil([&] { return page->muteAll(); }));
    save("im_group_settings_muted_notice");

    const qint64 club = addGroup(QStringLiteral("读书会"), bob_, 3);
    // The first page goes before the second one opens, so the two never share the window. From
    // here on the local page pointer is dangling, which is why the code below casts page_ again.
    delete page_;
    page_ = nullptr;
    openSettings(club);
    save("im_group_settings_member");
    static_cast<GroupSettingsPage*>(page_)->leaveGroup();
    ASSERT_TRUE(waitUntil([&] { return confirmDialog() != nullptr; }));
    save("im_group_settings_leave_dialog");
    confirmDialog()->cancelButton()->click();
}

TEST_F(GroupScreensPng, GroupSettingsWithoutMembers) {
    // Fails the member request alone, to show the settings page with the conversation but without
    // its members.
    server_.script("GET", "/conversations/{id}/members", testserver::Script::status(500));
    openSettings(team_);
    save("im_group_settings_members_failed");
}

}  // namespace
}  // namespace app::testing
