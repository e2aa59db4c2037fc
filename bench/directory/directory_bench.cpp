// The directory screens against their targets, with 5,000 users in 200 departments and 1,000
// conversations (a quarter of them groups) in the conversation list:
//   opening the contacts screen, the wide directory or the new-conversation screen
//   (construct, lay out and paint the first frame)                               under 100 ms
//   one conversation-list change with that screen open (the change, the screen's
//   update and a repaint), a group's preview and a one-to-one's                  under 16 ms
//   memory: the directory and the conversations, with the three screens open     under 40 MB
// and the meeting's invite picker over the same directory, on its own:
//   opening it, and a conversation-list change with it open, as above
//   one keystroke in its search field (the search, the list and a repaint)        under 16 ms
//   one directory change (a refresh that renames one user) with it open           under 16 ms
//
// The picker measured on the shared 15-core build machine under load (offscreen, RelWithDebInfo),
// wall-clock means; before: one widget per user, all built again on each keystroke and each change
// of the contacts state, the conversation list's groups included (so slow that the figures are
// from one opening and two changes of each kind); after: rows built as they scroll into view and
// kept across a change while the user they show is the same.
//   case                              before        after
//   open                             2,858 ms      12.7 ms
//   conversation-list change (group) 34,200 ms      2.4 ms
//   conversation-list change (1:1)      56 ms       2.3 ms
//   search keystroke                 50,107 ms      7.5 ms   (worst 13.9 ms)
//   directory change                 91,510 ms      7.9 ms   (worst 9.4 ms)
//
//   directory_bench                      full run; exits 1 when a target is missed
//   QUENLO_BENCH_SHORT=1 directory_bench  a brief run for CI; fails only when a case cannot run
//
// The screens' own directory refresh after their first frame goes to the network and is left out:
// the directory is loaded already, as it is when the user comes back to a screen.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "bench/support/bench_run.h"
#include "core/notification/notification_service.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/contact/pages/contact_page.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/contact/widgets/contact_list_panel.h"
#include "features/im/pages/create_conversation_page.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/providers/im_remote.h"
#include "features/im/providers/im_socket.h"
#include "features/im/services/chat_cache.h"
#include "features/meeting/widgets/invite/contact_picker_dialog.h"

namespace {

using namespace app;

constexpr int kTopDepartments = 20;
constexpr int kChildDepartments = 9;  // per top-level department: 200 departments in all
constexpr int kUsers = 5'000;
constexpr int kConversations = 1'000;
constexpr int kGroupEvery = 4;  // every fourth conversation is a group
constexpr qint64 kMe = 1;
constexpr int kWarmUsers = 50;
constexpr int kWarmConversations = 20;
constexpr int kOpenRounds = 5;
constexpr int kShortOpenRounds = 1;
constexpr int kChanges = 40;
constexpr int kShortChanges = 4;
constexpr double kOpenTargetMs = 100.0;
constexpr double kChangeTargetMs = 16.0;
constexpr double kMemoryTargetMb = 40.0;
// Typed into the invite picker a key at a time: a first key matches everybody.
constexpr const char* kTyped = "Person 12";

constexpr int kLabelWidth = 44;

bool report(const char* name, double value, double target, const char* unit) {
    return bench_support::reportFigure(name, kLabelWidth, value, target, unit);
}

QList<contact::DepartmentModel> departmentTree() {
    QList<contact::DepartmentModel> tree;
    qint64 id = 100;
    for (int top = 0; top < kTopDepartments; ++top) {
        contact::DepartmentModel node{.id = id++, .name = QStringLiteral("Division %1").arg(top)};
        for (int child = 0; child < kChildDepartments; ++child)
            node.children.append(contact::DepartmentModel{
                .id = id++, .name = QStringLiteral("Team %1.%2").arg(top).arg(child)});
        tree.append(node);
    }
    return tree;
}

QList<ContactUserModel> directoryUsers(const QList<contact::DepartmentModel>& tree, int count) {
    QList<std::pair<qint64, QString>> departments;
    for (const contact::DepartmentModel& top : tree) {
        departments.append({top.id, top.name});
        for (const contact::DepartmentModel& child : top.children)
            departments.append({child.id, child.name});
    }
    QList<ContactUserModel> users;
    users.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto& [deptId, deptName] = departments.at(i % departments.size());
        users.append(ContactUserModel{.id = kMe + i,
                      .username = QStringLiteral("user%1").arg(i),
                      .name = QStringLiteral("Person %1").arg(i),
                      .phone = QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')),
                      .avatarUrl = i % 3 ? QString() : QStringLiteral("/uploads/a%1.png").arg(i),
                      .deptId = deptId,
                      .deptName = deptName,
                      .roleName = i % 2 ? QStringLiteral("Engineer") : QString(),
                      .status = i % 17 ? 1 : 2});
    }
    return users;
}

