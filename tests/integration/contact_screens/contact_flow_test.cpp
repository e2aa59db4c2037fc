/*
 * Follows a user from the contact directory into chats and calls, at a narrow and at a wide
 * window. Narrow tests tap rows of the contact page and expect a chat page on top of the router;
 * wide tests tap the list panel, some through its details panel, and expect the messages branch
 * with the conversation selected, or a call. Lookups search the rows that exist as widgets, so the
 * tests wait for the directory and process events before they look for one. Some steps also save a
 * picture of the window, which is not compared with anything.
 */
#include "tests/integration/contact_screens/contact_flow_fixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "core/theme/app_theme.h"
#include "features/contact/pages/contact_page.h"
#include "features/contact/pages/contact_triple_layout.h"
#include "features/contact/providers/selected_contact_notifier.h"
#include "features/contact/widgets/action_button.h"
#include "features/contact/widgets/contact_detail_panel.h"
#include "features/contact/widgets/contact_list_item.h"
#include "features/contact/widgets/contact_list_panel.h"
#include "features/contact/widgets/dept_header.h"
#include "features/contact/widgets/group_tile.h"
#include "features/contact/widgets/user_tile.h"
#include "features/im/pages/chat_triple_layout.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using testing_support::waitUntil;

// Collects the widgets of type W at any depth below the content; a null content gives an empty
// list.
template <class W>
QList<W*> rows(QWidget* content) {
    return content ? content->findChildren<W*>() : QList<W*>{};
}

// Sees only rows that are built at the moment, so null does not prove that the user is missing;
// listsUser() scrolls to settle that.
UserTile* userTile(ContactPage* page, const QString& name) {
    for (UserTile* t : rows<UserTile>(page->content()))
        if (t->user().displayName() == name) return t;
    return nullptr;
}

// Whether the list has a row for the user: rows are built as they scroll into view, so the list is
// scrolled through screen by screen, then put back where it was.
bool listsUser(ContactPage* page, const QString& name) {
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("contactScroll"));
    if (!scroll) return false;
    QScrollBar* bar = scroll->verticalScrollBar();
    const int start = bar->value();
    bool found = false;
    // Moves on by one viewport height. With a height of 500 and a maximum of 700 the steps are 0,
    // 500 and 1000; the bar clamps the last to 700, so the end of the list is looked at before the
    // loop stops.
    for (int y = 0; !found; y += scroll->viewport()->height()) {
        bar->setValue(y);
        QCoreApplication::processEvents();
        found = userTile(page, name) != nullptr;
        // The maximum is read again in each round, because it may change as rows are built. A list
        // that fits the viewport takes one round.
        if (y >= bar->maximum()) break;
    }
    bar->setValue(start);
    QCoreApplication::processEvents();
    return found;
}

ContactListItem* item(ContactTripleLayout* layout, const QString& name) {
    for (ContactListItem* i : rows<ContactListItem>(layout->panel()->content()))
        if (i->name() == name) return i;
    return nullptr;
}

// Null while another page is on top, which lets the tests poll it until the chat has opened.
ChatPage* chatOnTop(engine::Router& router) {
    return qobject_cast<ChatPage*>(router.currentPage());
}

void saveWindow(QWidget& window, const char* name) {
    // Saving an image does not create folders, so the folder is made first.
    QDir().mkpath(testing_support::buildPath(QUENLO_SCREENS_DIR));
    QCoreApplication::processEvents();
    window.grab().save(
        testing_support::buildPath(QUENLO_SCREENS_DIR "/%1.png").arg(QLatin1String(name)));
}

// --- narrow --------------------------------------------------------------------------------

