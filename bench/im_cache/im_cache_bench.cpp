// The message cache against its targets: opening a conversation that holds many cached messages
// reads its newest page quickly, and a server page of messages is written as one fast batch.
//
//   im_cache_bench [benchmark flags]     full run; exits 1 when a target is missed
//   QUENLO_BENCH_SHORT=1 im_cache_bench  a brief run for CI; fails only when a case does not run

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <memory>

#include "bench/support/bench_run.h"
#include "bench/support/target_reporter.h"
#include "features/im/services/chat_cache.h"

namespace {

using app::ChatCache;
using app::MessageModel;

constexpr qint64 kOpenedConversation = 1;
// The labels handed to the reporter in main spell out 100,000 messages and a batch of 1,000 as
// text, so a change here or to kWriteBatch must be repeated there.
constexpr int kCachedInOpenedConversation = 100'000;
constexpr int kOtherConversations = 40;
constexpr int kCachedPerOtherConversation = 500;
constexpr int kSeedBatch = 1'000;
constexpr int kWriteBatch = 1'000;
constexpr double kNewestPageTargetMs = 5.0;
constexpr double kBatchWriteTargetMs = 20.0;
constexpr double kFullMinTimeSeconds = 0.5;
constexpr int kSummaryLabelWidth = 60;

// waitFor spins an event loop until the task finishes, so a timed call covers the whole task. A
// QCoreApplication must already exist.
template <class T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

// Everything derives from the id, so runs write identical data. Id 18 gives sender 1001, and each
// id is one second later than the one before, so a higher id is a newer message.
MessageModel benchMessage(qint64 id, qint64 conversationId) {
    return MessageModel{
        .id = id,
        .conversationId = conversationId,
        .senderId = 1000 + id % 17,
        .senderName = QStringLiteral("Sender %1").arg(id % 17),
        .senderAvatar = QStringLiteral("/uploads/avatars/%1.png").arg(id % 17),
        .content =
            QStringLiteral("Message %1: the quick brown fox jumps over the lazy dog").arg(id),
        .atUsers = {1, 2},
        .createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + id * 1000, Qt::UTC)};
}

// One cache over a temporary folder, seeded once for the whole run.
class CacheBench {
public:
    static CacheBench& get() { return *instance(); }
    // Hands out the owning pointer itself so that main can destroy the bench early. A
    // function-local static would otherwise outlive main's application object. Any call after that
    // reset builds and seeds a new bench.
    static std::unique_ptr<CacheBench>& instance() {
        static std::unique_ptr<CacheBench> bench;
        if (!bench) bench.reset(new CacheBench());
        return bench;
    }

    ChatCache& cache() { return *cache_; }
    // Reserves a run of count ids that no earlier caller had. After seeding, the first batch of
    // 1,000 gets 120001 to 121000 and the next starts at 121001.
    qint64 takeIds(int count) {
        const qint64 first = nextId_;
        nextId_ += count;
        return first;
    }

private:
    CacheBench() {
        cache_ = std::make_unique<ChatCache>(ChatCache::Settings{
            .host = [] { return QStringLiteral("bench.example:8443"); },
            .userId = [] { return qint64(1); },
            .folder = dir_.path()});
        // The opened conversation's messages interleave with other conversations', as they arrive.
        qint64 id = 1;
        QList<MessageModel> batch;
        int opened = 0;
        int others = 0;
        const int otherTotal = kOtherConversations * kCachedPerOtherConversation;
        while (opened < kCachedInOpenedConversation || others < otherTotal) {
            // Every sixth id goes to another conversation until those are full; once the opened
            // one is full, the rest go there too. With these constants both fill together: ids 1
            // to 120000 hold 20,000 multiples of six and 100,000 others.
            const bool toOther =
                others < otherTotal && (id % 6 == 0 || opened >= kCachedInOpenedConversation);
            if (toOther) {
                // Deals round the conversations 2 to 41: the 40th message lands in 41 and the next
                // in 2 again, so each ends with 500.
                batch.append(benchMessage(id, 2 + others % kOtherConversations));
                ++others;
            } else {
                batch.append(benchMessage(id, kOpenedConversation));
                ++opened;
            }
            ++id;
            if (batch.size() == kSeedBatch) {
                // The exchange leaves an empty list behind, so the size check starts again from
                // zero.
                await(cache_->upsertAll(std::exchange(batch, {})));
            }
        }
        // Writes a last partial batch. The present 120,000 messages divide evenly, so nothing is
        // left over.
        if (!batch.isEmpty()) await(cache_->upsertAll(batch));
        nextId_ = id;
    }

    // Declared before the cache so that it is destroyed after it: the folder must exist until the
    // cache has closed.
    QTemporaryDir dir_;
    std::unique_ptr<ChatCache> cache_;
    qint64 nextId_ = 1;
};

void BM_OpenConversationNewestPage(benchmark::State& state) {
    ChatCache& cache = CacheBench::get().cache();
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<MessageModel> page = await(cache.queryByConversation(kOpenedConversation));
        rows = page.size();
        benchmark::DoNotOptimize(page.constData());
    }
    // A short page would make the timing look better than it is, so the case is marked as failed.
    // Only the last iteration's page is checked.
    if (rows != ChatCache::kPageSize) state.SkipWithError("the newest page is not full");
    state.counters["rows"] = double(rows);
}

// Reported for information: main gives the reporter no target for this case.
void BM_CountConversation(benchmark::State& state) {
    ChatCache& cache = CacheBench::get().cache();
    for (auto _ : state)
        benchmark::DoNotOptimize(await(cache.countForConversation(kOpenedConversation)));
}

void BM_WriteBatchOf1000(benchmark::State& state) {
    CacheBench& bench = CacheBench::get();
    for (auto _ : state) {
        // Building the messages is kept out of the measured time; only the write counts.
        state.PauseTiming();
        const qint64 first = bench.takeIds(kWriteBatch);
        QList<MessageModel> batch;
        batch.reserve(kWriteBatch);
        // Goes to conversation 2, so the opened conversation keeps its 100,000 messages however
        // many iterations run.
        for (qint64 id = first; id < first + kWriteBatch; ++id)
            batch.append(benchMessage(id, kOpenedConversation + 1));
        state.ResumeTiming();
        await(bench.cache().upsertAll(std::move(batch)));
    }
    state.SetItemsProcessed(state.iterations() * kWriteBatch);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench_support::sqliteAvailable("im_cache_bench")) return bench_support::kFailed;
    const double minTime = bench_support::minTimeSeconds(kFullMinTimeSeconds);
    bench_support::registerTimed("BM_OpenConversationNewestPage", BM_OpenConversationNewestPage,
                                 minTime);
    bench_support::registerTimed("BM_CountConversation", BM_CountConversation, minTime);
    bench_support::registerTimed("BM_WriteBatchOf1000", BM_WriteBatchOf1000, minTime);

    // Removes the flags it recognises from argv, so whatever remains is unknown and ends the run
    // before the costly seeding.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CacheBench::get();  // seed before timing starts
    // Plain text, so that CI logs stay readable.
    bench_support::TargetReporter reporter(
        {
            {"BM_OpenConversationNewestPage",
             "newest page (50) of a conversation with 100,000 messages", kNewestPageTargetMs},
            {"BM_WriteBatchOf1000", "batch write of 1,000 messages", kBatchWriteTargetMs},
        },
        kSummaryLabelWidth, benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.summarise();
    benchmark::Shutdown();
    CacheBench::instance().reset();  // stops the cache's worker while the application still exists
    return bench_support::exitCode(reporter.allRan(), met);
}
