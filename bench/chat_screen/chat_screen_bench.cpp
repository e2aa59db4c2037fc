// The chat screen against its targets:
//   a 500-member group with 1,000 messages loaded: one "message.read.notify" is applied and the
//   screen repainted                                                           under 5 ms
//   one "message.new" into that open group (appended, marked read, repainted) under 16 ms
//   a list of 1,000 conversations whose one row moves to the top (new preview) under 16 ms
//   the history dialog over 10,000 loaded messages opens (built and painted)   under 100 ms
//   each keystroke in its search field (filtered and repainted)                under 16 ms
//
// Measured on the shared 15-core build machine under heavy load (offscreen, RelWithDebInfo),
// wall-clock means; before: one widget per history row, read counts that copied the members for
// every bubble and a list rebuilt on every change; after: the history as a painted list view,
// counts from sorted read positions, a notify that relabels only the bubbles it changes and new
// messages that add only their own rows.
//   case                          before        after
//   read notify                   20.4 ms       4.5 ms
//   message.new                   25.8 ms       7.2 ms
//   conversation to the top        0.7 ms       1.2 ms   (already a painted list; left as it was)
//   history opens              20,605 ms        88 ms
//   history keystroke          95,090 ms       4.7 ms
//
//   chat_screen_bench [benchmark flags]     full run; exits 1 when a target is missed
//   QUENLO_BENCH_SHORT=1 chat_screen_bench  a brief run for CI; fails only when a case does not run

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "bench/support/bench_im_socket.h"
#include "bench/support/bench_run.h"
#include "bench/support/target_reporter.h"
#include "core/notification/notification_service.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/chat_page.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/providers/im_remote.h"
#include "features/im/providers/im_socket.h"
#include "features/im/services/chat_cache.h"
#include "features/im/widgets/chat_history_dialog.h"
#include "features/im/widgets/conversation_list_view.h"

namespace {

using namespace app;

constexpr qint64 kConversation = 7;
constexpr qint64 kMe = 1;
constexpr int kMembers = 500;
constexpr int kChatMessages = 1'000;
constexpr int kHistoryMessages = 10'000;
constexpr qint64 kFirstMessageId = 100'000;
constexpr QSize kChatSize{900, 800};
constexpr int kLoadWaitMs = 30'000;
constexpr double kReadNotifyTargetMs = 5.0;
constexpr double kHistoryOpenTargetMs = 100.0;
constexpr double kKeystrokeTargetMs = 16.0;
constexpr double kNewMessageTargetMs = 16.0;
constexpr double kConversationMoveTargetMs = 16.0;
constexpr int kConversations = 1'000;
// The chat grows by one message per iteration: a fixed count keeps the runs comparable.
constexpr int kNewMessages = 300;
constexpr int kShortNewMessages = 20;
constexpr double kFullMinTimeSeconds = 1.0;
constexpr int kSummaryLabelWidth = 62;
// Typed one character at a time, then taken back one at a time: the list narrows from every
// loaded message to a few and widens again.
constexpr auto kTyped = "budget 12";

QString memberName(qint64 userId) { return QStringLiteral("Member %1").arg(userId); }

// Texts of several kinds, so that a search keeps some rows and drops the others.
QString messageText(int i) {
    static const char* const kPhrases[] = {
        "the budget for next quarter is ready",
        "see you at the stand-up",
        "can you review the design notes before lunch",
        "the build is green again",
        "lunch at noon?",
    };
    return QStringLiteral("%1 %2").arg(QLatin1String(kPhrases[i % 5])).arg(i);
}

MessageModel chatMessage(int i, int count) {
    MessageModel m;
    m.id = kFirstMessageId + i;
    m.conversationId = kConversation;
    m.senderId = i % 3 == 0 ? kMe : 2 + i % (kMembers - 1);
    m.senderName = memberName(m.senderId);
    m.type = message_type::kText;
    m.content = messageText(i);
    // A day every hundred messages, newest today.
    m.createdAt = QDateTime::currentDateTimeUtc().addSecs(-qint64(count - i) * 864);
    return m;
}

QList<MessageModel> messages(int count) {
    QList<MessageModel> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) out.append(chatMessage(i, count));
    return out;
}

using BenchSocket = bench_support::BenchImSocket;

