// The Qt side of the channels: the event-loop task runner, awaited method calls and the
// event stream's signals, over a hub that runs on the Qt event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/async/async.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/local_message_hub.h"
#include "engine/channels/method_channel.h"
#include "tests/support/await.h"

namespace engine {
namespace {

using testing_support::await;
using testing_support::waitUntil;

TEST(QtTaskRunnerTest, RunsTasksInOrderOnTheContextsThread) {
    QObject context;
    const TaskRunner runner = qtTaskRunner(&context);
    std::vector<int> order;
    runner([&] { order.push_back(1); });
    runner([&] { order.push_back(2); });
    // Posting from the context's own thread must queue the task too, not run it at once.
    EXPECT_TRUE(order.empty());

    std::atomic<bool> ranOnMainThread{false};
    // Posts from a second thread, but the task must run on the thread the context lives in. The
    // flag takes the result of that comparison, so a task on the wrong thread makes the wait below
    // fail. It is posted after tasks 1 and 2, so both have run once the flag is set.
    std::thread poster(
        [&] { runner([&] { ranOnMainThread = QThread::currentThread() == context.thread(); }); });
    poster.join();
    ASSERT_TRUE(waitUntil([&] { return ranOnMainThread.load(); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtTaskRunnerTest, DropsTasksOnceTheContextIsGone) {
    auto context = std::make_unique<QObject>();
    const TaskRunner runner = qtTaskRunner(context.get());
    int ran = 0;
    runner([&] { ++ran; });
    // The first task is already queued and must be dropped with the context. The second is posted
    // to a runner whose context is gone, which must do nothing.
    context.reset();
    runner([&] { ++ran; });
    // Without turning the event loop, the count would be 0 even if a task had survived.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

// Says something when asked, and, when made so, once more while it is being destroyed.
class Speaker : public QObject {
    Q_OBJECT
public:
    explicit Speaker(bool lastWords) : lastWords_(lastWords) {}
    ~Speaker() override {
        // Runs before QObject's own destructor cuts the connections, so listeners still receive
        // this signal.
        if (lastWords_) emit said(QStringLiteral("last words"));
    }
signals:
    void said(const QString& text);

private:
    bool lastWords_;
};

TEST(NextSignalTest, EndsWithTheSignalTheTimeOutOrTheSendersEnd) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<Speaker>&)> meanwhile;
        std::chrono::milliseconds timeout;
        std::optional<QString> expected;
    };
    // A result of nullopt means that no signal came. A signal sent from the sender's destructor
    // still counts, so that case expects its text although the sender is gone. The cases with -1ms
    // end through the signal or the destruction, not through time.
    const Case cases[] = {
        {"emitted", [](auto& o) { emit o->said(QStringLiteral("named")); }, -1ms,
         QStringLiteral("named")},
        {"destroyed while waiting", [](auto& o) { o.reset(); }, -1ms, std::nullopt},
        {"emitted by its destructor", [](auto& o) { o.reset(); }, -1ms,
         QStringLiteral("last words")},
        {"timed out", [](auto&) {}, 50ms, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name decides whether the Speaker emits on destruction, so the text here must
        // match the one in the table.
        auto sender =
            std::make_unique<Speaker>(std::string_view(c.name) == "emitted by its destructor");
        bool done = false;
        std::optional<QString> got;
        // A coroutine without captures: the pointer and the timeout are copied into its frame, and
        // done and got refer to locals that outlive the wait. It starts at once and runs up to the
        // co_await, so it is already waiting when meanwhile() acts on the sender. got is written
        // before done, so it is final once done is true.
        auto wait = [](Speaker* o, std::chrono::milliseconds timeout, bool& done,
                       std::optional<QString>& got) -> QCoro::Task<void> {
            got = co_await nextSignal(o, &Speaker::said, timeout);
            done = true;
        }(sender.get(), c.timeout, done, got);
        EXPECT_FALSE(done);
        c.meanwhile(sender);
        ASSERT_TRUE(waitUntil([&] { return done; }, 2s));
        EXPECT_EQ(got, c.expected);
    }
}

// Runs the hub on the real Qt event loop, so tests wait with waitUntil() or await() instead of
// draining a queue. The context comes first because the hub posts through it, and the hub sits in
// a unique_ptr so that a test can destroy it while a call is open.
class AsyncChannelTest : public ::testing::Test {
protected:
    QObject context;
    std::unique_ptr<LocalMessageHub> hub =
        std::make_unique<LocalMessageHub>(qtTaskRunner(&context));
    MethodChannel host{hub->hostSide(), "tavrin.audio_devices"};
    AsyncMethodChannel app{hub->appSide(), "tavrin.audio_devices"};
};

TEST_F(AsyncChannelTest, CoroutineAwaitsAnAnswerGivenLaterOnTheOtherSide) {
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        // Answered from a later event-loop turn, as a real device query would.
        QTimer::singleShot(10, [call, result = std::shared_ptr<MethodResult>(std::move(result))] {
            result->success(EncodableList{call.method, call.arguments});
        });
    });
    bool finished = false;
    // No captures: a lambda coroutine's captures die with the closure, before it resumes.
    auto enumerate = [](const AsyncMethodChannel& channel,
                        bool& done) -> QCoro::Task<MethodResponse> {
        MethodResponse r = co_await channel.invoke("enumerate", "input");
        done = true;
        co_return r;
    };
    auto task = enumerate(app, finished);
    EXPECT_FALSE(finished) << "the coroutine must suspend instead of blocking";
    const MethodResponse response = await(std::move(task));
    EXPECT_EQ(response, MethodResponse::success(EncodableList{"enumerate", "input"}));
}

TEST_F(AsyncChannelTest, AwaitedCallsReportErrorsAndMissingHandlers) {
    // No handler is set yet. A missing handler and an error both come back as ordinary responses
    // from the await.
    EXPECT_TRUE(await(app.invoke("enumerate")).isNotImplemented());
    host.setMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->error("busy"); });
    EXPECT_EQ(await(app.invoke("enumerate")), MethodResponse::failure("busy"));
}

