/*
 * Drives the new-conversation screen with simulated clicks and key presses, and checks it against
 * a test server whose stored data and received requests can be read back. Most cases run the same
 * path: openCreate() shows the page, clicks on user tiles build the selection, the start button
 * posts to /conversations, and the fixture's close handler records the result in closed_ and
 * closedWith_. Scripted replies must be in place before the step that sends the request they
 * answer. Failure cases check the notice and that the page stays open with its picks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "core/i18n/i18n.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/im/pages/create_conversation_page.h"
#include "features/im/pages/create_conversation_picked_chip.h"
#include "features/im/pages/create_conversation_user_tile.h"
#include "features/im/pages/group_settings_header_card.h"
#include "features/im/pages/group_settings_mute_toggle.h"
#include "features/im/pages/group_settings_name_dialog.h"
#include "features/im/pages/group_settings_page.h"
#include "shared/widgets/dialog_button.h"
#include "tests/integration/im_group_screens/group_screens_fixture.h"
#include "tests/support/await.h"
#include "tests/support/tap_keys.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;
using testserver::Script;

class CreateConversationFlow : public GroupScreensFixture {
protected:
    // The cast is unchecked: page_ must hold the new-conversation screen, so this must not be
    // called once openSettings() has replaced it.
    CreateConversationPage* page() { return static_cast<CreateConversationPage*>(page_); }
    // Works as a toggle, so a second call for the same user unpicks them. The user needs a tile in
    // the current list; with a search that hides them, tileFor() gives null and click() records a
    // failure.
    void pick(qint64 userId) { click(page()->tileFor(userId)); }
    void typeName(const QString& name) {
        page()->nameField()->setFocus();
        QTest::keyClicks(page()->nameField(), name);
    }
    int createRequests() const { return server_.requestCount("POST", "/conversations"); }
    // Gives the ids of the latest create request in the order they were sent, so comparisons with
    // it also check order. An empty list can mean an empty member_ids or that nothing was posted.
    QList<qint64> sentMemberIds() const {
        QList<qint64> ids;
        const auto request = lastRequest("POST", "/conversations");
        if (!request) return ids;
        for (const QJsonValue& v : jsonBody(*request).value("member_ids").toArray())
            ids.append(qint64(v.toDouble()));
        return ids;
    }
};

TEST_F(CreateConversationFlow, NamedGroupOfThreeIsCreatedListedAndHandedBack) {
    openCreate();
    pick(bob_);
    pick(carol_);
    // The spaces around the name must be gone both in the request body and in the conversation
    // handed back.
    typeName(QStringLiteral("  Launch crew "));
    click(page()->startButton());
    ASSERT_TRUE(waitUntil([&] { return closed_; }));

    // The type is checked first because value() gives a default-constructed model when the variant
    // holds something it cannot convert.
    ASSERT_EQ(closedWith_.metaType(), QMetaType::fromType<ConversationModel>());
    const ConversationModel created = closedWith_.value<ConversationModel>();
    EXPECT_EQ(created.name, QStringLiteral("Launch crew"));
    EXPECT_EQ(created.type, 2);
    const auto body = jsonBody(*lastRequest("POST", "/conversations"));
    EXPECT_EQ(body.value("type").toInt(), 2);
    EXPECT_EQ(body.value("name").toString(), QStringLiteral("Launch crew"));
    EXPECT_EQ(sentMemberIds(), (QList<qint64>{bob_, carol_}));
    const testserver::Conversation* onServer = server_.store().conversation(created.id);
    ASSERT_TRUE(onServer);
    // Two ids were sent, yet the group has three members: the server adds the signed-in creator.
    EXPECT_EQ(onServer->memberIds().size(), 3);
    ASSERT_FALSE(listState().list.isEmpty());
    EXPECT_EQ(listState().list.first().id, created.id);
}

TEST_F(CreateConversationFlow, TheNewGroupsOwnerRenamesItAndMutesEveryone) {
    openCreate();
    pick(bob_);
    pick(carol_);
    typeName(QStringLiteral("Trio"));
    click(page()->startButton());
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    // The id is copied out first; the create screen is then deleted here because openSettings()
    // overwrites page_ without deleting the old page. The null keeps TearDown() from deleting it
    // twice if no settings page opens.
    const qint64 id = closedWith_.value<ConversationModel>().id;
    delete page_;
    page_ = nullptr;

    auto* settings = openSettings(id);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->members().size(), 3);
    click(settings->headerCard());
    GroupSettingsNameDialog* dialog = nameDialog();
    ASSERT_TRUE(dialog);
    // Selecting the old name makes the typed text replace it instead of being added to it.
    dialog->field()->selectAll();
    QTest::keyClicks(dialog->field(), QStringLiteral("Trio 2"));
    click(dialog->saveButton());
    // Waits on the server's stored name, so the rename has arrived before the mute request is
    // made.
    ASSERT_TRUE(waitUntil([&] { return server_.store().conversation(id)->name == "Trio 2"; }));
    ASSERT_TRUE(settings->muteToggle());
    click(settings->muteToggle());
    ASSERT_TRUE(waitUntil([&] { return server_.store().conversation(id)->muteAll; }));
    EXPECT_EQ(listed(id)->name, QStringLiteral("Trio 2"));
}

// The user tiles are Tab stops in list order; Enter or Space ticks and unticks the focused one.
TEST_F(CreateConversationFlow, TilesArePickedByKeyboard) {
    openCreate();
    // Keyboard focus belongs to the active window: without this, focusWidget() at the end could be
    // null however the tiles behave.
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    CreateConversationUserTile* bob = page()->tileFor(bob_);
    ASSERT_NE(bob, nullptr);
    EXPECT_TRUE(bob->focusPolicy() & Qt::TabFocus);
    // Each key is pressed twice, ticking and then unticking, so every round starts with bob
    // unpicked.
    for (const auto& k : testing_support::kTapKeys) {
        SCOPED_TRACE(k.name);
        bob->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bob, k.key, k.modifiers);
        EXPECT_TRUE(page()->tileFor(bob_)->isSelected());
        QTest::keyClick(bob, k.key, k.modifiers);
        EXPECT_FALSE(page()->tileFor(bob_)->isSelected());
    }
    // Tab goes from tile to tile.
    QList<CreateConversationUserTile*> tiles = page()->findChildren<CreateConversationUserTile*>();
    // Fatal, because tiles[1] is read below.
    ASSERT_GE(tiles.size(), 2);
    // findChildren() follows the object tree, which need not match the layout. Sorting by the y
    // position within the window gives the order the user sees, which is the order Tab has to
    // follow.
    std::sort(tiles.begin(), tiles.end(), [](QWidget* a, QWidget* b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    tiles.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tiles.first(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tiles[1]);
}

// Two picks are enough even when one of them is the signed-in user. Alice's name goes into the
// generated group name, joined to Bob's by U+3001, while her id is left out of member_ids. The
// three spaces typed as a name count as no name.
TEST_F(CreateConversationFlow, BlankNameGivesPickedNamesAndTheSignedInUserIsNoMemberId) {
    openCreate();
    pick(alice_);
    pick(bob_);
    typeName(QStringLiteral("   "));
    click(page()->startButton());
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    EXPECT_EQ(jsonBody(*lastRequest("POST", "/conversations")).value("name").toString(),
              QStringLiteral("Alice\u3001Bob"));
    EXPECT_EQ(sentMemberIds(), QList<qint64>{bob_});
}

TEST_F(CreateConversationFlow, FewerThanTwoPickedAsksForMoreAndSendsNothing) {
    openCreate();
    const QString needTwo = app::tr(QStringLiteral("im.needTwoMembers"));
    // Nothing, the signed-in user alone, one other person alone.
    for (const QList<qint64>& picks : {QList<qint64>{}, {alice_}, {bob_}}) {
        while (!page()->selected().isEmpty()) page()->toggleSelect(page()->selected().first());
        // pick() toggles, so the loop above has to empty the selection first; otherwise a leftover
        // pick would be added to this round's or be undone by it.
        for (const qint64 id : picks) pick(id);
        // The button stays enabled with too few picks; the click is what brings up the notice.
        EXPECT_TRUE(page()->startButton()->isEnabled());
        click(page()->startButton());
        EXPECT_EQ(page()->lastNoticeText(), needTwo);
    }
    // Checked after the loop, so one count covers all three rounds.
    EXPECT_EQ(createRequests(), 0);
    EXPECT_FALSE(closed_);
}

TEST_F(CreateConversationFlow, RefusalAndTransportFailureKeepTheScreenAndSelection) {
    struct Case {
        const char* what;
        Script script;
        QString notice;
    };
    // An empty notice marks the transport case, whose text carries a reason that varies and is
    // therefore matched by its start. The refusal has a fixed text, and the server's own message
    // "no" does not appear in it.
    const Case cases[] = {
        {"refused", Script::reply(40001, QStringLiteral("no")),
         app::tr(QStringLiteral("im.createGroupFailed"))},
        {"dropped", Script::dropConnection(), QString()},
    };
    openCreate();
    pick(bob_);
    pick(carol_);
    for (const Case& c : cases) {
        // Removes the previous round's script so that only this round's failure answers the
        // request.
        server_.clearScripts();
        server_.script("POST", "/conversations", c.script);
        page()->nameField()->clear();
        click(page()->startButton());
        // Neither case closes the page, so the end of the attempt is seen through isCreating() and
        // not closed_. This relies on the attempt having begun by the time click() returns.
        ASSERT_TRUE(waitUntil([&] { return !page()->isCreating(); }, std::chrono::seconds(20)))
            << c.what;
        // The placeholder text is "<create failed: {0}>". Its start is 16 characters and the
        // closing bracket one more, so a size above 20 means the reason has at least 4 characters
        // and was not left empty.
        if (!c.notice.isEmpty())
            EXPECT_EQ(page()->lastNoticeText(), c.notice) << c.what;
        else
            EXPECT_TRUE(page()->lastNoticeText().startsWith(QStringLiteral("<create failed: ")) &&
                        page()->lastNoticeText().size() > 20)
                << c.what << " " << page()->lastNoticeText().toStdString();
        EXPECT_FALSE(closed_) << c.what;
        // Both picks survive, so the user can press start again without choosing anyone anew.
        EXPECT_EQ(page()->selected().size(), 2) << c.what;
        EXPECT_TRUE(page()->startButton()->isEnabled()) << c.what;
    }
}

TEST_F(CreateConversationFlow, SearchNarrowsTheListAndPicksAreRemovedFromRowOrStrip) {
    openCreate();
    page()->searchField()->setFocus();
    QTest::keyClicks(page()->searchField(), QStringLiteral(" BO "));
    // The query loses its outer spaces but keeps its capitals, and still finds Bob: matching
    // ignores case.
    EXPECT_EQ(page()->query(), QStringLiteral("BO"));
    EXPECT_TRUE(page()->tileFor(bob_));
    EXPECT_FALSE(page()->tileFor(carol_));
    pick(bob_);
    ASSERT_TRUE(page()->clearButton()->isVisible());
    click(page()->clearButton());
    EXPECT_TRUE(page()->query().isEmpty());
    EXPECT_TRUE(page()->tileFor(carol_));
    // The selection is separate from the filter, so a pick made in the narrowed list is still
    // there when the full list returns.
    EXPECT_TRUE(page()->tileFor(bob_)->isSelected());

    pick(carol_);
    pick(carol_);  // a second tap on the row removes it
    EXPECT_EQ(page()->selected().size(), 1);
    // Chips are found by an object name that ends in the user id. Bob's is the one left after
    // Carol was picked and unpicked.
    auto* chip = page()->findChild<CreateConversationPickedChip*>(
        QStringLiteral("pickedChip_%1").arg(bob_));
    ASSERT_TRUE(chip);
    click(chip->removeMark());
    EXPECT_TRUE(page()->selected().isEmpty());
    // Removing the chip has to untick the row as well, since both show the same selection.
    EXPECT_FALSE(page()->tileFor(bob_)->isSelected());

    // The clear button emptied the field earlier, so the query is exactly "nobody".
    QTest::keyClicks(page()->searchField(), QStringLiteral("nobody"));
    EXPECT_EQ(page()->emptyText(), app::tr(QStringLiteral("im.noMatchContacts")));
}

// The conversation list changes with every message; the picker shows none of it, so its rows and
// the picks in them stay as they were.
TEST_F(CreateConversationFlow, AConversationListChangeLeavesThePickerRowsAsTheyWere) {
    openCreate();
    pick(bob_);
    // A QPointer turns null when its widget is deleted. With a raw pointer, a rebuilt tile placed
    // at the same address would pass for the old one.
    const QPointer<CreateConversationUserTile> bob = page()->tileFor(bob_);
    const QPointer<CreateConversationUserTile> carol = page()->tileFor(carol_);
    ASSERT_TRUE(bob && carol);
    container_->read(contactProvider)
        .syncMyGroups({{.id = 900, .type = 2, .name = QStringLiteral("New group"), .memberCount = 3}});
    // Gives a rebuild the chance to happen before the tiles are compared.
    settle(2);
    EXPECT_EQ(page()->tileFor(bob_), bob.get());
    EXPECT_EQ(page()->tileFor(carol_), carol.get());
    EXPECT_TRUE(bob && bob->isSelected());
}

TEST_F(CreateConversationFlow, UsersOfADepartmentMissingFromTheTreeAreListedUnassigned) {
    // The tree lost "Research"; its people stay pickable.
    const QJsonArray onlySales{QJsonObject{
        {"id", sales_}, {"name", "Sales"}, {"parent_id", 0}, {"sort", 1}, {"children", QJsonArray()}}};
    // Set before openCreate(), because opening the page is what loads the tree.
    server_.script("GET", "/contacts/depts/tree", Script().withData(onlySales));
    openCreate();
    const QString unassigned = app::tr(QStringLiteral("im.unassignedDept"));
    // Bob is the one user in Sales; Alice and Carol belong to the lost department, which gives the
    // second header its count of 2. With the placeholder text the first header reads "<Sales
    // (1)>". The unassigned group comes last.
    EXPECT_EQ(page()->groupHeaders(),
              (QStringList{app::tr(QStringLiteral("im.deptMemberCount"), {QStringLiteral("Sales"), 1}),
                           app::tr(QStringLiteral("im.deptMemberCount"), {unassigned, 2})}));
    EXPECT_TRUE(page()->tileFor(alice_));
    EXPECT_TRUE(page()->tileFor(carol_));
}

TEST_F(CreateConversationFlow, DirectoryFailureShowsTheErrorViewAndRetryLoadsIt) {
    // openCreate() cannot be used here: it waits for Bob's tile, which does not appear while the
    // user list fails. The page is built by hand and stored in page_ so that TearDown() deletes
    // it.
    server_.script("GET", "/contacts/users", Script::status(500));
    auto* page = new CreateConversationPage(*container_, &window_);
    page_ = page;
    page->setGeometry(0, 0, kWidth, kHeight);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return page->body() == CreateConversationPage::Body::error; }));
    // The failure must be lifted before the click, or the retry would get the 500 again.
    server_.clearScripts();
    click(page->findChild<QPushButton*>(QStringLiteral("contactRetry")));
    ASSERT_TRUE(waitUntil([&] { return page->tileFor(bob_) != nullptr; }));
    EXPECT_EQ(page->body(), CreateConversationPage::Body::list);
}

}  // namespace
}  // namespace app::testing