TEST_F(ContactFlowTest, NarrowDirectoryListsEveryoneSearchesAndOpensTheChatWithAUser) {
    signInAt(kNarrow);
    tapBottomBar(1);
    ASSERT_EQ(at(), "/contact");
    auto* page = qobject_cast<ContactPage*>(router().currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(directoryLoaded());
    // The state is loaded by now, but the page needs a turn of the event loop to build rows from
    // it.
    QCoreApplication::processEvents();

    // The demo guest's department is gone from the tree; the guest is still listed.
    const QStringList captions = [&] {
        QStringList out;
        for (DeptHeader* h : rows<DeptHeader>(page->content())) out << h->text();
        return out;
    }();
    ASSERT_FALSE(captions.isEmpty());
    // The group of users without a known department comes last and counts one person, the guest.
    EXPECT_EQ(captions.last(), app::tr("contact.unassignedDeptCount", {1}));
    EXPECT_TRUE(listsUser(page, QStringLiteral("访客 Guest")));
    saveWindow(*window_, "app_contact_narrow");

    page->searchField()->setText(QStringLiteral("bob"));
    QCoreApplication::processEvents();
    // Exactly one row is left by the search, so the tap below cannot hit somebody else.
    ASSERT_EQ(rows<UserTile>(page->content()).size(), 1);
    saveWindow(*window_, "app_contact_narrow_search");
    tap(userTile(page, QStringLiteral("Bob Li")));

    ASSERT_TRUE(waitUntil([&] { return chatOnTop(router()) != nullptr; }));
    const qint64 bob = userId("bob");
    const ConversationModel& opened = chatOnTop(router())->conversation();
    EXPECT_EQ(opened.type, 1);
    // The opened chat is compared with the direct conversation in the server's store, so a page
    // over a made-up id would fail.
    EXPECT_EQ(server_->store().findDirect(userId("alice"), bob)->id, opened.id);
    // The conversation list holds it, so that the messages branch shows it too.
    EXPECT_TRUE(waitUntil([&] {
        for (const ConversationModel& c : container().readState(conversationListProvider).list)
            if (c.id == opened.id) return true;
        return false;
    }));
}

TEST_F(ContactFlowTest, NarrowGroupRowOpensTheGroupChat) {
    signInAt(kNarrow);
    // The contact page takes its groups from the conversation list, so that list has to hold the
    // group before its row can appear.
    ASSERT_TRUE(
        waitUntil([&] { return listedNamed(QStringLiteral("项目组 Project Team")).has_value(); }));
    tapBottomBar(1);
    auto* page = qobject_cast<ContactPage*>(router().currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(directoryLoaded());
    ASSERT_TRUE(waitUntil([&] { return !rows<GroupTile>(page->content()).isEmpty(); }));
    GroupTile* project = nullptr;
    for (GroupTile* g : rows<GroupTile>(page->content()))
        if (g->group().name == QStringLiteral("项目组 Project Team")) project = g;
    // If the row was not found, project is still null and tap() fails on it with an assertion.
    tap(project);
    ASSERT_TRUE(waitUntil([&] { return chatOnTop(router()) != nullptr; }));
    EXPECT_EQ(chatOnTop(router())->conversation().id, listedNamed("项目组 Project Team")->id);
    EXPECT_FALSE(chatOnTop(router())->isEmbedded());
}

// --- wide ----------------------------------------------------------------------------------

class WideContactFlowTest : public ContactFlowTest {
protected:
    ContactTripleLayout* openContacts() {
        signInAt(kWide);
        // signInAt() cannot end its caller when an assertion fails, so this check stops the method
        // before it uses a missing shell. Tests assert on the returned pointer for the same
        // reason.
        if (HasFatalFailure()) return nullptr;
        tapSideBar(1);
        EXPECT_EQ(at(), "/contact");
        auto* layout = shell()->findChild<ContactTripleLayout*>();
        EXPECT_NE(layout, nullptr);
        EXPECT_TRUE(directoryLoaded());
        QCoreApplication::processEvents();
        return layout;
    }
};

TEST_F(WideContactFlowTest, SendingAMessageOpensTheNewChatInTheMessagesBranch) {
    ContactTripleLayout* layout = openContacts();
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(item(layout, QStringLiteral("访客 Guest")), nullptr);
    const qint64 marco = userId("marco");
    // No direct chat with Marco may exist yet, or the test would open an old conversation and not
    // show that one is created.
    ASSERT_EQ(server_->store().findDirect(userId("alice"), marco), nullptr);
    tap(item(layout, QStringLiteral("Marco Rossi")));
    ASSERT_NE(layout->details(), nullptr);
    saveWindow(*window_, "app_contact_wide_details");

    tap(layout->details()->sendMessageButton());
    ASSERT_TRUE(reaches("/im"));
    // Looked up again after the tap: the conversation must now be in the store, and its id ties
    // together the selection and the chat shown.
    const auto* created = server_->store().findDirect(userId("alice"), marco);
    ASSERT_NE(created, nullptr);
    const auto& selected = container().readState(selectedConvProvider);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->id, created->id);
    // Leaving for the messages branch also clears the selected contact.
    EXPECT_FALSE(container().readState(selectedContactProvider).has_value());
    auto* chats = shell()->findChild<ChatTripleLayout*>();
    ASSERT_NE(chats, nullptr);
    // The chat widget may follow the selection with a delay, so it is polled and not read at once.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatPage*>(chats->chat()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ChatPage*>(chats->chat())->conversation().id, created->id);
    saveWindow(*window_, "app_contact_wide_sent_to_im");
}

TEST_F(WideContactFlowTest, AGroupRowSelectsTheGroupInTheMessagesBranch) {
    ContactTripleLayout* layout = openContacts();
    ASSERT_NE(layout, nullptr);
    ASSERT_TRUE(
        waitUntil([&] { return item(layout, QStringLiteral("项目组 Project Team")) != nullptr; }));
    // Groups share the row type of the users, but a tap on one leads straight to the messages
    // branch, with no details step in between.
    tap(item(layout, QStringLiteral("项目组 Project Team")));
    ASSERT_TRUE(reaches("/im"));
    const auto& selected = container().readState(selectedConvProvider);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(selected->name, QStringLiteral("项目组 Project Team"));
}

TEST_F(WideContactFlowTest, AVideoCallFromTheDetailsRingsThePeer) {
    ContactTripleLayout* layout = openContacts();
    ASSERT_NE(layout, nullptr);
    // The call button belongs to the details panel, which this tap on the row has to open first.
    tap(item(layout, QStringLiteral("Bob Li")));
    ASSERT_NE(layout->details(), nullptr);
    tap(layout->details()->videoCallButton());
    ASSERT_TRUE(reaches("/call"));
    const auto invite = frame(QStringLiteral("call.invite"));
    ASSERT_TRUE(invite.has_value());
    // Checks the sender as well, since frames from any connected user are collected.
    EXPECT_EQ(invite->userId, userId("alice"));
    EXPECT_EQ(invite->data.value("callee_id").toInteger(), userId("bob"));
    EXPECT_EQ(invite->data.value("type").toInt(), 2);
}

}  // namespace
}  // namespace app::login_testing
