/*
 * Drives the group settings screen against the test server: renaming, muting everyone, leaving,
 * dissolving, and what each role is offered. A group comes from the base fixture (team_) or from
 * addGroup(), openSettings() shows it, and the helpers below work its dialogs. Results are checked
 * in up to four places: the page, its last notice, the conversation list and the server's store.
 * Requests run asynchronously, so tests wait for a visible effect before checking, and let things
 * settle before claiming that nothing was sent. Loops that open several pages delete the old one
 * first, because openSettings() merely overwrites page_.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/i18n/i18n.h"
#include "features/im/pages/group_settings_header_card.h"
#include "features/im/pages/group_settings_member_row.h"
#include "features/im/pages/group_settings_mute_toggle.h"
#include "features/im/pages/group_settings_name_dialog.h"
#include "features/im/pages/group_settings_page.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "tests/integration/im_group_screens/group_screens_fixture.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;
using testserver::Script;

class GroupSettingsFlow : public GroupScreensFixture {
protected:
    // Unchecked cast: page_ must be null or a settings page.
    GroupSettingsPage* page() { return static_cast<GroupSettingsPage*>(page_); }
    // Opens the rename dialog from the header card and types |name| over the current one.
    GroupSettingsNameDialog* rename(const QString& name) {
        click(page()->headerCard());
        GroupSettingsNameDialog* dialog = nameDialog();
        // Null tells the caller that the header card opened no dialog. Saving or cancelling is
        // left to the caller.
        if (!dialog) return nullptr;
        dialog->field()->selectAll();
        QTest::keyClicks(dialog->field(), name);
        return dialog;
    }
    // Taps the bottom button and answers the question with |confirm|.
    void quit(bool confirm) {
        click(page()->leaveButton());
        ConfirmDialog* dialog = confirmDialog();
        // Leaves only quit() on failure; the test itself carries on.
        ASSERT_TRUE(dialog);
        // The casts give both branches of the conditional one common type.
        click(confirm ? static_cast<QWidget*>(dialog->confirmButton())
                      : static_cast<QWidget*>(dialog->cancelButton()));
    }
    // Empty when no page is open, so it can be polled in a wait without a null check.
    QString notice() { return page() ? page()->lastNoticeText() : QString(); }
};

TEST_F(GroupSettingsFlow, OwnerRenamesTheGroupAndMutesEveryone) {
    openSettings(team_);
    ASSERT_TRUE(page()->headerCard()->isEditable());
    GroupSettingsNameDialog* dialog = rename(QStringLiteral("  Core team "));
    ASSERT_TRUE(dialog);
    click(dialog->saveButton());
    // The page takes over the trimmed name, and once it has, the server, the list and the header
    // card must all agree with it.
    ASSERT_TRUE(waitUntil([&] { return page()->conversation().name == "Core team"; }));
    EXPECT_EQ(server_.store().conversation(team_)->name, QStringLiteral("Core team"));
    EXPECT_EQ(listed(team_)->name, QStringLiteral("Core team"));
    EXPECT_EQ(page()->headerCard()->nameText(), QStringLiteral("Core team"));
    EXPECT_EQ(notice(), app::tr(QStringLiteral("im.groupNameUpdated")));

    ASSERT_TRUE(page()->muteToggle());
    // Muting starts off, so the single click below turns it on.
    EXPECT_FALSE(page()->muteToggle()->value());
    click(page()->muteToggle());
    ASSERT_TRUE(waitUntil([&] { return page()->muteAll(); }));
    EXPECT_TRUE(server_.store().conversation(team_)->muteAll);
    EXPECT_TRUE(page()->muteToggle()->value());
    EXPECT_EQ(notice(), app::tr(QStringLiteral("im.muteAllOn")));
    const auto patch = lastRequest("PATCH", QStringLiteral("/conversations/%1/mute-all").arg(team_));
    ASSERT_TRUE(patch);
    // The flag travels as the number 1; a JSON true would not compare equal.
    EXPECT_EQ(jsonBody(*patch).value("mute_all"), QJsonValue(1));
}

// The page is deleted between the request and its answer. The list must still take up the change,
// so the work of updating it cannot depend on the page being alive.
TEST_F(GroupSettingsFlow, AChangeAnsweredAfterThePageClosedStillReachesTheList) {
    struct Case {
        const char* what;
        const char* method;
        const char* path;
        std::function<void()> act;
        std::function<bool(const ConversationModel&)> shown;
    };
    // Each case pairs the action on the page with the test that recognises its effect in the list.
    const Case cases[] = {
        {"mute-all", "PATCH", "/conversations/{id}/mute-all",
         [this] { click(page()->muteToggle()); },
         [](const ConversationModel& c) { return c.muteAll == 1; }},
        {"rename", "PUT", "/conversations/{id}",
         [this] {
             GroupSettingsNameDialog* dialog = rename(QStringLiteral("Core team"));
             // Returns from the lambda alone; the wait for the request then fails as well, since
             // nothing was saved.
             ASSERT_TRUE(dialog);
             click(dialog->saveButton());
         },
         [](const ConversationModel& c) { return c.name == QStringLiteral("Core team"); }},
    };
    for (const Case& c : cases) {
        server_.clearScripts();
        // Holds the answer back for 600 ms, which leaves time to delete the page while the request
        // is still open.
        server_.script(c.method, c.path, Script::delay(600));
        delete page_;
        page_ = nullptr;
        openSettings(team_);
        ASSERT_TRUE(page()) << c.what;
        // Compared with the count before the action, so earlier requests to the same path do not
        // matter.
        const int before = server_.requestCount(c.method, c.path);
        c.act();
        // Deleting the page before the request reached the server would test a different
        // situation, so its arrival is awaited first.
        ASSERT_TRUE(waitUntil([&] { return server_.requestCount(c.method, c.path) > before; }))
            << c.what;
        // The user goes back while the server works on it.
        delete page_;
        page_ = nullptr;
        // With the page gone, the list is where the change can still show up. The pointer is
        // tested before it is followed, as listed() can give null.
        ASSERT_TRUE(waitUntil([&] { return listed(team_) && c.shown(*listed(team_)); },
                              std::chrono::seconds(5)))
            << c.what;
    }
}

TEST_F(GroupSettingsFlow, RenameDialogSendsNothingForTheSameNameAndStaysOpenWhenBlank) {
    openSettings(team_);
    // Only spaces: the dialog stays.
    GroupSettingsNameDialog* dialog = rename(QStringLiteral("   "));
    ASSERT_TRUE(dialog);
    click(dialog->saveButton());
    // The same dialog object is still there, so the blank name neither closed it nor replaced it.
    EXPECT_EQ(nameDialog(), dialog);
    // At most 30 characters.
    dialog->field()->selectAll();
    QTest::keyClicks(dialog->field(), QString(40, QChar(u'x')));
    // Forty characters are typed and the field itself stops at the limit, so no longer name can be
    // saved.
    EXPECT_EQ(dialog->field()->text().size(), GroupSettingsNameDialog::kMaxLength);
    // The current name after trimming: closes and sends nothing.
    dialog->field()->selectAll();
    // The group is already called "Team". The spaces make the typed text differ from it, which
    // shows that the comparison is made after trimming. Return saves just as the button does.
    QTest::keyClicks(dialog->field(), QStringLiteral(" Team "));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return nameDialog() == nullptr; }));
    // A request sent by mistake would go out a little later than the dialog closes; settling first
    // keeps the zero count from being read too early.
    settle(3);
    EXPECT_EQ(server_.requestCount("PUT", "/conversations/{id}"), 0);
    // Cancel sends nothing either.
    dialog = rename(QStringLiteral("Other"));
    ASSERT_TRUE(dialog);
    click(dialog->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return nameDialog() == nullptr; }));
    settle(3);
    EXPECT_EQ(server_.requestCount("PUT", "/conversations/{id}"), 0);
}

TEST_F(GroupSettingsFlow, MemberLeavesTheGroupAndTheScreenClosesWithTrue) {
    // Role 3 in a group owned by Bob makes Alice a plain member, who is offered leaving and not
    // dissolving.
    const qint64 group = addGroup(QStringLiteral("Book club"), bob_, 3);
    openSettings(group);
    EXPECT_EQ(page()->leaveButton()->text(), app::tr(QStringLiteral("im.leaveGroup")));
    // Cancelling changes nothing.
    quit(false);
    // Allows time for an unwanted request or close before both are ruled out.
    settle(3);
    EXPECT_FALSE(closed_);
    EXPECT_EQ(server_.requestCount("DELETE", "/conversations/{id}/members/me"), 0);

    quit(true);
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    EXPECT_EQ(closedWith_, QVariant(true));
    // The group itself lives on without Alice; for her it disappears from the list.
    EXPECT_FALSE(server_.store().conversation(group)->member(alice_));
    EXPECT_FALSE(listed(group));
}

TEST_F(GroupSettingsFlow, OwnerDissolvesTheGroupAndTheScreenClosesWithTrue) {
    const qint64 group = addGroup(QStringLiteral("Offsite"), alice_, 1);
    openSettings(group);
    EXPECT_EQ(page()->leaveButton()->text(), app::tr(QStringLiteral("im.dissolveThisGroup")));
    click(page()->leaveButton());
    ConfirmDialog* dialog = confirmDialog();
    ASSERT_TRUE(dialog);
    auto* content = dialog->findChild<QLabel*>(QStringLiteral("dialogContent"));
    ASSERT_TRUE(content);
    // The label holds the question with its angle brackets escaped, so the placeholder "<dissolve
    // {0}?>" shows up as &lt; and &gt;. Finding "Offsite" inside proves that the group's name was
    // filled in.
    EXPECT_TRUE(content->text().contains(QStringLiteral("&lt;dissolve Offsite?&gt;")));
    click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    EXPECT_EQ(closedWith_, QVariant(true));
    // Unlike leaving, dissolving removes the whole conversation from the server.
    EXPECT_FALSE(server_.store().conversation(group));
    EXPECT_FALSE(listed(group));
}

TEST_F(GroupSettingsFlow, RightsFollowTheUsersRoleInTheLoadedMembers) {
    struct Case {
        const char* who;
        qint64 owner;
        int aliceRole;
        bool editable, mute;
        const char* buttonKey;
        const char* aliceBadgeKey;
    };
    // Role 2 shares the owner's right to rename and mute, but gets the leave button and the
    // im.roleMember badge. Role 3 has neither right and no badge, which the empty key stands for.
    const Case cases[] = {
        {"owner", 0, 1, true, true, "im.dissolveThisGroup", "im.roleOwner"},
        {"manager", 0, 2, true, true, "im.leaveGroup", "im.roleMember"},
        {"member", 0, 3, false, false, "im.leaveGroup", ""},
    };
    for (const Case& c : cases) {
        // Role 1 means that Alice owns the group; for the other roles Bob does, because addGroup()
        // sets aliceRole only when someone else is the owner.
        const qint64 owner = c.aliceRole == 1 ? alice_ : bob_;
        const qint64 group = addGroup(QString::fromUtf8(c.who), owner, c.aliceRole);
        delete page_;
        page_ = nullptr;
        openSettings(group);
        EXPECT_EQ(page()->headerCard()->isEditable(), c.editable) << c.who;
        // Without the right to mute, the toggle is absent, not just disabled, so code that uses it
        // must expect null.
        EXPECT_EQ(page()->muteToggle() != nullptr, c.mute) << c.who;
        EXPECT_EQ(page()->leaveButton()->text(), app::tr(QString::fromUtf8(c.buttonKey))) << c.who;
        auto* row = page()->findChild<GroupSettingsMemberRow*>(
            QStringLiteral("memberRow_%1").arg(alice_));
        ASSERT_TRUE(row) << c.who;
        // An empty key means an empty badge and is not looked up as a text.
        const QString badge = *c.aliceBadgeKey ? app::tr(QString::fromUtf8(c.aliceBadgeKey)) : QString();
        EXPECT_EQ(row->badgeText(), badge) << c.who;
        // A plain member's tap on the header card opens nothing.
        click(page()->headerCard());
        EXPECT_EQ(nameDialog() != nullptr, c.editable) << c.who;
        // Closes the dialog where one opened, so the next round does not find this one through
        // nameDialog().
        if (GroupSettingsNameDialog* dialog = nameDialog()) click(dialog->cancelButton());
        ASSERT_TRUE(waitUntil([&] { return nameDialog() == nullptr; }));
    }
}

TEST_F(GroupSettingsFlow, MembersThatFailToLoadLeaveAPlainMemberWithAClearMessage) {
    // Must be scripted before the page opens, as opening it requests the members.
    server_.script("GET", "/conversations/{id}/members", Script::status(500));
    openSettings(team_);
    EXPECT_TRUE(page()->members().isEmpty());
    EXPECT_TRUE(page()->findChild<QLabel*>(QStringLiteral("noMembersText")));
    // Alice owns team_, yet without the member list the page cannot tell her role and falls back
    // to the rights of a plain member.
    EXPECT_FALSE(page()->headerCard()->isEditable());
    EXPECT_FALSE(page()->muteToggle());
    EXPECT_EQ(page()->leaveButton()->text(), app::tr(QStringLiteral("im.leaveGroup")));
    EXPECT_TRUE(notice().startsWith(QStringLiteral("<members failed: "))) << notice().toStdString();
}

// The owner whose member list failed would see only "leave", which the server refuses an owner:
// a retry brings the list and the owner's rights back; one that fails again offers it again.
TEST_F(GroupSettingsFlow, AFailedMemberListOffersARetryThatRestoresTheOwnersRights) {
    const qint64 group = addGroup(QStringLiteral("Offsite"), alice_, 1);
    // Two failures cover the load on opening and the first retry; the third request gets the real
    // list.
    server_.script("GET", "/conversations/{id}/members", Script::status(500).withTimes(2));
    openSettings(group);
    const auto asked = [&] { return server_.requestCount("GET", "/conversations/{id}/members"); };
    // The value is the total number of member requests expected after this round's click. Opening
    // the page made the first, so the retries are numbers 2 and 3.
    for (const int request : {2, 3}) {
        SCOPED_TRACE(request == 2 ? "fails again" : "answered");
        ASSERT_TRUE(page()->retryMembersButton());
        EXPECT_EQ(page()->leaveButton()->text(), app::tr(QStringLiteral("im.leaveGroup")));
        click(page()->retryMembersButton());
        // Both conditions are needed: the count rises as soon as the server has the request, while
        // isLoading() shows whether the page has dealt with the answer.
        ASSERT_TRUE(waitUntil([&] { return asked() == request && !page()->isLoading(); }));
    }
    // Alice, Bob and Carol: once they are loaded, the retry button and the empty text go away and
    // the owner's mute toggle and dissolve button return.
    EXPECT_EQ(page()->members().size(), 3);
    EXPECT_FALSE(page()->retryMembersButton());
    EXPECT_FALSE(page()->findChild<QLabel*>(QStringLiteral("noMembersText")));
    EXPECT_TRUE(page()->muteToggle());
    EXPECT_EQ(page()->leaveButton()->text(), app::tr(QStringLiteral("im.dissolveThisGroup")));
}

TEST_F(GroupSettingsFlow, RefusalsAndTransportFailuresShowTheirMessageAndChangeNothing) {
    struct Case {
        const char* what;
        Script script;
        bool transport;
    };
    const Case cases[] = {
        {"refused", Script::reply(40300, QStringLiteral("no")), false},
        {"dropped", Script::dropConnection(), true},
    };
    // A refusal shows the action's text alone. A transport failure wraps it in "<{0}: {1}>", so
    // the notice starts with a bracket, the same text and a colon, followed by a reason that is
    // not compared.
    const auto expectNotice = [&](const char* key, const Case& c) {
        const QString refusal = app::tr(QString::fromUtf8(key));
        if (c.transport)
            EXPECT_TRUE(notice().startsWith(QStringLiteral("<") + refusal + QStringLiteral(": ")))
                << key << " " << notice().toStdString();
        else
            EXPECT_EQ(notice(), refusal) << key;
    };
    // Two groups are needed because the bottom button dissolves for an owner and leaves for
    // others: Offsite covers rename, mute and dissolve, Club covers leaving.
    const qint64 offsite = addGroup(QStringLiteral("Offsite"), alice_, 1);
    const qint64 club = addGroup(QStringLiteral("Club"), bob_, 2);
    for (const Case& c : cases) {
        server_.clearScripts();
        // Scripts each method on each of the three paths, nine in all, so whichever pair an action
        // uses meets the failure. Loading the members uses GET and is not affected.
        for (const char* method : {"PUT", "PATCH", "DELETE"}) {
            server_.script(method, "/conversations/{id}", c.script);
            server_.script(method, "/conversations/{id}/mute-all", c.script);
            server_.script(method, "/conversations/{id}/members/me", c.script);
        }
        delete page_;
        page_ = nullptr;
        openSettings(offsite);

        GroupSettingsNameDialog* dialog = rename(QStringLiteral("Renamed"));
        ASSERT_TRUE(dialog);
        click(dialog->saveButton());
        // Any text will do here because the page is new and has shown no notice yet. The later
        // waits look for their own action's text, since the previous notice is still standing.
        ASSERT_TRUE(waitUntil([&] { return !notice().isEmpty(); }, std::chrono::seconds(20)));
        expectNotice("im.updateGroupNameFailed", c);
        EXPECT_EQ(page()->conversation().name, QStringLiteral("Offsite")) << c.what;

        click(page()->muteToggle());
        ASSERT_TRUE(waitUntil([&] { return notice().contains(app::tr("im.muteAllFailed")); },
                              std::chrono::seconds(20)));
        expectNotice("im.muteAllFailed", c);
        // The toggle must show off after the failed request, matching the unchanged state of the
        // group.
        EXPECT_FALSE(page()->muteToggle()->value()) << c.what;

        quit(true);
        ASSERT_TRUE(waitUntil([&] { return notice().contains(app::tr("im.dissolveFailed")); },
                              std::chrono::seconds(20)));
        expectNotice("im.dissolveFailed", c);

        delete page_;
        page_ = nullptr;
        // Opening Club also starts with an empty notice, so the dissolve failure cannot be
        // mistaken for the leave failure.
        openSettings(club);
        quit(true);
        ASSERT_TRUE(waitUntil([&] { return notice().contains(app::tr("im.leaveFailed")); },
                              std::chrono::seconds(20)));
        expectNotice("im.leaveFailed", c);
        // closed_ is not reset between rounds, so this also covers the failed dissolve before it
        // and the rounds already done.
        EXPECT_FALSE(closed_) << c.what;
        EXPECT_TRUE(listed(offsite) && listed(club)) << c.what;
    }
}

}  // namespace
}  // namespace app::testing