// The server of one large group: its members (none has read anything yet), its loaded messages
// in one answer, and receipts switched on.
class GroupRemote final : public ImRemote {
public:
    static ConversationModel group() {
        ConversationModel conversation;
        conversation.id = kConversation;
        conversation.type = conversation_type::kGroup;
        conversation.name = QStringLiteral("Everyone");
        conversation.memberCount = kMembers;
        return conversation;
    }
    QCoro::Task<QList<ConversationModel>> listConversations() override {
        co_return QList<ConversationModel>{group()};
    }
    QCoro::Task<bool> deleteConversationForMe(qint64) override { co_return false; }
    QCoro::Task<QList<ConversationMemberModel>> listMembers(qint64) override {
        QList<ConversationMemberModel> members;
        for (qint64 userId = 1; userId <= kMembers; ++userId) {
            members.append({.id = userId,
                            .conversationId = kConversation,
                            .userId = userId,
                            .userName = memberName(userId),
                            .deptName = QStringLiteral("Department %1").arg(userId % 20)});
        }
        co_return members;
    }
    QCoro::Task<ImMessageHistory> listMessages(qint64, int, ImHistoryCursor cursor) override {
        if (cursor.beforeId || cursor.afterId) co_return ImMessageHistory{.total = kChatMessages};
        co_return ImMessageHistory{.messages = messages(kChatMessages), .total = kChatMessages};
    }
    QCoro::Task<bool> deleteMessage(qint64) override { co_return false; }
    QCoro::Task<bool> revokeMessage(qint64) override { co_return false; }
    QCoro::Task<bool> isReadReceiptEnabled() override { co_return true; }
    QCoro::Task<ImUploadResult> uploadFile(QByteArray, QString) override { co_return {}; }
};

// The open chat of the group, loaded, on screen.
struct ChatRig {
    ChatRig() {
        cache = std::make_unique<ChatCache>(ChatCache::Settings{
            .host = [] { return QStringLiteral("bench.example"); }, .userId = [] { return kMe; },
            .folder = dir.path()});
        auto env = std::make_shared<ImEnvironment>();
        env->cache = cache.get();
        env->notifications = &notifications;
        env->currentUser = [] { return UserModel{.id = kMe, .name = memberName(kMe)}; };
        env->notifyNewMessage = [](const QString&, qint64, const QString&) {};
        container = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            imRemoteProvider.overrideWithValue(std::make_shared<GroupRemote>()),
            imSocketProvider.overrideWithValue(socket),
            imEnvironmentProvider.overrideWithValue(env),
        });
        QCoro::waitFor(container->read(conversationListProvider).refresh());
        page = std::make_unique<ChatPage>(*container, GroupRemote::group(), true);
        page->resize(kChatSize);
        page->show();
        QElapsedTimer waited;
        waited.start();
        while (!loaded() && waited.elapsed() < kLoadWaitMs) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    ~ChatRig() {
        page.reset();
        container.reset();
        cache->drain();
    }
    const ChatState& state() const { return container->readState(chatProvider(kConversation)); }
    bool loaded() const {
        const ChatState& s = state();
        return !s.isLoading && s.messages.size() == kChatMessages &&
               s.members.size() == kMembers && s.readReceiptEnabled;
    }

    QTemporaryDir dir;
    std::unique_ptr<ChatCache> cache;
    NotificationService notifications;
    std::shared_ptr<BenchSocket> socket = std::make_shared<BenchSocket>();
    std::unique_ptr<engine::ProviderContainer> container;
    std::unique_ptr<ChatPage> page;
};

void BM_ReadNotify(benchmark::State& state) {
    ChatRig rig;
    if (!rig.loaded()) {
        state.SkipWithError("the chat did not load");
        return;
    }
    const QString event = QStringLiteral("message.read.notify");
    // Each notify moves one other member's read position one message further, member after
    // member, so that every notify changes a label somewhere.
    std::vector<qint64> position(kMembers + 1, kFirstMessageId + kChatMessages / 2);
    qint64 next = 0;
    for (auto _ : state) {
        const qint64 userId = 2 + next++ % (kMembers - 1);
        const qint64 lastRead = ++position[userId];
        rig.socket->dispatch(event, QJsonObject{{"conversation_id", kConversation},
                                                {"user_id", userId},
                                                {"last_read_msg_id", lastRead}});
        QCoreApplication::processEvents();  // the repaint it asked for
        state.PauseTiming();
        if (rig.state().members.at(userId - 1).lastReadMsgId != lastRead)
            state.SkipWithError("the read position was not applied");
        state.ResumeTiming();
    }
}

void BM_NewMessage(benchmark::State& state) {
    ChatRig rig;
    if (!rig.loaded()) {
        state.SkipWithError("the chat did not load");
        return;
    }
    const QString event = QStringLiteral("message.new");
    qint64 id = kFirstMessageId + kChatMessages;
    for (auto _ : state) {
        ++id;
        const qint64 sender = 2 + id % (kMembers - 1);
        rig.socket->dispatch(event, QJsonObject{{"id", id},
                                                {"conversation_id", kConversation},
                                                {"sender_id", sender},
                                                {"sender_name", memberName(sender)},
                                                {"type", 1},
                                                {"content", messageText(int(id))},
                                                {"created_at", QDateTime::currentDateTimeUtc().toString(
                                                                   Qt::ISODateWithMs)}});
        // The list update, the read mark's list change and the scroll to the end are queued.
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
        state.PauseTiming();
        if (rig.state().messages.last().id != id) state.SkipWithError("the message was not shown");
        state.ResumeTiming();
    }
}

