/*
 * Two endpoints share one State and reach each other only through tasks posted to the runner. A
 * send parks its reply callback under a fresh id, and the posted task looks up the handler of the
 * opposite side. The answer travels back as a second task, which takes the callback out of the
 * table and runs it. Tasks hold the state weakly and check the closed flag again when they run, so
 * work still queued when the hub goes turns into nothing. The mutex guards the flag, the tables
 * and the id counter, and is released before the runner, a handler or a reply callback is called.
 */
#include "engine/channels/local_message_hub.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace engine {

namespace {
constexpr int kAppSide = 0;
constexpr int kHostSide = 1;
constexpr int kSideCount = 2;
}  // namespace

struct LocalMessageHub::State {
    explicit State(TaskRunner r) : runner(std::move(r)) {}

    // Const and set before the state is shared, so post() may use it without the lock.
    const TaskRunner runner;
    std::mutex mutex;
    bool closed = false;
    // Indexed by the side that registered the handler; a sender therefore looks in the other
    // side's table.
    std::map<std::string, BinaryMessageHandler> handlers[kSideCount];
    // Reply callbacks of messages sent and not answered yet, by reply id.
    std::unordered_map<uint64_t, BinaryReply> pendingReplies;
    // Starts at 1 because id 0 marks a message sent without a reply callback.
    uint64_t nextReplyId = 1;
};

class LocalMessageHub::Endpoint final : public BinaryMessenger {
public:
    Endpoint(std::shared_ptr<State> state, int side) : state_(std::move(state)), side_(side) {}

    void send(const std::string& channel, ByteBuffer message, BinaryReply reply) override {
        uint64_t replyId = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->closed) return;
            if (reply) {
                replyId = state_->nextReplyId++;
                state_->pendingReplies.emplace(replyId, std::move(reply));
            }
        }
        // A strong reference here would keep the state alive for as long as the task stays queued.
        std::weak_ptr<State> weak = state_;
        // The target is the opposite side: 2 - 1 - 0 = 1 for the app, 2 - 1 - 1 = 0 for the host.
        post(state_, [weak, target = kSideCount - 1 - side_, channel, message = std::move(message),
                      replyId]() mutable {
            deliverMessage(weak, target, channel, std::move(message), replyId);
        });
    }

    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
        // The replaced handler is destroyed after the lock is released: what it owns may send.
        BinaryMessageHandler replaced;
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        auto& handlers = state_->handlers[side_];
        if (handler) {
            // For a new channel operator[] first makes an empty entry, so nothing is replaced
            // then.
            replaced = std::exchange(handlers[channel], std::move(handler));
        } else if (auto it = handlers.find(channel); it != handlers.end()) {
            replaced = std::move(it->second);
            handlers.erase(it);
        }
    }

private:
    // Answers one delivered message; dropping it unanswered answers "not implemented".
    class ReplyToken {
    public:
        ReplyToken(std::weak_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
        ~ReplyToken() {
            if (!answered_.exchange(true)) deliverReply(state_, id_, {});
        }
        ReplyToken(const ReplyToken&) = delete;
        ReplyToken& operator=(const ReplyToken&) = delete;

        void answer(ByteBuffer bytes) {
            // The exchange lets one caller through, even when several threads answer at once or
            // the destructor follows an answer.
            if (answered_.exchange(true)) return;
            deliverReply(state_, id_, std::move(bytes));
        }

    private:
        std::weak_ptr<State> state_;
        uint64_t id_;
        std::atomic<bool> answered_{false};
    };

    static void post(const std::shared_ptr<State>& state, std::function<void()> task) {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) return;
        }
        // The hub may close between the check above and this call, which is why the tasks check
        // the flag again.
        state->runner(std::move(task));
    }

    static void deliverMessage(const std::weak_ptr<State>& weak, int target,
                               const std::string& channel, ByteBuffer message, uint64_t replyId) {
        // Held until the handler returns, so the mutex and tables outlive a handler that destroys
        // the hub.
        const auto state = weak.lock();
        if (!state) return;
        // A copy, so that a handler may replace or remove itself while it runs.
        BinaryMessageHandler handler;
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) return;
            const auto& handlers = state->handlers[target];
            if (auto it = handlers.find(channel); it != handlers.end()) handler = it->second;
        }
        BinaryReply reply;
        if (replyId == 0) {
            // The sender wants no answer, but the handler still gets a callable reply and need not
            // test for an empty one.
            reply = [](ByteBuffer) {};
        } else {
            // Copies of the reply share this token: answering through one silences the rest, and
            // the "not implemented" answer goes out only when the last copy is dropped.
            auto token = std::make_shared<ReplyToken>(weak, replyId);
            reply = [token](ByteBuffer bytes) { token->answer(std::move(bytes)); };
        }
        if (!handler) {
            reply({});
            return;
        }
        handler(std::move(message), std::move(reply));
    }

    static void deliverReply(const std::weak_ptr<State>& weak, uint64_t replyId, ByteBuffer bytes) {
        const auto state = weak.lock();
        if (!state) return;
        // Posted even when the handler answers before returning, so the caller's callback gets a
        // task of its own.
        post(state, [weak, replyId, bytes = std::move(bytes)]() mutable {
            const auto state = weak.lock();
            if (!state) return;
            BinaryReply callback;
            {
                std::lock_guard lock(state->mutex);
                if (state->closed) return;
                auto it = state->pendingReplies.find(replyId);
                if (it == state->pendingReplies.end()) return;
                // Taken out and erased before the call, so the callback can run only once; it runs
                // unlocked because it may send again and the mutex is not recursive.
                callback = std::move(it->second);
                state->pendingReplies.erase(it);
            }
            callback(std::move(bytes));
        });
    }

    std::shared_ptr<State> state_;
    int side_;
};

LocalMessageHub::LocalMessageHub(TaskRunner runner)
    : state_(std::make_shared<State>(std::move(runner))),
      app_(std::make_unique<Endpoint>(state_, kAppSide)),
      host_(std::make_unique<Endpoint>(state_, kHostSide)) {}

LocalMessageHub::~LocalMessageHub() {
    // Handlers and reply callbacks go after the lock is released: what they own may still try
    // to send or reply, which the closed flag turns into nothing.
    std::map<std::string, BinaryMessageHandler> handlers[kSideCount];
    std::unordered_map<uint64_t, BinaryReply> pendingReplies;
    // Declared after the two local tables, so it is destroyed before them.
    std::lock_guard lock(state_->mutex);
    // Set under the same lock as the swaps, so no send can add an entry to a table already
    // emptied.
    state_->closed = true;
    for (int side = 0; side < kSideCount; ++side) handlers[side].swap(state_->handlers[side]);
    pendingReplies.swap(state_->pendingReplies);
}

BinaryMessenger& LocalMessageHub::appSide() {
    return *app_;
}
BinaryMessenger& LocalMessageHub::hostSide() {
    return *host_;
}

}  // namespace engine
