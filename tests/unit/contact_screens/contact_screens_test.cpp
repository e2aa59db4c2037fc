/*
 * Drives the contact screens, a narrow page and a wide three-column layout, as a user would,
 * against a test server with a small fixed directory. Each test gets its own provider container;
 * widgets built on it load users and departments from the server, while groups are pushed in
 * through syncMyGroups. Tests then click, type or press keys, let the event loop run, and read
 * back the child widgets and provider state. Screenshots are saved along the way. Many checks
 * depend on the order of rows and on whether a widget survived a rebuild.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "core/i18n/i18n.h"
#include "engine/state/provider_container.h"
#include "features/call/providers/call_controller.h"
#include "features/contact/pages/contact_page.h"
#include "features/contact/pages/contact_triple_layout.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/contact/providers/selected_contact_notifier.h"
#include "features/contact/widgets/action_button.h"
#include "features/contact/widgets/collapsible_header.h"
#include "features/contact/widgets/contact_detail_panel.h"
#include "features/contact/widgets/contact_list_item.h"
#include "features/contact/widgets/contact_list_panel.h"
#include "features/contact/widgets/dept_header.h"
#include "features/contact/widgets/expandable_header.h"
#include "features/contact/widgets/group_tile.h"
#include "features/contact/widgets/user_tile.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/screens.h"
#include "tests/support/tap_keys.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;
using testserver::Script;

// Shared by the suite set-up and every saveScreen call, so all pictures land in the same
// directory.
const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

// Builds expected captions through the app's own translation lookup, so the tests follow the
// wording of the language files instead of repeating it.
QString t(const char* key, const QVariantList& args = {}) {
    return app::tr(QLatin1String(key), args);
}

// Searches the whole subtree, in child order. Tests index the result and compare it with the order
// on display, so the screens have to create their rows from top to bottom. Null content gives an
// empty list.
template <class W>
QList<W*> rows(QWidget* content) {
    return content ? content->findChildren<W*>() : QList<W*>{};
}

QStringList deptCaptions(QWidget* content) {
    QStringList out;
    for (DeptHeader* h : rows<DeptHeader>(content)) out << h->text();
    return out;
}

// A small directory on the test server: 总部 > 研发中心 > 客户端组, and 市场部 with nobody;
// carol has no department and dora one the tree no longer holds. Alice's two groups are handed to
// the directory as the conversation list would.
class ContactScreensTest : public SignedInServerTest {
protected:
    // Runs once for the suite, before any fixture exists; the translations it is given must be in
    // place before t() is first used.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), kScreens);
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        SignedInServerTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the code below would go on with a server that never came up.
        if (HasFatalFailure()) return;
        // Set on the class, not on an instance, and therefore before the container exists. With an
        // empty feed the groups come from the syncMyGroups calls made here and in the tests.
        ContactNotifier::setConversationFeed({});
        auto& store = server_.store();
        store.addRole(1, QStringLiteral("管理员"));
        store.addRole(2, QStringLiteral("工程师"));
        const qint64 hq = store.addDepartment(QStringLiteral("总部"), 0, 1).id;
        const qint64 rnd = store.addDepartment(QStringLiteral("研发中心"), hq, 1).id;
        const qint64 client = store.addDepartment(QStringLiteral("客户端组"), rnd, 1).id;
        store.addDepartment(QStringLiteral("市场部"), 0, 2);
        // Alice sits one level below 总部 and Bob two levels below, yet both count for it. That is
        // where the 2 in its caption comes from, and it shows that members of nested departments
        // are added to the top one.
        store.user(alice_)->deptId = rnd;
        store.user(alice_)->roleId = 1;
        store.user(bob_)->deptId = client;
        store.user(bob_)->roleId = 2;
        store.user(bob_)->status = 2;
        testserver::User dora;
        dora.username = QStringLiteral("dora");
        dora.name = QStringLiteral("Dora");
        // An offset from the last id handed out, so that no department on the server matches it
        // and Dora has to fall under the unassigned.
        dora.deptId = client + 1000;
        dora_ = store.addUser(dora, QStringLiteral("pw")).id;

        // The container uses the fixture's HTTP client and a call controller whose links end in
        // this fixture: an outgoing event is recorded in invites_ and reported as sent, and
        // opening the call page only raises callPages_. Both lambdas hold this, so the container
        // must not outlive the fixture.
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            dioProvider.overrideWithValue(dio_),
            callControllerProvider.overrideWith([this](engine::Ref&) {
                return std::make_shared<CallController>(CallController::Links{
                    .send =
                        [this](const QString& event, const QJsonObject& data) {
                            invites_.append({event, data});
                            return true;
                        },
                    .openCallPage = [this] { ++callPages_; },
                });
            }),
        });
        // Ids 501 and 502, in this order, are the baseline that later tests sync again, changed or
        // unchanged, to see what gets rebuilt.
        contacts().syncMyGroups({
            {.id = 501, .type = 2, .name = QStringLiteral("Project Team"), .memberCount = 5},
            {.id = 502, .type = 2, .name = QStringLiteral("午餐群"), .memberCount = 3},
        });
    }

    // The order matters: the widgets were built on a reference to the container, so they go first,
    // then the container with its providers, and the server last.
    void TearDown() override {
        window_.reset();
        container_.reset();
        SignedInServerTest::TearDown();
    }

    ContactNotifier& contacts() { return container_->read(contactProvider); }

    // Waits until the load has settled, either with all four users or with an error. Not loading
    // is not enough by itself, as it says nothing about whether data has arrived. A test with
    // another number of users cannot use this and has to wait on its own condition.
    bool loaded() {
        return waitUntil([&] {
            const ContactState& s = contacts().state();
            return !s.isLoading && (s.users.size() == 4 || s.error);
        });
    }

    // Puts a screen of type W into a fresh top-level window at an exact size, without a layout
    // that could alter it. The window owns the screen, and window_ owns the window, so the
    // returned pointer dies with the next call or with a reset of window_.
    template <class W>
    W* showInWindow(QSize size) {
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        auto* w = new W(*container_, window_.get());
        w->setGeometry(QRect(QPoint(), size));
        window_->show();
        return w;
    }

    ContactPage* showPage() {
        ContactPage* page = showInWindow<ContactPage>({420, 720});
        // Not fatal, since a function that returns a value cannot use ASSERT; a load that fails
        // with an error also counts as loaded, which the retry test relies on.
        EXPECT_TRUE(loaded());
        QCoreApplication::processEvents();
        return page;
    }

    // The wide counterpart of showPage. Calling it again in one test destroys the earlier layout
    // but keeps the container, so provider state carries over and widget state does not.
    ContactTripleLayout* showLayout() {
        ContactTripleLayout* layout = showInWindow<ContactTripleLayout>({1000, 640});
        EXPECT_TRUE(loaded());
        QCoreApplication::processEvents();
        return layout;
    }

    // Clicks four pixels in from the right edge at half height, so a widget 420 wide and 56 high
    // is hit at (416, 28). A null widget fails the test but only leaves this function; the caller
    // runs on. The click may rebuild the list and delete w, so w is not used after it. The second
    // round of events handles what the first one posted.
    static void tap(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    qint64 dora_ = 0;
    // Declared ahead of window_, so that plain member destruction, which runs in reverse, would
    // also remove the widgets first.
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    // Event name and payload of every message the call controller sent, oldest first.
    QList<std::pair<QString, QJsonObject>> invites_;
    int callPages_ = 0;
};

// --- narrow screen ---------------------------------------------------------------------------

TEST_F(ContactScreensTest, TheListGroupsEveryUserUnderATopLevelDepartmentOrUnassigned) {
    ContactPage* page = showPage();
    EXPECT_EQ(page->body(), ContactPage::Body::list);
    const auto headers = rows<CollapsibleHeader>(page->content());
    // Fatal because the headers are indexed below; the groups section comes first and the contacts
    // section second.
    ASSERT_EQ(headers.size(), 2);
    EXPECT_EQ(headers[0]->text(),
              t("contact.sectionHeader", {t("contact.groupChats"), 2, t("contact.unitGroup")}));
    EXPECT_EQ(headers[1]->text(),
              t("contact.sectionHeader", {t("contact.contacts"), 4, t("contact.unitPerson")}));
    // 市场部 has nobody: no caption. Dora's department is gone, yet she is listed.
    EXPECT_EQ(deptCaptions(page->content()), (QStringList{t("contact.deptCount", {"总部", 2}),
                                                          t("contact.unassignedDeptCount", {2})}));
    QList<qint64> ids;
    for (UserTile* u : rows<UserTile>(page->content())) ids << u->user().id;
    // Follows the captions: Alice and Bob under 总部, then Carol and Dora among the unassigned. It
    // also fixes the indexes used below and in other tests, where row 1 is Bob.
    EXPECT_EQ(ids, (QList<qint64>{alice_, bob_, carol_, dora_}));
    EXPECT_EQ(rows<GroupTile>(page->content()).size(), 2);
    // Bob is not in normal standing: his avatar carries the grey dot.
    const auto tiles = rows<UserTile>(page->content());
    EXPECT_NE(tiles[1]->findChild<QWidget*>(QStringLiteral("statusDot")), nullptr);
    EXPECT_EQ(tiles[0]->findChild<QWidget*>(QStringLiteral("statusDot")), nullptr);
    testing_support::saveScreen(*window_, kScreens, "contact_page");
}

TEST_F(ContactScreensTest, SearchMatchesUsersInAnyCaseAndGroupsAsTyped) {
    ContactPage* page = showPage();
    struct Case {
        const char* query;
        ContactPage::Body body;
        QStringList captions;
    };
    // "Team" finds the group but "team" does not, whereas "BOB" finds the user Bob. A query of
    // spaces counts as no query and brings back the full list. The last one matches Bob through
    // 客户端组, since no name contains it.
    const Case cases[] = {
        {"BOB", ContactPage::Body::search, {t("contact.contactsCount", {1})}},
        {"Team", ContactPage::Body::search, {t("contact.groupChatsCount", {1})}},
        {"team", ContactPage::Body::empty, {}},
        {"   ",
         ContactPage::Body::list,
         {t("contact.deptCount", {"总部", 2}), t("contact.unassignedDeptCount", {2})}},
        {"客户端", ContactPage::Body::search, {t("contact.contactsCount", {1})}},  // by department
    };
    for (const Case& c : cases) {
        // The field is not cleared between cases, so each query also has to replace the results of
        // the one before, including going from the empty body back to the list.
        page->searchField()->setText(QString::fromUtf8(c.query));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->body(), c.body) << c.query;
        EXPECT_EQ(deptCaptions(page->content()), c.captions) << c.query;
    }
    page->searchField()->setText(QStringLiteral("bo"));
    QCoreApplication::processEvents();
    testing_support::saveScreen(*window_, kScreens, "contact_page_search");
    page->searchField()->setText(QStringLiteral("team"));
    QCoreApplication::processEvents();
    auto* text = page->content()->findChild<QLabel*>(QStringLiteral("contactEmptyText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), t("contact.noMatch"));
    testing_support::saveScreen(*window_, kScreens, "contact_page_no_match");
}

TEST_F(ContactScreensTest, CollapsedSectionsKeepTheirHeaders) {
    ContactPage* page = showPage();
    // The contacts section is folded first while the groups are still open, which proves that the
    // two fold independently. Rows and headers are looked up again after each tap because the tap
    // may have replaced them.
    tap(rows<CollapsibleHeader>(page->content())[1]);
    EXPECT_FALSE(page->contactsExpanded());
    EXPECT_TRUE(rows<UserTile>(page->content()).isEmpty());
    EXPECT_EQ(rows<GroupTile>(page->content()).size(), 2);
    tap(rows<CollapsibleHeader>(page->content())[0]);
    EXPECT_TRUE(rows<GroupTile>(page->content()).isEmpty());
    const auto headers = rows<CollapsibleHeader>(page->content());
    ASSERT_EQ(headers.size(), 2);
    EXPECT_FALSE(headers[0]->isExpanded());
    // The count is still 4 with no user row left, so it has to come from the data and not from the
    // rows built.
    EXPECT_EQ(headers[1]->text(),
              t("contact.sectionHeader", {t("contact.contacts"), 4, t("contact.unitPerson")}));
    testing_support::saveScreen(*window_, kScreens, "contact_page_collapsed");
}

TEST_F(ContactScreensTest, AFailedFirstLoadOffersARetryAndALaterFailureKeepsTheList) {
    // Fails a single request; the retry further down then gets the server's real department tree.
    server_.script("GET", "/contacts/depts/tree", Script::status(500).withTimes(1));
    ContactPage* page = showPage();
    EXPECT_EQ(page->body(), ContactPage::Body::error);
    auto* error = page->content()->findChild<QLabel*>(QStringLiteral("contactErrorText"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), *contacts().state().error);
    testing_support::saveScreen(*window_, kScreens, "contact_page_error");

    auto* retry = page->content()->findChild<QPushButton*>(QStringLiteral("contactRetry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The retry answers asynchronously, so the body has to be waited for; one round of events
    // might come too early.
    ASSERT_TRUE(waitUntil([&] { return page->body() == ContactPage::Body::list; }));

    // This time the other request fails, with users already in the state. The error is recorded
    // there, but the page must go on showing its four rows instead of the error body.
    server_.script("GET", "/contacts/users", Script::status(500).withTimes(1));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return contacts().state().error.has_value(); }));
    EXPECT_EQ(page->body(), ContactPage::Body::list);
    EXPECT_EQ(rows<UserTile>(page->content()).size(), 4);
}

TEST_F(ContactScreensTest, AnEmptyDirectorySaysSo) {
    // The groups from SetUp would be enough to show a list, so they have to go as well for the
    // directory to be empty.
    contacts().syncMyGroups({});
    server_.script("GET", "/contacts/users",
                   Script::reply(0).withData(QJsonObject{{"list", QJsonArray{}}, {"total", 0}}));
    server_.script("GET", "/contacts/depts/tree", Script::reply(0).withData(QJsonArray{}));
    // Not showPage, whose wait expects four users or an error and would run into its time limit
    // here.
    ContactPage* page = showInWindow<ContactPage>({420, 720});
    // The request count guards against passing before the load has begun, when nothing is loading
    // yet either.
    ASSERT_TRUE(waitUntil([&] {
        return server_.requestCount("GET", "/contacts/users") > 0 && !contacts().state().isLoading;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->body(), ContactPage::Body::empty);
    auto* text = page->content()->findChild<QLabel*>(QStringLiteral("contactEmptyText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), t("contact.empty"));
    testing_support::saveScreen(*window_, kScreens, "contact_page_empty");
}

TEST_F(ContactScreensTest, AChatThatCannotBeOpenedSaysSoWhetherRefusedOrUnreachable) {
    struct Case {
        const char* name;
        Script script;
    };
    // Three ways to fail: a reply with an error code, a bad HTTP status and no reply at all. All
    // have to end in the same notice.
    const Case cases[] = {
        {"refused", Script::reply(40000, "no")},
        {"http error", Script::status(502)},
        {"connection dropped", Script::dropConnection()},
    };
    ContactPage* page = showPage();
    for (const Case& c : cases) {
        // Drops the script of the previous case, so that only the one under test can answer.
        server_.clearScripts();
        server_.script("POST", "/conversations", c.script);
        tap(rows<UserTile>(page->content())[1]);
        // From the second case on, the old failure notice is still there before the tap. Seeing it
        // replaced first makes sure that the wait below is met by this attempt and not by leftover
        // text.
        EXPECT_EQ(page->lastNotice(), t("contact.creatingConversation")) << c.name;
        ASSERT_TRUE(waitUntil([&] {
            return page->lastNotice() == t("contact.startConversationFailed");
        })) << c.name;
        const auto request = lastRequest("POST", "/conversations");
        ASSERT_TRUE(request);
        // The request must name Bob's user id, the person whose row was tapped, and ask for type
        // 1, the type the one-to-one conversation has elsewhere in these tests.
        EXPECT_EQ(jsonBody(*request).value("target_user_id").toInteger(), bob_) << c.name;
        EXPECT_EQ(jsonBody(*request).value("type").toInt(), 1) << c.name;
    }
    testing_support::saveScreen(*window_, kScreens, "contact_page_start_failed");
}

// A change of the conversation list reaches the screen only when the groups it shows change, and
// then rebuilds only the group rows.
TEST_F(ContactScreensTest, AConversationListChangeRebuildsOnlyTheGroupRowsThatChanged) {
    ContactPage* page = showPage();
    int announced = 0;
    const engine::Subscription counting = container_->listen(
        contactProvider, [&](const ContactState&, const ContactState&) { ++announced; });
    // Collects the rows as guarded pointers, which turn null when their widget is destroyed. A raw
    // pointer could compare equal to a new row that happened to reuse the address. Users come
    // first, so indexes 0 to 3 are users and 4 and 5 are groups.
    auto built = [&] {
        QList<QPointer<QWidget>> out;
        for (UserTile* u : rows<UserTile>(page->content())) out.append(u);
        for (GroupTile* g : rows<GroupTile>(page->content())) out.append(g);
        return out;
    };
    const QList<QPointer<QWidget>> before = built();
    ASSERT_EQ(before.size(), 6);

    ConversationModel team{.id = 501, .type = 2, .name = QStringLiteral("Project Team"),
                           .memberCount = 5};
    const ConversationModel lunch{.id = 502, .type = 2, .name = QStringLiteral("午餐群"),
                                  .memberCount = 3};
    const ConversationModel direct{.id = 600, .type = 1, .name = QStringLiteral("Bob")};
    // With the type 1 conversation left out, what remains equals the groups synced in SetUp, in
    // the same order, so listeners must hear nothing.
    contacts().syncMyGroups({team, direct, lunch});  // a one-to-one moved between them
    EXPECT_EQ(announced, 0);

    LastMessage preview;
    preview.content = QStringLiteral("lunch?");
    // The preview and unread count do change the state, hence one announcement, but the rows show
    // neither and must be the same widgets as before.
    team.lastMsg = preview;
    team.unreadCount = 3;
    contacts().syncMyGroups({team, lunch});
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(built(), before);  // nothing the rows show changed

    // The name is on display, so now the group rows have to follow while the first four entries,
    // the users, stay the same objects.
    team.name = QStringLiteral("Project Crew");
    contacts().syncMyGroups({team, lunch});
    QCoreApplication::processEvents();
    QStringList names;
    for (GroupTile* g : rows<GroupTile>(page->content())) names << g->group().name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Project Crew"), QStringLiteral("午餐群")}));
    const QList<QPointer<QWidget>> after = built();
    EXPECT_EQ(after.mid(0, 4), before.mid(0, 4));  // the user rows stay
}

// A directory longer than the screen builds the rows on screen, the rest as they scroll in.
TEST_F(ContactScreensTest, ALongDirectoryBuildsTheRowsOnScreenAndTheRestAsTheyScrollIn) {
    // With the four fixture users this makes 64, more than fit into a window 720 high.
    constexpr int kMore = 60;
    for (int i = 0; i < kMore; ++i) {
        testserver::User u;
        u.username = QStringLiteral("extra%1").arg(i);
        // Padded to two digits, so 7 becomes "Extra 07" and the names sort in numeric order, with
        // "Extra 59" as the highest.
        u.name = QStringLiteral("Extra %1").arg(i, 2, 10, QLatin1Char('0'));
        server_.store().addUser(u, QStringLiteral("pw"));
    }
    // Built by hand with its own wait, because loaded() looks for exactly four users.
    window_ = std::make_unique<QWidget>();
    window_->resize(420, 720);
    auto* page = new ContactPage(*container_, window_.get());
    page->setGeometry(0, 0, 420, 720);
    window_->show();
    ASSERT_TRUE(waitUntil([&] { return contacts().state().users.size() == 4 + kMore; }));
    QCoreApplication::processEvents();
    // Some rows but not all: zero would mean that nothing was built, 64 that the whole directory
    // was.
    const int shown = int(rows<UserTile>(page->content()).size());
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 4 + kMore);
    auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("contactScroll"));
    ASSERT_NE(scroll, nullptr);
    // Jumps straight to the end without passing the rows between. The last row must then exist,
    // and Alice's row from the top must be gone, so rows that leave the screen are not kept.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QStringList names;
    for (UserTile* u : rows<UserTile>(page->content())) names << u->user().name;
    EXPECT_TRUE(names.contains(QStringLiteral("Extra 59")));
    EXPECT_FALSE(names.contains(QStringLiteral("Alice")));
}

// --- wide layout -----------------------------------------------------------------------------

struct HeaderShape {
    QString title;
    int count;
    friend bool operator==(const HeaderShape&, const HeaderShape&) = default;
};
// Found by GoogleTest through the argument's namespace; a failed comparison then prints for
// example "市场部(0)" instead of raw bytes.
void PrintTo(const HeaderShape& h, std::ostream* os) {
    *os << h.title.toStdString() << "(" << h.count << ")";
}

QList<HeaderShape> headersOf(ContactListPanel* panel) {
    QList<HeaderShape> out;
    for (ExpandableHeader* h : rows<ExpandableHeader>(panel->content()))
        out.append({h->title(), h->count()});
    return out;
}

// Returns the first row with that name, or null if there is none, which tests also use to prove a
// row is gone. Groups stand above users, so a group that shares a user's name would be found
// first. The pointer is good only until the next rebuild.
ContactListItem* itemNamed(ContactListPanel* panel, const QString& name) {
    for (ContactListItem* i : rows<ContactListItem>(panel->content()))
        if (i->name() == name) return i;
    return nullptr;
}

TEST_F(ContactScreensTest, WideDirectoryShowsEveryTopLevelDepartmentAndTheUnassigned) {
    ContactTripleLayout* layout = showLayout();
    EXPECT_TRUE(layout->showsEmptyState());
    // Unlike the narrow page, this list keeps 市场部 with its count of 0. Top-level departments
    // follow the two section headers, and the unassigned come last.
    EXPECT_EQ(headersOf(layout->panel()), (QList<HeaderShape>{{t("contact.groupChats"), 2},
                                                              {t("contact.contacts"), 4},
                                                              {"总部", 2},
                                                              {"市场部", 0},
                                                              {t("im.unassignedDept"), 2}}));
    EXPECT_NE(itemNamed(layout->panel(), "Dora"), nullptr);
    testing_support::saveScreen(*window_, kScreens, "contact_triple_empty");
}

TEST_F(ContactScreensTest, WideSelectionMovesBetweenUsersAndGroups) {
    ContactTripleLayout* layout = showLayout();
    tap(itemNamed(layout->panel(), "Bob"));
    ASSERT_NE(layout->details(), nullptr);
    EXPECT_EQ(layout->details()->user().id, bob_);
    // A picked user and a picked conversation exclude each other; each tap in this test checks
    // that the other provider has been emptied.
    EXPECT_FALSE(container_->readState(selectedConvProvider).has_value());
    EXPECT_TRUE(itemNamed(layout->panel(), "Bob")->isSelected());
    auto* line = layout->details()->findChild<QLabel*>(QStringLiteral("detailLine"));
    ASSERT_NE(line, nullptr);
    // Bob's own department, not the top-level one he is listed under, followed by the name of role
    // 2.
    EXPECT_EQ(line->text(), QStringLiteral("客户端组 · 工程师"));
    testing_support::saveScreen(*window_, kScreens, "contact_triple_details");

    // A group goes to the messages branch: the selection changes, the contact is cleared.
    tap(itemNamed(layout->panel(), "Project Team"));
    // Fatal, because the next line reads the id out of the optional.
    ASSERT_TRUE(container_->readState(selectedConvProvider).has_value());
    EXPECT_EQ(container_->readState(selectedConvProvider)->id, 501);
    EXPECT_FALSE(container_->readState(selectedContactProvider).has_value());
    EXPECT_TRUE(layout->showsEmptyState());
    EXPECT_TRUE(itemNamed(layout->panel(), "Project Team")->isSelected());

    // A user after a group clears the group.
    tap(itemNamed(layout->panel(), "Carol"));
    EXPECT_FALSE(container_->readState(selectedConvProvider).has_value());
    EXPECT_EQ(container_->readState(selectedContactProvider)->id, carol_);
    EXPECT_FALSE(itemNamed(layout->panel(), "Project Team")->isSelected());
}

// Rows and headers take focus by Tab and are tapped by Enter or Space; the list built anew after
// a pick or a fold keeps the keyboard on the same row.
TEST_F(ContactScreensTest, WideRowsWorkByKeyboardAndKeepTheFocusThroughARebuild) {
    ContactTripleLayout* layout = showLayout();
    // Qt reports a focus widget only for the active window, so the keyboard checks would find null
    // without this and the wait after it.
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    const std::pair<const char*, qint64> users[] = {{"Bob", bob_}, {"Carol", carol_}};
    for (const auto& k : testing_support::kTapKeys) {
        // Alternating between two users makes every key press change the details. With a single
        // user, the second key would find the right details already open and pass without doing
        // anything.
        for (const auto& [name, id] : users) {
            SCOPED_TRACE(std::string(k.name) + " on " + name);
            ContactListItem* row = itemNamed(layout->panel(), QString::fromLatin1(name));
            ASSERT_NE(row, nullptr);
            row->setFocus(Qt::TabFocusReason);
            QTest::keyClick(row, k.key, k.modifiers);
            ASSERT_TRUE(
                waitUntil([&] { return layout->details() && layout->details()->user().id == id; }));
            QCoreApplication::processEvents();
            // Asks the application for the focus instead of using row, which the rebuild after the
            // pick may have deleted.
            auto* focused = qobject_cast<ContactListItem*>(QApplication::focusWidget());
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->name(), QString::fromLatin1(name));
            EXPECT_TRUE(focused->isSelected());
        }
    }
    testing_support::saveScreen(*window_, kScreens, "contact_triple_keyboard_row");
    // A group that comes in above moves the rows down; the keyboard stays with its user.
    contacts().syncMyGroups({
        {.id = 501, .type = 2, .name = QStringLiteral("Project Team"), .memberCount = 5},
        {.id = 502, .type = 2, .name = QStringLiteral("午餐群"), .memberCount = 3},
        {.id = 503, .type = 2, .name = QStringLiteral("Design"), .memberCount = 4},
    });
    // Design appearing proves that the list has been rebuilt; checking the focus earlier could
    // look at the old rows.
    ASSERT_TRUE(waitUntil([&] { return itemNamed(layout->panel(), "Design") != nullptr; }));
    auto* still = qobject_cast<ContactListItem*>(QApplication::focusWidget());
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->name(), QStringLiteral("Carol"));

    // Tab goes on to the next row; a department header folds by keyboard and keeps the focus.
    ExpandableHeader* hq = nullptr;
    // Looks through all headers, as the sections and departments share the same widget type and
    // differ in title only.
    for (ExpandableHeader* h : rows<ExpandableHeader>(layout->panel()->content()))
        if (h->title() == QStringLiteral("总部")) hq = h;
    ASSERT_NE(hq, nullptr);
    hq->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hq, Qt::Key_Tab);
    EXPECT_NE(qobject_cast<ContactListItem*>(QApplication::focusWidget()), nullptr);
    // Going back by Backtab shows that the header and the row after it are neighbours in the Tab
    // order, and puts the focus on the header for the fold.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), hq);
    QTest::keyClick(hq, Qt::Key_Space);
    // Alice belongs to 总部, so her row disappearing is the sign that the fold has been carried out.
    ASSERT_TRUE(waitUntil([&] { return itemNamed(layout->panel(), "Alice") == nullptr; }));
    auto* folded = qobject_cast<ExpandableHeader*>(QApplication::focusWidget());
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(folded->title(), QStringLiteral("总部"));
    EXPECT_FALSE(folded->isExpanded());
    testing_support::saveScreen(*window_, kScreens, "contact_triple_keyboard_header");
}

// Each Tab stop from the top of the screen to the first person marks itself while it has the
// keyboard: a stop that looks the same with and without it leaves the user lost.
TEST_F(ContactScreensTest, EveryTabStopUpToTheFirstPersonShowsThatItHasTheKeyboard) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide layout" : "narrow screen");
        if (wide) {
            showLayout();
        } else {
            showPage();
        }
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // Into the screen by Tab, as from the side bar.
        window_->setFocus();
        QTest::keyClick(window_.get(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), window_.get()) << "no Tab stop at all";
        QStringList seen;
        // The limit ends the walk if the Tab order runs in a circle without reaching a person; the
        // check after the loop then reports the stops seen.
        for (int step = 0; step < 20; ++step) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            const QString name = QString::fromLatin1(focused->metaObject()->className()) +
                                 QLatin1Char('#') + focused->objectName();
            seen << name;
            QCoreApplication::processEvents();
            // The same widget is drawn with and without focus, and the two pictures must differ.
            // Events are processed before each grab so that pending style or repaint work is in
            // the picture.
            const QImage marked = focused->grab().toImage();
            focused->clearFocus();
            QCoreApplication::processEvents();
            const QImage plain = focused->grab().toImage();
            EXPECT_NE(marked, plain) << qPrintable(name) << " shows no focus frame (stops: "
                                     << qPrintable(seen.join(QStringLiteral(", "))) << ")";
            const auto* item = qobject_cast<ContactListItem*>(focused);
            // On the narrow page a user has a widget type of its own. In the wide list groups and
            // users share one, so the two group names from SetUp have to be ruled out; a renamed
            // group there would be taken for a person.
            const bool person = qobject_cast<UserTile*>(focused) != nullptr ||
                                (item && item->name() != QStringLiteral("Project Team") &&
                                 item->name() != QStringLiteral("午餐群"));
            if (person) break;
            // The focus was taken away for the second picture and has to be given back, so that
            // Tab moves on from this stop.
            focused->setFocus(Qt::TabFocusReason);
            QTest::keyClick(focused, Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        // Names are recorded as class, then "#", then object name, so the start of the last entry
        // tells which kind of row the walk ended on.
        EXPECT_TRUE(seen.last().startsWith(wide ? "app::ContactListItem" : "app::UserTile"))
            << qPrintable(seen.join(QStringLiteral(", ")));
        window_.reset();
    }
}

// Rows are told apart by whom they show, not by the name on them: a group that comes in above
// with a user's very name does not take the keyboard from that user's row.
TEST_F(ContactScreensTest, WideRebuildKeepsTheFocusOnThePersonNotOnANamesake) {
    ContactTripleLayout* layout = showLayout();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ContactListItem* bob = itemNamed(layout->panel(), "Bob");
    ASSERT_NE(bob, nullptr);
    bob->setFocus(Qt::TabFocusReason);
    // Opens Bob's details first. Carol only gets the focus afterwards, so her details can appear
    // later through the final key press alone.
    QTest::keyClick(bob, Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return layout->details() && layout->details()->user().id == bob_; }));
    QCoreApplication::processEvents();
    ContactListItem* carol = itemNamed(layout->panel(), "Carol");
    ASSERT_NE(carol, nullptr);
    carol->setFocus(Qt::TabFocusReason);

    contacts().syncMyGroups({
        {.id = 501, .type = 2, .name = QStringLiteral("Project Team"), .memberCount = 5},
        {.id = 504, .type = 2, .name = QStringLiteral("Carol"), .memberCount = 2},
    });
    // Waits for both rows named Carol, the new group and the user; each match adds one to the sum.
    ASSERT_TRUE(waitUntil([&] {
        int carols = 0;
        for (ContactListItem* row : rows<ContactListItem>(layout->panel()->content()))
            carols += row->name() == QStringLiteral("Carol");
        return carols == 2;
    }));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<ContactListItem*>(focused), nullptr);
    // Pressing Return reveals whose row has the focus, which the name cannot tell. On the group it
    // would select a conversation, and Carol's details would never open.
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_TRUE(
        waitUntil([&] { return layout->details() && layout->details()->user().id == carol_; }));
}

TEST_F(ContactScreensTest, WideFoldsLastAsLongAsTheLayout) {
    ContactTripleLayout* layout = showLayout();
    // Finds the header anew on each call, as a fold or a sync may have replaced it. It captures
    // the layout variable by reference and so follows the later reassignment.
    auto header = [&](const QString& title) -> ExpandableHeader* {
        for (ExpandableHeader* h : rows<ExpandableHeader>(layout->panel()->content()))
            if (h->title() == title) return h;
        return nullptr;
    };
    tap(header("总部"));
    EXPECT_EQ(itemNamed(layout->panel(), "Alice"), nullptr);
    // Dora is among the unassigned, so folding 总部 must leave her row alone.
    EXPECT_NE(itemNamed(layout->panel(), "Dora"), nullptr);
    contacts().syncMyGroups({});  // a rebuild keeps the fold
    QCoreApplication::processEvents();
    EXPECT_EQ(itemNamed(layout->panel(), "Alice"), nullptr);
    EXPECT_FALSE(header("总部")->isExpanded());

    // The container is the same one, so the fold being gone shows that it is kept in the layout
    // and not in provider state.
    layout = showLayout();  // back to the branch: a new layout, all open
    EXPECT_NE(itemNamed(layout->panel(), "Alice"), nullptr);
}

TEST_F(ContactScreensTest, WideRowsStayThroughAPreviewChangeAndFollowARename) {
    ContactTripleLayout* layout = showLayout();
    // Guarded pointers again, so a destroyed row cannot pass for a surviving one. This list is in
    // display order, with the groups at 0 and 1 and the users from 2 on, which is why the last
    // check compares from index 2.
    auto items = [&] {
        QList<QPointer<ContactListItem>> out;
        for (ContactListItem* i : rows<ContactListItem>(layout->panel()->content())) out.append(i);
        return out;
    };
    const QList<QPointer<ContactListItem>> before = items();
    ASSERT_EQ(before.size(), 6);  // two groups, four users
    ConversationModel team{.id = 501, .type = 2, .name = QStringLiteral("Project Team"),
                           .memberCount = 5};
    const ConversationModel lunch{.id = 502, .type = 2, .name = QStringLiteral("午餐群"),
                                  .memberCount = 3};
    // Only the unread count differs from what SetUp synced, and these rows do not show it.
    team.unreadCount = 7;
    contacts().syncMyGroups({team, lunch});
    QCoreApplication::processEvents();
    EXPECT_EQ(items(), before);

    team.name = QStringLiteral("Project Crew");
    contacts().syncMyGroups({team, lunch});
    QCoreApplication::processEvents();
    EXPECT_NE(itemNamed(layout->panel(), "Project Crew"), nullptr);
    EXPECT_EQ(itemNamed(layout->panel(), "Project Team"), nullptr);
    EXPECT_EQ(items().mid(2), before.mid(2));  // the user rows stay
}

TEST_F(ContactScreensTest, DetailsPlaceAVideoCallWithTheUser) {
    ContactTripleLayout* layout = showLayout();
    tap(itemNamed(layout->panel(), "Bob"));
    ASSERT_NE(layout->details(), nullptr);
    tap(layout->details()->videoCallButton());
    // Fatal, since the first entry is read below; exactly one invitation may go out for one tap.
    ASSERT_EQ(invites_.size(), 1);
    EXPECT_EQ(invites_[0].first, "call.invite");
    // The payload carries Bob's id and type 2 for the video button. The send link has reported
    // success, and the call page must have been opened once.
    EXPECT_EQ(invites_[0].second, (QJsonObject{{"callee_id", bob_}, {"type", 2}}));
    EXPECT_EQ(callPages_, 1);
    // The controller's state must name Bob as the peer, with the name taken from the contact, as
    // no server reply is involved in this call.
    const CallState& call = container_->readState(callControllerProvider);
    EXPECT_EQ(call.peer.userId, bob_);
    EXPECT_EQ(call.peer.name, "Bob");
}

TEST_F(ContactScreensTest, SendingAMessageThatFailsStaysOnTheDetails) {
    ContactTripleLayout* layout = showLayout();
    tap(itemNamed(layout->panel(), "Bob"));
    server_.script("POST", "/conversations", Script::dropConnection());
    tap(layout->details()->sendMessageButton());
    ASSERT_TRUE(waitUntil([&] {
        // The details are checked for null inside the wait, as they would be gone if the failure
        // dropped the selection.
        return layout->details() &&
               layout->details()->lastNotice() == t("contact.startConversationFailed");
    }));
    // The failed attempt must leave both selections as they were: Bob still picked, and no
    // conversation half opened.
    EXPECT_EQ(container_->readState(selectedContactProvider)->id, bob_);
    EXPECT_FALSE(container_->readState(selectedConvProvider).has_value());
}

}  // namespace
}  // namespace app::testing
