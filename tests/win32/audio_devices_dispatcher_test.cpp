/*
 * Checks the queue through which other threads hand tasks to the thread that owns the dispatcher's
 * window. Post stores a task and posts a message; handling that message drains the queue, so
 * nothing runs until the owner pumps its loop. In each test the test's own thread is that owner.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/win32/audio_devices_dispatcher.h"
#include "tests/win32/support/message_pump.h"

namespace {

using host::AudioDevicesDispatcher;
using win32_test::PumpFor;
using win32_test::PumpUntil;

TEST(AudioDevicesDispatcherTest, TasksFromManyThreadsRunOneByOneOnTheUiThread) {
    constexpr int kThreads = 4;
    constexpr int kTasksPerThread = 50;
    AudioDevicesDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.hasWindow());

    const DWORD uiThread = GetCurrentThreadId();
    std::vector<std::vector<int>> orderPerThread(kThreads);
    // Plain integers are enough here, because only the UI thread should run the tasks that change
    // them.
    int running = 0;
    int overlaps = 0;
    int wrongThread = 0;
    int done = 0;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the thread is running.
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasksPerThread; ++i) {
                dispatcher.Post([&, t, i] {
                    if (GetCurrentThreadId() != uiThread) ++wrongThread;
                    if (++running != 1) ++overlaps;
                    orderPerThread[t].push_back(i);
                    --running;
                    ++done;
                });
            }
        });
    }
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(done, 0) << "nothing runs before the UI thread's loop does";
    ASSERT_TRUE(PumpUntil([&] { return done == kThreads * kTasksPerThread; }));
    EXPECT_EQ(wrongThread, 0);
    EXPECT_EQ(overlaps, 0);
    for (const auto& order : orderPerThread) {
        ASSERT_EQ(order.size(), static_cast<size_t>(kTasksPerThread));
        for (int i = 0; i < kTasksPerThread; ++i) EXPECT_EQ(order[i], i) << "each thread's tasks keep their order";
    }
}

TEST(AudioDevicesDispatcherTest, ATaskMayPostAnotherWithoutDeadlock) {
    AudioDevicesDispatcher dispatcher;
    std::vector<int> order;
    dispatcher.Post([&] {
        order.push_back(1);
        // Posting from inside a task would deadlock if the queue's lock were held while tasks run.
        // The inner task is queued, not called in place, so 3 comes after 2.
        dispatcher.Post([&] { order.push_back(3); });
        order.push_back(2);
    });
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(AudioDevicesDispatcherTest, OneMessageRunsTheWholeQueueAndLaterMessagesFindItEmpty) {
    AudioDevicesDispatcher dispatcher;
    int runs = 0;
    for (int i = 0; i < 3; ++i) dispatcher.Post([&] { ++runs; });
    dispatcher.Drain();  // as the first of the three messages would
    EXPECT_EQ(runs, 3);
    PumpFor(std::chrono::milliseconds(100));  // the other messages do nothing
    EXPECT_EQ(runs, 3);
}

TEST(AudioDevicesDispatcherTest, QueuedTasksNeverRunAfterDestruction) {
    // Declared outside the block so that a task running late would still have a counter to write
    // to.
    std::atomic<int> runs = 0;
    {
        AudioDevicesDispatcher dispatcher;
        for (int i = 0; i < 5; ++i) dispatcher.Post([&] { ++runs; });
    }
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(runs.load(), 0);
}

TEST(AudioDevicesDispatcherTest, OtherMessagesGoToDefaultProcessing) {
    AudioDevicesDispatcher dispatcher;
    int runs = 0;
    dispatcher.Post([&] { ++runs; });
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, AudioDevicesDispatcher::kWindowClassName, nullptr);
    ASSERT_NE(window, nullptr);
    // Sending to a window of the same thread calls its procedure directly, so the posted drain
    // message stays unhandled and the count can be read at once.
    SendMessageW(window, WM_APP + 2, 0, 0);
    EXPECT_EQ(runs, 0);
    SendMessageW(window, AudioDevicesDispatcher::kDrainMessage, 0, 0);
    EXPECT_EQ(runs, 1);
}

}  // namespace