ConversationModel conversation(int i) {
    ConversationModel c;
    c.id = 10'000 + i;
    c.type = i % kGroupEvery == 0 ? conversation_type::kGroup : conversation_type::kDirect;
    c.name = c.type == conversation_type::kGroup ? QStringLiteral("Group %1").arg(i)
                                                 : QStringLiteral("Person %1").arg(i);
    c.memberCount = c.type == conversation_type::kGroup ? 3 + i % 40 : 2;
    LastMessage preview;
    preview.content = QStringLiteral("Preview %1").arg(i);
    preview.senderName = QStringLiteral("Person %1").arg(i % 300);
    preview.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 - i * 60'000LL, Qt::UTC);
    c.lastMsg = preview;
    return c;
}

// A connected socket that delivers nothing.
class QuietSocket final : public ImSocket {
public:
    WsHandlerId on(const QString& event, WsHandler handler) override {
        return handlers_.add(event, std::move(handler));
    }
    void off(const QString& event, const WsHandlerId& handler) override {
        handlers_.remove(event, handler);
    }
    bool send(const QString&, const QJsonObject&) override { return true; }
    bool isConnected() const override { return true; }

private:
    WsHandlerRegistry handlers_;
};

// The server lists |count| conversations and is asked nothing else.
class ListingRemote final : public ImRemote {
public:
    explicit ListingRemote(int count) : count_(count) {}
    QCoro::Task<QList<ConversationModel>> listConversations() override {
        QList<ConversationModel> list;
        for (int i = 0; i < count_; ++i) list.append(conversation(i));
        co_return list;
    }
    QCoro::Task<bool> deleteConversationForMe(qint64) override { co_return false; }
    QCoro::Task<QList<ConversationMemberModel>> listMembers(qint64) override { co_return {}; }
    QCoro::Task<ImMessageHistory> listMessages(qint64, int, ImHistoryCursor) override {
        co_return {};
    }
    QCoro::Task<bool> deleteMessage(qint64) override { co_return false; }
    QCoro::Task<bool> revokeMessage(qint64) override { co_return false; }
    QCoro::Task<bool> isReadReceiptEnabled() override { co_return false; }
    QCoro::Task<ImUploadResult> uploadFile(QByteArray, QString) override { co_return {}; }

private:
    int count_;
};

// The directory as a finished refresh leaves it.
class LoadedContacts final : public ContactNotifier {
public:
    LoadedContacts(engine::Ref& ref, int users) : ContactNotifier(ref) {
        QList<contact::DepartmentModel> tree = departmentTree();
        QList<ContactUserModel> loaded = directoryUsers(tree, users);
        setState(state().copyWith({.deptTree = std::move(tree), .users = std::move(loaded)}));
    }

    // A refresh that brings the directory back with user |index| renamed to |name|.
    void rename(qsizetype index, const QString& name) {
        QList<ContactUserModel> users = state().users;
        users[index].name = name;
        setState(state().copyWith({.users = std::move(users)}));
    }
};

// A signed-in session's container: |users| in the directory and |conversations| in the
// conversation list, which feeds the directory's groups as in the client.
struct Session {
    Session(int users, int conversations) {
        cache = std::make_unique<ChatCache>(ChatCache::Settings{
            .host = [] { return QStringLiteral("bench.example"); },
            .userId = [] { return kMe; },
            .folder = dir.path()});
        auto env = std::make_shared<ImEnvironment>();
        env->cache = cache.get();
        env->notifications = &notifications;
        env->currentUser = [] { return UserModel{.id = kMe, .name = QStringLiteral("Me")}; };
        env->notifyNewMessage = [](const QString&, qint64, const QString&) {};
        container = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            imRemoteProvider.overrideWithValue(std::make_shared<ListingRemote>(conversations)),
            imSocketProvider.overrideWithValue(std::make_shared<QuietSocket>()),
            imEnvironmentProvider.overrideWithValue(env),
            contactProvider.overrideWith([users](engine::Ref& ref) {
                return std::make_shared<LoadedContacts>(ref, users);
            }),
        });
        QCoro::waitFor(container->read(conversationListProvider).refresh());
        container->read(contactProvider);
    }
    ~Session() {
        container.reset();
        cache->drain();
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatCache> cache;
    NotificationService notifications;
    std::unique_ptr<engine::ProviderContainer> container;
};

