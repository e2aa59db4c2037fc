// The message cache against its targets: opening a conversation that holds many cached messages
// reads its newest page quickly, and a server page of messages is written as one fast batch.
//
//   im_cache_bench [benchmark flags]     full run; exits 1 when a target is missed
//   QUENLO_BENCH_SHORT=1 im_cache_bench  a brief run for CI; reports, never fails

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "features/im/services/chat_cache.h"
#include "features/im/services/sqlite_library.h"

namespace {

using app::ChatCache;
using app::MessageModel;

constexpr qint64 kOpenedConversation = 1;
constexpr int kCachedInOpenedConversation = 100'000;
constexpr int kOtherConversations = 40;
constexpr int kCachedPerOtherConversation = 500;
constexpr int kSeedBatch = 1'000;
constexpr int kWriteBatch = 1'000;
constexpr double kNewestPageTargetMs = 5.0;
constexpr double kBatchWriteTargetMs = 20.0;
constexpr double kShortMinTimeSeconds = 0.05;

bool shortMode() {
    return qEnvironmentVariableIntValue("QUENLO_BENCH_SHORT") == 1;
}

template <class T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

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
    static std::unique_ptr<CacheBench>& instance() {
        static std::unique_ptr<CacheBench> bench;
        if (!bench) bench.reset(new CacheBench());
        return bench;
    }

    ChatCache& cache() { return *cache_; }
    qint64 takeIds(int count) {
        const qint64 first = nextId_;
        nextId_ += count;
        return first;
    }

private:
    CacheBench() {
        cache_ = std::make_unique<ChatCache>(ChatCache::Settings{
            .host = [] { return QStringLiteral("bench.example:8443"); }, .folder = dir_.path()});
        // The opened conversation's messages interleave with other conversations', as they arrive.
        qint64 id = 1;
        QList<MessageModel> batch;
        int opened = 0;
        int others = 0;
        const int otherTotal = kOtherConversations * kCachedPerOtherConversation;
        while (opened < kCachedInOpenedConversation || others < otherTotal) {
            const bool toOther =
                others < otherTotal && (id % 6 == 0 || opened >= kCachedInOpenedConversation);
            if (toOther) {
                batch.append(benchMessage(id, 2 + others % kOtherConversations));
                ++others;
            } else {
                batch.append(benchMessage(id, kOpenedConversation));
                ++opened;
            }
            ++id;
            if (batch.size() == kSeedBatch) {
                await(cache_->upsertAll(std::exchange(batch, {})));
            }
        }
        if (!batch.isEmpty()) await(cache_->upsertAll(batch));
        nextId_ = id;
    }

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
    if (rows != ChatCache::kPageSize) state.SkipWithError("the newest page is not full");
    state.counters["rows"] = double(rows);
}

void BM_CountConversation(benchmark::State& state) {
    ChatCache& cache = CacheBench::get().cache();
    for (auto _ : state)
        benchmark::DoNotOptimize(await(cache.countForConversation(kOpenedConversation)));
}

void BM_WriteBatchOf1000(benchmark::State& state) {
    CacheBench& bench = CacheBench::get();
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 first = bench.takeIds(kWriteBatch);
        QList<MessageModel> batch;
        batch.reserve(kWriteBatch);
        for (qint64 id = first; id < first + kWriteBatch; ++id)
            batch.append(benchMessage(id, kOpenedConversation + 1));
        state.ResumeTiming();
        await(bench.cache().upsertAll(std::move(batch)));
    }
    state.SetItemsProcessed(state.iterations() * kWriteBatch);
}

// Keeps each case's mean time per iteration so that it can be compared with its target.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    // Plain text, so that CI logs stay readable.
    TargetReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double seconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            measuredMs_[run.run_name.function_name] = seconds * 1000.0;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints each figure beside its target; true when every target is met.
    bool summarise() const {
        struct Target {
            const char* name;
            const char* label;
            double ms;
        };
        const Target targets[] = {
            {"BM_OpenConversationNewestPage",
             "newest page (50) of a conversation with 100,000 messages", kNewestPageTargetMs},
            {"BM_WriteBatchOf1000", "batch write of 1,000 messages", kBatchWriteTargetMs},
        };
        bool allMet = true;
        std::printf("\n%-60s %12s %12s  %s\n", "case", "measured", "target", "result");
        for (const Target& t : targets) {
            const auto it = measuredMs_.find(t.name);
            if (it == measuredMs_.end()) {
                std::printf("%-60s %12s %9.1f ms  %s\n", t.label, "-", t.ms, "not run");
                allMet = false;
                continue;
            }
            const bool met = it->second < t.ms;
            allMet = allMet && met;
            std::printf("%-60s %9.3f ms %9.1f ms  %s\n", t.label, it->second, t.ms,
                        met ? "met" : "MISSED");
        }
        std::fflush(stdout);
        return allMet;
    }

private:
    std::map<std::string, double> measuredMs_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!app::SqliteLibrary::instance()) {
        std::fprintf(stderr, "im_cache_bench: the SQLite library is not available\n");
        return shortMode() ? 0 : 1;
    }
    const double minTime = shortMode() ? kShortMinTimeSeconds : 0.5;
    benchmark::RegisterBenchmark("BM_OpenConversationNewestPage", BM_OpenConversationNewestPage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(minTime);
    benchmark::RegisterBenchmark("BM_CountConversation", BM_CountConversation)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(minTime);
    benchmark::RegisterBenchmark("BM_WriteBatchOf1000", BM_WriteBatchOf1000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(minTime);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CacheBench::get();  // seed before timing starts
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.summarise();
    benchmark::Shutdown();
    CacheBench::instance().reset();  // stops the cache's worker while the application still exists
    return met || shortMode() ? 0 : 1;
}
