// The chat state against its target: a chat that receives 10,000 "message.new" events applies all
// of them (append, echo check, cache hand-off, and for the open chat the read mark and the list
// update) in well under a tenth of a second, because appending never copies the held messages.
//
//   im_state_bench [benchmark flags]     full run; exits 1 when a target is missed
//   QUENLO_BENCH_SHORT=1 im_state_bench  a brief run for CI; fails only when a case does not run

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "bench/support/bench_im_socket.h"
#include "bench/support/bench_run.h"
#include "bench/support/target_reporter.h"
#include "core/notification/notification_service.h"
#include "engine/state/provider_container.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/providers/im_remote.h"
#include "features/im/providers/im_socket.h"
#include "features/im/services/chat_cache.h"

namespace {

using namespace app;

constexpr qint64 kConversation = 7;
constexpr qint64 kMe = 1;
constexpr qint64 kOther = 2;
constexpr int kEvents = 10'000;
constexpr double kTargetMs = 100.0;
constexpr double kFullMinTimeSeconds = 1.0;
constexpr int kSummaryLabelWidth = 55;

using BenchSocket = bench_support::BenchImSocket;

// The server knows the one conversation and is not asked anything else.
class IdleRemote final : public ImRemote {
public:
    QCoro::Task<QList<ConversationModel>> listConversations() override {
        ConversationModel conversation;
        conversation.id = kConversation;
        conversation.type = conversation_type::kGroup;
        conversation.name = QStringLiteral("Bench");
        co_return QList<ConversationModel>{conversation};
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
};

std::vector<QJsonObject> makeEvents() {
    std::vector<QJsonObject> events;
    events.reserve(kEvents);
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int i = 1; i <= kEvents; ++i) {
        events.push_back(QJsonObject{
            {"id", i},
            {"conversation_id", kConversation},
            {"sender_id", i % 5 == 0 ? kMe : kOther},  // some come from me on another device
            {"sender_name", "Sender"},
            {"sender_avatar", "/uploads/avatars/2.png"},
            {"type", 1},
            {"content",
             QStringLiteral("Message %1: the quick brown fox jumps over the lazy dog").arg(i)},
            {"created_at", base.addSecs(i).toString(Qt::ISODateWithMs)},
        });
    }
    return events;
}

// A fresh container with one chat and the conversation list that holds it, over a temporary cache.
struct ChatRig {
    explicit ChatRig(bool chatOpen) {
        cache = std::make_unique<ChatCache>(ChatCache::Settings{
            .host = [] { return QStringLiteral("bench.example"); }, .userId = [] { return qint64(1); },
            .folder = dir.path()});
        auto env = std::make_shared<ImEnvironment>();
        env->cache = cache.get();
        env->notifications = &notifications;
        env->currentUser = [] { return UserModel{.id = kMe, .name = QStringLiteral("Me")}; };
        env->notifyNewMessage = [](const QString&, qint64, const QString&) {};
        container = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            imRemoteProvider.overrideWithValue(std::make_shared<IdleRemote>()),
            imSocketProvider.overrideWithValue(socket),
            imEnvironmentProvider.overrideWithValue(env),
        });
        QCoro::waitFor(container->read(conversationListProvider).refresh());
        container->read(chatProvider(kConversation));
        if (chatOpen) notifications.enterConversation(kConversation);
    }
    ~ChatRig() {
        container.reset();
        cache->drain();
    }
    qsizetype held() { return container->readState(chatProvider(kConversation)).messages.size(); }

    QTemporaryDir dir;
    std::unique_ptr<ChatCache> cache;
    NotificationService notifications;
    std::shared_ptr<BenchSocket> socket = std::make_shared<BenchSocket>();
    std::unique_ptr<engine::ProviderContainer> container;
};

void applyEvents(benchmark::State& state, bool chatOpen) {
    static const std::vector<QJsonObject> events = makeEvents();
    const QString name = QStringLiteral("message.new");
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<ChatRig>(chatOpen);
        state.ResumeTiming();
        for (const QJsonObject& e : events) rig->socket->dispatch(name, e);
        // The list updates of the read marks are queued behind the events.
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (rig->held() != kEvents) state.SkipWithError("not every message was applied");
        rig.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_Apply10000MessagesClosedChat(benchmark::State& state) {
    applyEvents(state, false);
}
void BM_Apply10000MessagesOpenChat(benchmark::State& state) {
    applyEvents(state, true);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench_support::sqliteAvailable("im_state_bench")) return bench_support::kFailed;
    const double minTime = bench_support::minTimeSeconds(kFullMinTimeSeconds);
    bench_support::registerTimed("BM_Apply10000MessagesClosedChat", BM_Apply10000MessagesClosedChat,
                                 minTime);
    bench_support::registerTimed("BM_Apply10000MessagesOpenChat", BM_Apply10000MessagesOpenChat,
                                 minTime);
    benchmark::Initialize(&argc, argv);
    bench_support::TargetReporter reporter(
        {
            {"BM_Apply10000MessagesClosedChat", "10,000 message.new into a chat not on screen",
             kTargetMs},
            {"BM_Apply10000MessagesOpenChat", "10,000 message.new into the open chat (read marks)",
             kTargetMs},
        },
        kSummaryLabelWidth);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool met = reporter.summarise();
    return bench_support::exitCode(reporter.allRan(), met);
}
