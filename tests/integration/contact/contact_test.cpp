/*
 * Checks the contact directory at two levels: the API calls that fetch users and departments, and
 * the notifier that keeps them as state with search and groups. Both talk to the test server,
 * whose store supplies real data and whose scripts replace single replies with refusals or HTTP
 * errors. Groups reach the notifier from a conversation feed, a hook set on the class and not on
 * an object, so a fake feed has to be installed before the notifier is read and is cleared again
 * after the test. Each test creates its container late, after the server has been prepared.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <memory>

#include "engine/state/provider_container.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/contact/services/contact_api.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/await.h"
#include "tests/unit/im_models/test_texts.h"

namespace app::testing {
namespace {

using testing_support::await;
using testserver::Script;

// Stands in for the conversation list: a state holding a list of conversations.
struct FakeListState {
    QList<ConversationModel> list;
};
class FakeConversationList : public engine::StateNotifier<FakeListState> {
public:
    FakeConversationList() : engine::StateNotifier<FakeListState>(FakeListState{}) {}
    // The list is replaced as a whole through setState, which is what reaches the listener that
    // the fake feed registers.
    void set(QList<ConversationModel> list) { setState(FakeListState{std::move(list)}); }
};
const engine::Provider<FakeConversationList> fakeListProvider{
    [](engine::Ref&) { return std::make_shared<FakeConversationList>(); }};

// Points the notifier's feed hook at the fake list. The hook gets the present list as a starting
// value and a listener for later changes, so a list filled before the notifier exists is not
// missed.
void installFakeFeed() {
    ContactNotifier::setConversationFeed([](engine::Ref& ref, auto onChange) {
        engine::ProviderContainer& container = ref.container();
        ContactNotifier::ConversationFeedLink link;
        link.current = container.readState(fakeListProvider).list;
        // The subscription travels back inside the link, which leaves its lifetime to the receiver
        // of the link.
        link.subscription = container.listen(
            fakeListProvider,
            [onChange](const FakeListState&, const FakeListState& next) { onChange(next.list); });
        return link;
    });
}

// The member count matters for type 0: with 5 members such a conversation counts as a group in the
// tests below, with 2 it does not.
ConversationModel conversation(qint64 id, int type, int memberCount = 2) {
    return ConversationModel{.id = id, .type = type, .memberCount = memberCount};
}

QList<qint64> idsOf(const QList<ContactUserModel>& users) {
    QList<qint64> ids;
    for (const ContactUserModel& u : users) ids.append(u.id);
    return ids;
}

class ContactTest : public SignedInServerTest {
protected:
    // The texts are installed once for the suite; the failure test compares against one of them.
    static void SetUpTestSuite() { installMessageTexts(); }

    void SetUp() override {
        SignedInServerTest::SetUp();
        // Without the real conversation list: the tests that need one install a fake.
        ContactNotifier::setConversationFeed({});
        api_ = std::make_unique<ContactApi>(*dio_);
    }
    void TearDown() override {
        // The container goes first, while the feed and the HTTP client that its notifier was built
        // with are still there. Clearing the hook then keeps a fake feed out of the next test.
        container_.reset();
        ContactNotifier::setConversationFeed({});
        SignedInServerTest::TearDown();
    }

    // Users up to |count| in all, in one department.
    void fillDirectory(int count) {
        const qint64 dept = server_.store().addDepartment(QStringLiteral("Everyone"), 0, 1).id;
        // The three seeded users join the department as well; otherwise they would show up among
        // the unassigned ones.
        for (const qint64 id : {alice_, bob_, carol_}) server_.store().user(id)->deptId = dept;
        // Counting starts at the users already stored: with 3 present and a count of 1203, user3
        // to user1202 are added, which makes 1200 new ones. A count at or below the present number
        // adds nobody.
        for (int i = int(server_.users().size()); i < count; ++i) {
            testserver::User u;
            u.username = QStringLiteral("user%1").arg(i);
            u.name = QStringLiteral("User %1").arg(i);
            u.deptId = dept;
            server_.store().addUser(u, QStringLiteral("pw"));
        }
    }

    // Builds the container on first use, so that a test can fill the store before the notifier
    // exists. Later calls return the notifier of that same container, with its state kept.
    ContactNotifier& notifier() {
        if (!container_)
            container_ = std::make_unique<engine::ProviderContainer>(
                std::vector<engine::Override>{dioProvider.overrideWithValue(dio_)});
        return container_->read(contactProvider);
    }

    std::unique_ptr<ContactApi> api_;
    std::unique_ptr<engine::ProviderContainer> container_;
};

TEST_F(ContactTest, ListsOnePageOfUsers) {
    const ContactApi::UserPage page = await(api_->listUsers());
    EXPECT_EQ(idsOf(page.users), (QList<qint64>{alice_, bob_, carol_}));
    EXPECT_EQ(page.total, 3);
    EXPECT_EQ(page.users[1].name, "Bob");
    EXPECT_EQ(page.users[1].username, "bob");
    EXPECT_EQ(page.users[1].status, 1);
    const auto request = lastRequest("GET", "/contacts/users");
    ASSERT_TRUE(request);
    // Called without arguments, the API asks for the first page with 500 users to a page.
    EXPECT_EQ(request->query.queryItemValue("page"), "1");
    EXPECT_EQ(request->query.queryItemValue("page_size"), "500");

    // Each script here is good for one reply, so the second one answers the next call. A refusal
    // code gives an empty page without throwing, while a reply that lacks its list still keeps the
    // total it names.
    server_.script("GET", "/contacts/users", Script::reply(50000, "down").withTimes(1));
    const auto refused = await(api_->listUsers());
    EXPECT_TRUE(refused.users.isEmpty());
    EXPECT_EQ(refused.total, 0);
    server_.script("GET", "/contacts/users",
                   Script::reply(0).withData(QJsonObject{{"total", 9}}).withTimes(1));
    const auto noList = await(api_->listUsers());
    EXPECT_TRUE(noList.users.isEmpty());
    EXPECT_EQ(noList.total, 9);
}

TEST_F(ContactTest, PagesUntilTheWholeDirectoryIsIn) {
    fillDirectory(1203);
    const ContactApi::UserPage all = await(api_->listAllUsers());
    EXPECT_EQ(all.users.size(), 1203);
    EXPECT_EQ(all.total, 1203);
    QList<qint64> ids = idsOf(all.users);
    std::sort(ids.begin(), ids.end());
    // On sorted ids std::unique returns the end only if no two neighbours are equal, so this shows
    // that no user was taken from two pages.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // At 500 users a page, 1203 users come as 500, 500 and 203, hence three requests.
    EXPECT_EQ(server_.requestCount("GET", "/contacts/users"), 3);
}

// The server claims 10 users but repeats the same two. Going by the total, pages of two would mean
// five requests; the loop has to end at the second, which brings nobody new, and the repeated
// users must not be added twice.
TEST_F(ContactTest, StopsWhenTheServerIgnoresThePage) {
    const QJsonArray same{QJsonObject{{"id", 1}, {"name", "A"}},
                          QJsonObject{{"id", 2}, {"name", "B"}}};
    server_.script("GET", "/contacts/users",
                   Script::reply(0).withData(QJsonObject{{"list", same}, {"total", 10}}));
    const auto all = await(api_->listAllUsers(2));
    EXPECT_EQ(idsOf(all.users), (QList<qint64>{1, 2}));
    EXPECT_EQ(server_.requestCount("GET", "/contacts/users"), 2);
}

TEST_F(ContactTest, KeepsWhatItGatheredWhenALaterPageIsRefused) {
    fillDirectory(5);
    // The first reply is scripted for one use and the refusal for the rest, so page one succeeds
    // and page two fails. The test depends on the scripts being used in this order.
    server_.script(
        "GET", "/contacts/users",
        Script::reply(0)
            .withData(QJsonObject{
                {"list", QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}}}, {"total", 5}})
            .withTimes(1));
    server_.script("GET", "/contacts/users", Script::reply(50000, "down"));
    const auto all = await(api_->listAllUsers(2));
    EXPECT_EQ(idsOf(all.users), (QList<qint64>{1, 2}));
}

TEST_F(ContactTest, ReadsTheDepartmentTree) {
    auto& store = server_.store();
    // A parent of 0 makes a root, so the four departments come back as one tree with HQ on top and
    // Client two levels below it.
    const qint64 hq = store.addDepartment(QStringLiteral("HQ"), 0, 1).id;
    const qint64 rnd = store.addDepartment(QStringLiteral("R&D"), hq, 1).id;
    store.addDepartment(QStringLiteral("Client"), rnd, 1);
    store.addDepartment(QStringLiteral("Sales"), hq, 2);
    const QList<contact::DepartmentModel> tree = await(api_->getDeptTree());
    ASSERT_EQ(tree.size(), 1);
    EXPECT_EQ(tree[0].name, "HQ");
    ASSERT_EQ(tree[0].children.size(), 2);
    EXPECT_EQ(tree[0].children[0].name, "R&D");
    EXPECT_EQ(tree[0].children[0].children[0].name, "Client");
    EXPECT_TRUE(tree[0].children[1].children.isEmpty());

    server_.script("GET", "/contacts/depts/tree", Script::reply(40300, "no"));
    EXPECT_TRUE(await(api_->getDeptTree()).isEmpty());
}

TEST_F(ContactTest, RefreshLoadsEveryUserAndTheTree) {
    fillDirectory(1203);
    testserver::User stray;
    stray.username = QStringLiteral("stray");
    // The name is left unset too, which makes displayName() fall back to the username.
    stray.deptId = 999;  // a department the tree does not hold
    const qint64 strayId = server_.store().addUser(stray, QStringLiteral("pw")).id;

    ContactNotifier& contacts = notifier();
    // A QCoro task starts running when it is called and stops at its first suspension, so the
    // loading flag can be seen here before the task is awaited.
    QCoro::Task<void> refresh = contacts.refresh();
    EXPECT_TRUE(contacts.state().isLoading);
    await(std::move(refresh));

    const ContactState& state = contacts.state();
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.error);
    // The filled directory of 1203 plus the stray user.
    EXPECT_EQ(state.users.size(), 1204);
    ASSERT_EQ(state.deptTree.size(), 1);
    EXPECT_EQ(state.deptTree[0].name, "Everyone");
    EXPECT_EQ(idsOf(state.unassignedUsers()), (QList<qint64>{strayId}));
    EXPECT_EQ(state.users.last().displayName(), "stray");
}

TEST_F(ContactTest, AFailedRefreshKeepsTheListsAndSaysWhy) {
    ContactNotifier& contacts = notifier();
    await(contacts.refresh());
    ASSERT_EQ(contacts.state().users.size(), 3);

    // An HTTP error on one of the two requests is enough to fail the refresh. It is scripted for
    // one use, so the third refresh gets through and clears the error.
    server_.script("GET", "/contacts/depts/tree", Script::status(500).withTimes(1));
    await(contacts.refresh());
    EXPECT_FALSE(contacts.state().isLoading);
    ASSERT_TRUE(contacts.state().error);
    // Said in the system's own words; what the failure says of itself stays in the log.
    EXPECT_TRUE(contacts.state().error->startsWith("<load failed: "))
        << contacts.state().error->toStdString();
    EXPECT_FALSE(contacts.state().error->contains("HttpRequestError"))
        << contacts.state().error->toStdString();
    EXPECT_EQ(contacts.state().users.size(), 3);

    await(contacts.refresh());
    EXPECT_FALSE(contacts.state().error);
}

TEST_F(ContactTest, ARefusalEmptiesTheListsWithoutAnError) {
    ContactNotifier& contacts = notifier();
    await(contacts.refresh());
    // Here the HTTP exchange succeeds and the code in the body refuses. That counts as an answer
    // with nothing in it, so the old lists are dropped, unlike after an HTTP error.
    server_.script("GET", "/contacts/users", Script::reply(50000, "down"));
    server_.script("GET", "/contacts/depts/tree", Script::reply(50000, "down"));
    await(contacts.refresh());
    EXPECT_TRUE(contacts.state().users.isEmpty());
    EXPECT_TRUE(contacts.state().deptTree.isEmpty());
    EXPECT_FALSE(contacts.state().error);
}

TEST_F(ContactTest, SearchMatchesNamesInAnyCaseAndOtherFieldsAsTyped) {
    auto& store = server_.store();
    const qint64 rnd = store.addDepartment(QStringLiteral("R&D Lab"), 0, 1).id;
    const auto edit = [&](qint64 id, const char* name, const char* username, const char* phone) {
        testserver::User* u = store.user(id);
        u->name = QString::fromUtf8(name);
        u->username = QString::fromUtf8(username);
        u->phone = QString::fromUtf8(phone);
        u->deptId = rnd;
    };
    edit(alice_, "Zhang Wei", "wei", "13800001111");
    edit(bob_, "Li Na", "lizh", "13900002222");
    edit(carol_, "Carol", "carol", "0571138");
    ContactNotifier& contacts = notifier();
    await(contacts.refresh());

    struct Case {
        const char* query;
        QList<qint64> expected;
    };
    // "ZH" finds Alice through her name and Bob through his username lizh. "138" starts Alice's
    // number and ends Carol's 0571138, so a phone matches at any position. The department matches
    // as "R&D" but not as "r&d", and an empty query returns everyone.
    const Case cases[] = {
        {"", {alice_, bob_, carol_}},
        {"ZH", {alice_, bob_}},
        {"zh", {alice_, bob_}},
        {"138", {alice_, carol_}},
        {"R&D", {alice_, bob_, carol_}},
        {"r&d", {}},
        {"nobody", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(idsOf(contacts.searchUsers(QString::fromUtf8(c.query))), c.expected);
    }
}

TEST_F(ContactTest, GroupsFollowTheConversationList) {
    // The hook has to be in place before contactProvider is first read below, because the feed is
    // linked to the notifier that this read creates.
    installFakeFeed();
    container_ = std::make_unique<engine::ProviderContainer>(
        std::vector<engine::Override>{dioProvider.overrideWithValue(dio_)});
    FakeConversationList& list = container_->read(fakeListProvider);
    // Filled before the notifier exists, so the first check covers the starting value of the feed
    // and the next set() covers its listener.
    list.set({conversation(1, 1), conversation(2, 2), conversation(3, 3), conversation(4, 0, 5)});

    ContactNotifier& contacts = container_->read(contactProvider);
    const auto groupIds = [&] {
        QList<qint64> ids;
        for (const ConversationModel& c : contacts.state().myGroups) ids.append(c.id);
        return ids;
    };
    // Types 2 and 3 are groups, type 1 is not, and the type 0 conversation gets in with its 5
    // members.
    EXPECT_EQ(groupIds(), (QList<qint64>{2, 3, 4}));

    list.set({conversation(2, 2), conversation(5, 2)});
    // The groups are replaced and not merged: 3 and 4 disappear along with their conversations.
    EXPECT_EQ(groupIds(), (QList<qint64>{2, 5}));

    // A sync after a failed refresh clears the error text.
    server_.script("GET", "/contacts/users", Script::status(502).withTimes(1));
    await(contacts.refresh());
    ASSERT_TRUE(contacts.state().error);
    list.set({});
    EXPECT_TRUE(groupIds().isEmpty());
    EXPECT_FALSE(contacts.state().error);
}

TEST_F(ContactTest, WithoutAFeedGroupsComeOnlyFromSync) {
    ContactNotifier& contacts = notifier();
    EXPECT_TRUE(contacts.state().myGroups.isEmpty());
    // Conversation 3 has type 0 and two members, so it is left out like the type 1 conversation.
    contacts.syncMyGroups({conversation(1, 1), conversation(2, 2), conversation(3, 0, 2)});
    ASSERT_EQ(contacts.state().myGroups.size(), 1);
    EXPECT_EQ(contacts.state().myGroups[0].id, 2);
}

}  // namespace
}  // namespace app::testing