TEST_F(AsyncChannelTest, HubGoingAwayResumesTheCoroutineWithAnError) {
    std::unique_ptr<MethodResult> neverAnswered;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        // Holds the call open; a result destroyed here would answer notImplemented before the hub
        // goes away.
        neverAnswered = std::move(result);
    });
    auto task = app.invoke("enumerate");
    ASSERT_TRUE(waitUntil([&] { return neverAnswered != nullptr; }));
    // The hub destroys pending reply callbacks without calling them. The awaiting side must turn
    // that into a response with kChannelClosedCode, or the coroutine would not resume.
    hub.reset();
    const MethodResponse response = await(std::move(task));
    ASSERT_TRUE(response.isError());
    EXPECT_EQ(response.error().code, kChannelClosedCode);
    neverAnswered.reset();  // answering into the dead hub does nothing
}

TEST_F(AsyncChannelTest, EventStreamEmitsSignals) {
    std::unique_ptr<EventSink> sink;
    // The EventChannel is a temporary that ends with this statement, so the stream handler must
    // stay registered without it.
    EventChannel(hub->hostSide(), "tavrin.audio_devices.events")
        .setStreamHandler({[&](const EncodableValue&,
                               std::unique_ptr<EventSink> events) -> std::optional<MethodError> {
                               // Sends one event before the handler has even returned, then keeps
                               // the sink for later ones. Returning nullopt reports that listening
                               // succeeded.
                               events->success("snapshot");
                               sink = std::move(events);
                               return std::nullopt;
                           },
                           {}});
    EventStream stream(hub->appSide(), "tavrin.audio_devices.events");
    // The spies are attached before listen(), so the first event cannot slip past them.
    QSignalSpy events(&stream, &EventStream::eventReceived);
    QSignalSpy errors(&stream, &EventStream::errorReceived);
    QSignalSpy finished(&stream, &EventStream::finished);

    stream.listen();
    ASSERT_TRUE(waitUntil([&] { return events.count() == 1; }));
    EXPECT_EQ(events.at(0).at(0).value<EncodableValue>(), EncodableValue("snapshot"));
    sink->error("unplugged");
    sink->endOfStream();
    // The error was sent before the end of the stream, so it must already be counted once finished
    // has fired.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<MethodError>().code, "unplugged");
    EXPECT_FALSE(stream.isListening());
}

TEST(VariantConversionTest, ChannelValuesRoundTripThroughQVariant) {
    const std::vector<EncodableValue> values = {
        EncodableValue(),
        true,
        -7,
        int64_t{1} << 40,
        2.5,
        "h\xC3\xA9",
        EncodableBytes{0, 0xFF},
        EncodableList{1, "a", EncodableList{}},
        EncodableMap{{"k", EncodableMap{{"n", int64_t{3}}}}, {"l", EncodableList{false}}},
    };
    for (const auto& value : values) {
        // Equality compares kinds as well as numbers, so an int32 such as -7 must not come back as
        // an int64.
        EXPECT_EQ(fromVariant(toVariant(value)), value);
    }
    EXPECT_EQ(toVariant(int64_t{5}).typeId(), QMetaType::LongLong);
    EXPECT_EQ(toVariant("x").typeId(), QMetaType::QString);
}

TEST(VariantConversionTest, FromVariantTakesOtherQtTypes) {
    // 4000000000 is above the int32 maximum of 2147483647, so the unsigned value must become an
    // int64 instead of wrapping.
    EXPECT_EQ(fromVariant(QVariant(4000000000u)), EncodableValue(int64_t{4000000000}));
    EXPECT_EQ(fromVariant(QVariant(1.5f)), EncodableValue(1.5));
    EXPECT_EQ(fromVariant(QVariant(QStringList{"a", "b"})),
              EncodableValue(EncodableList{"a", "b"}));
    EXPECT_EQ(fromVariant(QVariant::fromValue(nullptr)), EncodableValue());
    // A null QString is still a string and gives "", while a nullptr variant gives the null value.
    EXPECT_EQ(fromVariant(QVariant(QString())), EncodableValue(""));
}

TEST(VariantConversionTest, JsonKeepsIntegersAndMarksWhatItCannotHold) {
    EXPECT_EQ(fromJson(toJson(int64_t{1} << 60)), EncodableValue(int64_t{1} << 60));
    // JSON does not tell 3.0 from 3, so a number without a fraction comes back as an int32, while
    // 3.5 stays a double.
    EXPECT_EQ(fromJson(QJsonValue(3.0)), EncodableValue(3));
    EXPECT_EQ(fromJson(QJsonValue(3.5)), EncodableValue(3.5));
    // JSON has neither NaN nor a byte type. NaN becomes null and bytes become base64 text, so
    // neither comes back as it was.
    EXPECT_EQ(toJson(std::numeric_limits<double>::quiet_NaN()), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(toJson(EncodableBytes{'h', 'i'}), QJsonValue("aGk="));
    const EncodableValue nested(EncodableMap{{"list", EncodableList{true, EncodableValue(), "s"}}});
    EXPECT_EQ(fromJson(toJson(nested)), nested);
}

}  // namespace
}  // namespace engine

#include "qt_adapters_test.moc"