// What the event loop would do before the next frame, without the screens' network refresh.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void paint(QWidget& screen) {
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    screen.render(&painter);
}

struct Screen {
    const char* name;
    QSize size;
    std::function<QWidget*(engine::ProviderContainer&)> make;
};

QWidget* open(const Screen& screen, engine::ProviderContainer& container) {
    QWidget* widget = screen.make(container);
    widget->resize(screen.size);
    widget->show();
    settle();
    paint(*widget);
    return widget;
}

struct Timing {
    double mean = 0;
    double worst = 0;
    int runs = 0;
    void add(double ms) {
        mean = (mean * runs + ms) / (runs + 1);
        worst = std::max(worst, ms);
        ++runs;
    }
};

// One conversation of |kind| gets a new preview and an unread message; timed up to the repaint.
Timing changes(QWidget& screen, ConversationListNotifier& list, int kind, int count) {
    Timing timing;
    int index = kind == conversation_type::kGroup ? 0 : 1;
    for (int i = 0; i < count; ++i, index = (index + kGroupEvery) % kConversations) {
        ConversationModel changed = conversation(index);
        LastMessage preview = *changed.lastMsg;
        preview.content = QStringLiteral("News %1").arg(i);
        preview.createdAt = QDateTime::currentDateTimeUtc();
        changed.lastMsg = preview;
        changed.unreadCount = 1 + i;
        QElapsedTimer timer;
        timer.start();
        list.upsertConversation(changed);
        settle();
        paint(screen);
        timing.add(timer.nsecsElapsed() / 1e6);
    }
    return timing;
}

// Types |kTyped| into the picker's search field a key at a time, then takes it back; each key is
// timed up to the repaint.
Timing keystrokes(ContactPickerDialog& picker, int count) {
    Timing timing;
    const QString typed = QString::fromLatin1(kTyped);
    QLineEdit* field = picker.searchField();
    for (int step = 0; step < count; ++step) {
        const qsizetype phase = step % (2 * typed.size());
        QElapsedTimer timer;
        timer.start();
        if (phase < typed.size()) {
            field->insert(typed.at(phase));
        } else {
            field->backspace();
        }
        settle();
        paint(picker);
        timing.add(timer.nsecsElapsed() / 1e6);
    }
    return timing;
}

// A directory refresh that renames one user, each on its own; timed up to the repaint. Every
// other one renames a user on screen.
Timing directoryChanges(QWidget& screen, LoadedContacts& contacts, int count) {
    Timing timing;
    const qsizetype users = contacts.state().users.size();
    for (int i = 0; i < count; ++i) {
        const qsizetype index = i % 2 ? 0 : (users / 2 + i) % users;
        QElapsedTimer timer;
        timer.start();
        contacts.rename(index, QStringLiteral("Renamed %1").arg(i));
        settle();
        paint(screen);
        timing.add(timer.nsecsElapsed() / 1e6);
    }
    return timing;
}

// Each figure of |timing| as |name|'s |what|, mean and worst.
bool reportTiming(const QByteArray& name, const char* what, const Timing& timing, double target) {
    const QByteArray label = name + ": " + what;
    const bool mean = report((label + " (mean)").constData(), timing.mean, target, "ms");
    const bool worst = report((label + " (worst)").constData(), timing.worst, target, "ms");
    return mean && worst;
}

