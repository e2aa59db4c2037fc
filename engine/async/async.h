#pragma once

// Asynchronous steps in this code base are C++20 coroutines returning QCoro::Task<T>. The UI
// thread never blocks: a coroutine suspends at each co_await and the event loop keeps running
// until the awaited thing is ready, then resumes the coroutine on the same thread.
//
//   QCoro::Task<> DevicePanel::refresh() {
//       QPointer<DevicePanel> self(this);                       // before the first co_await
//       const MethodResponse r = co_await devices_.invoke("enumerate");
//       if (!self) co_return;                                   // the panel went away meanwhile
//       if (!r.isSuccess()) { showError(r.describe()); co_return; }
//       co_await engine::sleepFor(std::chrono::milliseconds(200));
//       if (!self) co_return;
//       showDevices(r.value());
//   }
//
// What can be awaited: a reply (AsyncMethodChannel::invoke), a timer (sleepFor), a Qt signal
// (qCoro(object, &Class::signal), e.g. the next EventStream::eventReceived), network replies
// and other QCoro awaitables, and other Task<T>s. A signal of an object that may be destroyed
// while the coroutine waits is awaited with nextSignal(object, &Class::signal), which ends then:
// qCoro's wait would never resume.
//
// Lifetime rules:
//  - After any co_await, |this| and every reference parameter may be dead. Take parameters by
//    value, check a QPointer (or another liveness guard) before touching |this| again, and do
//    not keep raw pointers or iterators across a co_await.
//  - Dropping the Task does not cancel the coroutine: it still runs to its end, so it must stay
//    safe to resume. Callers that fire and forget use QCoro::connect(task, context, callback)
//    when they want the result only while |context| lives.
//  - Never QCoro::waitFor() on the UI thread outside tests: it spins a nested event loop.

#include "engine/async/async_method_channel.h"
#include "engine/async/event_stream.h"
#include "engine/async/next_signal.h"
#include "engine/async/qt_task_runner.h"
#include "engine/async/sleep.h"
#include "engine/async/variant_conversion.h"