// A new message in a conversation down the list: it moves to the top with its preview.
void BM_ConversationMovesToTop(benchmark::State& state) {
    QList<ConversationModel> conversations;
    for (int i = 0; i < kConversations; ++i) {
        ConversationModel c;
        c.id = i + 1;
        c.type = i % 4 == 0 ? conversation_type::kGroup : conversation_type::kDirect;
        c.name = QStringLiteral("Conversation %1").arg(i + 1);
        c.unreadCount = i % 7;
        LastMessage last;
        last.content = messageText(i);
        last.senderName = memberName(i % 40);
        last.createdAt = QDateTime::currentDateTimeUtc().addSecs(-i * 60);
        c.lastMsg = last;
        conversations.append(c);
    }
    ConversationListView view(ConversationListView::RowStyle::wide);
    view.resize(360, 800);
    view.setConversations(conversations);
    view.show();
    QCoreApplication::processEvents();
    int turn = 0;
    for (auto _ : state) {
        const int from = 1 + (turn++ * 37) % (kConversations - 1);
        ConversationModel moved = conversations.takeAt(from);
        moved.unreadCount += 1;
        moved.lastMsg->content = messageText(turn);
        moved.lastMsg->createdAt = QDateTime::currentDateTimeUtc();
        conversations.prepend(moved);
        view.setConversations(conversations);
        QCoreApplication::processEvents();
    }
}

const MessageList& historyMessages() {
    static const MessageList all = MessageList::fromList(messages(kHistoryMessages));
    return all;
}

void BM_HistoryOpen(benchmark::State& state) {
    const MessageList& all = historyMessages();
    for (auto _ : state) {
        auto dialog = std::make_unique<ChatHistoryDialog>([&all] { return all; });
        dialog->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (dialog->footerText().isEmpty()) state.SkipWithError("the dialog shows no total");
        dialog.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_HistoryKeystroke(benchmark::State& state) {
    const MessageList& all = historyMessages();
    ChatHistoryDialog dialog([&all] { return all; });
    dialog.show();
    QCoreApplication::processEvents();
    const QString typed = QString::fromLatin1(kTyped);
    QLineEdit* field = dialog.searchField();
    int step = 0;
    for (auto _ : state) {
        // Forward through the word, then back to the empty field.
        const int phase = step++ % (2 * typed.size());
        if (phase < typed.size()) {
            field->insert(typed.at(phase));
        } else {
            field->backspace();
        }
        QCoreApplication::processEvents();
    }
    if (dialog.footerText().isEmpty()) state.SkipWithError("the dialog shows no total");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    AppTheme::apply(app);
    if (!bench_support::sqliteAvailable("chat_screen_bench")) return bench_support::kFailed;
    bench_support::limitShortRun("chat_screen_bench", bench_support::kShortRunLimitSeconds);
    const double minTime = bench_support::minTimeSeconds(kFullMinTimeSeconds);
    bench_support::registerTimed("BM_ReadNotify", BM_ReadNotify, minTime);
    bench_support::registerTimed("BM_ConversationMovesToTop", BM_ConversationMovesToTop, minTime);
    bench_support::registerTimed("BM_HistoryOpen", BM_HistoryOpen, minTime);
    benchmark::RegisterBenchmark("BM_NewMessage", BM_NewMessage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(bench_support::shortMode() ? kShortNewMessages : kNewMessages);
    bench_support::registerTimed("BM_HistoryKeystroke", BM_HistoryKeystroke, minTime);
    benchmark::Initialize(&argc, argv);
    bench_support::TargetReporter reporter(
        {
            {"BM_ReadNotify", "read notify, 500 members, 1,000 messages (apply + repaint)",
             kReadNotifyTargetMs},
            {"BM_NewMessage", "message.new into that open group (list, read mark, repaint)",
             kNewMessageTargetMs},
            {"BM_ConversationMovesToTop", "1,000 conversations, one moves to the top",
             kConversationMoveTargetMs},
            {"BM_HistoryOpen", "history dialog over 10,000 messages opens", kHistoryOpenTargetMs},
            {"BM_HistoryKeystroke", "history dialog over 10,000 messages, one keystroke",
             kKeystrokeTargetMs},
        },
        kSummaryLabelWidth);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool met = reporter.summarise();
    return bench_support::exitCode(reporter.allRan(), met);
}