// Opens |screen| a few times, then once more to keep it open through conversation-list changes of
// both kinds, and reports; returns the screen left open. |ran| goes false when a case gave nothing.
QWidget* measureScreen(const Screen& screen, engine::ProviderContainer& container, bool brief,
                       bool& ran, bool& met) {
    ConversationListNotifier& list = container.read(conversationListProvider);
    Timing opening;
    for (int round = 0; round < (brief ? kShortOpenRounds : kOpenRounds); ++round) {
        QElapsedTimer timer;
        timer.start();
        QWidget* widget = open(screen, container);
        opening.add(timer.nsecsElapsed() / 1e6);
        delete widget;
        settle();
    }
    QWidget* widget = open(screen, container);
    const int count = brief ? kShortChanges : kChanges;
    const Timing group = changes(*widget, list, conversation_type::kGroup, count);
    const Timing direct = changes(*widget, list, conversation_type::kDirect, count);
    ran = ran && opening.runs > 0 && group.runs > 0 && direct.runs > 0;

    const QByteArray name(screen.name);
    met = reportTiming(name, "open", opening, kOpenTargetMs) && met;
    met = reportTiming(name, "group changes", group, kChangeTargetMs) && met;
    met = reportTiming(name, "one-to-one changes", direct, kChangeTargetMs) && met;
    return widget;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppTheme::apply(app);
    if (!bench_support::sqliteAvailable("directory_bench")) return bench_support::kFailed;
    bench_support::limitShortRun("directory_bench", bench_support::kShortRunLimitSeconds);
    const bool brief = bench_support::shortMode();

    const Screen screens[] = {
        {"contacts screen", {420, 800},
         [](engine::ProviderContainer& c) -> QWidget* { return new ContactPage(c); }},
        {"wide directory", {ContactListPanel::kWidth, 800},
         [](engine::ProviderContainer& c) -> QWidget* { return new ContactListPanel(c); }},
        {"new conversation", {420, 800},
         [](engine::ProviderContainer& c) -> QWidget* { return new CreateConversationPage(c); }},
    };

    const Screen picker{"invite picker",
                        {ContactPickerDialog::kWidth, ContactPickerDialog::kHeight},
                        [](engine::ProviderContainer& c) -> QWidget* {
                            return new ContactPickerDialog(c, {});
                        }};

    // Warm the font, style and picture caches the way a running client already has them.
    {
        Session small(kWarmUsers, kWarmConversations);
        for (const Screen& s : screens) delete open(s, *small.container);
        delete open(picker, *small.container);
        settle();
    }

    const double rssBefore = bench_support::residentMb();
    auto session = std::make_unique<Session>(kUsers, kConversations);
    engine::ProviderContainer& container = *session->container;
    const qsizetype groups = container.readState(contactProvider).myGroups.size();
    const qsizetype users = container.readState(contactProvider).users.size();
    const qsizetype conversations = container.readState(conversationListProvider).list.size();
    std::printf("directory_bench: %lld users, %lld conversations (%lld groups)%s\n",
                static_cast<long long>(users), static_cast<long long>(conversations),
                static_cast<long long>(groups), brief ? " (short run)" : "");
    bool ran = users == kUsers && conversations == kConversations && groups > 0;
    bool met = true;

    std::vector<QWidget*> kept;
    for (const Screen& s : screens) kept.push_back(measureScreen(s, container, brief, ran, met));
    settle();
    met = report("memory: directory, conversations, 3 screens", bench_support::residentMb() - rssBefore,
                 kMemoryTargetMb, "MB") &&
          met;
    for (QWidget* widget : kept) delete widget;
    settle();

    // The meeting's invite picker on its own: the directory screens above would answer the
    // directory changes too.
    {
        QWidget* widget = measureScreen(picker, container, brief, ran, met);
        auto* dialog = static_cast<ContactPickerDialog*>(widget);
        const int count = brief ? kShortChanges : kChanges;
        const Timing keys = keystrokes(*dialog, count);
        auto& contacts = static_cast<LoadedContacts&>(container.read(contactProvider));
        const Timing renames = directoryChanges(*dialog, contacts, count);
        ran = ran && keys.runs > 0 && renames.runs > 0 && !dialog->shownIds().isEmpty();
        met = reportTiming(picker.name, "search keystroke", keys, kChangeTargetMs) && met;
        met = reportTiming(picker.name, "directory change", renames, kChangeTargetMs) && met;
        delete widget;
        settle();
    }
    std::fflush(stdout);

    session.reset();
    // Ends as the client does, through the event loop; what that leaves queued is delivered before
    // the application goes.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return bench_support::exitCode(ran, met);
}
